// File routines of u_Utils.
#include "core/u_Utils.h"

#include "core/tables/Tables.h"

#include "platform/Gbk.h"
#include "platform/SafeWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

// Returns std::nullopt when the spreadsheet conversion, the plain-file check or the open fails.
// Any other file is read whole and decoded as GBK.
std::optional<QString> ReadFileText(const QString& path)
{
    // Workbooks give the text of every sheet, one after the other, through the table readers.
    if (QFileInfo(path).suffix().toLower().startsWith(QStringLiteral("xls"))) {
        // The suffix test is case-insensitive and accepts any suffix that begins with "xls", so
        // .xls and .xlsx both take this path.
        QString text;
        if (!tables::ConvertSpreadsheetToText(path, text))
            return std::nullopt;
        return text;
    }
    QFile file(path);
    if (!tables::CheckPlainFile(path) || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return gbk::decode(file.readAll());
}

// Copies in 64 KiB pieces until a read returns 0. It gives false on an open or read error, or when
// stream takes fewer bytes than offered; the bytes already copied then stay in stream. An empty
// file gives true with nothing written.
bool AppendFileToStream(const QString& path, QIODevice& stream)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char buffer[65536];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (stream.write(buffer, n) != n)
            return false;
    }
}

bool WriteTextFile(const QString& path, const QString& text)
{
    return safewrite::WriteFile(path, gbk::encode(text));
}

// Gives 0 both for a missing path and for a path that is a directory.
qint64 FileSizeOf(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

// A missing path gives 0, and an existing path that is not a file (a directory, for example) gives
// -1.
qint64 FileSizeOrMinusOne(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return 0;
    if (!info.isFile())
        return -1;
    return info.size();
}

// Either separator counts. Example: "dir\sub/a.b.txt" gives "a.b", and "README" gives an empty
// string because it has no dot. With no separator, lastIndexOf gives -1 and mid(0) keeps the whole
// path.
QString ExtractFileNameOnly(const QString& path)
{
    QString name = path;
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    name = name.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.left(dot);
}

bool IsXlsxFile(const QString& text)
{
    // The match is case-insensitive and may be anywhere in the text, so "a.XLSX.bak" counts as
    // well.
    return text.toLower().contains(QStringLiteral(".xlsx"));
}

bool ExtractResourceFile(const QString& name, const QString& path)
{
    // The name is looked up in the Qt resource system under ":/". An empty name is refused before
    // anything is written.
    QFile resource(QStringLiteral(":/") + name);
    if (name.isEmpty() || !resource.open(QIODevice::ReadOnly))
        return false;
    return safewrite::WriteFile(path, resource.readAll());
}

bool LoadImageFile(const QString& path, QImage& image)
{
    if (!QFileInfo(path).isFile())
        return false;
    QImage scratch;
    // The JPEG decoder is tried first, then the format is guessed from the file. The caller's
    // image is left untouched when both fail.
    if (scratch.load(path, "JPEG") || scratch.load(path)) {
        image = scratch;
        return true;
    }
    return false;
}
