/*
 * TReceivers keeps an ordered list of unique numbers, a key set for fast repeat checks, and an
 * optional content per number. TKeys stores a digit string of up to 15 characters as a packed
 * integer and anything else as lowercased text, so "ABC" and "abc" count as one receiver. The sms
 * functions turn text, bytes or files into numbers or number-content pairs for the loaders.
 * ReadNumberLines streams a plain file block by block through TNumberLines and falls back to the
 * whole-file reader when streaming cannot finish.
 */
#include "services/sms/Receivers.h"

#include "core/PhoneNumber.h"
#include "core/tables/TableText.h"
#include "core/tables/Tables.h"
#include "services/sms/NumberReader.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

bool TReceivers::TKeys::Digits(const QString& number, quint64* key)
{
    // Fifteen digits stay below 10^15 < 2^50, well under bit 56. The length goes in the top byte
    // so that leading zeros still count: "0123" gives 123 | 4<<56 and "123" gives 123 | 3<<56.
    const qsizetype n = number.size();
    if (n == 0 || n > 15)
        return false;
    quint64 value = 0;
    for (const QChar c : number) {
        // Any character that is not a digit sends the number to the text keys.
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    *key = value | (quint64(n) << 56);
    return true;
}

bool TReceivers::TKeys::Contains(const QString& number) const
{
    quint64 key = 0;
    return Digits(number, &key) ? digits.contains(key) : texts.contains(number.toLower());
}

bool TReceivers::TKeys::Insert(const QString& number)
{
    quint64 key = 0;
    if (Digits(number, &key)) {
        // Comparing the sizes tells whether the key was new without a second lookup.
        const qsizetype before = digits.size();
        digits.insert(key);
        return digits.size() != before;
    }
    const QString text = number.toLower();
    if (texts.contains(text))
        return false;
    texts.insert(text);
    return true;
}

bool TReceivers::TKeys::Remove(const QString& number)
{
    quint64 key = 0;
    return Digits(number, &key) ? digits.remove(key) : texts.remove(number.toLower());
}

void TReceivers::TKeys::Clear()
{
    digits.clear();
    texts.clear();
}

bool TReceivers::Contains(const QString& number) const
{
    return m_keys.Contains(number);
}

bool TReceivers::Add(const QString& number)
{
    // Empty numbers are never added; a repeat leaves both the list and the keys unchanged.
    if (number.isEmpty() || !m_keys.Insert(number))
        return false;
    m_numbers << number;
    return true;
}

bool TReceivers::Remove(const QString& number)
{
    if (!m_keys.Remove(number))
        return false;
    // A set holding only this key compares each stored number by the same rules, so removing "ABC"
    // finds a stored "abc". The keys hold one entry per number, so the loop stops at the first
    // match.
    TKeys one;
    one.Insert(number);
    for (qsizetype i = 0; i < m_numbers.size(); ++i)
        if (one.Contains(m_numbers[i])) {
            m_contents.remove(m_numbers[i]);
            m_numbers.removeAt(i);
            break;
        }
    return true;
}

int TReceivers::Remove(const QStringList& numbers)
{
    // A single number goes through the one-key path without building a set.
    if (numbers.size() == 1)
        return Remove(numbers.first()) ? 1 : 0;
    TKeys gone;
    gone.Reserve(numbers.size());
    int count = 0;
    for (const QString& number : numbers)
        if (m_keys.Remove(number)) {
            gone.Insert(number);
            ++count;
        }
    if (gone.IsEmpty())
        return 0;
    // One pass over the list. Each removed number also loses its content.
    m_numbers.removeIf([&](const QString& number) {
        if (!gone.Contains(number))
            return false;
        m_contents.remove(number);
        return true;
    });
    return count;
}

void TReceivers::Assign(QStringList numbers)
{
    // Clear also drops every stored content.
    Clear();
    m_keys.Reserve(numbers.size());
    // Repeats and empty entries are dropped in place, so the strings are moved, never copied.
    QString* at = numbers.data();
    qsizetype kept = 0;
    for (qsizetype i = 0; i < numbers.size(); ++i)
        if (!at[i].isEmpty() && m_keys.Insert(at[i])) {
            if (kept != i)
                at[kept] = std::move(at[i]);
            ++kept;
        }
    // The resize drops the moved-from tail.
    numbers.resize(kept);
    m_numbers = std::move(numbers);
}

void TReceivers::Reserve(qsizetype count)
{
    m_numbers.reserve(count);
    m_keys.Reserve(count);
}

void TReceivers::Clear()
{
    m_numbers.clear();
    m_keys.Clear();
    m_contents.clear();
}

std::optional<QString> TReceivers::Content(const QString& number) const
{
    const auto it = m_contents.constFind(number);
    if (it == m_contents.constEnd())
        return std::nullopt;
    return *it;
}

void TReceivers::SetContent(const QString& number, const QString& content)
{
    // Content is kept only for numbers already present, and setting it again replaces the earlier
    // content.
    if (Contains(number))
        m_contents.insert(number, content);
}

namespace sms {

namespace {

// Lines ended by CR LF, LF or a lone CR.
QStringList Lines(const QString& text)
{
    QStringList lines;
    lines.reserve(text.size() / 12); // a number and its line end
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] != u'\n' && p[i] != u'\r')
            continue;
        lines << text.mid(start, i - start);
        // A CR followed by LF ends one line, not two.
        if (p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // The last piece is always added, so a text ending in a line end gives a trailing empty line
    // and an empty text gives one empty line.
    lines << text.mid(start);
    return lines;
}

} // namespace

QStringList NumbersOfLines(const QString& text)
{
    // One pass over the text; a line becomes a string of its own only when it has the length
    // of a number (11 or 12 characters), so a file of 50 000 numbers makes just those strings.
    QStringList numbers;
    numbers.reserve(text.size() / 13);
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    // i == n acts as a final line end, so a last line with no line end is checked as well.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && p[i] != u'\n' && p[i] != u'\r')
            continue;
        const qsizetype length = i - start;
        // The length is checked before any string is made.
        if (length == 11 || length == 12) {
            QString line(p + start, length);
            if (IsPhoneNumber(line))
                numbers << std::move(line);
        }
        if (i < n && p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    return numbers;
}

namespace {

// The numbers of lines given a block of bytes at a time (UTF-8 or code page 936: a number is
// ASCII in both, and neither puts a digit or a line end inside another character). A line is
// kept only while it could still be a number; a line end of CR LF gives an empty line between,
// which is no number.
class TNumberLines {
public:
    explicit TNumberLines(QStringList& numbers) : m_numbers(numbers) {}
    void Feed(const char* bytes, qsizetype size)
    {
        for (qsizetype i = 0; i < size; ++i) {
            const char c = bytes[i];
            // CR and LF each end a line on their own; the empty line that CR LF leaves between
            // them fails the length check.
            if (c == '\n' || c == '\r') {
                End();
            } else if (m_length < Longer) {
                if (m_length < MaxLength)
                    m_line[m_length] = c;
                ++m_length;
            }
        }
    }
    // Ends the current line.
    void End()
    {
        const int length = m_length;
        // The count is cleared before the check, so the next line starts fresh whatever the
        // outcome.
        m_length = 0;
        // Digits only; "0" and a non-zero digit, or "1" with 11 digits in all.
        if ((length == 11 || length == 12) &&
            std::all_of(m_line, m_line + length, [](char c) { return c >= '0' && c <= '9'; }) &&
            ((m_line[0] == '0' && m_line[1] != '0') || (m_line[0] == '1' && length == 11)))
            m_numbers << QString::fromLatin1(m_line, length);
    }

private:
    static constexpr int MaxLength = 12, Longer = MaxLength + 1;
    QStringList& m_numbers;
    // The buffer has no terminator; it is always read together with its length.
    char m_line[MaxLength] = {};
    int m_length = 0;
};

constexpr QByteArrayView Utf8Mark("\xEF\xBB\xBF");

} // namespace

QStringList NumbersOfLines(const QByteArray& bytes)
{
    QStringList numbers;
    numbers.reserve(bytes.size() / 13);
    TNumberLines lines(numbers);
    // The UTF-8 mark is skipped only at the very start of the bytes.
    const qsizetype start = bytes.startsWith(Utf8Mark) ? Utf8Mark.size() : 0;
    lines.Feed(bytes.constData() + start, bytes.size() - start);
    // This flushes a last line that has no line end.
    lines.End();
    return numbers;
}

QList<TNumberContent> OneToOneLines(const QString& text)
{
    QList<TNumberContent> out;
    for (const QString& line : Lines(text)) {
        // The cut is the first space or tab; the number is to its left and the content is the
        // rest, trimmed.
        qsizetype cut = -1;
        for (qsizetype i = 0; i < line.size(); ++i)
            if (line[i] == u' ' || line[i] == u'\t') {
                cut = i;
                break;
            }
        // Lines without a space or tab are skipped.
        if (cut < 0)
            continue;
        const QString number = NormalizePhoneNumber(line.left(cut));
        QString content = line.mid(cut + 1).trimmed();
        // An empty normalized number is treated as invalid, and the line is skipped, as is one
        // with no content.
        if (number.isEmpty() || content.isEmpty())
            continue;
        content.replace(u'"', u'\'');
        out.append({number, content});
    }
    return out;
}

QStringList CheckedLines(const QString& text)
{
    QStringList numbers;
    for (const QString& line : Lines(text)) {
        const QString number = NormalizePhoneNumber(line.trimmed());
        if (!number.isEmpty())
            numbers << number;
    }
    return numbers;
}

QStringList NumbersInText(const QString& text)
{
    // Texts of 10 characters or fewer give nothing and are not scanned.
    if (text.size() <= 10)
        return {};
    return ScanNumbers(text);
}

QList<QStringList> TabCells(const QString& text)
{
    QList<QStringList> rows;
    QStringList lines = Lines(text);
    // Trailing empty lines are dropped, so a final line end adds no row; an empty line inside the
    // text becomes a row with one empty cell.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString& line : std::as_const(lines))
        rows << line.split(u'\t');
    return rows;
}

QString LowerCaptionCount(const QString& caption, int removed)
{
    // Only a count in parentheses at the very end is matched.
    static const QRegularExpression count(QStringLiteral("\\((\\d+)\\)$"));
    const QRegularExpressionMatch match = count.match(caption);
    if (!match.hasMatch())
        return caption;
    // The count never goes below zero: "A(5)" with 7 removed gives "A(0)". A caption without a
    // final count comes back unchanged.
    const qint64 left = std::max<qint64>(0, match.captured(1).toLongLong() - removed);
    return caption.left(match.capturedStart()) + u'(' + QString::number(left) + u')';
}

QString BatchCaption(const QString& source, int count)
{
    QString name = source;
    const qsizetype open = name.lastIndexOf(u'(');
    // open > 0 keeps a name that starts with "(" whole. Example: "list(12)" with a count of 30
    // gives "list(30)", and "list" gives "list(30)".
    if (open > 0 && name.endsWith(u')'))
        name.truncate(open);
    return name + u'(' + QString::number(count) + u')';
}

tables::TLimits ReceiverFileLimits()
{
    tables::TLimits limits;
    limits.maxFileBytes = 256LL << 20;
    return limits;
}

std::optional<QStringList> ReadNumberLines(const QString& path, QString* error, const tables::TLimits& limits)
{
    // A suffix starting with xls, such as xls or xlsx, reads the workbook as text, whose lines
    // then go through the same line rules.
    if (QFileInfo(path).suffix().toLower().startsWith(QStringLiteral("xls"))) {
        const std::optional<QString> text = ReadReceiverFile(path, error, limits);
        return text ? std::optional<QStringList>(NumbersOfLines(*text)) : std::nullopt;
    }
    // A block at a time, so a large file is never held whole; whatever is out of the ordinary
    // (it cannot be opened or read, it is too large, it is UTF-16) goes to the whole-file
    // reader, which says what is wrong or decodes it.
    if (!tables::CheckPlainFile(path, error))
        return std::nullopt;
    QFile file(path);
    // If the file cannot be opened or is over the limit, streaming is skipped and the bounded
    // reader below reports the problem.
    if (file.open(QIODevice::ReadOnly) && file.size() <= limits.maxFileBytes) {
        QStringList numbers;
        numbers.reserve(file.size() / 13);
        TNumberLines lines(numbers);
        QByteArray block(64 << 10, Qt::Uninitialized);
        qint64 total = 0;
        qint64 got = 0;
        // Going over the limit ends the loop with got > 0, which leads to the bounded reader.
        while ((got = file.read(block.data(), block.size())) > 0 && (total += got) <= limits.maxFileBytes) {
            // Cancellation is checked once per block.
            if (tables::detail::Cancelled(limits, error))
                return std::nullopt;
            QByteArrayView bytes(block.constData(), got);
            // total equals got only on the first block.
            if (total == got) { // the first block
                // Wide text breaks out with got > 0, so it is decoded below instead.
                if (tables::detail::IsWideText(bytes))
                    break;
                if (bytes.startsWith(Utf8Mark))
                    bytes = bytes.sliced(Utf8Mark.size());
            }
            lines.Feed(bytes.data(), bytes.size());
        }
        // got == 0 means the end of the file was reached; a negative got, a read error, falls
        // through to the bounded reader.
        if (got == 0 && total <= limits.maxFileBytes) {
            lines.End();
            return numbers;
        }
    }
    const std::optional<QByteArray> bytes = tables::detail::ReadBounded(path, limits, error);
    if (!bytes)
        return std::nullopt;
    // Wide text is decoded and split as a string; any other bytes go to the byte reader, which
    // handles UTF-8 and code page 936.
    if (tables::detail::IsWideText(*bytes))
        return NumbersOfLines(tables::detail::DecodeGuess(*bytes));
    return NumbersOfLines(*bytes);
}

std::optional<QString> ReadReceiverFile(const QString& path, QString* error, const tables::TLimits& limits)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix.startsWith(QStringLiteral("xls"))) {
        QString text;
        if (!tables::ConvertSpreadsheetToText(path, text, error, limits))
            return std::nullopt;
        return text;
    }
    // Every file other than a workbook is read within the limits and decoded by DecodeGuess.
    const std::optional<QByteArray> bytes = tables::detail::ReadBounded(path, limits, error);
    if (!bytes)
        return std::nullopt;
    return tables::detail::DecodeGuess(*bytes);
}

} // namespace sms
