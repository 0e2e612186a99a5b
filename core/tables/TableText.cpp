/*
 * Turns spreadsheet numbers and serial dates into cell text, guesses the encoding of text files,
 * and enforces the row, column, cell, byte and cancel bounds that every table reader shares.
 * Readers count rows through TCellCount (which calls CellsFit) as they build them, and they pad
 * rows with Normalize. Whole-file reads go through ReadBounded. Failures return false with a
 * reason written through SetError. The shared reason texts are also defined here.
 */
#include "core/tables/TableText.h"

#include "platform/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>

namespace tables::detail {

QString NumberText(double value)
{
    if (!std::isfinite(value))
        return {};
    // A whole value below 1e15 is printed as an integer, so it never shows a fraction or an
    // exponent.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

// A value that is negative, not finite or above 2958465 is shown as a plain number, not as a date.
QString DateText(double serialDays, bool from1904)
{
    if (!std::isfinite(serialDays) || serialDays < 0 || serialDays > 2958465.0)
        return NumberText(serialDays);
    // Serial day 0 is the 1899-12-30 base, or 1904-01-01 for workbooks using the 1904 system.
    const QDate base = from1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const double whole = std::floor(serialDays);
    const QDate date = base.addDays(static_cast<qint64>(whole));
    // The fraction is rounded to whole seconds; 0.5 gives 43200, so serial 45000.5 becomes the
    // base plus 45000 days followed by " 12:00:00".
    const qint64 seconds = std::llround((serialDays - whole) * 86400.0);
    if (seconds == 0)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    // A fraction so close to 1 that it rounds to 86400 seconds becomes midnight of the next day.
    if (seconds >= 86400)
        return date.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    // A serial below 1 in the 1900 system is a bare time, e.g. 0.25 gives "06:00:00".
    if (whole == 0 && !from1904)
        return time.toString(QStringLiteral("hh:mm:ss"));
    return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + time.toString(QStringLiteral("hh:mm:ss"));
}

namespace {

// UTF-16 or UTF-32 without a BOM, told by where the NUL bytes of the first few KB are: text
// in them has NULs in the high bytes of its Latin letters, digits and line ends, which no
// GBK or UTF-8 text has. Nullopt when the pattern is not there.
std::optional<QStringConverter::Encoding> WideByNuls(QByteArrayView bytes)
{
    // The scan is cut to a multiple of 4 bytes, so each position i % 4 is the same byte of every
    // 32-bit unit.
    const qsizetype n = std::min<qsizetype>(bytes.size(), 4096) & ~qsizetype(3);
    if (n < 4)
        return std::nullopt;
    qsizetype at[4] = {0, 0, 0, 0};
    for (qsizetype i = 0; i < n; ++i)
        if (bytes[i] == '\0')
            ++at[i % 4];
    const qsizetype units32 = n / 4, nuls = at[0] + at[1] + at[2] + at[3];
    // For example, "AB" in UTF-16LE (41 00 42 00) has NULs only at odd positions, so odd = 2, even
    // = 0, and the result is Utf16LE.
    if (nuls * 8 < n) // fewer than one NUL in eight bytes
        return std::nullopt;
    // UTF-32 is tested first: "A" in UTF-32LE (41 00 00 00) fills at[3] for every unit and half of
    // at[2].
    if (at[3] == units32 && at[2] * 2 >= units32)
        return QStringConverter::Utf32LE;
    if (at[0] == units32 && at[1] * 2 >= units32)
        return QStringConverter::Utf32BE;
    const qsizetype odd = at[1] + at[3], even = at[0] + at[2];
    if (odd >= 3 * even)
        return QStringConverter::Utf16LE;
    if (even >= 3 * odd)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

// Gives nullopt when the codec is unavailable or any byte fails to decode, so a caller can try the
// next codec.
std::optional<QString> DecodeStrict(QStringDecoder decoder, QByteArrayView bytes)
{
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// A byte-order mark and the encoding it announces; the first matching entry of kBoms wins.
struct TBom {
    QByteArrayView mark;
    QStringConverter::Encoding encoding;
};
// UTF-32LE's mark begins with UTF-16LE's, so it is looked for first.
const TBom kBoms[] = {
    {QByteArrayView("\xFF\xFE\x00\x00", 4), QStringConverter::Utf32LE},
    {QByteArrayView("\x00\x00\xFE\xFF", 4), QStringConverter::Utf32BE},
    {QByteArrayView("\xEF\xBB\xBF", 3), QStringConverter::Utf8},
    {QByteArrayView("\xFF\xFE", 2), QStringConverter::Utf16LE},
    {QByteArrayView("\xFE\xFF", 2), QStringConverter::Utf16BE},
};

} // namespace

// A UTF-8 mark returns false at once, so its bytes are never checked for a NUL pattern.
bool IsWideText(QByteArrayView start)
{
    for (const TBom& bom : kBoms)
        if (start.startsWith(bom.mark))
            return bom.encoding != QStringConverter::Utf8;
    return WideByNuls(start).has_value();
}

// Text after a BOM is decoded without a strict check. Empty input passes the UTF-8 step and gives
// an empty string.
QString DecodeGuess(const QByteArray& bytes)
{
    for (const TBom& bom : kBoms)
        if (bytes.startsWith(bom.mark)) {
            QStringDecoder decoder(bom.encoding);
            return decoder(QByteArrayView(bytes).sliced(bom.mark.size()));
        }
    if (const auto wide = WideByNuls(bytes)) { // never text of one byte a character, with these NULs
        QStringDecoder decoder(*wide);
        return decoder(bytes);
    }
    // Valid UTF-8 is taken before code page 936 is tried.
    if (auto text = DecodeStrict(QStringDecoder(QStringConverter::Utf8), bytes))
        return *text;
    // The 936 text is kept when it has no replacement character. Otherwise it is still the result
    // when neither Big5 nor Shift_JIS decodes the whole input.
    QString text = gbk::decode(bytes);
    if (!text.contains(QChar::ReplacementCharacter))
        return text;
    // Not code page 936 either: the other double-byte code pages a file may come in, when
    // one of them reads it whole.
    for (const char* other : {"Big5", "Shift_JIS"})
        if (auto decoded = DecodeStrict(QStringDecoder(other), bytes))
            return *decoded;
    return text;
}

// Each name is trimmed, and repeats are found without regard to case. ["Name", "name", "", " "]
// gives "Name", "name_2", "F3", "F4"; ["F2", ""] gives "F2", "F2_2".
QStringList UniqueColumns(const QStringList& names)
{
    QStringList out;
    QSet<QString> seen;
    for (qsizetype i = 0; i < names.size(); ++i) {
        QString name = names[i].trimmed();
        if (name.isEmpty())
            name = QStringLiteral("F%1").arg(i + 1);
        QString unique = name;
        for (int n = 2; seen.contains(unique.toLower()); ++n)
            unique = QStringLiteral("%1_%2").arg(name).arg(n);
        seen.insert(unique.toLower());
        out << unique;
    }
    return out;
}

QString NoTableText(const QString& table)
{
    return QStringLiteral("找不到表格%1").arg(table);
}

QString TooManyColumnsText(const TLimits& limits)
{
    return QStringLiteral("列数超过%1").arg(limits.maxColumns);
}

QString NoReaderText(const QString& path)
{
    return QStringLiteral("不能读取这种文件: %1").arg(QFileInfo(path).fileName());
}

QString CannotOpenText(const QString& path)
{
    return QStringLiteral("无法打开%1").arg(QFileInfo(path).fileName());
}

QString FileTooLargeText(const QString& path, const TLimits& limits)
{
    return QStringLiteral("%1超过%2字节").arg(QFileInfo(path).fileName()).arg(limits.maxFileBytes);
}

QString TableTooLargeText()
{
    return QStringLiteral("表格太大");
}

// Columns are checked first, then rows, then their product, so the reason names the first bound
// passed.
bool CellsFit(qint64 rows, qint64 width, const TLimits& limits, QString* error)
{
    if (width > limits.maxColumns) {
        SetError(error, TooManyColumnsText(limits));
        return false;
    }
    if (rows > limits.maxRows) {
        SetError(error, QStringLiteral("行数超过%1").arg(limits.maxRows));
        return false;
    }
    if (rows * width > limits.maxCells) {
        SetError(error, QStringLiteral("表格有%1行, 每行%2个单元格, 超过%3个单元格")
                            .arg(rows)
                            .arg(width)
                            .arg(limits.maxCells));
        return false;
    }
    return true;
}

// cells carries the running total across the tables of one file; the caller starts it at 0.
bool WholeFits(qint64& cells, const TTable& table, const TLimits& limits, QString* error)
{
    cells += qint64(table.rows.size()) * table.columns.size();
    if (cells <= limits.maxCells)
        return true;
    SetError(error, QStringLiteral("文件中的表格合计超过%1个单元格").arg(limits.maxCells));
    return false;
}

bool Cancelled(const TLimits& limits, QString* error)
{
    if (!limits.cancel || !limits.cancel->load(std::memory_order_relaxed))
        return false;
    SetError(error, CancelledText());
    return true;
}

// Checks the widest width seen so far, not this row's width, because shorter rows are later padded
// to it.
bool TCellCount::AddRow(qsizetype width, QString* error)
{
    // Looks at the cancel flag every 1024 rows, starting with the first.
    if ((m_rows & 1023) == 0 && Cancelled(m_limits, error))
        return false;
    const qint64 wider = std::max<qint64>(m_width, width);
    if (!CellsFit(m_rows + 1, wider, m_limits, error))
        return false;
    ++m_rows;
    m_width = int(wider);
    return true;
}

bool Normalize(TTable& table, const TLimits& limits, QString* error)
{
    const qsizetype n = table.columns.size();
    // The padded size is checked before any row changes; on failure the table is emptied.
    if (!CellsFit(qint64(table.rows.size()), n, limits, error)) {
        table = {};
        return false;
    }
    for (QStringList& row : table.rows) {
        if (row.size() > n)
            row.resize(n);
        while (row.size() < n)
            row << QString();
        for (QString& cell : row)
            if (cell.size() > limits.maxCellChars)
                cell.truncate(limits.maxCellChars);
    }
    return true;
}

// The size is checked before the read and again after it, since the file may grow between the two.
std::optional<QByteArray> ReadBounded(const QString& path, const TLimits& limits, QString* error)
{
    if (!CheckPlainFile(path, error))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        SetError(error, CannotOpenText(path));
        return std::nullopt;
    }
    if (file.size() > limits.maxFileBytes) {
        SetError(error, FileTooLargeText(path, limits));
        return std::nullopt;
    }
    // Reading asks for what the file holds (plus one byte to see it grew), never the bound
    // itself: QIODevice::read reserves the whole size asked for.
    QByteArray bytes = file.read(std::min(file.size(), limits.maxFileBytes) + 1);
    if (bytes.size() > limits.maxFileBytes) {
        SetError(error, FileTooLargeText(path, limits));
        return std::nullopt;
    }
    return bytes;
}

// Comparison uses the lower-cased suffix, so exts must be lower case; names come out sorted
// without regard to case.
QStringList FolderFiles(const QString& path, const QStringList& exts)
{
    const QDir dir = QFileInfo(path).absoluteDir();
    QStringList out;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : entries)
        if (exts.contains(info.suffix().toLower()))
            out << info.fileName();
    return out;
}

// Gives the stored spelling of the first match, which callers then use as the exact name.
QString FindName(const QStringList& list, const QString& name)
{
    for (const QString& entry : list)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return {};
}

// A null error pointer drops the text, so callers may pass nullptr.
void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace tables::detail

namespace tables {

QString CancelledText()
{
    return QStringLiteral("读取已取消.");
}

// True when any trimmed cell equals the one fixed heading word, wherever it sits in the row.
bool IsHeadingRow(const QStringList& row)
{
    for (const QString& cell : row)
        if (cell.trimmed() == u"手机")
            return true;
    return false;
}

} // namespace tables
