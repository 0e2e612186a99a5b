#pragma once
// The reminder calendar's month: one read of 日程表 sorted into the days of a month, with
// the rules of the day query. Thousands of rows are read for every month shown, so a row
// keeps its stored date and time of day as they are (no time-zone lookup per row) and is
// shared by all its days; a full record is made only for the commands that need one.
#include "mainwindow/Reminders.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <vector>

class TQvDatabase;

namespace reminder {

// One row of the month as read.
struct TMonthEntry {
    int Number = 0;
    QString Title;
    QString Content;
    QString Kind;
    QString LunarText;
    QDate Date; // of 提醒时间 as stored
    QTime Time;
    QString HintLine; // "hh:nn" + content + CR LF: one line of the day's hint

    // The record the day query would have loaded for the row.
    TRemainSchedule Record() const;
};

class TReminderMonth {
public:
    using TDay = std::vector<const TMonthEntry*>;

    TReminderMonth() = default;
    TReminderMonth(TReminderMonth&&) noexcept = default;
    TReminderMonth& operator=(TReminderMonth&&) noexcept = default;
    TReminderMonth(const TReminderMonth&) = delete;
    TReminderMonth& operator=(const TReminderMonth&) = delete;

    // Days of the month read (0 before a read).
    size_t size() const { return m_days.size(); }
    // The entries of day index + 1, in calendar order (see SortByTime).
    const TDay& operator[](size_t index) const { return m_days[index]; }
    // The entries of a day of the month; empty for a day out of range.
    const TDay& Day(int day) const;
    // One line per entry of the day: "hh:nn", the content, CR LF.
    QString Hint(int day) const;
    // Copies of the day's records, in calendar order.
    TReminderRecords Records(int day) const;
    void Clear();

private:
    friend bool LoadMonthReminders(TQvDatabase&, const QString&, const QDate&, const QDate&, const QDateTime&,
                                   TReminderMonth&);
    std::vector<TMonthEntry> m_entries; // the days point into it: filled before them, never grown after
    std::vector<TDay> m_days;
};

// The month's read: every repeating reminder, and the once-only ones (kind "0", or none)
// whose time falls in [?, ?) (given twice). Each of its terms is a range of the index on
// kind and time.
inline constexpr const char16_t* MonthQuery =
    u"select 编号,提醒标题,提醒内容,提醒时间,提醒类型,农历日期 from 日程表 where 提醒类型<'0' or "
    u"提醒类型>'0' or (提醒类型='0' and 提醒时间>=? and 提醒时间<?) or "
    u"(提醒类型 is null and 提醒时间>=? and 提醒时间<?)";

// The calendar's month: every list of the days from `fromDay` on (the others stay empty)
// from one read of the table, with the rules of the day query (today: only what is still
// to come after `now`). False when the table cannot be read.
bool LoadMonthReminders(TQvDatabase& db, const QString& connection, const QDate& first, const QDate& fromDay,
                        const QDateTime& now, TReminderMonth& month);

} // namespace reminder
