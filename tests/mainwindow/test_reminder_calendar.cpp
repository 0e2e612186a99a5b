// The reminder windows: the calendar's cells and header, its reminder marks against a real
// account database, deleting from today's cell, and the editor's layout switches.
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/QvDBVersion.h"
#include "core/QvDb.h"
#include "mainwindow/DateCnCalendar.h"
#include "mainwindow/ReminderEditor.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "tests/support/client/TestDatabase.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Parses an ISO-8601 text such as "2024-03-05T10:00:00" into a QDateTime in local time. Qt gives
// an invalid QDateTime when the text does not parse, so a mistyped literal fails the comparisons
// that use it rather than the parse.
QDateTime At(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Searches the month's cells in order and returns the first whose Date matches. It returns nullptr
// when the date is not among the cells, so callers assert on the result before they dereference
// it.
const TFDataCn::TDayCell* CellOf(const TFDataCn& calendar, const QDate& date)
{
    for (const auto& cell : calendar.Cells) {
        if (cell.Date == date)
            return &cell;
    }
    return nullptr;
}

} // namespace

TEST(ReminderCalendar, CellsAndHeaderOfAMonth)
{
    TFDataCn calendar;
    // Picker mode is set before FillMonth, so the cells and header below are the ones built for
    // that mode.
    calendar.ToSetPickMode(true);
    calendar.SelectDate = QDate(2024, 2, 10);
    calendar.FillMonth();
    // The header joins the solar date, two spaces and the lunar text. 10 February 2024 is expected
    // to be the first day of the first lunar month.
    EXPECT_EQ(calendar.HeaderLabel->text(), QStringLiteral("2024年2月10日  甲辰(龙)年正月初一"));
    const TFDataCn::TDayCell* tenth = CellOf(calendar, QDate(2024, 2, 10));
    ASSERT_NE(tenth, nullptr);
    EXPECT_EQ(tenth->Festival->text(), QStringLiteral("春节国际气象节"));
    // The number of a festival day is expected to carry a style sheet that mentions red.
    EXPECT_TRUE(tenth->Number->styleSheet().contains(QStringLiteral("red")));
    const TFDataCn::TDayCell* fourteenth = CellOf(calendar, QDate(2024, 2, 14));
    ASSERT_NE(fourteenth, nullptr);
    EXPECT_EQ(fourteenth->Festival->text(), QStringLiteral("情人节"));

    // Clicking a cell selects its date; OK in picker mode gives its lunar text.
    const int cell14 = static_cast<int>(fourteenth - calendar.Cells.data()) + 1;
    // ToSetSelectDate takes a 1-based cell number rather than a date. The pointer difference from
    // Cells.data() gives the cell's 0-based index, and adding 1 converts it: a cell at index 17 is
    // passed as 18.
    calendar.ToSetSelectDate(cell14);
    EXPECT_EQ(calendar.SelectDate, QDate(2024, 2, 14));

    // March 2025 begins on a Saturday and has 31 days: cells 7..37.
    calendar.SelectDate = QDate(2025, 3, 1);
    calendar.FillMonth();
    // The loop checks isHidden rather than isVisible. The calendar itself is never shown, and Qt
    // reports every child of an unshown window as not visible, whereas isHidden reflects only the
    // cell's own hide or show state.
    for (int i = 1; i <= TFDataCn::CellCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(!calendar.Cells[static_cast<size_t>(i - 1)].Frame->isHidden(), i >= 7 && i <= 37);
    }
    // Moving a month back from 31 March keeps the day where it can: 28 February.
    calendar.SelectDate = QDate(2025, 3, 31);
    calendar.Navigate(0, -1);
    EXPECT_EQ(calendar.SelectDate, QDate(2025, 2, 28));
    // Outside the lunar range the header keeps the solar date only.
    calendar.SelectDate = QDate(2051, 1, 5);
    calendar.FillMonth();
    // The two-space separator stays even though the lunar part is empty.
    EXPECT_EQ(calendar.HeaderLabel->text(), QStringLiteral("2051年1月5日  "));
}

// The fixture runs against a real account database prepared for "demo". SetUp installs three
// process-wide hooks: the account's database, the fake clock and a message responder. TearDown
// removes them in reverse order so that later tests find none of them left behind.
class CalendarWithDb : public ::testing::Test, protected clienttest::TAccountDb {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Prepare(QStringLiteral("demo")));
        // Save writes into module->TodayReminders, so the data module must exist before any
        // reminder is saved.
        module = std::make_unique<TDataModule1>();
        TQvDBVersion::SetProgramBuild(57);
        ASSERT_TRUE(db->OpenUser());
        CurrentAccount().Database = db.get();
        // With the clock installed, code that reads the application clock sees 2024-03-05 10:00
        // instead of the real time. That fixed time decides which day is today and which days are
        // past.
        SetAppClock(&clock);
        // Every message box is answered with Yes, and its text is appended to shown. Confirmation
        // questions such as the delete prompt therefore go ahead, and the tests can compare the
        // exact wording.
        TSkinMessage::SetResponder([this](TMessageKind, const QString& text) {
            shown << text;
            return mrYes;
        });
    }
    void TearDown() override
    {
        TSkinMessage::SetResponder(nullptr);
        SetAppClock(nullptr);
        CurrentAccount().Database = nullptr;
    }
    // Stores one reminder through SaveReminder, which returns the Number the database assigned.
    // The same record is then passed to UpdateTodayAfterSave with the clock's time, so today's
    // in-memory list keeps pace with the database as it does after a real save.
    void Save(const char* kind, const char* time, const char* content)
    {
        TRemainSchedule r;
        r.RemindType = QString::fromLatin1(kind);
        r.RemindTime = At(time);
        r.Content = QString::fromUtf8(content);
        r.Number = reminder::SaveReminder(*db, db->UserConnection, 0, r);
        reminder::UpdateTodayAfterSave(module->TodayReminders, r, clock.now());
    }

    std::unique_ptr<TDataModule1> module;
    // The member is initialised before SetUp runs, so SetAppClock receives a clock that is already
    // set.
    TManualClock clock{At("2024-03-05T10:00:00")};
    QStringList shown;
};

TEST_F(CalendarWithDb, MarksTodayLaterTomorrowAllAndNothingInThePast)
{
    // The two reminders of kind "01" are dated January, yet they are expected on 6 March, so this
    // kind repeats. The reminder of kind "0" at 11:00 today is expected on today's cell only.
    Save("01", "2024-01-01T08:30:00", "开会");
    Save("01", "2024-01-01T07:00:00", "早餐");
    Save("0", "2024-03-05T11:00:00", "午饭前");
    TFDataCn calendar;
    calendar.ToSetPickMode(false);
    calendar.SelectDate = clock.now().date();
    calendar.FillMonth();
    const TFDataCn::TDayCell* today = CellOf(calendar, QDate(2024, 3, 5));
    const TFDataCn::TDayCell* tomorrow = CellOf(calendar, QDate(2024, 3, 6));
    const TFDataCn::TDayCell* yesterday = CellOf(calendar, QDate(2024, 3, 4));
    ASSERT_TRUE(today && tomorrow && yesterday);
    // Each tooltip line is the time as HH:mm, then the content, then CR LF.
    EXPECT_EQ(today->Frame->toolTip(), QStringLiteral("11:00午饭前\r\n"));
    // The lines are in time order, 07:00 before 08:30, although 08:30 was saved first.
    EXPECT_EQ(tomorrow->Frame->toolTip(), QStringLiteral("07:00早餐\r\n08:30开会\r\n"));
    // Counting the characters: five for "07:00", two for the content and CR LF make nine, so the
    // tenth is the "0" that begins "08:30".
    EXPECT_EQ(tomorrow->Mark->text(),
              QStringLiteral("07:00早餐\r\n0")); // the first 10 characters of the hint
    // 4 March is before the clock's day, so the repeating reminders leave no tooltip and no mark
    // there.
    EXPECT_TRUE(yesterday->Frame->toolTip().isEmpty());
    EXPECT_TRUE(yesterday->Mark->isHidden());

    // "修改" on a past day is refused; deleting today's only reminder also drops it from
    // today's list.
    calendar.SelectDate = QDate(2024, 3, 4);
    // The refusal comes through the message responder, so it is recorded in shown, and no editor
    // opens.
    calendar.ModifyClick();
    EXPECT_EQ(shown, QStringList{QStringLiteral("请选择有设置提醒的日期")});
    // Exactly one entry must be in today's list before the delete, so the empty list asserted
    // afterwards shows that the delete removed it.
    ASSERT_EQ(module->TodayReminders.size(), 1u);
    calendar.SelectDate = QDate(2024, 3, 5);
    calendar.DeleteClick();
    // The delete prompt quotes the content of the reminder. The Yes from the fixture's responder
    // lets the delete proceed.
    EXPECT_EQ(shown.last(), QStringLiteral("是否真的删除日程内容是：午饭前"));
    EXPECT_TRUE(module->TodayReminders.empty());
    // The cell is looked up again rather than reusing today, and its tooltip is expected to be
    // cleared once the deletion has been applied.
    EXPECT_TRUE(CellOf(calendar, QDate(2024, 3, 5))->Frame->toolTip().isEmpty());
}

TEST_F(CalendarWithDb, EditorSwitchesAndSavesIntoTodaysList)
{
    TForm_ManageSchedule editor;
    // With the third repeat choice checked, the weekday buttons are expected to show.
    editor.RadioRepeat[2]->setChecked(true); // 每周
    EXPECT_FALSE(editor.RadioWeekday[0]->isHidden());
    // Choosing lunar is expected to move the repeat choice back to the first button, disable the
    // third one and show the date box.
    editor.RadioLunar->setChecked(true);
    EXPECT_TRUE(editor.RadioRepeat[0]->isChecked());
    EXPECT_FALSE(editor.RadioRepeat[2]->isEnabled());
    EXPECT_FALSE(editor.EditDate->isHidden());
    // Choosing SMS is expected to force solar, disable lunar and show the number box. Choosing
    // system afterwards makes lunar available again.
    editor.RadioSms->setChecked(true);
    EXPECT_TRUE(editor.RadioSolar->isChecked());
    EXPECT_FALSE(editor.RadioLunar->isEnabled());
    EXPECT_FALSE(editor.EditNumber->isHidden());
    editor.RadioSystem->setChecked(true);
    EXPECT_TRUE(editor.RadioLunar->isEnabled());

    editor.EditContent->setText(QStringLiteral("五分钟后"));
    // The combo index equals the value shown, as the "10时" and "5分" texts further down confirm.
    // Index 10 and index 5 therefore give 10:05 on the clock's day.
    editor.ComboHour->setCurrentIndex(10);
    editor.ComboMinute->setCurrentIndex(5);
    editor.ButtonAddClick();
    // When the save is refused, the recorded message texts are printed with the failure.
    EXPECT_EQ(editor.result(), QDialog::Accepted) << shown.join(QStringLiteral("|")).toStdString();
    ASSERT_EQ(module->TodayReminders.size(), 1u);
    // Entries of TodayReminders are pairs. The second member owns the stored reminder.
    const TRemainSchedule& saved = *module->TodayReminders[0].second;
    EXPECT_EQ(saved.RemindTime, At("2024-03-05T10:05:00"));

    // Reopened for editing: a weekly reminder keeps its weekday.
    TRemainSchedule weekly = saved;
    weekly.RemindType = QStringLiteral("02");
    // For a weekly reminder the LunarText field carries the weekday, and "1" is expected to check
    // the seventh weekday button.
    weekly.LunarText = QStringLiteral("1");
    TForm_ManageSchedule edit;
    edit.LoadReminder(weekly);
    EXPECT_TRUE(edit.RadioRepeat[2]->isChecked());
    EXPECT_TRUE(edit.RadioWeekday[6]->isChecked()); // 日
    EXPECT_FALSE(edit.RadioSms->isEnabled());
    EXPECT_EQ(edit.ComboHour->currentText(), QStringLiteral("10时"));
    EXPECT_EQ(edit.ComboMinute->currentText(), QStringLiteral("5分"));
}
