// Reminders in table 日程表: the day query by kind against a real account database, the
// editor's checks, today's list after a save, the lead days and the scheduled SMS of an
// SMS reminder reaching the test server.
#include "core/GlobalParameter.h"
#include "core/QvDBVersion.h"
#include "core/QvDb.h"
#include "core/U_Actions.h"
#include "mainwindow/DateCn.h"
#include "mainwindow/ReminderEditor.h"
#include "mainwindow/ReminderLeadDays.h"
#include "mainwindow/ReminderMonth.h"
#include "mainwindow/Reminders.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "services/sms/SmsServices.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/TestDatabase.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

namespace {

// Parses an ISO 8601 date such as "2024-03-05"; text that does not parse gives an invalid QDate,
// which would make a case compare against the wrong day instead of failing here.
QDate D(const char* iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Parses an ISO date-time with no offset, so Qt reads it as local time; every stored and compared
// time in these tests goes through this one helper, so both sides of each comparison use the same
// time spec.
QDateTime DT(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Builds a reminder row with Number left at its default, for saving or for the today-list update.
// The kind codes follow the editor test below: "0" once, "01" daily, "02" weekly, "03" monthly,
// "04" yearly, "13" lunar monthly, "14" lunar yearly.
TRemainSchedule Row(const char* kind, const char* time, const char16_t* lunar, const char16_t* content)
{
    TRemainSchedule r;
    r.RemindType = QString::fromLatin1(kind);
    r.RemindTime = DT(time);
    r.LunarText = QString::fromUtf16(lunar);
    r.Content = QString::fromUtf16(content);
    return r;
}

// Each test works on the account database that TAccountDb prepares for the user "demo". A failed
// ASSERT in SetUp ends the test before its body runs.
class ReminderDb : public ::testing::Test, protected clienttest::TAccountDb {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Prepare(QStringLiteral("demo")));
        // Set before OpenUser, so the open already sees build 57, the same number the SMS test's
        // login sends.
        TQvDBVersion::SetProgramBuild(57);
        QString error;
        // The error text is streamed into the failure message, so a failed open shows its reason.
        ASSERT_TRUE(db->OpenUser(&error)) << error.toStdString();
        conn = db->UserConnection;
    }
    // Number 0 asks SaveReminder for a new row. The test below shows that passing an existing
    // number edits that row and returns the same number, and that a number with no row gives -1.
    int Save(const TRemainSchedule& r)
    {
        const int number = reminder::SaveReminder(*db, conn, 0, r);
        EXPECT_GT(number, 0);
        return number;
    }
    // Collects only the numbers into a set, so the order LoadDayReminders returns and any repeated
    // rows do not affect the comparison. A failed load is reported but does not stop the test; the
    // set then holds whatever rows were filled.
    std::set<int> Numbers(const QDate& day, reminder::TDayQueryForm form, const QDateTime& now)
    {
        TReminderRecords rows;
        EXPECT_TRUE(reminder::LoadDayReminders(*db, conn, day, form, now, rows));
        std::set<int> out;
        for (const auto& r : rows)
            out.insert(r->Number);
        return out;
    }

    QString conn;
};

} // namespace

TEST_F(ReminderDb, DayQueryFindsEachKindOnItsDaysOnly)
{
    // One row per kind. The daily, weekly, monthly and lunar rows carry their rule in the date
    // part of RemindTime or in LunarText, not in the day being queried.
    const int once = Save(Row("0", "2024-03-05T09:00:00", u"", u"一次"));
    const int daily = Save(Row("01", "2024-01-01T08:00:00", u"", u"每天"));
    // For weekly rows LunarText holds the weekday. "1" is Sunday, as the editor test shows:
    // Weekday 6 stores "1" and the default Monday stores "2".
    const int sunday = Save(Row("02", "2024-01-01T08:00:00", u"1", u"周日"));
    // Monthly and yearly rows are stored in 2000, a leap year, so the 31st and 29 February are
    // valid base dates.
    const int the31st = Save(Row("03", "2000-12-31T08:00:00", u"", u"每月31日"));
    const int feb29 = Save(Row("04", "2000-02-29T08:00:00", u"", u"闰日"));
    const int lunar30 = Save(Row("13", "2000-12-01T08:00:00", u"三十", u"农历三十"));
    const int birthday = Save(Row("14", "2000-12-01T08:00:00", u"二月初一", u"农历生日"));

    struct Case {
        const char* day;
        std::set<int> due;
    };
    // Each day lists exactly the rows due on it. Every day is due for the daily row; for example
    // 2024-03-03 adds the Sunday row, while 2024-04-30 adds nothing, because the 31st is not moved
    // onto the month's last day.
    const Case cases[] = {
        {"2024-03-05", {once, daily}},     {"2024-03-06", {daily}},
        {"2024-03-03", {daily, sunday}},                            // a Sunday
        {"2024-01-31", {daily, the31st}},  {"2024-04-30", {daily}}, // April has no 31st
        {"2024-02-29", {daily, feb29}},                             // leap year
        {"2023-02-28", {daily}},                                    // no 29 February
        {"2023-03-21", {daily, lunar30}},  // 二月三十: the lunar month has 30 days
        {"2023-04-19", {daily}},           // 闰二廿九: last day of a 29-day month
        {"2023-02-20", {daily, birthday}}, // 二月初一 of 2023
        {"2023-03-22", {daily}},           // 闰二初一: a leap month never matches
        {"2051-03-01", {daily}},           // no lunar text outside the range
    };
    // This is passed as the current time for every case, and it lies before every day in the
    // table.
    const QDateTime morning = DT("2020-01-01T00:00:00");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        const QDate day = D(c.day);
        EXPECT_EQ(Numbers(day, reminder::TDayQueryForm::Plain, morning), c.due);
        // The in-memory rule agrees with the statement.
        const TDbRows rows = db->Query(conn, QStringLiteral("select * from 日程表"));
        std::set<int> byRule;
        for (size_t i = 0; i < rows.rows.size(); ++i) {
            TRemainSchedule r;
            r.Number = rows.value(int(i), QStringLiteral("编号")).toInt();
            r.RemindType = rows.value(int(i), QStringLiteral("提醒类型")).toString();
            // Stored times come back as text in "yyyy-MM-dd HH:mm:ss" form, not ISO with a "T", so
            // they need this explicit format.
            r.RemindTime = QDateTime::fromString(rows.value(int(i), QStringLiteral("提醒时间")).toString(),
                                                 QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            r.LunarText = rows.value(int(i), QStringLiteral("农历日期")).toString();
            if (reminder::DueOn(r, day))
                byRule.insert(r.Number);
        }
        EXPECT_EQ(byRule, c.due);
        // So does the calendar's month read (from the first of the month on).
        reminder::TReminderMonth month;
        // Giving the first of the month as both the month start and the cut-off day keeps every
        // day of that month, so the queried day's slot is complete.
        const QDate first(day.year(), day.month(), 1);
        ASSERT_TRUE(reminder::LoadMonthReminders(*db, conn, first, first, morning, month));
        std::set<int> inMonth;
        // The month result is indexed from zero by day of month; the 5th is slot 4.
        for (const auto& r : month[static_cast<size_t>(day.day() - 1)])
            inMonth.insert(r->Number);
        EXPECT_EQ(inMonth, c.due);
    }
}

// The month's read goes by the index on kind and time, also in a database an earlier build
// made without that index (the upgrade adds it).
TEST_F(ReminderDb, MonthReadIsAnIndexedQueryAlsoAfterAnUpgrade)
{
    // Removes the index to make the database look like one from an earlier build. BuildDatabases
    // must then create it again for the plan check to pass.
    db->ExecSQL(conn, QStringLiteral("drop index 提醒时间 on 日程表"));
    ASSERT_TRUE(db->BuildDatabases());
    // MonthQuery takes four bound values: the month's first day and the next month's first day,
    // given twice.
    const QVariantList range{D("2024-03-01"), D("2024-04-01"), D("2024-03-01"), D("2024-04-01")};
    const TDbRows plan = db->Query(
        conn, QStringLiteral("explain query plan ") + QString::fromUtf16(reminder::MonthQuery), range);
    ASSERT_FALSE(plan.rows.empty());
    for (size_t i = 0; i < plan.rows.size(); ++i) {
        const QString step = plan.value(int(i), QStringLiteral("detail")).toString();
        // A step starting with "SCAN" reads the whole table, so every step has to be an index
        // search.
        EXPECT_FALSE(step.startsWith(QStringLiteral("SCAN"))) << step.toStdString();
    }

    // It reads what the month needs: every repeating row, and the once-only rows of the month
    // (also one without a kind).
    const int once = Save(Row("0", "2024-03-05T09:00:00", u"", u"一次"));
    const int kindless = Save(Row("0", "2024-03-07T09:00:00", u"", u"无类型"));
    // Sets the kind to NULL directly in SQL, because SaveReminder stores a string kind. This shows
    // the query also picks up rows without any kind.
    db->ExecSQL(conn, QStringLiteral("update 日程表 set 提醒类型=null where 编号=?"), {kindless});
    // A once-only row in April is outside the bound range, so it must not be read.
    Save(Row("0", "2024-04-07T09:00:00", u"", u"下个月"));
    const int daily = Save(Row("01", "2020-01-01T08:00:00", u"", u"每天"));
    const int empty = Save(Row("", "2020-01-01T08:00:00", u"", u"空类型"));
    std::set<int> read;
    // The first column of MonthQuery's result is taken as the row number.
    for (const auto& row : db->Query(conn, QString::fromUtf16(reminder::MonthQuery), range).rows)
        read.insert(row[0].toInt());
    EXPECT_EQ(read, (std::set<int>{once, kindless, daily, empty}));
}

TEST_F(ReminderDb, TodayKeepsOnlyWhatIsStillToComeAndTheDayListShowsEarlierRepeats)
{
    const int early = Save(Row("01", "2024-01-01T09:00:00", u"", u"早"));
    const int late = Save(Row("01", "2024-01-01T10:30:00", u"", u"晚"));
    const int oncePast = Save(Row("0", "2024-03-05T09:30:00", u"", u"过去"));
    const int onceLater = Save(Row("0", "2024-03-05T11:00:00", u"", u"将来"));
    // At 09:00:30 the daily 09:00 reminder has already passed. The once-only row at 09:30 is still
    // ahead despite its name, so Today keeps it.
    const QDateTime now = DT("2024-03-05T09:00:30");
    EXPECT_EQ(Numbers(now.date(), reminder::TDayQueryForm::Today, now),
              (std::set<int>{late, oncePast, onceLater}));
    const QDateTime later = DT("2024-03-05T10:00:00");
    EXPECT_EQ(Numbers(later.date(), reminder::TDayQueryForm::Today, later), (std::set<int>{late, onceLater}));
    // DayList keeps repeating rows whose time today has passed (early) but drops the once-only row
    // that has passed (oncePast).
    EXPECT_EQ(Numbers(later.date(), reminder::TDayQueryForm::DayList, later),
              (std::set<int>{early, late, onceLater}));
    reminder::TReminderMonth month;
    // The cut-off day is 5 March, so slots before it stay empty. On the 5th itself only what is
    // still to come after 10:00 is kept.
    ASSERT_TRUE(reminder::LoadMonthReminders(*db, conn, D("2024-03-01"), later.date(), later, month));
    // March has 31 days, so there is one slot per day.
    ASSERT_EQ(month.size(), 31u);
    EXPECT_TRUE(month[3].empty()); // before today
    ASSERT_EQ(month[4].size(), 2u);
    EXPECT_EQ(month[4][0]->Number, late); // in time order
    EXPECT_EQ(month[4][1]->Number, onceLater);
    // On 6 March, which is after the cut-off day, both daily rows appear regardless of the time of
    // day.
    EXPECT_EQ(month[5].size(), 2u); // tomorrow: both daily reminders
}

TEST_F(ReminderDb, SaveEditDeleteAndTodaysList)
{
    const QDateTime now = DT("2024-03-05T10:00:00");
    // Today's list holds pairs of the number as text and a pointer to the record, as the checks on
    // first and second show.
    TTodayReminders today;
    TRemainSchedule r = Row("0", "2024-03-05T10:05:00", u"", u"五分钟后");
    r.Number = Save(r);
    // At 10:00 a once-only reminder at 10:05 today is still to come, so it enters the list.
    reminder::UpdateTodayAfterSave(today, r, now);
    ASSERT_EQ(today.size(), 1u);
    EXPECT_EQ(today[0].first, QString::number(r.Number));

    // Edited to a later minute: kept with the new values; to an earlier one: dropped.
    r.RemindTime = DT("2024-03-05T11:00:00");
    r.Content = QStringLiteral("改了");
    ASSERT_EQ(reminder::SaveReminder(*db, conn, r.Number, r), r.Number);
    reminder::UpdateTodayAfterSave(today, r, now);
    ASSERT_EQ(today.size(), 1u);
    EXPECT_EQ(today[0].second->Content, QStringLiteral("改了"));
    // Moving the reminder to 09:59, before now, drops it from the list even though the row stays
    // stored.
    r.RemindTime = DT("2024-03-05T09:59:00");
    ASSERT_EQ(reminder::SaveReminder(*db, conn, r.Number, r), r.Number);
    reminder::UpdateTodayAfterSave(today, r, now);
    EXPECT_TRUE(today.empty());

    // Tomorrow's once-only reminder does not enter today's list; a reminder at 10:00 saved
    // at 10:00:30 does not either.
    reminder::UpdateTodayAfterSave(today, Row("0", "2024-03-06T10:05:00", u"", u"明天"), now);
    // Saved 30 seconds after a daily 10:00 reminder, the reminder counts as passed and stays out
    // of the list.
    reminder::UpdateTodayAfterSave(today, Row("01", "2024-01-01T10:00:00", u"", u"整点"),
                                   DT("2024-03-05T10:00:30"));
    EXPECT_TRUE(today.empty());

    // The stored row reads back with the same values.
    TReminderRecords rows;
    ASSERT_TRUE(reminder::LoadDayReminders(*db, conn, D("2024-03-05"), reminder::TDayQueryForm::Plain,
                                           DT("2024-03-05T00:00:00"), rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->RemindTime, DT("2024-03-05T09:59:00"));
    EXPECT_EQ(rows[0]->Content, QStringLiteral("改了"));

    // Deleting drops the row and its entry in today's list.
    reminder::UpdateTodayAfterSave(today, *rows[0], DT("2024-03-05T08:00:00"));
    ASSERT_EQ(today.size(), 1u);
    reminder::DeleteReminder(*db, conn, r.Number, today);
    EXPECT_TRUE(today.empty());
    EXPECT_TRUE(Numbers(D("2024-03-05"), reminder::TDayQueryForm::Plain, DT("2024-03-05T00:00:00")).empty());
    // Editing a row that no longer exists is refused.
    EXPECT_EQ(reminder::SaveReminder(*db, conn, r.Number, r), -1);
}

TEST(ReminderEditorChecks, RefusalsAndStoredValues)
{
    const QDateTime now = DT("2024-03-05T10:00:00");
    TReminderChoices base;
    base.Content = QStringLiteral("开会");
    // The base choices ask for 10:05 today, five minutes after now, which is the once-only result
    // of the first case.
    base.HourText = QStringLiteral("10时");
    base.MinuteText = QStringLiteral("5分");
    base.DateText = QStringLiteral("2024-03-05");

    struct Case {
        const char* name;
        std::function<void(TReminderChoices&)> change;
        const char* error;
        const char* kind;
        const char* time;
        const char16_t* lunar;
    };
    // Cases with an error expect empty values because those are never compared. Repeating rules
    // store their day in a base date in 2000, and lunar rules store theirs in 2000-12-01 with the
    // lunar text.
    const Case cases[] = {
        {"once ahead", [](TReminderChoices&) {}, "", "0", "2024-03-05T10:05:00", u""},
        {"once past", [](TReminderChoices& c) { c.MinuteText = QStringLiteral("59分"), c.HourText = "9时"; },
         "提醒时间不能小于当前时间", "", "", u""},
        {"empty content", [](TReminderChoices& c) { c.Content.clear(); }, "请输入日程提醒内容", "", "", u""},
        {"no hour", [](TReminderChoices& c) { c.HourText.clear(); }, "请选择时间", "", "", u""},
        {"hour without suffix", [](TReminderChoices& c) { c.HourText = QStringLiteral("11"); }, "", "0",
         "2024-03-05T11:05:00", u""},
        {"empty date even daily",
         [](TReminderChoices& c) {
             c.DateText.clear();
             c.Repeat = TRepeatChoice::Daily;
         },
         "日期格式不对，请参照日期格式YYYY-MM-DD输入", "", "", u""},
        {"daily", [](TReminderChoices& c) { c.Repeat = TRepeatChoice::Daily; }, "", "01",
         "2024-03-05T10:05:00", u""},
        {"weekly Sunday",
         [](TReminderChoices& c) {
             c.Repeat = TRepeatChoice::Weekly;
             c.Weekday = 6;
         },
         "", "02", "2024-03-05T10:05:00", u"1"},
        {"weekly Monday", [](TReminderChoices& c) { c.Repeat = TRepeatChoice::Weekly; }, "", "02",
         "2024-03-05T10:05:00", u"2"},
        {"monthly 31st",
         [](TReminderChoices& c) {
             c.Repeat = TRepeatChoice::Monthly;
             c.Day = 31;
         },
         "", "03", "2000-12-31T10:05:00", u""},
        {"yearly 29 February",
         [](TReminderChoices& c) {
             c.Repeat = TRepeatChoice::Yearly;
             c.Month = 2;
             c.Day = 29;
         },
         "", "04", "2000-02-29T10:05:00", u""},
        {"yearly 30 February",
         [](TReminderChoices& c) {
             c.Repeat = TRepeatChoice::Yearly;
             c.Month = 2;
             c.Day = 30;
         },
         "日期错误", "", "", u""},
        {"lunar yearly",
         [](TReminderChoices& c) {
             c.Lunar = true;
             c.Repeat = TRepeatChoice::Yearly;
             c.LunarMonth = QStringLiteral("正月");
             c.LunarDay = QStringLiteral("初一");
         },
         "", "14", "2000-12-01T10:05:00", u"正月初一"},
        {"lunar monthly",
         [](TReminderChoices& c) {
             c.Lunar = true;
             c.Repeat = TRepeatChoice::Monthly;
             c.LunarDay = QStringLiteral("三十");
         },
         "", "13", "2000-12-01T10:05:00", u"三十"},
        {"sms without number", [](TReminderChoices& c) { c.Sms = true; }, "请输入手机号码", "", "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TReminderChoices choices = base;
        c.change(choices);
        const TReminderCheck check = CheckReminderChoices(choices, now);
        EXPECT_EQ(check.Error, QString::fromUtf8(c.error));
        // When the check refuses the choices, its values are not meaningful, so only the message
        // is compared.
        if (!check.Error.isEmpty())
            continue;
        EXPECT_EQ(check.Values.RemindType, QString::fromLatin1(c.kind));
        EXPECT_EQ(check.Values.RemindTime, DT(c.time));
        EXPECT_EQ(check.Values.LunarText, QString::fromUtf16(c.lunar));
    }

    TReminderChoices sms = base;
    sms.Sms = true;
    sms.PhoneNumber = QStringLiteral("12345");
    const TReminderCheck bad = CheckReminderChoices(sms, now);
    EXPECT_EQ(bad.Error,
              QStringLiteral("您填写的[12345]不是有效的号码. 填写时请注意:手机号码前不用加\"0\",\r\n"
                             "小灵通号码格式为:区号+号码."));
    // FocusOn tells the editor which field to focus after the message; an invalid phone number
    // sends it to the number box.
    EXPECT_EQ(bad.FocusOn, TReminderCheck::NumberBox);
}

TEST(ReminderLeadDays, ChecksAndTheValuesAreReadBack)
{
    struct Case {
        const char* first;
        const char* second;
        int badField;
    };
    // badField names the refused field, 1 for the first and 2 for the second, with 0 when both
    // pass. In these cases the second field is refused only when it is empty.
    const Case cases[] = {{"0", "3", 1}, {"abc", "3", 1}, {"7", "", 2}, {"7", "0", 0}, {"7", "-2", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        const TLeadDaysCheck check =
            CheckLeadDays(QString::fromLatin1(c.first), QString::fromLatin1(c.second));
        EXPECT_EQ(check.ok, c.badField == 0);
        EXPECT_EQ(check.badField, c.badField);
    }

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Im.ini"));
    QStringList shown;
    // Captures every message the dialog would show and answers OK, so no message box waits for a
    // click.
    TSkinMessage::SetResponder([&shown](TMessageKind, const QString& text) {
        shown << text;
        return mrOk;
    });
    {
        TForm_remainset dialog(ini);
        dialog.FormShow();
        dialog.Edit1->setText(QStringLiteral("0"));
        // The first field set to "0" is refused with a message, and the dialog is not accepted.
        dialog.Button1Click();
        EXPECT_EQ(shown, QStringList{QStringLiteral("请输入提前提醒天数")});
        dialog.Edit1->setText(QStringLiteral("7"));
        dialog.Edit2->setText(QStringLiteral("0"));
        dialog.Button1Click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // Restores the default responder so later tests show their messages as usual.
    TSkinMessage::SetResponder(nullptr);
    const TIniFile file(ini);
    EXPECT_EQ(file.ReadInteger(QStringLiteral("CurrentConfig"), QStringLiteral("LimitDateBefore"), -1), 7);
    EXPECT_EQ(file.ReadInteger(QStringLiteral("CurrentConfig"), QStringLiteral("BirthdayDateBefore"), -1), 0);
    // Cleared first, so that the value 7 read afterwards can only come from LoadReminderLeadDays
    // reading the file.
    CurrentAccount().LimitDateBefore = 0;
    LoadReminderLeadDays(ini);
    EXPECT_EQ(CurrentAccount().LimitDateBefore.load(), 7);
    EXPECT_EQ(CurrentAccount().BirthdayDateBefore.load(), 0);
}

TEST(ReminderSms, ScheduledSmsReachesTheServer)
{
    testserver::TestCommServer server{testserver::DemoCompany()};
    ASSERT_TRUE(server.start());
    TQvClient client(false);
    client.UserName = QStringLiteral("demo");
    client.Password = QStringLiteral("123456");
    client.CompanyCode = QStringLiteral("8001");
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(server.port());
    bool loggedIn = false;
    // The flag turns true once any command with code 120 arrives; the wait below treats that as
    // the login having finished.
    client.SetOnReceive([&](quint8 command, const QByteArray&) { loggedIn |= command == 120; });
    ASSERT_TRUE(client.Connect(3000));
    client.SetActive(true);
    auto login = std::make_unique<TQvLoginAction>(&client);
    login->LoginFragment = QStringLiteral("<软件版本号>57</软件版本号><本机ip>127.0.0.1</本机ip>"
                                          "<监听端口>0</监听端口><状态>0</状态>");
    client.PostAction(std::move(login));
    // WaitFor polls the condition, so the test goes on only after the login reply has arrived.
    ASSERT_TRUE(clienttest::WaitFor([&] { return loggedIn; }));

    // Only numbers get a job.
    EXPECT_EQ(sms::ScheduledSms(&client, QStringLiteral("1380013800a"), QStringLiteral("x"),
                                DT("2030-05-06T09:00:00")),
              nullptr);
    client.PostAction(sms::ScheduledSms(&client, QStringLiteral("13800138000"),
                                        QStringLiteral("明天九点开会"), DT("2030-05-06T09:00:00")));
    // On timeout, the server's dump is added to the failure message to show what it did receive.
    ASSERT_TRUE(clienttest::WaitFor([&] { return !server.massSends().isEmpty(); }))
        << server.dump().toStdString();
    const testserver::MassSend send = server.massSends().first();
    EXPECT_EQ(send.kind, 101);
    ASSERT_EQ(send.items.size(), 1);
    EXPECT_EQ(send.items[0].numbers, QStringList{QStringLiteral("13800138000")});
    EXPECT_EQ(send.items[0].content, QStringLiteral("明天九点开会"));
    // Checks the parse flag of the single item, which must be false.
    EXPECT_FALSE(send.items[0].parse);
    // Only the date, hour and minute are compared, so the test does not depend on how the seconds
    // are written.
    EXPECT_TRUE(send.schedule.startsWith(QStringLiteral("2030-05-06 09:00"))) << send.schedule.toStdString();
    client.Disconnect();
}
