#include "mainwindow/ReminderMonth.h"

#include "core/QvDb.h"

#include <QByteArray>
#include <QHash>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>

namespace reminder {

namespace {

// Columns of the month's statement, in its order.
enum TColumn { ColNumber, ColTitle, ColContent, ColTime, ColKind, ColLunar };

QString Utf8(QByteArrayView text)
{
    return QString::fromUtf8(text.data(), text.size());
}

// The date and time of day of a stored 提醒时间. "yyyy-MM-dd HH:mm:ss" of valid values is
// read from its bytes; anything else goes through the record's own parse, so that the
// entry agrees with the record the day query would load.
void ReadStoredTime(QByteArrayView text, QDate& date, QTime& time)
{
    static constexpr int From[6] = {0, 5, 8, 11, 14, 17};
    static constexpr int Length[6] = {4, 2, 2, 2, 2, 2};
    int v[6] = {};
    bool digits = text.size() >= 19;
    for (int f = 0; f < 6 && digits; ++f) {
        for (int i = From[f]; i < From[f] + Length[f]; ++i) {
            const int digit = text[i] - '0';
            if (digit < 0 || digit > 9) {
                digits = false;
                break;
            }
            v[f] = v[f] * 10 + digit;
        }
    }
    if (digits) {
        date = QDate(v[0], v[1], v[2]);
        time = QTime(v[3], v[4], v[5]);
        if (date.isValid() && time.isValid())
            return;
    }
    const QDateTime whole = ParseStoredTime(Utf8(text));
    date = whole.date();
    time = whole.time();
}

// HourMinuteText of the record's time.
QString HourMinuteOf(const QDate& date, const QTime& time)
{
    return date.isValid() && time.isValid() ? HourMinuteText(time) : HourMinuteText(QDateTime(date, time));
}

int MinuteOf(const QTime& time)
{
    return time.hour() * 60 + time.minute();
}

const QString* KnownKind(QByteArrayView kind)
{
    for (const QString* k : {&KindOnce, &KindDaily, &KindWeekly, &KindMonthly, &KindYearly, &KindLunarMonthly,
                             &KindLunarYearly}) {
        if (*k == QLatin1StringView(kind.data(), kind.size()))
            return k;
    }
    return nullptr;
}

// Bit d - 1 for each day d of the month a keyed rule names (weekday digit, lunar day text,
// lunar date text), looked up by the stored bytes.
using TDayMasks = QHash<QByteArray, std::uint32_t>;

std::uint32_t MaskOf(const TDayMasks& masks, QByteArrayView key)
{
    return masks.value(QByteArray::fromRawData(key.data(), key.size()), 0);
}

} // namespace

TRemainSchedule TMonthEntry::Record() const
{
    TRemainSchedule r;
    r.Number = Number;
    r.Title = Title;
    r.Content = Content;
    r.RemindTime = QDateTime(Date, Time);
    r.RemindType = Kind;
    r.LunarText = LunarText;
    return r;
}

const TReminderMonth::TDay& TReminderMonth::Day(int day) const
{
    static const TDay none;
    return day >= 1 && day <= static_cast<int>(m_days.size()) ? m_days[static_cast<size_t>(day - 1)] : none;
}

QString TReminderMonth::Hint(int day) const
{
    const TDay& entries = Day(day);
    qsizetype length = 0;
    for (const TMonthEntry* e : entries)
        length += e->HintLine.size();
    QString hint;
    hint.reserve(length);
    for (const TMonthEntry* e : entries)
        hint += e->HintLine;
    return hint;
}

TReminderRecords TReminderMonth::Records(int day) const
{
    TReminderRecords records;
    for (const TMonthEntry* e : Day(day))
        records.push_back(std::make_unique<TRemainSchedule>(e->Record()));
    return records;
}

void TReminderMonth::Clear()
{
    m_days.clear();
    m_entries.clear();
}

bool LoadMonthReminders(TQvDatabase& db, const QString& connection, const QDate& first, const QDate& fromDay,
                        const QDateTime& now, TReminderMonth& month)
{
    month.Clear();
    const int days = first.daysInMonth();
    month.m_days.resize(static_cast<size_t>(days));
    // The repeating reminders, and the once-only ones of the month by their time.
    const QDate end = first.addDays(days);
    TDbCursor rows = db.OpenCursor(connection, QString::fromUtf16(MonthQuery), {first, end, first, end});
    if (!rows.ok())
        return false;

    // The days each keyed rule names, worked out once for the month.
    TDayMasks byWeekday, byLunarDay, byLunar;
    for (int d = 1; d <= days; ++d) {
        const TDayKeys k = DayKeysOf(first.addDays(d - 1));
        const std::uint32_t bit = 1u << (d - 1);
        byWeekday[k.Weekday.toUtf8()] |= bit;
        if (!k.Lunar.isEmpty()) {
            byLunarDay[k.LunarDay.toUtf8()] |= bit;
            byLunar[k.Lunar.toUtf8()] |= bit;
        }
    }
    const std::uint32_t every = (1u << days) - 1;
    // Days before fromDay stay empty; today keeps only what is still to come.
    std::uint32_t open = every;
    for (int d = 1; d <= days; ++d) {
        if (first.addDays(d - 1) < fromDay)
            open &= ~(1u << (d - 1));
    }
    const QDate today = now.date();
    const bool todayInMonth = today.year() == first.year() && today.month() == first.month();
    const std::uint32_t todayBit = todayInMonth ? 1u << (today.day() - 1) : 0;
    const int nowMinute = MinuteOf(now.time());

    const auto dayBit = [](int d) { return d >= 1 ? 1u << (d - 1) : 0u; };
    std::vector<std::uint32_t> masks;
    struct TKey {
        int Minute;
        QString Content;
    };
    std::vector<TKey> keys;
    while (rows.next()) {
        const QString* kind = KnownKind(rows.text(ColKind));
        if (!kind)
            continue;
        QDate date;
        QTime time;
        ReadStoredTime(rows.text(ColTime), date, time);
        const QByteArrayView lunar = rows.text(ColLunar);
        std::uint32_t mask = 0;
        if (kind == &KindOnce)
            mask = date.year() == first.year() && date.month() == first.month() ? dayBit(date.day()) : 0;
        else if (kind == &KindDaily)
            mask = every;
        else if (kind == &KindWeekly)
            mask = MaskOf(byWeekday, lunar);
        else if (kind == &KindMonthly)
            mask = date.day() <= days ? dayBit(date.day()) : 0;
        else if (kind == &KindYearly)
            mask = date.month() == first.month() && date.day() <= days ? dayBit(date.day()) : 0;
        else if (kind == &KindLunarMonthly)
            mask = MaskOf(byLunarDay, lunar);
        else if (kind == &KindLunarYearly)
            mask = MaskOf(byLunar, lunar);
        mask &= open;
        if (mask & todayBit) {
            const bool past = kind == &KindOnce ? time <= now.time() : MinuteOf(time) <= nowMinute;
            if (past)
                mask &= ~todayBit;
        }
        if (!mask)
            continue;
        TMonthEntry e;
        e.Number = static_cast<int>(rows.integer(ColNumber));
        e.Title = Utf8(rows.text(ColTitle));
        e.Content = Utf8(rows.text(ColContent));
        e.Kind = *kind;
        e.LunarText = Utf8(lunar);
        e.Date = date;
        e.Time = time;
        const QString hourMinute = HourMinuteOf(date, time);
        e.HintLine = hourMinute + e.Content + QStringLiteral("\r\n");
        keys.push_back({hourMinute.isEmpty() ? INT_MAX : MinuteOf(time), e.Content.toCaseFolded()});
        month.m_entries.push_back(std::move(e));
        masks.push_back(mask);
    }
    if (!rows.ok()) {
        month.Clear();
        month.m_days.resize(static_cast<size_t>(days));
        return false;
    }

    // Calendar order once for the month, as SortByTime ("hh:nn", the byte 0xFF, the content,
    // ignoring case): by the minute (a time that shows no "hh:nn" sorts after every other),
    // then by the case-folded content. Every day's list keeps it.
    const std::vector<TMonthEntry>& entries = month.m_entries;
    std::vector<size_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) {
        const TKey& x = keys[a];
        const TKey& y = keys[b];
        return x.Minute != y.Minute ? x.Minute < y.Minute : x.Content < y.Content;
    });
    std::vector<size_t> counts(static_cast<size_t>(days));
    for (const std::uint32_t mask : masks) {
        for (std::uint32_t m = mask; m; m &= m - 1)
            ++counts[static_cast<size_t>(std::countr_zero(m))];
    }
    for (size_t d = 0; d < counts.size(); ++d)
        month.m_days[d].reserve(counts[d]);
    for (const size_t i : order) {
        for (std::uint32_t m = masks[i]; m; m &= m - 1)
            month.m_days[static_cast<size_t>(std::countr_zero(m))].push_back(&entries[i]);
    }
    return true;
}

} // namespace reminder
