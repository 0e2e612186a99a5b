#pragma once
// A workbook of a few MB whose one cell is hundreds of millions of characters long, made without
// ever holding that cell: the tests and the benchmark of reading such a file.
#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <algorithm>
#include <cstring>
#include <utility>
#include <zip.h>

namespace longcell {

// A part given to libzip a piece at a time as it compresses it: head, count times 'x', then
// tail.
struct TLongPart {
    QByteArray head, tail;
    qint64 count = 0;
    qint64 at = 0;
    zip_error_t error{};
    qint64 Size() const { return head.size() + count + tail.size(); }
};

inline zip_int64_t LongPartSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* part = static_cast<TLongPart*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        part->at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        auto* out = static_cast<char*>(data);
        const qint64 n = std::min<qint64>(qint64(length), part->Size() - part->at);
        for (qint64 i = 0; i < n;) {
            const qint64 at = part->at + i;
            qint64 run = 0;
            if (at < part->head.size()) {
                run = std::min(n - i, part->head.size() - at);
                std::memcpy(out + i, part->head.constData() + at, size_t(run));
            } else if (at < part->head.size() + part->count) {
                run = std::min(n - i, part->head.size() + part->count - at);
                std::memset(out + i, 'x', size_t(run));
            } else {
                const qint64 t = at - part->head.size() - part->count;
                run = std::min(n - i, part->tail.size() - t);
                std::memcpy(out + i, part->tail.constData() + t, size_t(run));
            }
            i += run;
        }
        part->at += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = zip_uint64_t(part->Size());
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&part->error, data, length);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

// Shared string 0 is one <t> of `count` times 'x', deflated to about a thousandth of that (or
// stored as it is); sheet 1 ("Sheet1") after it holds a mobile number and that string, then
// `rows` more rows of the number; after them a stored part of 5 MB that nothing reads raises
// what the package may unpack to past the string.
struct TLongCell {
    qint64 count = 0;
    bool stored = false;
    int rows = 0;
};

// Writes the workbook at path; false when it could not be written.
inline bool WriteLongCell(const QString& path, const TLongCell& cell)
{
    int rc = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &rc);
    if (!z)
        return false;
    bool ok = true;
    const auto add = [&](const char* name, zip_source_t* source, bool store) {
        const zip_int64_t at = zip_file_add(z, name, source, ZIP_FL_OVERWRITE);
        ok = ok && at >= 0 && (!store || zip_set_file_compression(z, zip_uint64_t(at), ZIP_CM_STORE, 0) == 0);
    };
    const QByteArray workbook =
        "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Sheet1\" r:id=\"rId1\"/></sheets></workbook>";
    add("xl/workbook.xml", zip_source_buffer(z, workbook.constData(), zip_uint64_t(workbook.size()), 0),
        false);
    TLongPart shared{"<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst><si><t>", "</t></si></sst>", cell.count};
    add("xl/sharedStrings.xml", zip_source_function(z, LongPartSource, &shared), cell.stored);
    const QByteArray sheet =
        "<worksheet><sheetData><row><c><v>13800138000</v></c><c t=\"s\"><v>0</v></c></row>" +
        QByteArray("<row><c><v>13800138000</v></c></row>").repeated(cell.rows) + "</sheetData></worksheet>";
    add("xl/worksheets/sheet1.xml", zip_source_buffer(z, sheet.constData(), zip_uint64_t(sheet.size()), 0),
        false);
    QByteArray media(5 << 20, Qt::Uninitialized);
    QRandomGenerator(72).fillRange(reinterpret_cast<quint32*>(media.data()), media.size() / 4);
    add("xl/media/image1.bin", zip_source_buffer(z, media.constData(), zip_uint64_t(media.size()), 0), true);
    if (!ok) {
        zip_discard(z);
        return false;
    }
    return zip_close(z) == 0; // the parts are compressed here, while their sources live
}

// Where the bytes of the part named begin and end in the package, walked by its local headers;
// {0, 0} when it has no such part.
inline std::pair<qint64, qint64> PartData(const QString& path, const QByteArray& name)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {0, 0};
    const auto u16 = [&](qint64 at) {
        f.seek(at);
        const QByteArray b = f.read(2);
        return b.size() < 2 ? qint64(0) : qint64(uchar(b[0])) | qint64(uchar(b[1])) << 8;
    };
    const auto u32 = [&](qint64 at) { return u16(at) | u16(at + 2) << 16; };
    for (qint64 at = 0; u32(at) == 0x04034b50;) {
        const qint64 nameLength = u16(at + 26), extra = u16(at + 28), size = u32(at + 18);
        f.seek(at + 30);
        const qint64 data = at + 30 + nameLength + extra;
        if (f.read(nameLength) == name)
            return {data, data + size};
        at = data + size;
    }
    return {0, 0};
}

} // namespace longcell
