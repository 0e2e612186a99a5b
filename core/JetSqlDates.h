#pragma once
// Jet date values as the adapter handles them: a civil date and the seconds of the day,
// without time zone. Stored as text "yyyy-mm-dd hh:nn:ss".
#include <QDate>
#include <QString>

namespace jetsql {

struct TJetDate {
    QDate date;
    int secs = 0;         // seconds since midnight
    bool hasTime = false; // the text held a time of day

    bool isValid() const { return date.isValid(); }
};

// Reads "yyyy-m-d[ h:n[:s]]", "yyyy/m/d ...", "m/d/yyyy ..." (the order of #literals#),
// "h:n[:s]" (a bare time lies on 1899-12-30) and an optional "AM"/"PM".
TJetDate ParseJetDate(const QString& text, bool usOrder = false);
// A date serial as Jet counts it: days since 1899-12-30, the fraction being the time.
TJetDate DateFromSerial(double serial);
double SerialFromDate(const TJetDate& d);
QString FormatJetDate(const TJetDate& d); // "yyyy-mm-dd hh:nn:ss"

// DateAdd: interval "yyyy", "q", "m", "y", "d", "w", "ww", "h", "n", "s". Months and years
// keep the day when it exists and otherwise fall on the last day of the month.
TJetDate DateAdd(const QString& interval, qint64 number, const TJetDate& d, bool* ok = nullptr);
// DateDiff: the number of interval boundaries crossed from a to b.
qint64 DateDiff(const QString& interval, const TJetDate& a, const TJetDate& b, bool* ok = nullptr);
// DatePart for "yyyy", "q", "m", "y", "d", "w", "ww", "h", "n", "s".
int DatePart(const QString& interval, const TJetDate& d, bool* ok = nullptr);

// Format with a date pattern (yyyy, yy, q, mm, m, dd, d, ddd, hh, h, nn, n, ss, s, ww, w, y,
// AM/PM, "literal", \c). "mm"/"m" directly after an hour means minutes.
QString FormatDatePattern(const TJetDate& d, const QString& pattern);
// Format with a number pattern (0, #, ., ",", %, literals, up to three ';' sections).
QString FormatNumberPattern(double value, const QString& pattern);

} // namespace jetsql
