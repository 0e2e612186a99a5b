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
#include <vector>
#include <zip.h>

namespace longcell {

// A part given to libzip a piece at a time as it compresses it: each segment's bytes as many
// times as it says, one segment after another.
struct TLongPart {
    struct TSegment {
        QByteArray bytes;
        qint64 times = 1;
        qint64 Size() const { return bytes.size() * times; }
    };
    std::vector<TSegment> segments;
    qint64 at = 0;
    zip_error_t error{};
    qint64 Size() const
    {
        qint64 n = 0;
        for (const TSegment& s : segments)
            n += s.Size();
        return n;
    }
    // Fills out with the n bytes from `from` on.
    void Fill(char* out, qint64 from, qint64 n) const
    {
        for (const TSegment& s : segments) {
            const qint64 size = s.Size();
            if (from >= size) {
                from -= size;
                continue;
            }
            const qint64 take = std::min(n, size - from);
            if (s.bytes.size() == 1) {
                std::memset(out, s.bytes[0], size_t(take));
            } else {
                for (qint64 i = 0; i < take;) {
                    const qint64 offset = (from + i) % s.bytes.size();
                    const qint64 run = std::min(take - i, s.bytes.size() - offset);
                    std::memcpy(out + i, s.bytes.constData() + offset, size_t(run));
                    i += run;
                }
            }
            out += take;
            n -= take;
            from = 0;
            if (n == 0)
                return;
        }
    }
};

inline zip_int64_t LongPartSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* part = static_cast<TLongPart*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        part->at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const qint64 n = std::min<qint64>(qint64(length), part->Size() - part->at);
        part->Fill(static_cast<char*>(data), part->at, n);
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
// stored as it is), then come `strings` more shared strings "y"; sheet 1 ("Sheet1") after them
// holds a mobile number and string 0, then `rows` more rows of the number, each as wide as
// `width` cells (the number in its last), then `empties` empty elements "<x/>"; after them a
// stored part of 5 MB that nothing reads raises what the package may unpack to.
struct TLongCell {
    qint64 count = 0;
    bool stored = false;
    int rows = 0;
    int strings = 0;
    int width = 1;
    qint64 empties = 0;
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
    TLongPart shared{{{"<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst><si><t>"},
                      {"x", cell.count},
                      {"</t></si>"},
                      {"<si><t>y</t></si>", cell.strings},
                      {"</sst>"}}};
    add("xl/sharedStrings.xml", zip_source_function(z, LongPartSource, &shared), cell.stored);
    // Column letters up to ZZ are enough here.
    const int last = std::max(1, cell.width) - 1;
    const QByteArray column = last < 26 ? QByteArray(1, char('A' + last))
                                        : QByteArray(1, char('A' + last / 26 - 1)) + char('A' + last % 26);
    TLongPart sheet{{{"<worksheet><sheetData><row><c><v>13800138000</v></c><c t=\"s\"><v>0</v></c></row>"},
                     {"<row><c r=\"" + column + "1\"><v>13800138000</v></c></row>", cell.rows},
                     {"<x/>", cell.empties},
                     {"</sheetData></worksheet>"}}};
    add("xl/worksheets/sheet1.xml", zip_source_function(z, LongPartSource, &sheet), false);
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
