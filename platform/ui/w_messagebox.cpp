/*
 * Builds a fixed-size prompt dialog with a centred, word-wrapped label and three answer buttons.
 * Each button click stores its answer code in Answer and ends the dialog with that code.
 * PlaceButtons lays out whichever buttons are visible, so SetOkOnly and every show run it again.
 * ShowModal waits and returns Answer; ShowNonModal makes a box that deletes itself on close and
 * returns at once.
 */
#include "platform/ui/w_messagebox.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

TForm_messagebox::TForm_messagebox(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("提示"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(293, 152);
    label1 = new QLabel(this);
    label1->setGeometry(0, 36, 292, 29);
    label1->setAlignment(Qt::AlignCenter);
    label1->setWordWrap(true);
    spSkinButton1 = new QPushButton(QStringLiteral("是 (&Y)"), this);
    spSkinButton2 = new QPushButton(QStringLiteral("否 (&N)"), this);
    spSkinButton3 = new QPushButton(QStringLiteral("不再提醒"), this);
    PlaceButtons();
    connect(spSkinButton1, &QPushButton::clicked, this, [this] { Choose(AnswerYes); });
    connect(spSkinButton2, &QPushButton::clicked, this, [this] { Choose(AnswerNo); });
    connect(spSkinButton3, &QPushButton::clicked, this, [this] { Choose(AnswerDoNotRemind); });
}

void TForm_messagebox::SetOkOnly(bool okOnly)
{
    spSkinButton2->setVisible(!okOnly);
    spSkinButton3->setVisible(!okOnly);
    PlaceButtons();
}

void TForm_messagebox::PlaceButtons()
{
    // Each button at least 65 wide and as wide as its label needs, the row centred.
    constexpr int Gap = 23;
    QList<QPushButton*> shown;
    for (QPushButton* button : {spSkinButton1, spSkinButton2, spSkinButton3})
        if (!button->isHidden())
            shown << button;
    int row = 0;
    for (QPushButton* button : shown) {
        // Sizes come from sizeHint, at least 65 by 25. For example, two 65-wide buttons give row =
        // 65 + 23 + 65 = 153, which starts at x = (293 - 153) / 2 = 70.
        button->resize(std::max(65, button->sizeHint().width()), std::max(25, button->sizeHint().height()));
        row += button->width();
    }
    row += Gap * int(shown.size() - 1);
    // When the row plus its 12-pixel margins is wider than the dialog, the dialog widens and the
    // label follows. The dialog never narrows again.
    if (row + 2 * 12 > width()) {
        setFixedSize(row + 2 * 12, height());
        label1->resize(width() - 1, label1->height());
    }
    int x = (width() - row) / 2;
    for (QPushButton* button : shown) {
        button->move(x, 101);
        x += button->width() + Gap;
    }
}

void TForm_messagebox::showEvent(QShowEvent* event)
{
    // Reset before each show, so a title-bar close, which never reaches Choose, answers No.
    Answer = AnswerNo;
    PlaceButtons();
    QDialog::showEvent(event);
}

void TForm_messagebox::Choose(int answer)
{
    Answer = answer;
    done(answer);
}

int TForm_messagebox::ShowModal()
{
    exec();
    return Answer;
}

TForm_messagebox* TForm_messagebox::ShowNonModal(const QString& text, bool okOnly, QWidget* owner)
{
    auto* box = new TForm_messagebox(owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->label1->setText(text);
    box->SetOkOnly(okOnly);
    box->show();
    return box;
}
