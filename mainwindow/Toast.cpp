/*
 * Shows notices as free-standing top-level windows and routes a click on them. OpenTip builds a
 * TForm_Tip and sets its placement and target, then ShowTip positions it on the primary screen and
 * shows it. Presses on the window or on its labelled parts go to s_ContentClick, which opens what
 * the target names and closes the notice. The routing to colleagues is a pair of callbacks held in
 * one function-local static, set through SetTipRouting and read on every click.
 */
#include "mainwindow/Toast.h"

#include "conversations/ConversationServices.h"
#include "core/DisplayBounds.h"
#include "mainwindow/w_web_showoa.h"
#include "platform/WindowMessages.h"
#include "platform/WindowRegistry.h"
#include "platform/ui/ToolWindow.h"
#include "platform/ui/WindowPlacement.h"

#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
TTipRouting& Routing()
{
    static TTipRouting routing;
    return routing;
}
} // namespace

void SetTipRouting(TTipRouting routing)
{
    Routing() = std::move(routing);
}
const TTipRouting& TipRouting()
{
    return Routing();
}

QPoint TipPosition(const QRect& screen, const QSize& frame, int placement)
{
    if (placement == TForm_Tip::PlacementCentre)
        return ::placement::CentredIn(screen, frame);
    // Example: a 1920×1080 screen at 0,0 and a 263×200 frame give the point 1645,838.
    return {screen.x() + screen.width() - frame.width() - 12,
            screen.y() + screen.height() - frame.height() - 42};
}

TForm_Tip::TForm_Tip(QWidget* owner) : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("提醒"));
    setFixedSize(253, 170);
    auto* layout = new QVBoxLayout(this);
    TitleLabel = new QLabel(this);
    QFont bold = TitleLabel->font();
    bold.setBold(true);
    TitleLabel->setFont(bold);
    ContentText = new QPlainTextEdit(this);
    ContentText->setReadOnly(true);
    ContentText->setFixedSize(204, 93);
    ContentText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ContentText->setFrameShape(QFrame::NoFrame);
    ContentText->viewport()->setAutoFillBackground(false);
    DateLabel = new QLabel(this);
    auto* again = new QCheckBox(QStringLiteral("下次不再提示"), this);
    again->hide();
    CloseButton = new QPushButton(QStringLiteral("关闭"), this);
    connect(CloseButton, &QPushButton::clicked, this, [this] { Button1Click(); });
    layout->addWidget(TitleLabel);
    layout->addWidget(ContentText);
    layout->addWidget(DateLabel);
    layout->addWidget(CloseButton, 0, Qt::AlignRight);
    // Presses on the title, the text's viewport and the date are filtered here, because those
    // children would take them before the window's mousePressEvent.
    for (QObject* part : {static_cast<QObject*>(TitleLabel), static_cast<QObject*>(ContentText->viewport()),
                          static_cast<QObject*>(DateLabel)})
        part->installEventFilter(this);
}

void TForm_Tip::ShowTip(const QString& title, const QString& content, const QString& date)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen)
        move(TipPosition(screen->geometry(), size().grownBy(placement::FrameMarginsOf(this)), Placement));
    // Titles and contents come from outside (names, messages, notices): shown bounded.
    TitleLabel->setText(displaybounds::Bounded(title.trimmed()));
    ContentText->setPlainText(displaybounds::Bounded(content.trimmed(), displaybounds::WholeChars));
    DateLabel->setText(date.trimmed());
    show();
}

bool TForm_Tip::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        s_ContentClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm_Tip::mousePressEvent(QMouseEvent*)
{
    s_ContentClick();
}

void TForm_Tip::s_ContentClick()
{
    // The checks go in a fixed order: a registered window under the target comes before a
    // colleague id, which comes before an office page. Each path closes the notice, and
    // WA_DeleteOnClose then frees it.
    if (Target.isEmpty())
        return;
    TWindowRegistry* openWindows = OpenWindowsRegistry();
    if (openWindows && openWindows->Contains(Target)) {
        if (auto* window = qobject_cast<QWidget*>(WindowOf(openWindows->Find(Target)))) {
            window->showNormal();
            placement::BringForward(window);
        }
        close();
        return;
    }
    const TTipRouting& routing = TipRouting();
    if (routing.HasColleague && routing.HasColleague(Target)) {
        if (routing.OpenFriendTalk)
            routing.OpenFriendTalk(Target);
        close();
        return;
    }
    // A new office viewer is opened on the target only when FocusOpenWindow reports no open window
    // under the office page name.
    if (!FocusOpenWindow(officepages::RegistryName))
        OpenOfficeViewer(nullptr, Target);
    close();
}

void TForm_Tip::Button1Click()
{
    hide();
    close();
}

TForm_Tip* OpenTip(const QString& title, const QString& content, const QString& target, int placement)
{
    auto* tip = new TForm_Tip;
    tip->Placement = placement;
    tip->Target = target;
    tip->ShowTip(title, content, QString());
    return tip;
}
