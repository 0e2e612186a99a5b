#pragma once
// The reminder tick: once a minute (or more often; every minute is handled once) it fires
// the pending reminders of today's list whose minute has come, and names the next one.
//
// Minutes the tick did not see (the machine slept, the program was busy) are caught up:
// each reminder of such a minute fires once, in time order. When the date has changed
// since the last tick, the reminders of the new day are loaded (those at 00:00 included),
// so a reminder due at midnight fires on its own day.
#include "mainwindow/Reminders.h"

#include <QDateTime>
#include <functional>

class TReminderTick {
public:
    static constexpr const char* ToastTitle = "日程提醒";
    static constexpr const char* NoReminderText = "无提醒事项";

    // A fired reminder's content (the toast).
    std::function<void(const QString& content)> ShowToast;
    // The reminder button's caption: the next reminder's content or "无提醒事项".
    std::function<void(const QString& caption)> SetCaption;
    // Every reminder due on a day (for the day change); false when none could be read.
    std::function<bool(const QDate& day, TReminderRecords& out)> LoadDay;

    void Check(TTodayReminders& today, const QDateTime& now);
    // Forgets the last tick (a new sign-in starts over).
    void Reset() { m_last = QDateTime(); }

private:
    void FireBetween(TTodayReminders& today, int afterMinute, int upToMinute);
    QDateTime m_last;
};
