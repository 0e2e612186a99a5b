#pragma once
// Reminders of table 日程表: which days a reminder is due on, the day query every reader
// runs, loading, saving and deleting rows, and keeping the list of today's pending
// reminders up to date. No widgets: the editor, the calendar and the main window's tick
// call these.
#include "core/RemainSchedule.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <memory>
#include <utility>
#include <vector>

class TQvDatabase;

using TReminderRecords = std::vector<std::unique_ptr<TRemainSchedule>>;
// Entry text = 编号 in decimal; the list owns its records.
using TTodayReminders = std::vector<std::pair<QString, std::unique_ptr<TRemainSchedule>>>;

namespace reminder {

inline const QString KindOnce = QStringLiteral("0");
inline const QString KindDaily = QStringLiteral("01");
inline const QString KindWeekly = QStringLiteral("02");
inline const QString KindMonthly = QStringLiteral("03");
inline const QString KindYearly = QStringLiteral("04");
inline const QString KindLunarMonthly = QStringLiteral("13");
inline const QString KindLunarYearly = QStringLiteral("14");

inline constexpr const char* OpenFailedText = "打开日程表异常";

// Plain: every reminder due on the day. Today: only those still to come after `now`.
// DayList: the once-only clause of Today (later than now) with the repeating clauses of
// Plain (the day list dialog).
enum class TDayQueryForm { Plain, Today, DayList };

struct TDayQuery {
    QString Sql;
    QVariantList Params;
};

// What the kind rules compare a day with, worked out once per day.
struct TDayKeys {
    QDate Day;
    QString Weekday;  // "1" Sunday .. "7" Saturday
    QString Lunar;    // LunarDateText (empty outside 1901..2050)
    QString LunarDay; // its day part
};
TDayKeys DayKeysOf(const QDate& day);
bool DueOn(const TRemainSchedule& record, const TDayKeys& day);

// A stored 提醒时间 ("yyyy-MM-dd HH:mm:ss") as a local date and time.
QDateTime ParseStoredTime(const QString& text);
// Weekday digit of a date: "1" Sunday, "2" Monday .. "7" Saturday.
QString WeekdayDigit(const QDate& date);
// The statement selecting the reminders due on `day`; values are bound, not pasted.
TDayQuery BuildDayQuery(const QDate& day, TDayQueryForm form, const QDateTime& now);
// Whether a reminder falls on a day by its kind (time of day not considered).
bool DueOn(const TRemainSchedule& record, const QDate& day);
// Due today and later than now (to the millisecond).
bool QualifiesToday(const TRemainSchedule& record, const QDateTime& now);

// Runs the day query; false (out untouched) when the table cannot be read. Rows are
// appended in the order the database gives them.
bool LoadDayReminders(TQvDatabase& db, const QString& connection, const QDate& day, TDayQueryForm form,
                      const QDateTime& now, TReminderRecords& out);
// Sorts by "hh:nn", the byte 0xFF, then the content, ignoring case (calendar order).
void SortByTime(TReminderRecords& records);
// "hh:nn" of a reminder's time (written without a format parse: thousands per month).
QString HourMinuteText(const QDateTime& time);
// The same of a valid time of day.
QString HourMinuteText(const QTime& time);
// "hh:nn" + U+00FF + content.
QString DayListEntryText(const TRemainSchedule& record);

// Writes the row (number 0 = new row); returns 编号, or -1 when the table cannot be
// opened or an edited row no longer exists.
int SaveReminder(TQvDatabase& db, const QString& connection, int number, const TRemainSchedule& values);
// Deletes the row and drops it from today's list; errors are ignored.
void DeleteReminder(TQvDatabase& db, const QString& connection, int number, TTodayReminders& today);

// After a save: the record (number already read back) enters, changes or leaves today's list.
void UpdateTodayAfterSave(TTodayReminders& today, const TRemainSchedule& saved, const QDateTime& now);
// Index of the entry of a number in today's list, or -1.
int IndexOfNumber(const TTodayReminders& today, int number);

} // namespace reminder
