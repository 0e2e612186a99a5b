// dBase III/IV/5 and FoxPro tables (.dbf), read by us within the file's own bounds. Text cells
// are in the code page the header names (code page 936 when it names none). Memo cells live in
// a file of their own and come out empty.
#include "core/tables/TableReaders.h"
#include "core/tables/TableText.h"

#include "platform/Gbk.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace tables {

using namespace detail;

namespace {

const QStringList kDbfExts{QStringLiteral("dbf")};

// Reads four bytes at at as a little-endian unsigned value; the caller keeps at + 3 inside b
// (ParseDbf checks the size first, CellText the cell's length).
quint32 U32(const QByteArray& b, qsizetype at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}
quint16 U16(const QByteArray& b, qsizetype at)
{
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

// offset is the field's byte position within a record, counting the deletion mark at 0, so the
// first field starts at 1; length is in bytes.
struct TField {
    QString name;
    char type = 'C';
    int offset = 0;
    int length = 0;
};

// The code pages listed are read as Latin-1, one character per byte; every other mark, zero
// included, goes to the code page 936 decoder.
QString DecodeText(const QByteArray& bytes, quint8 codePage)
{
    switch (codePage) {
    case 0x01: // US MS-DOS
    case 0x02: // international MS-DOS
    case 0x03: // Windows ANSI
    case 0x57: // ANSI
    case 0x58:
    case 0x59:
        return QString::fromLatin1(bytes);
    default: // 0x4D, 0x7A (code page 936) and files that name none
        return gbk::decode(bytes);
    }
}

// A 'D' cell of exactly eight characters, YYYYMMDD, comes out as YYYY-MM-DD, anything else as
// empty; an 'L' cell other than T, t, Y, y, F, f, N or n (a '?' for instance) is empty; an 'I'
// cell is a signed 32-bit little-endian value.
QString CellText(const TField& f, const QByteArray& raw, quint8 codePage)
{
    switch (f.type) {
    case 'C':
        return DecodeText(raw, codePage).trimmed();
    case 'D': {
        const QByteArray t = raw.trimmed();
        if (t.size() == 8)
            return QString::fromLatin1(t.left(4) + '-' + t.mid(4, 2) + '-' + t.mid(6, 2));
        return {};
    }
    case 'L': {
        const char c = raw.isEmpty() ? ' ' : raw[0];
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
            return QStringLiteral("True");
        if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
            return QStringLiteral("False");
        return {};
    }
    case 'N':
    case 'F': {
        const QString t = QString::fromLatin1(raw).trimmed();
        bool ok = false;
        const double v = t.toDouble(&ok);
        return ok ? NumberText(v) : QString();
    }
    case 'I':
        return raw.size() == 4 ? QString::number(qint32(U32(raw, 0))) : QString();
    case 'M':
    case 'G':
    case 'B':
    case 'P':
        return {};
    default:
        return DecodeText(raw, codePage).trimmed();
    }
}

} // namespace

bool ParseDbf(const QByteArray& b, const TLimits& limits, TTable& out, QString* error)
{
    // Reset first so that every failure below leaves an empty table.
    out = {};
    if (b.size() < 33) {
        SetError(error, QStringLiteral("不是dBase表格"));
        return false;
    }
    const quint32 records = U32(b, 4);
    const int headerSize = U16(b, 8);
    const int recordSize = U16(b, 10);
    const quint8 codePage = quint8(b[29]);
    // headerSize within the file keeps the field loop's reads inside b, and recordSize of at least
    // 1 keeps the division for available from dividing by zero.
    if (headerSize < 33 || headerSize > b.size() || recordSize < 1) {
        SetError(error, QStringLiteral("dBase表头已损坏"));
        return false;
    }
    std::vector<TField> fields;
    int offset = 1; // the deletion mark comes first
    QStringList names;
    // Each field descriptor is 32 bytes from offset 32, read until the '\r' that ends them or the
    // end of the header, whichever comes first.
    for (qsizetype at = 32; at + 32 <= headerSize && b[at] != '\r'; at += 32) {
        TField f;
        const QByteArray rawName = b.mid(at, 11);
        const qsizetype nul = rawName.indexOf('\0');
        f.name = DecodeText(nul >= 0 ? rawName.left(nul) : rawName, codePage);
        f.type = b[at + 11];
        f.length = quint8(b[at + 16]);
        if (f.type == 'C')
            f.length |= quint8(b[at + 17]) << 8; // long text fields keep the high byte here
        f.offset = offset;
        offset += f.length;
        // Every field must end within the record, which is also what keeps each cell's b.mid below
        // inside the file.
        if (offset > recordSize || int(fields.size()) >= limits.maxColumns) {
            SetError(error, QStringLiteral("dBase字段与记录长度不符"));
            return false;
        }
        fields.push_back(f);
        names << f.name;
    }
    out.columns = UniqueColumns(names);
    // The stored rows decide, not the count the header claims.
    const qint64 available = (b.size() - headerSize) / recordSize;
    const qint64 count = std::min<qint64>(records, available);
    if (count > limits.maxRows || count * qint64(fields.size()) > limits.maxCells) {
        SetError(error, TableTooLargeText());
        return false;
    }
    out.rows.reserve(size_t(count));
    for (qint64 r = 0; r < count; ++r) {
        const qsizetype at = headerSize + qsizetype(r) * recordSize;
        // Such a record is skipped and reading goes on with the next one, so out.rows may hold
        // fewer than count rows.
        if (b[at] == '*' || b[at] == 0x1A)
            continue; // deleted, or the end mark
        QStringList row;
        for (const TField& f : fields)
            row << CellText(f, b.mid(at + f.offset, f.length), codePage);
        out.rows.push_back(std::move(row));
    }
    return Normalize(out, limits, error);
}

TKind TDbfReader::Kind() const
{
    return TKind::DBase;
}

bool TDbfReader::Accepts(const QString& path) const
{
    return QFileInfo(path).suffix().toLower() == u"dbf";
}

QString TDbfReader::PreferredTable(const QString&) const
{
    return {};
}

bool TDbfReader::TableNames(const QString& path, QStringList& names, QString* error)
{
    names.clear();
    // The tables are the .dbf files of the folder that holds path, each named by its file name
    // without extension.
    for (const QString& file : FolderFiles(path, kDbfExts))
        names << QFileInfo(file).completeBaseName();
    if (names.isEmpty())
        SetError(error, QStringLiteral("%1所在的文件夹中没有dBase表格").arg(QFileInfo(path).fileName()));
    return !names.isEmpty();
}

bool TDbfReader::Read(const QString& path, const QString& table, TTable& out, QString* error)
{
    QString file;
    // The comparison ignores case; if several files match, the last one listed is read.
    for (const QString& entry : FolderFiles(path, kDbfExts))
        if (QFileInfo(entry).completeBaseName().compare(table, Qt::CaseInsensitive) == 0)
            file = QFileInfo(path).absoluteDir().filePath(entry);
    if (file.isEmpty()) {
        SetError(error, NoTableText(table));
        return false;
    }
    const auto bytes = ReadBounded(file, limits, error);
    return bytes && ParseDbf(*bytes, limits, out, error);
}

} // namespace tables
