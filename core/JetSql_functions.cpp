// The Jet functions SQLite lacks, registered on every connection as jet_*.
#include "core/JetSql.h"

#include "core/JetSqlDates.h"
#include "platform/Clock.h"

#include <QByteArray>
#include <QDateTime>
#include <cmath>
#include <sqlite3.h>

namespace jetsql {

namespace {

// Asks for the text before its byte count so the count is of the UTF-8 form; a SQL NULL gives a
// null QString.
QString argText(sqlite3_value* v)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

bool isNull(sqlite3_value* v)
{
    return sqlite3_value_type(v) == SQLITE_NULL;
}

void resultText(sqlite3_context* ctx, const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is freed when
    // this returns.
    sqlite3_result_text(ctx, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
}

// Reads a number the way Jet converts text: blanks around it allowed, "," grouping allowed.
bool parseNumber(const QString& textIn, double& out)
{
    QString text = textIn.trimmed();
    if (text.isEmpty())
        return false;
    // Every comma is dropped wherever it stands, so "1,2,3" reads as 123 and "1,234.5" as 1234.5.
    text.remove(u',');
    bool ok = false;
    out = text.toDouble(&ok);
    if (ok)
        return true;
    if (text.endsWith(u'.')) { // "1." is a number for Jet
        out = text.left(text.size() - 1).toDouble(&ok);
        return ok && !text.left(text.size() - 1).isEmpty();
    }
    return false;
}

// Integers and floats pass as they are, text goes through parseNumber, and NULL or a blob counts
// as no number.
bool numberOf(sqlite3_value* v, double& out)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        out = double(sqlite3_value_int64(v));
        return true;
    case SQLITE_FLOAT:
        out = sqlite3_value_double(v);
        return true;
    case SQLITE_TEXT:
        return parseNumber(argText(v), out);
    default:
        return false;
    }
}

// Numbers are date serials, so 1.5 gives 1899-12-31 at 12:00:00; text is parsed in year-first
// order, never US order; other types give a date whose isValid is false.
TJetDate dateOf(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return DateFromSerial(sqlite3_value_double(v));
    case SQLITE_TEXT:
        return ParseJetDate(argText(v));
    default:
        return {};
    }
}

// Banker's rounding, as Jet's CInt, CLng and Round do.
double roundHalfEven(double x, int digits = 0)
{
    const double scale = std::pow(10.0, digits);
    const double v = x * scale;
    double r = std::round(v);
    // Only an exact half is redone by rounding v/2 and doubling: 2.5 gives 2*round(1.25)=2, 3.5
    // gives 2*round(1.75)=4, -2.5 gives -2.
    if (std::fabs(v - std::trunc(v)) == 0.5)
        r = 2.0 * std::round(v / 2.0);
    return r / scale;
}

QString numberText(double d)
{
    // Whole values below 1e15 print through qint64, so 1e14 shows as 100000000000000, not in
    // exponent form; the rest keep 15 significant digits, so 0.1+0.2 prints 0.3.
    if (d == std::trunc(d) && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    return QString::number(d, 'g', 15);
}

void fnNow(sqlite3_context* ctx, int, sqlite3_value**)
{
    // Reads the application clock on every call; now, date and time are registered as not
    // deterministic so SQLite never reuses one result.
    resultText(ctx, DateTimeText(AppClock().now()));
}

void fnDate(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultText(ctx,
               AppClock().now().date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"));
}

void fnTime(sqlite3_context* ctx, int, sqlite3_value**)
{
    // The date part is fixed to 1899-12-30, serial day zero, the same day a bare time parses to.
    resultText(ctx,
               QStringLiteral("1899-12-30 ") + AppClock().now().time().toString(QStringLiteral("HH:mm:ss")));
}

void fnCStr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Integers print from their 64-bit value, not through a double, so large ones keep every
    // digit; floats use numberText; text and blobs come back as text.
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        sqlite3_result_null(ctx);
        return;
    case SQLITE_INTEGER:
        resultText(ctx, QString::number(sqlite3_value_int64(argv[0])));
        return;
    case SQLITE_FLOAT:
        resultText(ctx, numberText(sqlite3_value_double(argv[0])));
        return;
    default:
        resultText(ctx, argText(argv[0]));
    }
}

void fnCInt(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double d = 0;
    if (!numberOf(argv[0], d)) {
        sqlite3_result_null(ctx);
        return;
    }
    // Serves jet_cint and jet_clng alike: the half-even value as a 64-bit integer, so CInt("2.5")
    // is 2 and CInt(3.5) is 4; text that is no number gives NULL.
    sqlite3_result_int64(ctx, qint64(roundHalfEven(d)));
}

void fnCDbl(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double d = 0;
    if (!numberOf(argv[0], d)) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_double(ctx, d);
}

void fnCBool(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double d = 0;
    if (!numberOf(argv[0], d)) {
        sqlite3_result_null(ctx);
        return;
    }
    // Any nonzero number is 1; text that is no number, such as "yes", gives NULL rather than 0.
    sqlite3_result_int(ctx, d != 0 ? 1 : 0);
}

void fnCDate(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Also serves jet_datevalue; numbers count as serials, text is parsed, and a valid result is
    // the full "yyyy-mm-dd hh:nn:ss" text.
    const TJetDate d = dateOf(argv[0]);
    if (!d.isValid())
        sqlite3_result_null(ctx);
    else
        resultText(ctx, FormatJetDate(d));
}

void fnFormat(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString pattern = argc > 1 && !isNull(argv[1]) ? argText(argv[1]) : QString();
    // A missing, NULL or empty pattern formats as CStr would.
    if (pattern.isEmpty()) {
        fnCStr(ctx, 1, argv);
        return;
    }
    const QString named = pattern.toLower();
    // Named formats.
    static const QHash<QString, QString> kNamed = {
        {QStringLiteral("general date"), QString()},
        {QStringLiteral("long date"), QStringLiteral("yyyy\"年\"m\"月\"d\"日\"")},
        {QStringLiteral("medium date"), QStringLiteral("yy-mm-dd")},
        {QStringLiteral("short date"), QStringLiteral("yyyy-mm-dd")},
        {QStringLiteral("long time"), QStringLiteral("hh:nn:ss")},
        {QStringLiteral("medium time"), QStringLiteral("hh:nn AM/PM")},
        {QStringLiteral("short time"), QStringLiteral("hh:nn")},
        {QStringLiteral("fixed"), QStringLiteral("0.00")},
        {QStringLiteral("standard"), QStringLiteral("#,##0.00")},
        {QStringLiteral("percent"), QStringLiteral("0.00%")},
        {QStringLiteral("currency"), QStringLiteral("￥#,##0.00")},
    };
    // A named format swaps in its pattern and then goes through the number-or-date choice below,
    // so "Fixed" formats through "0.00" as a number.
    QString effective = pattern;
    const auto it = kNamed.constFind(named);
    if (it != kNamed.constEnd()) {
        if (it.value().isEmpty()) { // General Date: date and time, the time only when not midnight
            const TJetDate d = dateOf(argv[0]);
            if (!d.isValid()) {
                fnCStr(ctx, 1, argv);
                return;
            }
            resultText(ctx,
                       d.secs == 0 ? FormatDatePattern(d, QStringLiteral("yyyy-mm-dd")) : FormatJetDate(d));
            return;
        }
        effective = it.value();
    } else if (named == u"general number") {
        fnCStr(ctx, 1, argv);
        return;
    } else if (named == u"yes/no" || named == u"true/false" || named == u"on/off") {
        // A value that is no number counts as off; the words come from the pattern as written, so
        // Format(1, "YES/NO") gives "YES".
        double d = 0;
        const bool on = numberOf(argv[0], d) && d != 0;
        const QStringList words = pattern.split(u'/');
        resultText(ctx, on ? words[0] : words[1]);
        return;
    }
    // A pattern holding digit placeholders formats a number; any other pattern a date.
    bool numeric = false;
    // Quoted literals and the character after a backslash are skipped, so a quoted "0" leaves a
    // date pattern; an unclosed quote makes the rest literal. Only 0 and # count.
    for (int i = 0; i < effective.size(); ++i) {
        const QChar c = effective[i];
        if (c == u'"') {
            const int end = effective.indexOf(u'"', i + 1);
            i = end < 0 ? effective.size() : end;
        } else if (c == u'\\') {
            ++i;
        } else if (c == u'0' || c == u'#') {
            numeric = true;
        }
    }
    if (numeric) {
        double d = 0;
        if (!numberOf(argv[0], d)) {
            // A value that cannot be read as a number comes back as its own text, unformatted; the
            // date branch below does the same.
            resultText(ctx, argText(argv[0]));
            return;
        }
        resultText(ctx, FormatNumberPattern(d, effective));
        return;
    }
    const TJetDate d = dateOf(argv[0]);
    if (!d.isValid()) {
        resultText(ctx, argText(argv[0]));
        return;
    }
    resultText(ctx, FormatDatePattern(d, effective));
}

void fnDateAdd(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double n = 0;
    // A NULL interval or date gives NULL, as does a count that is no number.
    if (isNull(argv[0]) || isNull(argv[2]) || !numberOf(argv[1], n)) {
        sqlite3_result_null(ctx);
        return;
    }
    bool ok = false;
    // The count is rounded half-even to a whole number first, so adding 2.5 days adds 2.
    const TJetDate r = DateAdd(argText(argv[0]), qint64(roundHalfEven(n)), dateOf(argv[2]), &ok);
    if (!ok)
        sqlite3_result_null(ctx);
    else
        resultText(ctx, FormatJetDate(r));
}

void fnDateDiff(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    bool ok = false;
    const qint64 r = DateDiff(argText(argv[0]), dateOf(argv[1]), dateOf(argv[2]), &ok);
    // DateDiff reports through ok whether it could use the interval and dates; a false ok becomes
    // NULL.
    if (!ok)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int64(ctx, r);
}

void fnDatePart(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    bool ok = false;
    const int r = DatePart(argText(argv[0]), dateOf(argv[1]), &ok);
    if (!ok)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int(ctx, r);
}

template <int Part> void fnPart(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Part indexes this table, so the registration must pair jet_year with 0 through jet_weekday
    // with 6 in this order.
    static const char* const kIntervals[] = {"yyyy", "m", "d", "h", "n", "s", "w"};
    const TJetDate d = dateOf(argv[0]);
    if (!d.isValid()) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int(ctx, DatePart(QString::fromLatin1(kIntervals[Part]), d));
}

void fnDateSerial(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double y = 0, m = 0, d = 0;
    if (!numberOf(argv[0], y) || !numberOf(argv[1], m) || !numberOf(argv[2], d)) {
        sqlite3_result_null(ctx);
        return;
    }
    // Jet lets month and day run over: DateSerial(2024, 14, 0) is 2025-01-31.
    QDate base(int(y), 1, 1);
    // The int casts truncate, so 2024.9 is year 2024; a year QDate rejects, such as 0, gives NULL.
    if (!base.isValid()) {
        sqlite3_result_null(ctx);
        return;
    }
    // Counting from January 1 keeps addMonths from clamping a day: 2024, 14, 0 goes 13 months to
    // 2025-02-01, then back one day to 2025-01-31, at midnight.
    base = base.addMonths(int(m) - 1).addDays(qint64(d) - 1);
    TJetDate r;
    r.date = base;
    resultText(ctx, FormatJetDate(r));
}

void fnIsNumeric(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double d = 0;
    // NULL and blobs give 0, not NULL; text follows parseNumber, so " 1,000 " counts.
    sqlite3_result_int(ctx, numberOf(argv[0], d) ? 1 : 0);
}

void fnIsDate(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Only text counts: a number gives 0 even though CDate would read it as a serial.
    sqlite3_result_int(ctx, sqlite3_value_type(argv[0]) == SQLITE_TEXT && dateOf(argv[0]).isValid() ? 1 : 0);
}

void fnNz(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // sqlite3_result_value keeps the argument's type; with no fallback a NULL becomes the empty
    // text, not 0.
    if (!isNull(argv[0]))
        sqlite3_result_value(ctx, argv[0]);
    else if (argc > 1)
        sqlite3_result_value(ctx, argv[1]);
    else
        resultText(ctx, QString());
}

void fnVal(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER || sqlite3_value_type(argv[0]) == SQLITE_FLOAT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    // Val reads the leading number, skipping blanks: Val(" 12 3abc") = 123.
    const QString s = argText(argv[0]);
    QString digits;
    bool dot = false;
    // Blanks anywhere are skipped, a sign counts only first, and a second dot or any other
    // character ends the number: "-1.5.2" reads -1.5 and "1e3" reads 1.
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isSpace())
            continue;
        if ((c == u'-' || c == u'+') && digits.isEmpty()) {
            digits += c;
        } else if (c.isDigit()) {
            digits += c;
        } else if (c == u'.' && !dot) {
            dot = true;
            digits += c;
        } else {
            break;
        }
    }
    bool ok = false;
    const double d = digits.toDouble(&ok);
    // Nothing readable, as in "abc" or "-", gives 0; a whole value without a dot is an integer,
    // while "12.0" stays a float.
    if (!ok)
        sqlite3_result_int(ctx, 0);
    else if (d == std::trunc(d) && !dot)
        sqlite3_result_int64(ctx, qint64(d));
    else
        sqlite3_result_double(ctx, d);
}

void fnInt(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double d = 0;
    if (!numberOf(argv[0], d)) {
        sqlite3_result_null(ctx);
        return;
    }
    // floor rounds down, so Int(-2.5) is -3, where Fix truncates to -2.
    sqlite3_result_int64(ctx, qint64(std::floor(d)));
}

void fnFix(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double d = 0;
    if (!numberOf(argv[0], d)) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int64(ctx, qint64(std::trunc(d)));
}

void fnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    double d = 0;
    if (!numberOf(argv[0], d)) {
        sqlite3_result_null(ctx);
        return;
    }
    // With digits 0 the result is an integer, otherwise a float even when whole: Round(2.5) is the
    // integer 2, Round(7, 1) the float 7.0.
    const int digits = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
    const double r = roundHalfEven(d, digits);
    if (digits == 0)
        sqlite3_result_int64(ctx, qint64(r));
    else
        sqlite3_result_double(ctx, r);
}

void fnLeft(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const qint64 n = sqlite3_value_int64(argv[1]);
    // A count of zero or less gives the empty text; counts are UTF-16 units, and a count past the
    // end returns the whole text.
    resultText(ctx, n <= 0 ? QString() : argText(argv[0]).left(int(qMin<qint64>(n, INT32_MAX))));
}

void fnRight(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const qint64 n = sqlite3_value_int64(argv[1]);
    resultText(ctx, n <= 0 ? QString() : argText(argv[0]).right(int(qMin<qint64>(n, INT32_MAX))));
}

// InStr([start,] text, sought[, compare]): 1-based position, 0 when absent; case-insensitive
// unless compare is 0 (binary).
void fnInStr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    int first = 0;
    qint64 start = 1;
    // A start argument is recognised only with three or more arguments and a number first;
    // otherwise argv[0] is the text.
    if (argc >= 3 &&
        (sqlite3_value_type(argv[0]) == SQLITE_INTEGER || sqlite3_value_type(argv[0]) == SQLITE_FLOAT)) {
        start = sqlite3_value_int64(argv[0]);
        first = 1;
    }
    if (isNull(argv[first]) || isNull(argv[first + 1])) {
        sqlite3_result_null(ctx);
        return;
    }
    Qt::CaseSensitivity cs = Qt::CaseSensitive;
    // With no compare the search is case-sensitive; compare 0 keeps it so and any other value
    // ignores case.
    if (argc > first + 2)
        cs = sqlite3_value_int(argv[first + 2]) == 0 ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QString text = argText(argv[first]);
    const QString sought = argText(argv[first + 1]);
    if (start < 1) {
        sqlite3_result_null(ctx);
        return;
    }
    // Start counts from 1: InStr(2, "abcb", "b") searches from index 1 and returns 2; a start past
    // the end finds nothing and gives 0.
    const qsizetype at = text.indexOf(sought, qsizetype(start - 1), cs);
    sqlite3_result_int64(ctx, at < 0 ? 0 : at + 1);
}

void fnSpace(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const qint64 n = sqlite3_value_int64(argv[0]);
    // The count is held to 0 through 1,048,576 blanks; a negative count gives the empty text.
    resultText(ctx, QString(int(qBound<qint64>(0, n, qint64(1) << 20)), u' '));
}

// a & b & ...: texts joined, a null counting as the empty text; null only when all are null.
void fnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    QByteArray out;
    bool any = false;
    for (int i = 0; i < argc; ++i) {
        if (isNull(argv[i]))
            continue;
        any = true;
        // Floats use numberText so 2.0 joins as "2"; integers and text join as SQLite's UTF-8 text
        // and blobs as their raw bytes.
        if (sqlite3_value_type(argv[i]) == SQLITE_FLOAT) {
            out += numberText(sqlite3_value_double(argv[i])).toUtf8();
            continue;
        }
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
        out.append(p, sqlite3_value_bytes(argv[i]));
    }
    if (!any)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, out.constData(), out.size(), SQLITE_TRANSIENT);
}

// One registration row: args is the argument count SQLite matches on, -1 for any; deterministic
// also marks the function innocuous.
struct TFn {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    bool deterministic;
};

} // namespace

bool RegisterJetFunctions(sqlite3* db)
{
    static const TFn kFns[] = {
        {"jet_now", 0, fnNow, false},
        {"jet_date", 0, fnDate, false},
        {"jet_time", 0, fnTime, false},
        {"jet_cstr", 1, fnCStr, true},
        {"jet_cint", 1, fnCInt, true},
        {"jet_clng", 1, fnCInt, true},
        {"jet_cdbl", 1, fnCDbl, true},
        {"jet_cbool", 1, fnCBool, true},
        {"jet_cdate", 1, fnCDate, true},
        {"jet_datevalue", 1, fnCDate, true},
        {"jet_format", 1, fnFormat, true},
        {"jet_format", 2, fnFormat, true},
        {"jet_dateadd", 3, fnDateAdd, true},
        {"jet_datediff", 3, fnDateDiff, true},
        {"jet_datediff", 4, fnDateDiff, true},
        {"jet_datepart", 2, fnDatePart, true},
        {"jet_datepart", 3, fnDatePart, true},
        {"jet_dateserial", 3, fnDateSerial, true},
        {"jet_year", 1, fnPart<0>, true},
        {"jet_month", 1, fnPart<1>, true},
        {"jet_day", 1, fnPart<2>, true},
        {"jet_hour", 1, fnPart<3>, true},
        {"jet_minute", 1, fnPart<4>, true},
        {"jet_second", 1, fnPart<5>, true},
        {"jet_weekday", 1, fnPart<6>, true},
        {"jet_weekday", 2, fnPart<6>, true},
        {"jet_isnumeric", 1, fnIsNumeric, true},
        {"jet_isdate", 1, fnIsDate, true},
        {"jet_nz", 1, fnNz, true},
        {"jet_nz", 2, fnNz, true},
        {"jet_val", 1, fnVal, true},
        {"jet_int", 1, fnInt, true},
        {"jet_fix", 1, fnFix, true},
        {"jet_round", 1, fnRound, true},
        {"jet_round", 2, fnRound, true},
        {"jet_left", 2, fnLeft, true},
        {"jet_right", 2, fnRight, true},
        {"jet_instr", 2, fnInStr, true},
        {"jet_instr", 3, fnInStr, true},
        {"jet_instr", 4, fnInStr, true},
        {"jet_space", 1, fnSpace, true},
        {"jet_concat", -1, fnConcat, true},
    };
    bool ok = true;
    // Every row is tried even after a failure; the result is false when any registration failed.
    for (const TFn& f : kFns) {
        const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS : 0);
        if (sqlite3_create_function_v2(db, f.name, f.args, flags, nullptr, f.fn, nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            ok = false;
    }
    return ok;
}

} // namespace jetsql
