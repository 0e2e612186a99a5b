/*
 * Unpacks a ZIP archive flat into one folder and adds single files to an archive through libzip.
 * UnpackArchive first checks the whole archive with listEntries (names, duplicates, sizes, free
 * space) before writing anything. It then writes each entry through TSafeFileWriter in
 * unpackEntry, sharing one read buffer and reporting rising percentages. On failure it removes the
 * files it had already completed. AddFileToArchive stores a file under its base name with its Unix
 * mode.
 */
#include "filetransfer/UpdateZip.h"

#include "platform/Gbk.h"
#include "platform/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QStringDecoder>
#include <memory>
#include <sys/stat.h>
#include <zip.h>

namespace {

constexpr zip_uint8_t OpsysUnix = 3; // ZIP_OPSYS_UNIX

struct ArchiveCloser {
    // zip_discard closes without writing pending changes, so an early return leaves the archive
    // file as it was.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;
using EntryPtr = std::unique_ptr<zip_file_t, FileCloser>;

QString zipError(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

// Entry names from Windows tools are code page 936 without the UTF-8 flag.
QString entryName(const char* raw)
{
    const QByteArray bytes(raw);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // A name that decodes as valid UTF-8 is kept as UTF-8. Only a decoding error switches the
    // whole name to gbk::decode.
    return utf8.hasError() ? gbk::decode(bytes) : text;
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

namespace {

struct Entry {
    zip_uint64_t index;
    QString name; // without folders
    qint64 size;
    unsigned mode; // 0644 or 0755
};

// The file entries of an archive with their flat names; false with the reason when the
// archive cannot be unpacked as a whole.
bool listEntries(zip_t* zip, const QString& folder, qint64 maxTotal, std::vector<Entry>& entries,
                 QString* error)
{
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    QSet<QString> seen;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
        if (!raw)
            return fail(error, QString::fromLocal8Bit(zip_strerror(zip)));
        QString name = entryName(raw);
        // Backslashes count as separators, so Windows-style paths are flattened too.
        name.replace(u'\\', u'/');
        if (name.endsWith(u'/'))
            continue; // a folder entry
        // Only the last component is kept, so "a/b/setup.exe" becomes "setup.exe" and every file
        // lands directly in folder.
        name = name.section(u'/', -1);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        // Names are compared after flattening and lowercasing, so "x/A.dll" and "y/a.dll" fail the
        // whole archive.
        if (!name.isEmpty() && seen.contains(name.toLower()))
            return fail(error, QStringLiteral("压缩包中有重名文件:") + name);
        seen.insert(name.toLower());
        zip_stat_t st;
        // The size must be recorded, and a single entry above maxTotal fails before it is added to
        // the running total.
        if (zip_stat_index(zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
            st.size > static_cast<zip_uint64_t>(maxTotal))
            return fail(error, QStringLiteral("解压后的文件太大:") + name);
        total += static_cast<qint64>(st.size);
        if (total > maxTotal)
            return fail(error, QStringLiteral("解压后的文件太大:") + name);
        unsigned mode = 0644;
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // The mode is read from the upper 16 bits of the external attributes only for entries made
        // on Unix. Any execute bit there gives 0755, everything else 0644.
        if (zip_file_get_external_attributes(zip, index, 0, &opsys, &attributes) == 0 && opsys == OpsysUnix &&
            ((attributes >> 16) & 0111))
            mode = 0755;
        entries.push_back({index, name, static_cast<qint64>(st.size), mode});
    }
    const qint64 available = QStorageInfo(folder).bytesAvailable();
    // bytesAvailable is negative when the volume cannot be queried, and the check is then skipped.
    // Otherwise UnpackFreeSpaceReserve must stay free beyond the unpacked total.
    if (available >= 0 && total + UnpackFreeSpaceReserve > available)
        return fail(error, QStringLiteral("磁盘空间不足: 需要 %1 字节").arg(total));
    return true;
}

// Writes one entry to its file in the folder.
bool unpackEntry(zip_t* zip, const Entry& e, const QString& target, std::vector<char>& buffer,
                 const std::function<void(qint64)>& advance, QString* error)
{
    EntryPtr entry(zip_fopen_index(zip, e.index, 0));
    if (!entry)
        return fail(error, e.name + QStringLiteral(": ") + QString::fromLocal8Bit(zip_strerror(zip)));
    TSafeFileWriter out(target);
    out.SetMode(e.mode);
    if (!out.Open())
        return fail(error, out.ErrorText());
    for (;;) {
        const zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (n < 0)
            return fail(error, e.name + QStringLiteral(": ") +
                                   QString::fromLocal8Bit(zip_file_strerror(entry.get())));
        if (n == 0)
            break;
        // Stops a stream that yields more than the size recorded in the archive, before the excess
        // is written.
        if (out.Written() + n > e.size)
            return fail(error, e.name + QStringLiteral(": 解压后的大小与记录不符"));
        if (!out.Write(buffer.data(), n))
            return fail(error, out.ErrorText());
        advance(n);
    }
    if (!out.Commit(e.size))
        return fail(error, out.ErrorText());
    return true;
}

} // namespace

bool UnpackArchive(const QString& archive, const QString& folder, const std::function<void(int)>& progress,
                   QString* error, qint64 maxTotal)
{
    int code = 0;
    ArchivePtr zip(zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code));
    if (!zip)
        return fail(error, zipError(code));
    // The folder is made before listEntries, so QStorageInfo has an existing path to query for
    // free space.
    if (!QDir().mkpath(folder))
        return fail(error, QStringLiteral("无法创建目录 ") + folder);
    std::vector<Entry> entries;
    if (!listEntries(zip.get(), folder, maxTotal, entries, error))
        return false;

    qint64 total = 0;
    for (const Entry& e : entries)
        total += e.size;
    qint64 done = 0;
    int percent = 0;
    auto advance = [&](qint64 n) {
        done += n;
        // With a total of 0 (only empty files) progress is 100 at once. Otherwise, for example,
        // done 50 of 200 gives 25. Only rising values reach progress.
        const int now = total ? static_cast<int>(std::min<qint64>(100, done * 100 / total)) : 100;
        if (now > percent && progress) {
            percent = now;
            progress(percent);
        }
    };
    // One 64 KiB buffer is reused for every entry.
    std::vector<char> buffer(64 * 1024);
    QStringList written;
    for (const Entry& e : entries) {
        const QString target = QDir(folder).filePath(e.name);
        if (!unpackEntry(zip.get(), e, target, buffer, advance, error)) {
            // written holds only entries that were committed. The failing entry's target is not in
            // it.
            for (const QString& file : std::as_const(written))
                QFile::remove(file);
            return false;
        }
        written << target;
    }
    // Ensures a final 100, for example when the archive holds no file and advance never ran.
    if (percent < 100 && progress)
        progress(100);
    return true;
}

bool AddFileToArchive(const QString& archive, const QString& file, QString* error)
{
    QDir().mkpath(QFileInfo(archive).path());
    int code = 0;
    zip_t* raw = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE, &code);
    if (!raw)
        return fail(error, zipError(code));
    ArchivePtr zip(raw);
    // A length of -1 reads the file to its end. The archive takes the source only when
    // zip_file_add succeeds, so it is freed here only on failure.
    zip_source_t* source = zip_source_file(zip.get(), QFile::encodeName(file).constData(), 0, -1);
    if (!source)
        return fail(error, QString::fromLocal8Bit(zip_strerror(zip.get())));
    const QByteArray name = QFileInfo(file).fileName().toUtf8();
    // ZIP_FL_OVERWRITE replaces an entry of the same name, and the name is stored flagged as
    // UTF-8.
    const zip_int64_t index =
        zip_file_add(zip.get(), name.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return fail(error, QString::fromLocal8Bit(zip_strerror(zip.get())));
    }
    struct stat st;
    // The file's mode goes into the Unix attributes, so a later UnpackArchive restores the execute
    // bit. A failed stat leaves the default attributes.
    if (::stat(QFile::encodeName(file).constData(), &st) == 0)
        zip_file_set_external_attributes(zip.get(), static_cast<zip_uint64_t>(index), 0, OpsysUnix,
                                         static_cast<zip_uint32_t>(st.st_mode & 07777) << 16);
    // Changes are written only by zip_close. On failure the deleter still discards the handle. On
    // success release keeps the deleter away from the closed handle.
    if (zip_close(zip.get()) != 0)
        return fail(error, QString::fromLocal8Bit(zip_strerror(zip.get())));
    (void)zip.release();
    return true;
}
