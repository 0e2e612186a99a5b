/*
 * Builds and runs the reminder editing dialog and turns its choices into a reminder row. Choices
 * reads the controls into a TReminderChoices. CheckReminderChoices then returns either the first
 * error with a focus hint or a filled TRemainSchedule. ButtonAddClick either posts a scheduled
 * SMS, or saves the row to the database and updates today's list. ApplyLayout, CalendarChanged and
 * WayChanged keep the shown and enabled controls in line with the chosen way, calendar and repeat.
 * LoadReminder fills the controls from an existing row and keeps its number, which the save passes
 * on.
 */
#include "mainwindow/ReminderEditor.h"

#include "core/DataModule.h"
#include "core/PhoneNumber.h"
#include "core/QvDb.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "mainwindow/DateCn.h"
#include "mainwindow/DateCnCalendar.h"
#include "mainwindow/Reminders.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "services/sms/SmsServices.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Index 0 is Monday ("一") through 6 Sunday ("日"), the same order as TReminderChoices::Weekday and
// RadioWeekday.
const char16_t* const WeekdayNames[7] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};
// These texts are the lunar month combo's items. A lunar yearly row stores one of them followed by
// a day item, e.g. "正月初一".
const char16_t* const LunarMonthItems[12] = {u"正月", u"二月", u"三月", u"四月", u"五月", u"六月",
                                             u"七月", u"八月", u"九月", u"十月", u"冬月", u"腊月"};
const char16_t* const LunarDayItems[30] = {
    u"初一", u"初二", u"初三", u"初四", u"初五", u"初六", u"初七", u"初八", u"初九", u"初十",
    u"十一", u"十二", u"十三", u"十四", u"十五", u"十六", u"十七", u"十八", u"十九", u"二十",
    u"廿一", u"廿二", u"廿三", u"廿四", u"廿五", u"廿六", u"廿七", u"廿八", u"廿九", u"三十"};

// The "yyyy-M-d" format takes one- or two-digit months and days, so it also reads the zero-padded
// yyyy-MM-dd text the dialog writes. Any other text gives an invalid QDate.
QDate ParseDate(const QString& text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("yyyy-M-d"));
}

// A combo box whose value comes from its list only (typing is swallowed).
QComboBox* ListBox(QWidget* parent)
{
    // Non-editable, so currentText is always one of the added items and currentIndex maps directly
    // to the value.
    auto* box = new QComboBox(parent);
    box->setEditable(false);
    return box;
}

} // namespace

// The checks run in a fixed order: content, time, SMS number, date text, then the rules of each
// repeat kind. Only the first failure is reported. Values is complete only when Error is empty.
TReminderCheck CheckReminderChoices(const TReminderChoices& c, const QDateTime& now)
{
    TReminderCheck check;
    // Records the message and the control to focus, and returns a copy of the check so each
    // failing branch can return in one step.
    auto refuse = [&check](const char* text, TReminderCheck::Focus focus = TReminderCheck::None) {
        check.Error = QString::fromUtf8(text);
        check.FocusOn = focus;
        return check;
    };
    if (c.Content.isEmpty())
        return refuse("请输入日程提醒内容", TReminderCheck::ContentBox);
    if (c.HourText.isEmpty() || c.MinuteText.isEmpty())
        return refuse("请选择时间");
    QString hourText = c.HourText;
    QString minuteText = c.MinuteText;
    // The unit is appended when missing so that chopped(1) always strips exactly one character.
    // Both "9时" and "9" give 9.
    if (!hourText.endsWith(u'时'))
        hourText += u'时';
    if (!minuteText.endsWith(u'分'))
        minuteText += u'分';
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = hourText.chopped(1).toInt(&hourOk);
    const int minute = minuteText.chopped(1).toInt(&minuteOk);
    // QTime::isValid rejects out-of-range values such as hour 24 or minute 60, as well as
    // non-numeric text.
    if (!hourOk || !minuteOk || !QTime::isValid(hour, minute, 0))
        return refuse("请选择时间");
    if (c.Sms) {
        if (c.PhoneNumber.isEmpty())
            return refuse("请输入手机号码", TReminderCheck::NumberBox);
        // This message embeds the typed number and a CRLF line break, so it cannot use the
        // single-text refuse helper.
        if (!IsPhoneNumber(c.PhoneNumber)) {
            check.Error =
                QString::fromUtf8("您填写的[%1]不是有效的号码. 填写时请注意:手机号码前不用加\"0\",%2"
                                  "小灵通号码格式为:区号+号码.")
                    .arg(c.PhoneNumber, QStringLiteral("\r\n"));
            check.FocusOn = TReminderCheck::NumberBox;
            return check;
        }
    }
    const QDate date = ParseDate(c.DateText);
    if (!date.isValid())
        return refuse("日期格式不对，请参照日期格式YYYY-MM-DD输入");

    // Seconds are always 0, so the stored time is on a whole minute.
    const QTime time(hour, minute);
    TRemainSchedule& v = check.Values;
    v.Content = c.Content;
    switch (c.Repeat) {
    case TRepeatChoice::Once:
        v.RemindType = reminder::KindOnce;
        v.RemindTime = QDateTime(date, time);
        // Only a strictly earlier time is refused; a time equal to now passes.
        if (now > v.RemindTime)
            return refuse("提醒时间不能小于当前时间");
        break;
    case TRepeatChoice::Daily:
        v.RemindType = reminder::KindDaily;
        // Daily and weekly rows carry today's date with the chosen time.
        v.RemindTime = QDateTime(now.date(), time);
        break;
    case TRepeatChoice::Weekly:
        v.RemindType = reminder::KindWeekly;
        v.RemindTime = QDateTime(now.date(), time);
        // Sunday is 1 and Monday 2. Worked case: Weekday 5 ("六") gives 6 % 7 + 1 = 7.
        v.LunarText = QString::number((c.Weekday + 1) % 7 + 1); // 一 → "2" .. 日 → "1"
        break;
    case TRepeatChoice::Monthly:
    case TRepeatChoice::Yearly: {
        const bool yearly = c.Repeat == TRepeatChoice::Yearly;
        if (c.Lunar) {
            v.RemindType = yearly ? reminder::KindLunarYearly : reminder::KindLunarMonthly;
            // Lunar rows use a fixed placeholder date. The real month and day live in LunarText:
            // the day name for monthly, month name plus day name for yearly.
            v.RemindTime = QDateTime(QDate(2000, 12, 1), time);
            v.LunarText = yearly ? c.LunarMonth + c.LunarDay : c.LunarDay;
        } else {
            // Monthly rows go in December 2000, which has 31 days, so any day 1..31 is valid.
            // Yearly rows use the chosen month in leap year 2000, so 2月29日 passes, but 2月30日 or
            // 4月31日 is refused.
            const QDate stored(2000, yearly ? c.Month : 12, c.Day);
            if (!stored.isValid())
                return refuse("日期错误");
            v.RemindType = yearly ? reminder::KindYearly : reminder::KindMonthly;
            v.RemindTime = QDateTime(stored, time);
        }
        break;
    }
    }
    return check;
}

// Grid rows run 0 content, 1 way, 2 calendar, 3 repeat, 4 time plus every date control, 5 SMS
// number, 6 buttons.
TForm_ManageSchedule::TForm_ManageSchedule(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("编辑日程"));
    auto* grid = new QGridLayout(this);
    EditContent = new QLineEdit(this);
    EditContent->setMaxLength(100);
    grid->addWidget(new QLabel(QStringLiteral("内容:"), this), 0, 0);
    grid->addWidget(EditContent, 0, 1, 1, 3);

    // Each call makes its own QButtonGroup, so each row is exclusive on its own and choices in
    // different rows do not clear each other.
    auto radioRow = [this](std::initializer_list<QRadioButton*> buttons) {
        auto* row = new QHBoxLayout;
        auto* group = new QButtonGroup(this);
        for (QRadioButton* b : buttons) {
            group->addButton(b);
            row->addWidget(b);
        }
        row->addStretch();
        return row;
    };
    RadioSystem = new QRadioButton(QStringLiteral("系统提醒"), this);
    RadioSms = new QRadioButton(QStringLiteral("短信提醒"), this);
    RadioSystem->setChecked(true);
    grid->addLayout(radioRow({RadioSystem, RadioSms}), 1, 0, 1, 4);
    RadioSolar = new QRadioButton(QStringLiteral("公历"), this);
    RadioLunar = new QRadioButton(QStringLiteral("农历"), this);
    RadioSolar->setChecked(true);
    grid->addLayout(radioRow({RadioSolar, RadioLunar}), 2, 0, 1, 4);
    // The RadioRepeat index equals the TRepeatChoice value, which Choices relies on when it casts
    // the index.
    const char* repeats[5] = {"不重复", "每天", "每周", "每月", "每年"};
    for (int i = 0; i < 5; ++i)
        RadioRepeat[i] = new QRadioButton(QString::fromUtf8(repeats[i]), this);
    RadioRepeat[0]->setChecked(true);
    grid->addLayout(
        radioRow({RadioRepeat[0], RadioRepeat[1], RadioRepeat[2], RadioRepeat[3], RadioRepeat[4]}), 3, 0, 1,
        4);

    auto* row = new QHBoxLayout;
    ComboHour = ListBox(this);
    ComboMinute = ListBox(this);
    for (int h = 0; h < 24; ++h)
        ComboHour->addItem(QString::number(h) + u'时');
    for (int m = 0; m < 60; ++m)
        ComboMinute->addItem(QString::number(m) + u'分');
    row->addWidget(ComboHour);
    row->addWidget(ComboMinute);
    // All weekday, month, day and date controls share row 4. ApplyLayout hides the ones that do
    // not apply.
    auto* weekGroup = new QButtonGroup(this);
    for (int i = 0; i < 7; ++i) {
        RadioWeekday[i] = new QRadioButton(QString::fromUtf16(WeekdayNames[i]), this);
        weekGroup->addButton(RadioWeekday[i]);
        row->addWidget(RadioWeekday[i]);
    }
    RadioWeekday[0]->setChecked(true);
    ComboMonth = ListBox(this);
    ComboDay = ListBox(this);
    ComboLunarMonth = ListBox(this);
    ComboLunarDay = ListBox(this);
    for (int m = 1; m <= 12; ++m)
        ComboMonth->addItem(QString::number(m) + u'月');
    for (int d = 1; d <= 31; ++d)
        ComboDay->addItem(QString::number(d) + u'日');
    for (const char16_t* name : LunarMonthItems)
        ComboLunarMonth->addItem(QString::fromUtf16(name));
    for (const char16_t* name : LunarDayItems)
        ComboLunarDay->addItem(QString::fromUtf16(name));
    for (QComboBox* box : {ComboMonth, ComboDay, ComboLunarMonth, ComboLunarDay})
        row->addWidget(box);
    // The date box starts at today, so a new one-time reminder parses even if the user never
    // touches it.
    EditDate = new QLineEdit(AppClock().now().date().toString(QStringLiteral("yyyy-MM-dd")), this);
    EditDate->setMaxLength(50);
    ButtonPick = new QPushButton(QStringLiteral("..."), this);
    row->addWidget(EditDate);
    row->addWidget(ButtonPick);
    row->addStretch();
    grid->addLayout(row, 4, 0, 1, 4);

    // The number box stays hidden until the SMS way is chosen (see WayChanged).
    EditNumber = new QLineEdit(this);
    EditNumber->setMaxLength(15);
    EditNumber->hide();
    grid->addWidget(EditNumber, 5, 1, 1, 2);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("确定(&Y)"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消(&N)"), this);
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 6, 0, 1, 4);

    connect(ok, &QPushButton::clicked, this, [this] { ButtonAddClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonPick, &QPushButton::clicked, this, [this] { PickDate(); });
    // Only RadioSolar's and RadioSms's toggles are wired. Their partners are in the same exclusive
    // group, so each change of calendar or way toggles these too.
    connect(RadioSolar, &QRadioButton::toggled, this, [this] { CalendarChanged(); });
    connect(RadioSms, &QRadioButton::toggled, this, [this] { WayChanged(); });
    // toggled fires on the button that is unchecked as well as the one that is checked, so one
    // change of repeat can run ApplyLayout twice.
    for (QRadioButton* r : RadioRepeat)
        connect(r, &QRadioButton::toggled, this, [this] { ApplyLayout(); });
    // Sets the start state: Once is checked, so only the date box and its picker show in row 4.
    ApplyLayout();
}

// Daily shows only the time combos. Once adds the date box and picker. Weekly adds the weekdays.
// Monthly adds the day, or the lunar day when lunar is chosen. Yearly also adds the month, or the
// lunar month.
void TForm_ManageSchedule::ApplyLayout()
{
    const bool lunar = RadioLunar->isChecked();
    const bool once = RadioRepeat[0]->isChecked();
    const bool weekly = RadioRepeat[2]->isChecked();
    const bool monthly = RadioRepeat[3]->isChecked();
    const bool yearly = RadioRepeat[4]->isChecked();
    EditDate->setVisible(once);
    ButtonPick->setVisible(once);
    for (QRadioButton* r : RadioWeekday)
        r->setVisible(weekly);
    ComboDay->setVisible((monthly || yearly) && !lunar);
    ComboMonth->setVisible(yearly && !lunar);
    ComboLunarDay->setVisible((monthly || yearly) && lunar);
    ComboLunarMonth->setVisible(yearly && lunar);
}

void TForm_ManageSchedule::CalendarChanged()
{
    // Lunar allows no weekly repeat, so weekly is disabled and a checked weekly falls back to
    // Once. Returning to solar re-enables weekly only when the way is not SMS.
    if (RadioLunar->isChecked()) {
        RadioRepeat[2]->setEnabled(false);
        if (RadioRepeat[2]->isChecked())
            RadioRepeat[0]->setChecked(true);
    } else if (!RadioSms->isChecked()) {
        RadioRepeat[2]->setEnabled(true);
    }
    ApplyLayout();
}

void TForm_ManageSchedule::WayChanged()
{
    const bool sms = RadioSms->isChecked();
    EditNumber->setVisible(sms);
    // SMS forces solar and Once before disabling the other choices, so the state is valid before
    // it is locked. Checking RadioSolar can itself fire CalendarChanged through its signal.
    if (sms) {
        RadioSolar->setChecked(true);
        RadioRepeat[0]->setChecked(true);
    }
    RadioSolar->setEnabled(!sms);
    RadioLunar->setEnabled(!sms);
    for (int i = 1; i < 5; ++i)
        RadioRepeat[i]->setEnabled(!sms);
    // Back on the system way, CalendarChanged applies the lunar rule again, after all repeats have
    // been re-enabled.
    if (!sms)
        CalendarChanged();
    ApplyLayout();
}

void TForm_ManageSchedule::SetDateText(const QString& text)
{
    EditDate->setText(text);
}

void TForm_ManageSchedule::PickDate()
{
    // An unreadable date is replaced by today before the calendar opens, so the picker always
    // starts on a valid date.
    QDate date = ParseDate(EditDate->text());
    if (!date.isValid())
        date = AppClock().now().date();
    EditDate->setText(date.toString(QStringLiteral("yyyy-MM-dd")));
    QString lunar;
    const QDate picked = PickDateCn(this, date, &lunar);
    // The picked date always overwrites the box, in zero-padded form.
    EditDate->setText(picked.toString(QStringLiteral("yyyy-MM-dd")));
}

void TForm_ManageSchedule::LoadReminder(const TRemainSchedule& record)
{
    // The kept number goes to SaveReminder on save. The way radios are disabled so an edited row
    // keeps its way.
    m_editNumber = record.Number;
    RadioSystem->setEnabled(false);
    RadioSms->setEnabled(false);
    ComboHour->setCurrentText(QString::number(record.RemindTime.time().hour()) + u'时');
    ComboMinute->setCurrentText(QString::number(record.RemindTime.time().minute()) + u'分');
    EditContent->setText(record.Content);
    const QString& kind = record.RemindType;
    if (kind == reminder::KindOnce) {
        EditDate->setText(record.RemindTime.date().toString(QStringLiteral("yyyy-MM-dd")));
        RadioRepeat[0]->setChecked(true);
    } else if (kind == reminder::KindDaily) {
        RadioRepeat[1]->setChecked(true);
    } else if (kind == reminder::KindWeekly) {
        RadioRepeat[2]->setChecked(true);
        // This inverts the mapping in CheckReminderChoices: "1" gives index 6 ("日"), "2" gives 0
        // ("一"), "7" gives 5 ("六"). Other text leaves the weekday unchanged.
        const int digit = record.LunarText.toInt(); // "1" Sunday .. "7" Saturday
        if (digit >= 1 && digit <= 7)
            RadioWeekday[(digit + 5) % 7]->setChecked(true);
    } else if (kind == reminder::KindMonthly || kind == reminder::KindYearly) {
        RadioRepeat[kind == reminder::KindMonthly ? 3 : 4]->setChecked(true);
        ComboDay->setCurrentText(QString::number(record.RemindTime.date().day()) + u'日');
        // The month combo is set for monthly rows too. For those it shows 12月 from the stored
        // December date, but it stays hidden.
        ComboMonth->setCurrentText(QString::number(record.RemindTime.date().month()) + u'月');
    } else if (kind == reminder::KindLunarMonthly || kind == reminder::KindLunarYearly) {
        // RadioLunar is checked before the repeat, so CalendarChanged runs with lunar already on.
        RadioLunar->setChecked(true);
        RadioRepeat[kind == reminder::KindLunarMonthly ? 3 : 4]->setChecked(true);
        if (kind == reminder::KindLunarMonthly) {
            ComboLunarDay->setCurrentText(record.LunarText);
        } else {
            ComboLunarMonth->setCurrentText(LunarMonthPart(record.LunarText));
            // mid(2) drops the month name, which is always two characters in LunarMonthItems, e.g.
            // "腊月廿三" gives "廿三".
            ComboLunarDay->setCurrentText(record.LunarText.mid(2));
        }
    }
    ApplyLayout();
}

TReminderChoices TForm_ManageSchedule::Choices() const
{
    TReminderChoices c;
    c.Content = EditContent->text();
    c.Sms = RadioSms->isChecked();
    c.PhoneNumber = EditNumber->text().trimmed();
    c.Lunar = RadioLunar->isChecked();
    for (int i = 0; i < 5; ++i) {
        if (RadioRepeat[i]->isChecked())
            c.Repeat = static_cast<TRepeatChoice>(i);
    }
    c.HourText = ComboHour->currentText();
    c.MinuteText = ComboMinute->currentText();
    c.DateText = EditDate->text();
    for (int i = 0; i < 7; ++i) {
        if (RadioWeekday[i]->isChecked())
            c.Weekday = i;
    }
    // Indexes are 0-based, so index + 1 gives the month 1..12 and day 1..31 the checks expect.
    c.Month = ComboMonth->currentIndex() + 1;
    c.Day = ComboDay->currentIndex() + 1;
    c.LunarMonth = ComboLunarMonth->currentText();
    c.LunarDay = ComboLunarDay->currentText();
    return c;
}

void TForm_ManageSchedule::ButtonAddClick()
{
    // One clock reading is used for both the check and the today-list update, so a reminder at the
    // current minute is judged the same way by both.
    const QDateTime now = AppClock().now();
    const TReminderChoices choices = Choices();
    const TReminderCheck check = CheckReminderChoices(choices, now);
    if (!check.Error.isEmpty()) {
        TSkinMessage::Show(this, check.Error);
        if (check.FocusOn == TReminderCheck::ContentBox)
            EditContent->setFocus();
        else if (check.FocusOn == TReminderCheck::NumberBox)
            EditNumber->setFocus();
        return;
    }
    // On the SMS way, the dialog closes after posting, and also when there is no client and
    // nothing is posted.
    if (choices.Sms) {
        // A scheduled SMS at the server, posted like every send: its answer is logged and
        // shown, its failure said.
        if (CurrentAccount().Client)
            sms::PostJob(sms::ScheduledSms(CurrentAccount().Client, choices.PhoneNumber, check.Values.Content,
                                           check.Values.RemindTime));
        accept();
        return;
    }
    const int number =
        CurrentAccount().Database
            ? reminder::SaveReminder(*CurrentAccount().Database, CurrentAccount().Database->UserConnection,
                                     m_editNumber, check.Values)
            : -1;
    // A negative number means the save failed, or there was no database. The dialog then stays
    // open with the message shown.
    if (number < 0) {
        TSkinMessage::Show(this, QString::fromUtf8(reminder::OpenFailedText));
        return;
    }
    // The saved copy carries the number from the database, so today's list holds the row under its
    // stored key.
    TRemainSchedule saved = check.Values;
    saved.Number = number;
    if (CurrentAccount().Data)
        reminder::UpdateTodayAfterSave(CurrentAccount().Data->TodayReminders, saved, now);
    accept();
}
