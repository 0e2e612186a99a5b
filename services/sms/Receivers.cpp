#include "services/sms/Receivers.h"

#include "core/PhoneNumber.h"
#include "core/tables/TableText.h"
#include "core/tables/Tables.h"
#include "services/sms/NumberReader.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

bool TReceivers::TKeys::Digits(const QString& number, quint64* key)
{
    const qsizetype n = number.size();
    if (n == 0 || n > 15)
        return false;
    quint64 value = 0;
    for (const QChar c : number) {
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
    if (number.isEmpty() || !m_keys.Insert(number))
        return false;
    m_numbers << number;
    return true;
}

bool TReceivers::Remove(const QString& number)
{
    if (!m_keys.Remove(number))
        return false;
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
        if (p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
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
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && p[i] != u'\n' && p[i] != u'\r')
            continue;
        const qsizetype length = i - start;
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

QStringList NumbersOfLines(const QByteArray& bytes)
{
    // As above without decoding: a line becomes a string only once it is a valid number.
    QStringList numbers;
    numbers.reserve(bytes.size() / 13);
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    for (qsizetype i = start; i <= n; ++i) {
        if (i < n && p[i] != '\n' && p[i] != '\r')
            continue;
        const qsizetype length = i - start;
        const char* line = p + start;
        // Digits only; "0" and a non-zero digit, or "1" with 11 digits in all.
        if ((length == 11 || length == 12) &&
            std::all_of(line, line + length, [](char c) { return c >= '0' && c <= '9'; }) &&
            ((line[0] == '0' && line[1] != '0') || (line[0] == '1' && length == 11)))
            numbers << QString::fromLatin1(line, length);
        if (i < n && p[i] == '\r' && i + 1 < n && p[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    return numbers;
}

QList<TNumberContent> OneToOneLines(const QString& text)
{
    QList<TNumberContent> out;
    for (const QString& line : Lines(text)) {
        qsizetype cut = -1;
        for (qsizetype i = 0; i < line.size(); ++i)
            if (line[i] == u' ' || line[i] == u'\t') {
                cut = i;
                break;
            }
        if (cut < 0)
            continue;
        const QString number = NormalizePhoneNumber(line.left(cut));
        QString content = line.mid(cut + 1).trimmed();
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
    if (text.size() <= 10)
        return {};
    return ScanNumbers(text);
}

QList<QStringList> TabCells(const QString& text)
{
    QList<QStringList> rows;
    QStringList lines = Lines(text);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString& line : std::as_const(lines))
        rows << line.split(u'\t');
    return rows;
}

QString LowerCaptionCount(const QString& caption, int removed)
{
    static const QRegularExpression count(QStringLiteral("\\((\\d+)\\)$"));
    const QRegularExpressionMatch match = count.match(caption);
    if (!match.hasMatch())
        return caption;
    const qint64 left = std::max<qint64>(0, match.captured(1).toLongLong() - removed);
    return caption.left(match.capturedStart()) + u'(' + QString::number(left) + u')';
}

QString BatchCaption(const QString& source, int count)
{
    QString name = source;
    const qsizetype open = name.lastIndexOf(u'(');
    if (open > 0 && name.endsWith(u')'))
        name.truncate(open);
    return name + u'(' + QString::number(count) + u')';
}

std::optional<QStringList> ReadNumberLines(const QString& path, QString* error)
{
    if (QFileInfo(path).suffix().toLower().startsWith(QStringLiteral("xls"))) {
        const std::optional<QString> text = ReadReceiverFile(path, error);
        return text ? std::optional<QStringList>(NumbersOfLines(*text)) : std::nullopt;
    }
    tables::TLimits limits;
    limits.maxFileBytes = 256LL << 20;
    const std::optional<QByteArray> bytes = tables::detail::ReadBounded(path, limits, error);
    if (!bytes)
        return std::nullopt;
    if (bytes->startsWith("\xFF\xFE") || bytes->startsWith("\xFE\xFF"))
        return NumbersOfLines(tables::detail::DecodeGuess(*bytes)); // UTF-16
    return NumbersOfLines(*bytes);
}

std::optional<QString> ReadReceiverFile(const QString& path, QString* error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix.startsWith(QStringLiteral("xls"))) {
        QString text;
        if (!tables::ConvertSpreadsheetToText(path, text, error))
            return std::nullopt;
        return text;
    }
    tables::TLimits limits;
    limits.maxFileBytes = 256LL << 20;
    const std::optional<QByteArray> bytes = tables::detail::ReadBounded(path, limits, error);
    if (!bytes)
        return std::nullopt;
    return tables::detail::DecodeGuess(*bytes);
}

} // namespace sms
