/*
 * Parses Jet date-time texts into a TJetDate (a date plus seconds since midnight), converts dates
 * to and from serial day numbers counted from 1899-12-30, and carries out the Jet date arithmetic
 * and Format patterns for dates and numbers. Date and time helpers that do arithmetic first
 * flatten a TJetDate into one second count from the epoch midnight (totalSecs), then rebuild it
 * with a floor split (fromTotalSecs), so dates before the epoch keep their time of day between 0
 * and 86399. Failures come back as a default TJetDate, with the optional ok flag set to false.
 */
#include "core/JetSqlDates.h"

#include <cmath>

namespace jetsql {

namespace {

// Day zero of the serial numbering: serial 1 is 1899-12-31 and serial -1 is 1899-12-29.
const QDate kSerialEpoch(1899, 12, 30);

// Reads at most maxDigits digits and leaves pos after them, so "20240" read with a limit of 4
// gives 2024 and leaves the "0". out is 0 and the result is false when no digit is at pos.
bool readInt(const QString& s, int& pos, int& out, int maxDigits = 4)
{
    int n = 0;
    int digits = 0;
    while (pos < s.size() && s[pos].isDigit() && digits < maxDigits) {
        n = n * 10 + s[pos].digitValue();
        ++pos;
        ++digits;
    }
    out = n;
    return digits > 0;
}

void skipBlanks(const QString& s, int& pos)
{
    while (pos < s.size() && s[pos].isSpace())
        ++pos;
}

// Reads "h:n[:s][ AM|PM]" from pos. Returns false when no time is there.
bool readTime(const QString& s, int& pos, int& secs)
{
    int h = 0, n = 0, sec = 0;
    // p is a working copy: pos moves only when a whole time was read, so a caller can try another
    // reading from the same place.
    int p = pos;
    if (!readInt(s, p, h, 2))
        return false;
    if (p >= s.size() || s[p] != u':')
        return false;
    ++p;
    if (!readInt(s, p, n, 2))
        return false;
    if (p < s.size() && s[p] == u':') {
        ++p;
        if (!readInt(s, p, sec, 2))
            return false;
        if (p < s.size() && s[p] == u'.') { // fractions of a second are dropped
            ++p;
            int ignored;
            readInt(s, p, ignored, 9);
        }
    }
    // q looks ahead past blanks only for AM/PM, so blanks before other text stay unread and the
    // caller's end-of-text check still sees them.
    int q = p;
    skipBlanks(s, q);
    const QString rest = s.mid(q, 2).toUpper();
    // 12-hour texts map as follows: "12:30 AM" becomes hour 0, "1:05 PM" becomes 13, and "12 PM"
    // stays 12. An hour of 0 or 13 and above followed by AM or PM is rejected.
    if (rest == u"AM" || rest == u"PM") {
        if (h < 1 || h > 12)
            return false;
        if (rest == u"AM" && h == 12)
            h = 0;
        else if (rest == u"PM" && h != 12)
            h += 12;
        p = q + 2;
    }
    if (h > 23 || n > 59 || sec > 59)
        return false;
    secs = h * 3600 + n * 60 + sec;
    pos = p;
    return true;
}

QString pad(int v, int width)
{
    return QString::number(v).rightJustified(width, u'0');
}

} // namespace

// A time alone, such as "10:30", gives the epoch date with 37800 seconds. A date is three numbers
// joined by one separator used twice: a first part of 3 or 4 digits reads as y-m-d, otherwise as
// m/d/y. Two short outer parts are accepted only in usOrder, for example "3/4/25" becoming
// 2025-03-04. Any leftover text makes the whole result invalid.
TJetDate ParseJetDate(const QString& input, bool usOrder)
{
    TJetDate out;
    const QString s = input.trimmed();
    if (s.isEmpty())
        return out;
    int pos = 0;
    // A date written without a time stands for midnight.
    int secs = 0;
    // A bare time.
    {
        int p = 0;
        if (readTime(s, p, secs)) {
            skipBlanks(s, p);
            if (p == s.size()) {
                out.date = kSerialEpoch;
                out.secs = secs;
                out.hasTime = true;
            }
            // A text that starts with a time but goes on is never tried as a date.
            return out;
        }
    }
    int a = 0, b = 0, c = 0;
    const int startA = pos;
    if (!readInt(s, pos, a, 4))
        return out;
    const int lenA = pos - startA;
    if (pos >= s.size())
        return out;
    const QChar sep = s[pos];
    if (sep != u'-' && sep != u'/' && sep != u'.')
        return out;
    ++pos;
    if (!readInt(s, pos, b, 2))
        return out;
    if (pos >= s.size() || s[pos] != sep)
        return out;
    ++pos;
    const int startC = pos;
    if (!readInt(s, pos, c, 4))
        return out;
    const int lenC = pos - startC;
    int y, m, d;
    if (lenA == 4 || lenA == 3) {
        y = a, m = b, d = c;
    } else if (lenC >= 3 || usOrder) {
        // m/d/yyyy (Jet literal order); a two-digit year counts from 1930 to 2029
        y = c, m = a, d = b;
        if (lenC <= 2)
            y += y < 30 ? 2000 : 1900;
    } else {
        return out;
    }
    QDate date(y, m, d);
    if (!date.isValid())
        return out;
    if (pos < s.size() && (s[pos] == u'T' || s[pos].isSpace())) {
        // Skips the single 'T' or blank that split the date from the time. A date followed only by
        // blanks keeps hasTime false.
        int p = pos + 1;
        skipBlanks(s, p);
        if (p < s.size()) {
            if (!readTime(s, p, secs))
                return out;
            out.hasTime = true;
            pos = p;
        }
    }
    skipBlanks(s, pos);
    if (pos != s.size())
        return out;
    out.date = date;
    out.secs = secs;
    return out;
}

// Magnitudes above 3e6 days and NaN or infinity give an invalid date. The fraction is rounded to
// whole seconds.
TJetDate DateFromSerial(double serial)
{
    TJetDate out;
    if (!std::isfinite(serial) || std::fabs(serial) > 3e6)
        return out;
    // Jet stores negative dates as "days before, time after": -1.25 is 1899-12-29 06:00.
    double days = std::trunc(serial);
    double frac = std::fabs(serial - days);
    qint64 secs = std::llround(frac * 86400.0);
    // A fraction that rounds up to 86400 seconds carries into the next day, or into the previous
    // day for negative serials, so 0.9999999 becomes serial day 1 at 00:00.
    if (secs >= 86400) {
        secs -= 86400;
        days += serial < 0 ? -1 : 1;
    }
    out.date = kSerialEpoch.addDays(qint64(days));
    out.secs = int(secs);
    // Midnight counts as no time.
    out.hasTime = secs != 0;
    return out;
}

double SerialFromDate(const TJetDate& d)
{
    const qint64 days = kSerialEpoch.daysTo(d.date);
    const double frac = d.secs / 86400.0;
    // Inverse of DateFromSerial for the "days before, time after" form: 1899-12-29 06:00 gives
    // days -1, which becomes -1 - 0.25 = -1.25.
    return days >= 0 ? days + frac : days - frac;
}

QString FormatJetDate(const TJetDate& d)
{
    if (!d.isValid())
        return {};
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(pad(d.date.year(), 4), pad(d.date.month(), 2), pad(d.date.day(), 2), pad(d.secs / 3600, 2),
             pad(d.secs / 60 % 60, 2), pad(d.secs % 60, 2));
}

namespace {

qint64 totalSecs(const TJetDate& d)
{
    return kSerialEpoch.daysTo(d.date) * 86400 + d.secs;
}

TJetDate fromTotalSecs(qint64 t)
{
    // Floor division, so t = -3600 gives days -1 and secs 82800, which is 1899-12-29 23:00 rather
    // than a negative second count.
    qint64 days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
    TJetDate out;
    out.date = kSerialEpoch.addDays(days);
    out.secs = int(t - days * 86400);
    out.hasTime = true;
    return out;
}

bool inRange(const TJetDate& d)
{
    // Results of DateAdd must fall in the years 100 to 9999.
    return d.date.isValid() && d.date.year() >= 100 && d.date.year() <= 9999;
}

} // namespace

// "y", "d" and "w" all add days and "ww" adds weeks. Date intervals keep the time of day copied
// from d, while h, n and s shift the flattened second count. An unknown interval, or a result
// outside the year range, gives ok false and an invalid date.
TJetDate DateAdd(const QString& intervalIn, qint64 number, const TJetDate& d, bool* ok)
{
    const QString interval = intervalIn.trimmed().toLower();
    TJetDate out = d;
    bool good = d.isValid();
    if (good) {
        if (interval == u"yyyy") {
            out.date = d.date.addYears(int(number)); // Qt keeps the day or takes the month's last
        } else if (interval == u"q" || interval == u"m") {
            out.date = d.date.addMonths(int(number * (interval == u"q" ? 3 : 1)));
        } else if (interval == u"y" || interval == u"d" || interval == u"w") {
            out.date = d.date.addDays(number);
        } else if (interval == u"ww") {
            out.date = d.date.addDays(number * 7);
        } else if (interval == u"h" || interval == u"n" || interval == u"s") {
            const qint64 unit = interval == u"h" ? 3600 : interval == u"n" ? 60 : 1;
            out = fromTotalSecs(totalSecs(d) + number * unit);
        } else {
            good = false;
        }
    }
    good = good && inRange(out);
    if (ok)
        *ok = good;
    return good ? out : TJetDate{};
}

// Counts boundaries crossed rather than whole units elapsed: "yyyy" from 2024-12-31 to 2025-01-01
// is 1, and "h" from 10:59 to 11:00 is 1. "w" is whole days divided by 7, truncated toward zero.
qint64 DateDiff(const QString& intervalIn, const TJetDate& a, const TJetDate& b, bool* ok)
{
    const QString interval = intervalIn.trimmed().toLower();
    bool good = a.isValid() && b.isValid();
    qint64 r = 0;
    if (good) {
        // Rounds down for negative x as well, so days and seconds before the epoch fall into the
        // right week, hour or minute.
        const auto floorDiv = [](qint64 x, qint64 y) { return x >= 0 ? x / y : -((-x + y - 1) / y); };
        if (interval == u"yyyy")
            r = b.date.year() - a.date.year();
        else if (interval == u"q")
            r = (b.date.year() * 4 + (b.date.month() - 1) / 3) -
                (a.date.year() * 4 + (a.date.month() - 1) / 3);
        else if (interval == u"m")
            r = (b.date.year() * 12 + b.date.month()) - (a.date.year() * 12 + a.date.month());
        else if (interval == u"y" || interval == u"d")
            r = a.date.daysTo(b.date);
        else if (interval == u"w")
            r = a.date.daysTo(b.date) / 7;
        else if (interval == u"ww") // Sundays crossed
            r = floorDiv(kSerialEpoch.daysTo(b.date) + 6, 7) - floorDiv(kSerialEpoch.daysTo(a.date) + 6, 7);
        else if (interval == u"h")
            r = floorDiv(totalSecs(b), 3600) - floorDiv(totalSecs(a), 3600);
        else if (interval == u"n")
            r = floorDiv(totalSecs(b), 60) - floorDiv(totalSecs(a), 60);
        else if (interval == u"s")
            r = totalSecs(b) - totalSecs(a);
        else
            good = false;
    }
    if (ok)
        *ok = good;
    return good ? r : 0;
}

// The result is 0 when ok is false.
int DatePart(const QString& intervalIn, const TJetDate& d, bool* ok)
{
    const QString interval = intervalIn.trimmed().toLower();
    bool good = d.isValid();
    int r = 0;
    if (good) {
        if (interval == u"yyyy")
            r = d.date.year();
        else if (interval == u"q")
            r = (d.date.month() - 1) / 3 + 1;
        else if (interval == u"m")
            r = d.date.month();
        else if (interval == u"y")
            r = d.date.dayOfYear();
        else if (interval == u"d")
            r = d.date.day();
        else if (interval == u"w")
            r = d.date.dayOfWeek() % 7 + 1; // Sunday = 1
        else if (interval == u"ww")
            r = (d.date.dayOfYear() - 1 + QDate(d.date.year(), 1, 1).dayOfWeek() % 7) / 7 + 1;
        else if (interval == u"h")
            r = d.secs / 3600;
        else if (interval == u"n")
            r = d.secs / 60 % 60;
        else if (interval == u"s")
            r = d.secs % 60;
        else
            good = false;
    }
    if (ok)
        *ok = good;
    return r;
}

// Quoted text and characters escaped with a backslash are copied as written. Letters are read in
// runs without regard to case, so "Yy" counts as a run of 2. An unclosed quote copies the rest of
// the pattern.
QString FormatDatePattern(const TJetDate& d, const QString& pattern)
{
    // Indexed by dayOfWeek() % 7, so index 0 is Sunday.
    static const char* const kWeekDays[] = {"日", "一", "二", "三", "四", "五", "六"};
    QString out;
    const int n = pattern.size();
    bool lastWasHour = false;
    int i = 0;
    const auto run = [&](QChar c) {
        int k = i;
        while (k < n && pattern[k].toLower() == c)
            ++k;
        return k - i;
    };
    while (i < n) {
        const QChar ch = pattern[i];
        const QChar lc = ch.toLower();
        if (ch == u'"') {
            const int end = pattern.indexOf(u'"', i + 1);
            out += pattern.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (ch == u'\\' && i + 1 < n) {
            out += pattern[i + 1];
            i += 2;
            continue;
        }
        if (pattern.mid(i, 5).toUpper() == u"AM/PM") {
            out += d.secs < 12 * 3600 ? QStringLiteral("AM") : QStringLiteral("PM");
            i += 5;
            continue;
        }
        const int len = run(lc);
        bool isHour = false;
        switch (lc.unicode()) {
        case 'y':
            // Any run of three or more gives the four-digit year; a single y gives the day of the
            // year.
            if (len >= 3)
                out += pad(d.date.year(), 4);
            else if (len == 2)
                out += pad(d.date.year() % 100, 2);
            else
                out += QString::number(d.date.dayOfYear());
            break;
        case 'q':
            out += QString::number((d.date.month() - 1) / 3 + 1);
            break;
        case 'm':
            // An m run of one or two right after an hour run means minutes, so "h:mm" shows
            // minutes and "yyyy-mm" shows the month. Only blanks and colons may stand between the
            // h and the m.
            if (lastWasHour && len <= 2)
                out += len == 2 ? pad(d.secs / 60 % 60, 2) : QString::number(d.secs / 60 % 60);
            else if (len >= 3)
                out += QString::number(d.date.month()) + QStringLiteral("月");
            else
                out += len == 2 ? pad(d.date.month(), 2) : QString::number(d.date.month());
            break;
        case 'd':
            if (len >= 3)
                out += QStringLiteral("星期") + QString::fromUtf8(kWeekDays[d.date.dayOfWeek() % 7]);
            else
                out += len == 2 ? pad(d.date.day(), 2) : QString::number(d.date.day());
            break;
        case 'w':
            if (len >= 2)
                out += QString::number(DatePart(QStringLiteral("ww"), d));
            else
                out += QString::number(d.date.dayOfWeek() % 7 + 1);
            break;
        case 'h':
            out += len >= 2 ? pad(d.secs / 3600, 2) : QString::number(d.secs / 3600);
            isHour = true;
            break;
        case 'n':
            out += len >= 2 ? pad(d.secs / 60 % 60, 2) : QString::number(d.secs / 60 % 60);
            break;
        case 's':
            out += len >= 2 ? pad(d.secs % 60, 2) : QString::number(d.secs % 60);
            break;
        default:
            out += ch;
            ++i;
            // Other literal characters break the hour-to-minute link; blanks and colons keep it.
            if (!ch.isSpace() && ch != u':')
                lastWasHour = false;
            continue;
        }
        lastWasHour = isHour;
        i += len;
    }
    return out;
}

// Sections split at ';' work as follows: the second section formats negatives as positive, so the
// section writes its own sign, and the third section formats zero. Without a negative section the
// absolute value is formatted and '-' is put back in front at the end.
QString FormatNumberPattern(double value, const QString& patternIn)
{
    QStringList sections = patternIn.split(u';');
    QString pattern = sections.value(0);
    bool negative = value < 0;
    if (negative && sections.size() >= 2 && !sections[1].isEmpty()) {
        pattern = sections[1];
        value = -value;
        negative = false;
    } else if (value == 0 && sections.size() >= 3 && !sections[2].isEmpty()) {
        pattern = sections[2];
    }
    if (negative)
        value = -value;
    // Scan the placeholders.
    int intZeros = 0, decZeros = 0, decHashes = 0;
    bool inDecimals = false, grouping = false, percent = false, seenDigit = false;
    // First pass: counts the integer '0's, which set the minimum integer digits, and the decimal
    // '0's and '#'s. A ',' turns on grouping only after a digit placeholder and before the point.
    // Quoted and escaped text is skipped.
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'"') {
            const int end = pattern.indexOf(u'"', i + 1);
            i = end < 0 ? pattern.size() : end;
        } else if (c == u'\\') {
            ++i;
        } else if (c == u'0' || c == u'#') {
            seenDigit = true;
            if (inDecimals)
                (c == u'0' ? decZeros : decHashes)++;
            else if (c == u'0')
                ++intZeros;
        } else if (c == u'.') {
            inDecimals = true;
        } else if (c == u',' && seenDigit && !inDecimals) {
            grouping = true;
        } else if (c == u'%') {
            percent = true;
        }
    }
    if (percent)
        value *= 100;
    const int decimals = decZeros + decHashes;
    // Rounds to all decimal placeholders, then drops trailing zeros down to the number of '0's.
    // For example, 3.1 with "0.0#" gives "3.10", which becomes "3.1".
    QString digits = QString::number(value, 'f', decimals);
    QString intPart = digits.section(u'.', 0, 0);
    QString decPart = digits.section(u'.', 1);
    while (decPart.size() > decZeros && decPart.endsWith(u'0'))
        decPart.chop(1);
    // With no integer '0', a zero integer part disappears: 0.5 with "#.##" gives ".5".
    if (intPart == u"0" && intZeros == 0)
        intPart.clear();
    while (intPart.size() < intZeros)
        intPart.prepend(u'0');
    if (grouping) {
        // Inserts commas from the right: "1234567" gets one at 4 and then at 1, giving
        // "1,234,567".
        for (int k = intPart.size() - 3; k > 0; k -= 3)
            intPart.insert(k, u',');
    }
    // Write the pattern, the number standing where its first placeholder stands.
    QString out;
    bool numberWritten = false;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'"') {
            const int end = pattern.indexOf(u'"', i + 1);
            out += pattern.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? pattern.size() : end;
        } else if (c == u'\\' && i + 1 < pattern.size()) {
            out += pattern[++i];
        } else if (c == u'0' || c == u'#' || c == u'.' || (c == u',' && !numberWritten) ||
                   (c == u',' && numberWritten && i + 1 < pattern.size() &&
                    (pattern[i + 1] == u'0' || pattern[i + 1] == u'#'))) {
            if (!numberWritten) {
                out += intPart;
                if (!decPart.isEmpty())
                    out += u'.' + decPart;
                numberWritten = true;
            }
        } else {
            out += c;
        }
    }
    if (!numberWritten) {
        out += intPart;
        if (!decPart.isEmpty())
            out += u'.' + decPart;
    }
    if (negative && value != 0)
        out.prepend(u'-');
    return out;
}

} // namespace jetsql
