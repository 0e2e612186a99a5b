/*
 * Draws the headless part's message boxes as QMessageBox dialogs and installs the display-side
 * helpers. ShowMessageBox runs a modal box and maps the clicked button to an answer code.
 * ShowNoticeBox shows a non-modal box that deletes itself on close and reports the answer through
 * a callback. Both fall back to TSkinMessage's default answer when the application is not a
 * QApplication, and both widen the box for its caption. InstallDisplayHooks registers the two as
 * presenters, then installs window placement, the column watcher and the skin's style.
 */
#include "platform/ui/DisplayHooks.h"

#include "platform/Skin.h"
#include "platform/ui/FileChooserColumns.h"
#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

namespace {

// What a title bar holds beside the caption: the window's icon and its buttons (minimise,
// maximise, close) with their margins, as window managers draw them.
constexpr int TitleBarButtonsRoom = 150;

// A box with a short text is narrow, and its title bar would show the caption cut to "…":
// the box is made wide enough for the caption beside the buttons (twice its width in the
// box's font, a title bar's font being larger and bold).
void LeaveRoomForTheCaption(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    // E.g. a caption 60 pixels wide in the box's font needs 2 × 60 + 150 = 270 pixels.
    const int room = 2 * box.fontMetrics().horizontalAdvance(box.windowTitle()) + TitleBarButtonsRoom;
    // A fixed-width spacer on a new bottom row spanning every column raises the layout's minimum
    // width without touching the rows above it.
    grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

} // namespace

int ShowMessageBox(QWidget* parent, const QString& text, TMessageKind kind, const QString& caption)
{
    // A QCoreApplication alone cannot show widgets, so no box is made.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return TSkinMessage::DefaultAnswer(kind);

    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (kind) {
    case TMessageKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case TMessageKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case TMessageKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case TMessageKind::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    if (kind == TMessageKind::Question) {
        // The Yes button is kept to compare with clickedButton after exec.
        QAbstractButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
        LeaveRoomForTheCaption(box);
        box.exec();
        // Any other way of closing, the No button or closing the window, counts as No.
        return box.clickedButton() == yes ? mrYes : mrNo;
    }
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    LeaveRoomForTheCaption(box);
    box.exec();
    return mrOk;
}

void ShowNoticeBox(QWidget* parent, const QString& text, TMessageKind kind, const QString& caption,
                   TMessageAnswer onAnswer)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (onAnswer)
            onAnswer(TSkinMessage::DefaultAnswer(kind));
        return;
    }
    auto* box = new QMessageBox(parent);
    // The box outlives this call; deleting it on close frees it once the user answers.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setWindowTitle(caption);
    box->setText(text);
    box->setIcon(kind == TMessageKind::Warning    ? QMessageBox::Warning
                 : kind == TMessageKind::Error    ? QMessageBox::Critical
                 : kind == TMessageKind::Question ? QMessageBox::Question
                                                  : QMessageBox::Information);
    QAbstractButton* yes = nullptr;
    if (kind == TMessageKind::Question) {
        yes = box->addButton(QStringLiteral("是"), QMessageBox::YesRole);
        box->addButton(QStringLiteral("否"), QMessageBox::NoRole);
    } else {
        box->addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    }
    LeaveRoomForTheCaption(*box);
    // The box is the connection's context, so the connection ends with the box; yes stays nullptr
    // for boxes that are not questions.
    QObject::connect(box, &QMessageBox::finished, box, [box, yes, kind, onAnswer = std::move(onAnswer)] {
        if (!onAnswer)
            return;
        if (kind != TMessageKind::Question)
            onAnswer(mrOk);
        else
            onAnswer(box->clickedButton() && box->clickedButton() == yes ? mrYes : mrNo);
    });
    box->show();
}

void InstallDisplayHooks()
{
    TSkinMessage::SetPresenter(ShowMessageBox);
    TSkinMessage::SetNoticePresenter(ShowNoticeBox);
    placement::TWindowPlacer::Install();
    filechooser::TColumnWatcher::Install();
    // The skin's style sheet is applied only to a widget application.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        TSkinData::StyleApplication(*app);
}
