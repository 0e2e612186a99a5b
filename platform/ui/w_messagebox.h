#pragma once
// TForm_messagebox: the program's own prompt (caption "提示") with the text in label1
// and up to three answers: "是 (&Y)" 6, "否 (&N)" 7 and "不再提醒" 5. Closing it by the
// title bar answers 7.
#include <QDialog>

class QLabel;
class QPushButton;

class TForm_messagebox : public QDialog {
    Q_OBJECT
public:
    static constexpr int AnswerYes = 6;
    static constexpr int AnswerNo = 7;
    static constexpr int AnswerDoNotRemind = 5;

    explicit TForm_messagebox(QWidget* owner = nullptr);

    QLabel* label1 = nullptr;
    QPushButton* spSkinButton1 = nullptr; // "是 (&Y)"
    QPushButton* spSkinButton2 = nullptr; // "否 (&N)"
    QPushButton* spSkinButton3 = nullptr; // "不再提醒"
    int Answer = AnswerNo;

    // true: only "是 (&Y)", centred; false: all three answers.
    void SetOkOnly(bool okOnly);
    // Shows the box modally and returns Answer.
    int ShowModal();
    // Shows text in a box of its own without waiting; the box frees itself when closed.
    static TForm_messagebox* ShowNonModal(const QString& text, bool okOnly, QWidget* owner = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Choose(int answer);
    void PlaceButtons();
};
