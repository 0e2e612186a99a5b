// The reminder tick on a fake clock: toasts in order, the reminder button's caption,
// minutes caught up after a stall, and a midnight reminder firing on its own day.
#include "mainwindow/ReminderTick.h"

#include <gtest/gtest.h>

namespace {

// Parses an ISO-8601 text into a local QDateTime; text that does not parse gives an invalid value.
QDateTime At(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// The fixture replaces the tick's three outlets with recorders. Toasts and captions are appended
// to lists, and LoadDay fills a day's list from stored. today is the list passed to every Check,
// so the tests read both what fired and what remains.
class Tick : public ::testing::Test {
protected:
    void SetUp() override
    {
        tick.ShowToast = [this](const QString& content) { toasts << content; };
        tick.SetCaption = [this](const QString& caption) { captions << caption; };
        // The tick calls this when a new day begins, as the midnight test relies on. It copies
        // each stored reminder that DueOn says falls on that day and always reports success.
        tick.LoadDay = [this](const QDate& day, TReminderRecords& out) {
            for (const TRemainSchedule& r : stored) {
                if (reminder::DueOn(r, day))
                    out.push_back(std::make_unique<TRemainSchedule>(r));
            }
            return true;
        };
    }
    // Puts a reminder straight into today's list under its number as a string key. The kind
    // defaults to "01", which these tests use as the repeating kind.
    void Add(int number, const char* time, const char* content, const char* kind = "01")
    {
        auto r = std::make_unique<TRemainSchedule>();
        r->Number = number;
        r->RemindTime = At(time);
        r->RemindType = QString::fromLatin1(kind);
        r->Content = QString::fromUtf8(content);
        today.emplace_back(QString::number(number), std::move(r));
    }
    // Gives an empty string when no caption has been set yet.
    QString LastCaption() const { return captions.isEmpty() ? QString() : captions.last(); }

    TReminderTick tick;
    TTodayReminders today;
    std::vector<TRemainSchedule> stored;
    QStringList toasts;
    QStringList captions;
};

} // namespace

TEST_F(Tick, FiresAtTheMinuteAndNamesTheNextReminder)
{
    Add(1, "2024-03-05T10:30:00", "开会");
    Add(2, "2024-03-05T11:00:00", "午餐");
    // The first check at 10:00 fires nothing and names the earliest coming reminder.
    tick.Check(today, At("2024-03-05T10:00:00"));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(LastCaption(), QStringLiteral("开会"));
    tick.Check(today, At("2024-03-05T10:29:00"));
    // 10:30:10 is still inside the minute of 10:30, so that reminder fires and the caption moves
    // on to 11:00.
    tick.Check(today, At("2024-03-05T10:30:10"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("开会")});
    EXPECT_EQ(LastCaption(), QStringLiteral("午餐"));
    tick.Check(today, At("2024-03-05T10:30:40")); // the same minute again: nothing twice
    tick.Check(today, At("2024-03-05T11:00:05"));
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("开会"), QStringLiteral("午餐")}));
    EXPECT_EQ(LastCaption(), QStringLiteral("无提醒事项"));
    // Each reminder that has fired is removed from today's list, so after 11:00 the list is empty.
    EXPECT_TRUE(today.empty());
}

TEST_F(Tick, SameMinuteFiresTheLastAddedFirstAndTheButtonNamesIt)
{
    Add(1, "2024-03-05T10:30:00", "先加");
    // Both reminders share 10:30. The one added later is named and fires first, so for equal times
    // the order added is reversed.
    Add(2, "2024-03-05T10:30:00", "后加");
    Add(3, "2024-03-05T23:59:00", "深夜");
    tick.Check(today, At("2024-03-05T10:00:00"));
    EXPECT_EQ(LastCaption(), QStringLiteral("后加"));
    tick.Check(today, At("2024-03-05T10:30:00"));
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("后加"), QStringLiteral("先加")}));
    // A reminder at 23:59 fires but is never named on the button.
    EXPECT_EQ(LastCaption(), QStringLiteral("无提醒事项"));
    tick.Check(today, At("2024-03-05T23:59:00"));
    EXPECT_EQ(toasts.last(), QStringLiteral("深夜"));
}

TEST_F(Tick, MissedMinutesAreCaughtUpOnceEachInTimeOrder)
{
    Add(1, "2024-03-05T10:32:00", "第三");
    Add(2, "2024-03-05T10:31:00", "第二");
    Add(3, "2024-03-05T10:30:00", "第一");
    Add(4, "2024-03-05T12:00:00", "以后");
    tick.Check(today, At("2024-03-05T10:29:50"));
    // Three minutes pass between checks. Each reminder in that gap fires once, ordered by time
    // rather than by the reverse order in which they were added.
    tick.Check(today, At("2024-03-05T10:33:20")); // the machine slept for three minutes
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("第一"), QStringLiteral("第二"), QStringLiteral("第三")}));
    // A later check inside the following minute fires nothing again.
    tick.Check(today, At("2024-03-05T10:34:00"));
    EXPECT_EQ(toasts.size(), 3);
    EXPECT_EQ(LastCaption(), QStringLiteral("以后"));
}

TEST_F(Tick, AReminderAtMidnightFiresOnItsOwnDay)
{
    TRemainSchedule midnight;
    midnight.Number = 7;
    midnight.RemindType = QStringLiteral("01");
    midnight.RemindTime = At("2024-01-01T00:00:00");
    midnight.Content = QStringLiteral("零点");
    // The repeating reminder is dated 1 January at 00:00, so DueOn is expected to make it due on
    // every later day.
    stored.push_back(midnight);
    TRemainSchedule once = midnight;
    once.Number = 8;
    once.RemindType = QStringLiteral("0");
    // This one-time reminder is dated 7 March, so LoadDay leaves it out on 6 March.
    once.RemindTime = At("2024-03-07T00:01:00");
    once.Content = QStringLiteral("后天");
    stored.push_back(once);

    tick.Check(today, At("2024-03-05T23:59:30"));
    // Crossing midnight loads 6 March through LoadDay, and its 00:00 reminder fires twenty seconds
    // later.
    tick.Check(today, At("2024-03-06T00:00:20"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("零点")});
    // 00:01 of 6 March has nothing due, because the one-time reminder belongs to 7 March.
    tick.Check(today, At("2024-03-06T00:01:20"));
    EXPECT_EQ(toasts.size(), 1);
    // Asleep over the next midnight until 00:05: the new day's reminders up to now fire once.
    tick.Check(today, At("2024-03-07T00:05:00"));
    // At 00:05 on 7 March both the 00:00 reminder and the 00:01 one-time reminder are at or before
    // the current time, so each fires once.
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("零点"), QStringLiteral("零点"), QStringLiteral("后天")}));
}

TEST_F(Tick, FirstTickFiresOnlyTheCurrentMinute)
{
    Add(1, "2024-03-05T09:00:00", "九点");
    Add(2, "2024-03-05T09:01:00", "九点一分");
    // On the first check, 09:01:30 falls inside the minute of 09:01, so only that reminder fires.
    // The 09:00 reminder from the minute before is not caught up.
    tick.Check(today, At("2024-03-05T09:01:30"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("九点一分")});
    EXPECT_EQ(today.size(), 1u); // 09:00 waits for its minute of another day
}
