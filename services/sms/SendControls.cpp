/*
 * Builds the controls that the send windows share and wires up the timed-send box. AddNumberEntry
 * puts the number edit and its picker button in one row, with a hint line below it, in the given
 * layout. MakeSendTimeControls returns the box, date and time set to AppClock's now, disabled
 * until the box is ticked.
 */
#include "services/sms/SendControls.h"

#include "platform/Clock.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QToolButton>

TNumberEntry AddNumberEntry(QWidget* parent, QBoxLayout* layout)
{
    TNumberEntry entry;
    auto* row = new QHBoxLayout;
    entry.Edit = new QLineEdit(parent);
    entry.Edit->setObjectName(QStringLiteral("Edit1"));
    entry.Edit->setPlaceholderText(QStringLiteral("号码之间用逗号分割"));
    entry.Edit->setToolTip(QStringLiteral("号码之间用逗号分割"));
    // Digits and commas only (typed or pasted).
    entry.Edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,]*")), entry.Edit));
    entry.Pick = new QToolButton(parent);
    entry.Pick->setObjectName(QStringLiteral("SpeedButton1"));
    entry.Pick->setText(QStringLiteral("接收号码"));
    row->addWidget(entry.Edit, 1);
    row->addWidget(entry.Pick);
    layout->addLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("多个号码之间用逗号分割"), parent));
    return entry;
}

TSendTimeControls MakeSendTimeControls(QWidget* parent)
{
    TSendTimeControls at;
    at.Enable = new QCheckBox(QStringLiteral("定时时间"), parent);
    at.Enable->setObjectName(QStringLiteral("AtTimeEnable"));
    at.Date = new QDateEdit(parent);
    at.Date->setObjectName(QStringLiteral("AtDate"));
    at.Date->setCalendarPopup(true);
    // The client's own date form, and its calendar in Chinese, whatever the system's language.
    at.Date->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    at.Date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    at.Time = new QTimeEdit(parent);
    at.Time->setObjectName(QStringLiteral("AtTime"));
    at.Time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    const QDateTime now = AppClock().now();
    at.Date->setDate(now.date());
    at.Time->setTime(now.time());
    // Both start disabled, matching the unticked box.
    at.Date->setEnabled(false);
    at.Time->setEnabled(false);
    // The connection's context is the date edit, so it ends when that edit is destroyed. Each
    // toggle moves the date back to today but leaves the time as it was.
    QObject::connect(at.Enable, &QCheckBox::toggled, at.Date, [date = at.Date, time = at.Time](bool on) {
        date->setEnabled(on);
        time->setEnabled(on);
        date->setDate(AppClock().now().date());
    });
    return at;
}
