/*
 * Loads, checks and saves the two lead-day settings of the customer reminders, for expiry and for
 * birthdays. They are kept under CurrentConfig in an ini file and mirrored in the current account.
 * LoadReminderLeadDays reads both, with 0 as the default. The settings dialog shows the account's
 * values each time it appears. Button1Click checks both boxes with CheckLeadDays, then writes the
 * account first and the file second.
 */
#include "mainwindow/ReminderLeadDays.h"

#include "platform/IniFile.h"
#include "platform/MessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const QString Section = QStringLiteral("CurrentConfig");
const QString LimitKey = QStringLiteral("LimitDateBefore");
const QString BirthdayKey = QStringLiteral("BirthdayDateBefore");
} // namespace

void LoadReminderLeadDays(const QString& iniPath)
{
    const TIniFile ini(iniPath);
    CurrentAccount().LimitDateBefore = ini.ReadInteger(Section, LimitKey, 0);
    CurrentAccount().BirthdayDateBefore = ini.ReadInteger(Section, BirthdayKey, 0);
}

// The first text must be a positive integer; the second may be any integer, including zero or
// negative. Text is trimmed, so " 7 " passes. badField names the first box that fails, 1 or 2, and
// the second box is not read when the first fails.
TLeadDaysCheck CheckLeadDays(const QString& first, const QString& second)
{
    TLeadDaysCheck check;
    bool ok = false;
    check.limit = first.trimmed().toInt(&ok);
    if (!ok || check.limit <= 0) {
        check.badField = 1;
        return check;
    }
    check.birthday = second.trimmed().toInt(&ok);
    if (!ok) {
        check.badField = 2;
        return check;
    }
    check.ok = true;
    return check;
}

TForm_remainset::TForm_remainset(QString iniPath, QWidget* parent)
    : QDialog(parent), m_iniPath(std::move(iniPath))
{
    setWindowTitle(QStringLiteral("提醒设置"));
    auto* grid = new QGridLayout(this);
    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    for (QLineEdit* edit : {Edit1, Edit2}) {
        // A maximum length of 3 limits input to values such as 999 or "-99".
        edit->setMaxLength(3);
        edit->setFixedWidth(40);
    }
    auto sentence = [this](QLineEdit* edit, const char* tail) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("把"), this));
        row->addWidget(edit);
        row->addWidget(new QLabel(QString::fromUtf8(tail), this));
        row->addStretch();
        return row;
    };
    grid->addWidget(new QLabel(QStringLiteral("到期提醒:"), this), 0, 0);
    grid->addLayout(sentence(Edit1, "天以内即将到期的客户显示在到期提醒."), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("生日提醒:"), this), 1, 0);
    grid->addLayout(sentence(Edit2, "天以内即过生日的客户显示在生日提醒."), 1, 1);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("确定(&Y)"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消(&N)"), this);
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_remainset::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Values are reloaded on every show, so edits dropped by cancel do not carry over to the next
    // opening.
    FormShow();
}

void TForm_remainset::FormShow()
{
    Edit1->setText(QString::number(CurrentAccount().LimitDateBefore.load()));
    Edit2->setText(QString::number(CurrentAccount().BirthdayDateBefore.load()));
}

void TForm_remainset::Button1Click()
{
    const TLeadDaysCheck check = CheckLeadDays(Edit1->text(), Edit2->text());
    if (!check.ok) {
        TSkinMessage::Show(this, QString::fromUtf8(RefusedText));
        (check.badField == 1 ? Edit1 : Edit2)->setFocus();
        return;
    }
    // The account gets the new values before the file is written. The file is written for every
    // accepted save, even when nothing changed.
    CurrentAccount().LimitDateBefore = check.limit;
    CurrentAccount().BirthdayDateBefore = check.birthday;
    TIniFile ini(m_iniPath);
    ini.WriteInteger(Section, LimitKey, check.limit);
    ini.WriteInteger(Section, BirthdayKey, check.birthday);
    accept();
}
