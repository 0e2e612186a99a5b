/*
 * Holds the rules of table 日程表 that the editor, the calendar and the tick share. It parses stored
 * times, builds the bound day query for each form, and tests in memory whether a record is due on
 * a day by its kind. It also loads, saves and deletes rows. It keeps today's list, pairs of
 * decimal 编号 and an owned record, in step after a save or a delete.
 */
#include "mainwindow/Reminders.h"

#include "core/QvDb.h"
#include "mainwindow/DateCn.h"

#include <algorithm>

namespace reminder {

// Text of 19 characters or more is read from fixed positions, and anything after position 18 is
// ignored. A field that holds a non-digit reads as -1, which makes the date or the time invalid
// and so the result invalid. Shorter text goes through the format parse.
QDateTime ParseStoredTime(const QString& text)
{
    if (text.size() < 19)
        return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    auto num = [&text](int from, int len) {
        int v = 0;
        for (int i = from; i < from + len; ++i) {
            const int digit = text.at(i).unicode() - '0';
            if (digit < 0 || digit > 9)
                return -1;
            v = v * 10 + digit;
        }
        return v;
    };
    return QDateTime(QDate(num(0, 4), num(5, 2), num(8, 2)), QTime(num(11, 2), num(14, 2), num(17, 2)));
}

namespace {

// Column positions of 日程表 in a result, looked up once per result.
struct TColumns {
    // A missing column gives index -1, and the field then takes the value of an empty QVariant (0
    // or empty text).
    explicit TColumns(const TDbRows& rows)
        : number(rows.columnIndex(QStringLiteral("编号"))),
          title(rows.columnIndex(QStringLiteral("提醒标题"))),
          content(rows.columnIndex(QStringLiteral("提醒内容"))),
          time(rows.columnIndex(QStringLiteral("提醒时间"))),
          kind(rows.columnIndex(QStringLiteral("提醒类型"))),
          lunar(rows.columnIndex(QStringLiteral("农历日期")))
    {
    }
    int number, title, content, time, kind, lunar;
};

std::unique_ptr<TRemainSchedule> RecordOfRow(const TDbRows& rows, const TColumns& c, int row)
{
    const QVariantList& values = rows.rows[static_cast<size_t>(row)];
    auto at = [&values](int column) {
        return column >= 0 && column < values.size() ? values[column] : QVariant();
    };
    auto record = std::make_unique<TRemainSchedule>();
    record->Number = at(c.number).toInt();
    record->Title = at(c.title).toString();
    record->Content = at(c.content).toString();
    record->RemindTime = ParseStoredTime(at(c.time).toString());
    record->RemindType = at(c.kind).toString();
    record->LunarText = at(c.lunar).toString();
    return record;
}

} // namespace

// dayOfWeek runs from 1 for Monday to 7 for Sunday, so % 7 + 1 maps Sunday 7 to "1", Monday 1 to
// "2" and Saturday 6 to "7".
QString WeekdayDigit(const QDate& date)
{
    return QString::number(date.dayOfWeek() % 7 + 1);
}

// Params must follow the order of the ? marks. Each repeating clause's own value is appended
// before the next timeTest call, which adds that clause's time test after its ?. Plain binds 6
// values, DayList 7 (adding now), and Today 13 (now, plus "HHmm" once for each of the six
// repeating clauses).
TDayQuery BuildDayQuery(const QDate& day, TDayQueryForm form, const QDateTime& now)
{
    const bool today = form == TDayQueryForm::Today;
    const bool onceLater = form != TDayQueryForm::Plain;
    const QString hhnn = now.toString(QStringLiteral("HHmm"));
    const QString lunar = LunarDateText(day);
    TDayQuery q;
    QStringList clauses;
    auto timeTest = [&](QString clause) {
        if (today) {
            clause += QStringLiteral(" and format(提醒时间,\"hhnn\")>?");
            q.Params << hhnn;
        }
        return clause;
    };

    q.Params << day.toString(QStringLiteral("yyyyMMdd"));
    // Once-only reminders are compared with now to the full time, while the repeating ones compare
    // only their hour and minute text with now.
    if (onceLater) {
        clauses << QStringLiteral("(format(提醒时间,\"yyyymmdd\")=? and 提醒时间>? and 提醒类型=\"0\")");
        q.Params << now;
    } else {
        clauses << QStringLiteral("(format(提醒时间,\"yyyymmdd\")=? and 提醒类型=\"0\")");
    }
    clauses << timeTest(QStringLiteral("(1=1")) + QStringLiteral(" and 提醒类型=\"01\")");
    q.Params << WeekdayDigit(day);
    clauses << timeTest(QStringLiteral("(农历日期=?")) + QStringLiteral(" and 提醒类型=\"02\")");
    q.Params << day.toString(QStringLiteral("dd"));
    clauses << timeTest(QStringLiteral("(format(提醒时间,\"dd\")=?")) +
                   QStringLiteral(" and 提醒类型=\"03\")");
    q.Params << day.toString(QStringLiteral("MMdd"));
    clauses << timeTest(QStringLiteral("(format(提醒时间,\"mmdd\")=?")) +
                   QStringLiteral(" and 提醒类型=\"04\")");
    q.Params << LunarDayPart(lunar);
    clauses << timeTest(QStringLiteral("(right(农历日期,2)=?")) + QStringLiteral(" and 提醒类型=\"13\")");
    q.Params << lunar;
    clauses << timeTest(QStringLiteral("(农历日期=?")) + QStringLiteral(" and 提醒类型=\"14\")");
    q.Sql = QStringLiteral("select * from 日程表 where ") + clauses.join(QStringLiteral(" or "));
    return q;
}

// LunarDay is empty whenever Lunar is, so DueOn tests Lunar before it uses either lunar rule.
TDayKeys DayKeysOf(const QDate& day)
{
    TDayKeys keys;
    keys.Day = day;
    keys.Weekday = WeekdayDigit(day);
    keys.Lunar = LunarDateText(day);
    keys.LunarDay = keys.Lunar.isEmpty() ? QString() : LunarDayPart(keys.Lunar);
    return keys;
}

// Monthly and yearly rules need the exact day of the month, so a reminder on the 31st is never due
// in a 30-day month. Any other kind, an empty one included, is never due.
bool DueOn(const TRemainSchedule& r, const TDayKeys& k)
{
    const QDate date = r.RemindTime.date();
    if (r.RemindType == KindOnce)
        return date == k.Day;
    if (r.RemindType == KindDaily)
        return true;
    if (r.RemindType == KindWeekly)
        return r.LunarText == k.Weekday;
    if (r.RemindType == KindMonthly)
        return date.day() == k.Day.day();
    if (r.RemindType == KindYearly)
        return date.month() == k.Day.month() && date.day() == k.Day.day();
    if (r.RemindType == KindLunarMonthly)
        return !k.Lunar.isEmpty() && r.LunarText == k.LunarDay;
    if (r.RemindType == KindLunarYearly)
        return !k.Lunar.isEmpty() && r.LunarText == k.Lunar;
    return false;
}

bool DueOn(const TRemainSchedule& r, const QDate& day)
{
    return DueOn(r, DayKeysOf(day));
}

// The time of day is compared to the millisecond, while the tick fires by whole minutes.
bool QualifiesToday(const TRemainSchedule& record, const QDateTime& now)
{
    return record.RemindTime.time() > now.time() && DueOn(record, now.date());
}

// Records are appended after whatever out already holds.
bool LoadDayReminders(TQvDatabase& db, const QString& connection, const QDate& day, TDayQueryForm form,
                      const QDateTime& now, TReminderRecords& out)
{
    const TDayQuery q = BuildDayQuery(day, form, now);
    const TDbRows rows = db.Query(connection, q.Sql, q.Params);
    if (!rows.ok)
        return false;
    const TColumns columns(rows);
    for (int i = 0; i < static_cast<int>(rows.rows.size()); ++i)
        out.push_back(RecordOfRow(rows, columns, i));
    return true;
}

QString HourMinuteText(const QDateTime& time)
{
    if (!time.isValid())
        return time.toString(QStringLiteral("HH:mm")); // what an invalid time shows
    return HourMinuteText(time.time());
}

// Needs a valid time: hour 9 and minute 5 give "09:05".
QString HourMinuteText(const QTime& t)
{
    const char16_t text[5] = {char16_t(u'0' + t.hour() / 10), char16_t(u'0' + t.hour() % 10), u':',
                              char16_t(u'0' + t.minute() / 10), char16_t(u'0' + t.minute() % 10)};
    return QString(reinterpret_cast<const QChar*>(text), 5);
}

// For an invalid time the prefix is empty, so the entry begins with U+00FF, which sorts above
// every digit; such entries therefore follow all entries that show a time.
QString DayListEntryText(const TRemainSchedule& record)
{
    return HourMinuteText(record.RemindTime) + QChar(0xFF) + record.Content;
}

void SortByTime(TReminderRecords& records)
{
    // Stable, so records with equal text keep the order the database gave them.
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return DayListEntryText(*a).compare(DayListEntryText(*b), Qt::CaseInsensitive) < 0;
    });
}

// Seconds and milliseconds are dropped from the time, the title is written empty and 提醒过 is reset
// to 0. Any number at or below 0 inserts a row. An update counts only when exactly one row
// changed; number is appended last to bind the where clause.
int SaveReminder(TQvDatabase& db, const QString& connection, int number, const TRemainSchedule& v)
{
    const QDateTime time(v.RemindTime.date(),
                         QTime(v.RemindTime.time().hour(), v.RemindTime.time().minute()));
    const QVariantList values{QString(), v.Content, v.RemindType, time, 0, v.LunarText};
    if (number > 0) {
        QVariantList params = values;
        params << number;
        const TDbExecResult r = db.Exec(connection,
                                        QStringLiteral("update 日程表 set 提醒标题=?,提醒内容=?,提醒类型=?,"
                                                       "提醒时间=?,提醒过=?,农历日期=? where 编号=?"),
                                        params);
        return r.ok && r.rows == 1 ? number : -1;
    }
    const TDbExecResult r = db.Exec(connection,
                                    QStringLiteral("insert into 日程表 (提醒标题,提醒内容,提醒类型,提醒时间,"
                                                   "提醒过,农历日期) values (?,?,?,?,?,?)"),
                                    values);
    return r.ok ? static_cast<int>(r.lastInsertId) : -1;
}

int IndexOfNumber(const TTodayReminders& today, int number)
{
    // A linear search that compares decimal text keys.
    const QString key = QString::number(number);
    for (size_t i = 0; i < today.size(); ++i) {
        if (today[i].first == key)
            return static_cast<int>(i);
    }
    return -1;
}

void DeleteReminder(TQvDatabase& db, const QString& connection, int number, TTodayReminders& today)
{
    // The list entry is removed whatever the delete returns.
    db.ExecSQL(connection, QStringLiteral("delete from 日程表 where 编号=?"), {number});
    const int index = IndexOfNumber(today, number);
    if (index >= 0)
        today.erase(today.begin() + index);
}

void UpdateTodayAfterSave(TTodayReminders& today, const TRemainSchedule& saved, const QDateTime& now)
{
    const int index = IndexOfNumber(today, saved.Number);
    const bool qualifies = QualifiesToday(saved, now);
    // A listed entry that still qualifies is overwritten in place and keeps its position; a new
    // one that qualifies is appended at the end, where the tick fires it first among the entries
    // of its minute.
    if (index >= 0) {
        if (qualifies)
            *today[static_cast<size_t>(index)].second = saved;
        else
            today.erase(today.begin() + index);
        return;
    }
    if (qualifies)
        today.emplace_back(QString::number(saved.Number), std::make_unique<TRemainSchedule>(saved));
}

} // namespace reminder
