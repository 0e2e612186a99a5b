/*
 * Fires the entries of today's list whose minute lies in a window, then sets the caption to the
 * next pending one. Check chooses the window from the previous tick kept in m_last and, when the
 * date has moved on, loads the new day through LoadDay between two windows. FireBetween takes each
 * fired entry out of the list before it shows a toast, so no entry can fire twice.
 */
#include "mainwindow/ReminderTick.h"

#include <algorithm>

namespace {

int MinuteOfDay(const QTime& time)
{
    return time.hour() * 60 + time.minute();
}

} // namespace

// Scanning from the back and then stable sorting by minute puts, within one minute, the higher
// index first. Contents are copied before the erase, because erasing destroys the records. Indexes
// are erased from the highest down so the lower ones stay valid.
void TReminderTick::FireBetween(TTodayReminders& today, int afterMinute, int upToMinute)
{
    // Entries due in (afterMinute, upToMinute]; of one minute the entry added last first.
    std::vector<std::pair<int, int>> due; // minute, index
    for (int i = static_cast<int>(today.size()) - 1; i >= 0; --i) {
        const TRemainSchedule* record = today[static_cast<size_t>(i)].second.get();
        if (!record)
            continue;
        const int minute = MinuteOfDay(record->RemindTime.time());
        if (minute > afterMinute && minute <= upToMinute)
            due.emplace_back(minute, i);
    }
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QString> contents;
    std::vector<int> indexes;
    for (const auto& [minute, index] : due) {
        contents.push_back(today[static_cast<size_t>(index)].second->Content);
        indexes.push_back(index);
    }
    std::sort(indexes.begin(), indexes.end(), std::greater<>());
    for (int index : indexes)
        today.erase(today.begin() + index);
    for (const QString& content : contents) {
        if (ShowToast)
            ShowToast(content);
    }
}

void TReminderTick::Check(TTodayReminders& today, const QDateTime& now)
{
    const int nowMinute = MinuteOfDay(now.time());
    // With no previous tick, or with the clock set back, the last branch fires only the current
    // minute, the window (now - 1, now].
    if (m_last.isValid() && now.date() > m_last.date()) {
        // The rest of the previous day, the window (minute of the last tick, 1440].
        FireBetween(today, MinuteOfDay(m_last.time()), 24 * 60);
        TReminderRecords day;
        if (LoadDay && LoadDay(now.date(), day)) {
            for (auto& record : day) {
                // A number already in the list is skipped, so a record is never listed twice.
                if (reminder::IndexOfNumber(today, record->Number) < 0)
                    today.emplace_back(QString::number(record->Number), std::move(record));
            }
        }
        // An afterMinute of -1 lets the entries at 00:00 (minute 0) fire.
        FireBetween(today, -1, nowMinute);
    } else if (m_last.isValid() && now.date() == m_last.date() && now >= m_last) {
        FireBetween(today, MinuteOfDay(m_last.time()), nowMinute);
    } else {
        FireBetween(today, nowMinute - 1, nowMinute);
    }
    m_last = now;

    const QString nowText = now.toString(QStringLiteral("HH:mm"));
    QString next;
    QString nextTime = QStringLiteral("23:59");
    // Zero-padded "HH:mm" texts compare like times. The earliest one strictly after now and before
    // "23:59" wins; on a tie the entry nearer the front wins, since the scan runs backwards and
    // uses a strict comparison.
    for (int i = static_cast<int>(today.size()) - 1; i >= 0; --i) {
        const TRemainSchedule* record = today[static_cast<size_t>(i)].second.get();
        if (!record)
            continue;
        const QString t = record->RemindTime.toString(QStringLiteral("HH:mm"));
        if (t < nextTime && t > nowText) {
            nextTime = t;
            next = record->Content;
        }
    }
    if (next.isEmpty())
        next = QString::fromUtf8(NoReminderText);
    if (SetCaption)
        SetCaption(next);
}
