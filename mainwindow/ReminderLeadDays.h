#pragma once
// Lead days of the customer reminder lists of the SMS workbench: how many days ahead the
// expiry list ("到期提醒") and the birthday list ("生日提醒") look. Kept in config/Im.ini (section
// CurrentConfig) by the dialog TForm_remainset and read back from there at start-up. The account holds them.
#include "core/Account.h"

#include <QDialog>
#include <QString>
#include <atomic>

class QLineEdit;

// The values are the account's LimitDateBefore and BirthdayDateBefore.

// Reads both values from the INI file (missing keys read as 0).
void LoadReminderLeadDays(const QString& iniPath);

struct TLeadDaysCheck {
    bool ok = false;
    int badField = 0; // 1 or 2 when refused
    int limit = 0;
    int birthday = 0;
};
// The first field must be an integer above 0, the second any integer.
TLeadDaysCheck CheckLeadDays(const QString& first, const QString& second);

class TForm_remainset : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* RefusedText = "请输入提前提醒天数";

    // iniPath: where the values are written (config/Im.ini).
    explicit TForm_remainset(QString iniPath, QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;

    void FormShow();
    void Button1Click(); // "确定(&Y)"

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_iniPath;
};
