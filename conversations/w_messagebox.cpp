/*
 * A fixed-size prompt with a centred, wrapping text and three buttons: yes, no and "do not
 * remind". Each button stores its answer and ends the dialog with it. ShowModal runs the dialog
 * and returns that stored answer. ShowNonModal shows a box that deletes itself on close.
 */
#include "conversations/w_messagebox.h"

#include <QLabel>
#include <QPushButton>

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
    spSkinButton1->setGeometry(24, 101, 65, 25);
    spSkinButton2->setGeometry(112, 101, 65, 25);
    spSkinButton3->setGeometry(200, 101, 65, 25);
    connect(spSkinButton1, &QPushButton::clicked, this, [this] { Choose(AnswerYes); });
    connect(spSkinButton2, &QPushButton::clicked, this, [this] { Choose(AnswerNo); });
    connect(spSkinButton3, &QPushButton::clicked, this, [this] { Choose(AnswerDoNotRemind); });
}

void TForm_messagebox::SetOkOnly(bool okOnly)
{
    // With only one button, the other two are hidden and the yes button moves to x 112, the middle
    // slot.
    spSkinButton2->setVisible(!okOnly);
    spSkinButton3->setVisible(!okOnly);
    spSkinButton1->move(okOnly ? 112 : 24, 101);
}

void TForm_messagebox::showEvent(QShowEvent* event)
{
    // Reset on every show, so a box closed without any button reports AnswerNo.
    Answer = AnswerNo;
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

// The returned pointer dangles once the user closes the box, because of WA_DeleteOnClose.
TForm_messagebox* TForm_messagebox::ShowNonModal(const QString& text, bool okOnly, QWidget* owner)
{
    auto* box = new TForm_messagebox(owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->label1->setText(text);
    box->SetOkOnly(okOnly);
    box->show();
    return box;
}
