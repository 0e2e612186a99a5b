// Paradox tables (.db) through pxlib. Text is decoded by the code page the header names.
#include "core/tables/Isolated.h"
#include "core/tables/TableReaders.h"
#include "core/tables/TableText.h"

#include "platform/Gbk.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cstdlib>
#include <cstring>
extern "C" {
#include <paradox.h> // the header declares no C linkage of its own
}

namespace tables {

using namespace detail;

namespace {

// Tables are found as the files with these suffixes in the folder of the opened file.
const QStringList kParadoxExts{QStringLiteral("db")};

// Installed as pxlib's error handler so that its messages are dropped. Failures show through
// return values instead.
void QuietErrors(pxdoc_t*, int, const char*, void*) {}

// Reads a little-endian 16-bit value at the given offset. The caller must make sure b holds at
// least at + 2 bytes.
quint16 U16(const QByteArray& b, qsizetype at)
{
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

// pxlib follows the file's chain of data blocks without a guard: a chain that loops or leaves
// the file would keep it reading for ever. The chain is walked here first, within the file, and
// encrypted tables are refused.
bool BlocksFitTheFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = f.size();
    const QByteArray head = f.read(0x78);
    if (head.size() < 0x78)
        return false;
    // headerSize must cover the 0x78 bytes read and lie within the file. The block size, in KiB,
    // must be a power of two from 1 to 32.
    const qint64 headerSize = U16(head, 2);
    const int blockKb = quint8(head[5]);
    if (headerSize < 0x78 || headerSize > size ||
        !(blockKb == 1 || blockKb == 2 || blockKb == 4 || blockKb == 8 || blockKb == 16 || blockKb == 32))
        return false;
    // pxlib decrypts an encrypted table block by block on every read and loops on a damaged one;
    // such a table cannot be read without its password anyway.
    const quint32 encryption = quint32(U16(head, 0x25)) | quint32(U16(head, 0x27)) << 16;
    const quint32 dataEncryption = quint32(U16(head, 0x5C)) | quint32(U16(head, 0x5E)) << 16;
    // An encryption value of 0 passes, as does the one nonzero value checked here together with a
    // zero data value. Any other value is refused.
    if (encryption != 0 && !(encryption == 0xFF00FF00u && dataEncryption == 0))
        return false;
    const qint64 blockSize = qint64(blockKb) * 1024;
    QSet<int> seen;
    // Blocks are numbered from 1, and 0 ends the chain. Block n starts at headerSize + (n - 1) *
    // blockSize: with a headerSize of 2048 and 2 KiB blocks, block 3 starts at 6144 and must end
    // by 8192 within the file.
    for (int block = U16(head, 0x0E); block != 0;) {
        const qint64 at = headerSize + qint64(block - 1) * blockSize;
        // A block met twice means a loop. Since block numbers are 16-bit, the walk ends after at
        // most 65535 blocks.
        if (seen.contains(block) || at + blockSize > size || !f.seek(at))
            return false;
        seen.insert(block);
        const QByteArray blockHead = f.read(6);
        if (blockHead.size() < 6)
            return false;
        // The first two bytes of each block head name the next block.
        block = U16(blockHead, 0);
    }
    return true;
}
// calloc gives pxlib zero-filled memory. These three functions are handed to PX_new2, so pxlib
// allocates, grows and frees its memory through them.
void* Allocate(pxdoc_t*, size_t size, const char*)
{
    return calloc(1, size);
}
void* Reallocate(pxdoc_t*, void* mem, size_t size, const char*)
{
    return realloc(mem, size);
}
void Release(pxdoc_t*, void* mem)
{
    free(mem);
}

// Owns the pxlib document, which the destructor closes and deletes together. Open runs the size
// and chain checks before pxlib reads the file.
class TParadoxFile {
public:
    ~TParadoxFile()
    {
        if (doc) {
            PX_close(doc);
            PX_delete(doc);
        }
    }
    bool Open(const QString& path, const TLimits& limits, QString* error)
    {
        if (QFileInfo(path).size() > limits.maxFileBytes) {
            SetError(error, FileTooLargeText(path, limits));
            return false;
        }
        if (!BlocksFitTheFile(path)) {
            SetError(error, QStringLiteral("Paradox表格已损坏"));
            return false;
        }
        doc = PX_new2(QuietErrors, Allocate, Reallocate, Release);
        if (!doc || PX_open_file(doc, QFile::encodeName(path).constData()) < 0) {
            SetError(error, QStringLiteral("不是可以读取的Paradox表格"));
            return false;
        }
        return true;
    }
    // Stops at the first NUL within len and trims whitespace at both ends.
    QString Decode(const char* data, int len) const
    {
        QByteArray raw(data, len);
        const qsizetype nul = raw.indexOf('\0');
        if (nul >= 0)
            raw.truncate(nul);
        // Western code pages as Latin-1; the others (936 and tables that name none) as GBK.
        const int cp = doc->px_head ? doc->px_head->px_doscodepage : 0;
        // A header that names no code page gives 0, which falls to GBK.
        const bool western = cp == 437 || cp == 850 || cp == 1252;
        return western ? QString::fromLatin1(raw).trimmed() : gbk::decode(raw).trimmed();
    }
    pxdoc_t* doc = nullptr;
};

bool ReadRows(const QString& path, const QString& table, const TLimits& limits, TTable& out, QString* error)
{
    out = {};
    QString fileName;
    // The table is looked up by base name, case-insensitively, among the .db files in the opened
    // file's folder. The last match wins.
    for (const QString& entry : FolderFiles(path, kParadoxExts))
        if (QFileInfo(entry).completeBaseName().compare(table, Qt::CaseInsensitive) == 0)
            fileName = QFileInfo(path).absoluteDir().filePath(entry);
    TParadoxFile file;
    if (fileName.isEmpty()) {
        SetError(error, NoTableText(table));
        return false;
    }
    if (!file.Open(fileName, limits, error))
        return false;
    const int fieldCount = PX_get_num_fields(file.doc);
    const int records = PX_get_num_records(file.doc);
    pxfield_t* fields = PX_get_fields(file.doc);
    const int recordSize = file.doc->px_head ? file.doc->px_head->px_recordsize : 0;
    // The header's counts are checked against the limits before any record is read. records *
    // fieldCount is computed in 64 bits.
    if (fieldCount <= 0 || !fields || recordSize <= 0 || fieldCount > limits.maxColumns || records < 0 ||
        records > limits.maxRows || qint64(records) * fieldCount > limits.maxCells) {
        SetError(error, QStringLiteral("Paradox表格已损坏或太大"));
        return false;
    }
    QStringList names;
    qint64 width = 0;
    for (int i = 0; i < fieldCount; ++i) {
        names << file.Decode(fields[i].px_fname ? fields[i].px_fname : "",
                             fields[i].px_fname ? int(strlen(fields[i].px_fname)) : 0);
        // Fields lie back to back in a record, so their lengths add up to the width each record
        // needs. The check below also needs records * recordSize to fit in the file: 100-byte
        // records in a 1 MiB file allow at most 10485 records.
        width += fields[i].px_flen;
    }
    // The rows a file of this size can hold bound what its header claims.
    if (width > recordSize || qint64(records) * recordSize > QFileInfo(fileName).size()) {
        SetError(error, QStringLiteral("Paradox字段与记录长度不符"));
        return false;
    }
    out.columns = UniqueColumns(names);
    // One buffer, sized by the header's record length, is reused for every record.
    QByteArray data(recordSize, '\0');
    for (int r = 0; r < records; ++r) {
        // A record that pxlib cannot read is left out, so out may hold fewer rows than records.
        if (!PX_get_record(file.doc, r, data.data()))
            continue;
        QStringList row;
        int offset = 0;
        for (int i = 0; i < fieldCount; ++i) {
            char* at = data.data() + offset;
            const int len = fields[i].px_flen;
            // offset moves past the field before the field is decoded. Because width is at most
            // recordSize, every field stays inside data.
            offset += len;
            QString text;
            switch (fields[i].px_ftype) {
            case pxfAlpha: {
                char* value = nullptr;
                // pxlib allocates value through the document's allocator, so it is freed by
                // doc->free. strnlen keeps the text within len.
                if (PX_get_data_alpha(file.doc, at, len, &value) > 0 && value) {
                    text = file.Decode(value, int(strnlen(value, size_t(len))));
                    file.doc->free(file.doc, value);
                }
                break;
            }
            case pxfShort: {
                short v = 0;
                if (PX_get_data_short(file.doc, at, len, &v) > 0)
                    text = QString::number(v);
                break;
            }
            case pxfLong:
            case pxfAutoInc: {
                long v = 0;
                if (PX_get_data_long(file.doc, at, len, &v) > 0)
                    text = QString::number(v);
                break;
            }
            case pxfNumber:
            case pxfCurrency: {
                double v = 0;
                if (PX_get_data_double(file.doc, at, len, &v) > 0)
                    text = NumberText(v);
                break;
            }
            case pxfDate: {
                long v = 0;
                if (PX_get_data_long(file.doc, at, len, &v) > 0 && v > 0) {
                    // v counts days with 1 as QDate(1, 1, 1), so v = 2 is the day after. A v of 0
                    // or less leaves the cell empty.
                    const QDate d = QDate(1, 1, 1).addDays(v - 1);
                    text = d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
                }
                break;
            }
            case pxfLogical: {
                char v = 0;
                // Any nonzero byte is True.
                if (PX_get_data_byte(file.doc, at, len, &v) > 0)
                    text = v ? QStringLiteral("True") : QStringLiteral("False");
                break;
            }
            // Other field types give an empty cell, so every row keeps fieldCount cells.
            default:
                break;
            }
            row << text;
        }
        out.rows.push_back(std::move(row));
    }
    return Normalize(out, limits, error);
}

} // namespace

TKind TParadoxReader::Kind() const
{
    return TKind::Paradox;
}

bool TParadoxReader::Accepts(const QString& path) const
{
    return QFileInfo(path).suffix().toLower() == u"db";
}

QString TParadoxReader::PreferredTable(const QString& path) const
{
    // The opened file itself names the preferred table.
    return QFileInfo(path).completeBaseName();
}

bool TParadoxReader::TableNames(const QString& path, QStringList& names, QString* error)
{
    names.clear();
    // Every .db file in the folder is a table, named by its base name. No file is opened here.
    for (const QString& file : FolderFiles(path, kParadoxExts))
        names << QFileInfo(file).completeBaseName();
    if (names.isEmpty())
        SetError(error, QStringLiteral("%1所在的文件夹中没有Paradox表格").arg(QFileInfo(path).fileName()));
    return !names.isEmpty();
}

// pxlib trusts the blocks it follows: its reads run in a child process, after the header and the
// chain of blocks were checked there.
bool TParadoxReader::Read(const QString& path, const QString& table, TTable& out, QString* error)
{
    return ReadIsolated(
        limits, [&](TTable& t, QString* e) { return ReadRows(path, table, limits, t, e); }, out, error);
}

} // namespace tables
