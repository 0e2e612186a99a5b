#pragma once
// The balance pop-up beside the balance button: the account's prepaid amounts from the
// last balance reply. Shown while the cursor is on the button, never taking the focus.
#include <QStringList>
#include <QWidget>

class QLabel;
class TQvClient;

// The amounts the pop-up shows (money in thousandths of a yuan).
struct TBalanceAmounts {
    qint64 Money = 0;
    int Sms = 0;
    int VoiceSms = 0;
    int Fax = 0;
    qint64 Voip = 0;
    int VideoMeetings = 0;
};
TBalanceAmounts BalanceOf(const TQvClient& client);

// The six lines; an amount of 2147483647 is unlimited and shows its caption alone.
QStringList BalanceLines(const TBalanceAmounts& amounts);

class TForm_showfreemoney : public QWidget {
    Q_OBJECT
public:
    explicit TForm_showfreemoney(QWidget* mainWindow);
    // Fills the lines and shows the pop-up beside the cursor.
    void ShowAt(const TBalanceAmounts& amounts, QPoint cursor);
    QLabel* Labels[6] = {};

private:
    QWidget* m_main;
};
