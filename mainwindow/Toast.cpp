#include "mainwindow/Toast.h"

#include "platform/WindowRegistry.h"

#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

std::function<bool(const QString& target)> TForm_Tip::OpenTarget;

TForm_Tip::TForm_Tip(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("提醒"));
    setFixedSize(253, 170);
    auto* layout = new QVBoxLayout(this);
    s_Title = new QLabel(this);
    QFont bold = s_Title->font();
    bold.setBold(true);
    s_Title->setFont(bold);
    s_Content = new QTextEdit(this);
    s_Content->setReadOnly(true);
    s_Content->setFixedSize(204, 93);
    s_Content->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    s_Content->setFrameShape(QFrame::NoFrame);
    s_Content->viewport()->setAutoFillBackground(false);
    s_Date = new QLabel(this);
    CheckBox1 = new QCheckBox(QStringLiteral("下次不再提示"), this);
    CheckBox1->hide();
    Button1 = new QPushButton(QStringLiteral("关闭"), this);
    layout->addWidget(s_Title);
    layout->addWidget(s_Content);
    layout->addWidget(s_Date);
    layout->addWidget(Button1, 0, Qt::AlignRight);
    for (QObject* clickable : {static_cast<QObject*>(s_Title), static_cast<QObject*>(s_Content->viewport()),
                               static_cast<QObject*>(s_Date)})
        clickable->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

QPoint TForm_Tip::PositionFor(int placement, const QRect& screen, const QSize& window)
{
    if (placement == CentrePlacement)
        return screen.topLeft() +
               QPoint((screen.width() - window.width()) / 2, (screen.height() - window.height()) / 2);
    return screen.topLeft() +
           QPoint(screen.width() - window.width() - 12, screen.height() - window.height() - 42);
}

void TForm_Tip::ShowTip(const QString& title, const QString& content, const QString& date)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(PositionFor(Placement, screen->geometry(), size()));
    s_Title->setText(title.trimmed());
    s_Content->setPlainText(content.trimmed());
    s_Content->setToolTip(Target);
    s_Date->setText(date.trimmed());
    show();
}

void TForm_Tip::s_ContentClick()
{
    if (Target.isEmpty())
        return;
    if (TWindowRegistry* windows = OpenWindowsRegistry()) {
        if (auto* window = qobject_cast<QWidget*>(WindowOf(windows->Find(Target)))) {
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            window->show();
            window->raise();
            window->activateWindow();
            close();
            return;
        }
    }
    if (OpenTarget)
        OpenTarget(Target);
    close();
}

void TForm_Tip::Button1Click()
{
    hide();
    close();
}

bool TForm_Tip::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        s_ContentClick();
        return Target.isEmpty() ? QWidget::eventFilter(watched, event) : true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm_Tip::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    s_ContentClick();
}

TForm_Tip* ShowToast(const QString& title, const QString& content)
{
    auto* tip = new TForm_Tip(nullptr);
    tip->ShowTip(title, content, QString());
    return tip;
}
