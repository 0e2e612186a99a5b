/*
 * Wraps libzip for the two archive jobs of an update run. UnpackArchive first adds up the
 * uncompressed sizes of all entries, so that progress is a share of bytes written. It then streams
 * each file entry into the folder under the last part of its name. AddFileToArchive opens or
 * creates the archive, adds one file, and has the data written by zip_close. Both hold the archive
 * in ArchivePtr, so any early return discards the archive without writing it.
 */
#include "updater/UpdateZip.h"

#include "platform/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <memory>
#include <sys/stat.h>
#include <zip.h>

namespace {

constexpr zip_uint8_t OpsysUnix = 3; // ZIP_OPSYS_UNIX

struct ArchiveCloser {
    // zip_discard frees the archive without writing pending changes.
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
    // Strict UTF-8 is tried first; any invalid byte sends the whole name to the GBK decoder
    // instead.
    return utf8.hasError() ? gbk::decode(bytes) : text;
}

bool fail(QString* error, const QString& text)
{
    // Returning false lets every failure path be a single "return fail(...)".
    if (error)
        *error = text;
    return false;
}

} // namespace

bool UnpackArchive(const QString& archive, const QString& folder, const std::function<void(int)>& progress,
                   QString* error)
{
    int code = 0;
    ArchivePtr zip(zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code));
    if (!zip)
        return fail(error, zipError(code));
    if (!QDir().mkpath(folder))
        return fail(error, QStringLiteral("无法创建目录 ") + folder);

    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    quint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        // An entry whose stat fails or gives no size adds nothing to the total.
        if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), 0, &st) == 0 &&
            (st.valid & ZIP_STAT_SIZE))
            total += st.size;
    }
    quint64 done = 0;
    int percent = 0;
    std::vector<char> buffer(64 * 1024);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(zip.get(), index, ZIP_FL_ENC_RAW);
        if (!raw)
            return fail(error, QString::fromLocal8Bit(zip_strerror(zip.get())));
        QString name = entryName(raw);
        name.replace(u'\\', u'/');
        if (name.endsWith(u'/'))
            continue; // a folder entry
        // Only the last name part is kept: "docs/a/b.txt" lands as "b.txt" in the folder. A later
        // entry with the same last part replaces an earlier one.
        name = name.section(u'/', -1);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;

        EntryPtr entry(zip_fopen_index(zip.get(), index, 0));
        if (!entry)
            return fail(error, name + QStringLiteral(": ") + QString::fromLocal8Bit(zip_strerror(zip.get())));
        const QString target = QDir(folder).filePath(name);
        QFile out(target);
        // Truncate keeps no tail of a longer file already at the target.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(error, out.errorString() + QStringLiteral(": ") + target);
        for (;;) {
            const zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
            if (n < 0)
                return fail(error, name + QStringLiteral(": ") +
                                       QString::fromLocal8Bit(zip_file_strerror(entry.get())));
            if (n == 0)
                break;
            if (out.write(buffer.data(), n) != n)
                return fail(error, out.errorString() + QStringLiteral(": ") + target);
            done += static_cast<quint64>(n);
            // With total 200000 and done 50000 this gives 25. An empty total gives 100, and min
            // caps the value when sizes were under-reported.
            const int now = total ? static_cast<int>(std::min<quint64>(100, done * 100 / total)) : 100;
            if (now > percent && progress) {
                percent = now;
                progress(percent);
            }
        }
        out.close();
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip.get(), index, 0, &opsys, &attributes) == 0 &&
            opsys == OpsysUnix) {
            // Unix entries keep st_mode in the upper 16 bits: 0100755 << 16 yields 0755. A zero
            // mode leaves the file as created.
            const mode_t mode = (attributes >> 16) & 0777;
            if (mode)
                ::chmod(QFile::encodeName(target).constData(), mode);
        }
    }
    // A final 100 is sent even when no file entry was written or the byte count never reached it.
    if (percent < 100 && progress)
        progress(100);
    return true;
}

bool AddFileToArchive(const QString& archive, const QString& file, QString* error)
{
    QDir().mkpath(QFileInfo(archive).path());
    int code = 0;
    // ZIP_CREATE opens an existing archive or makes a new one, so entries from earlier calls are
    // kept.
    zip_t* raw = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE, &code);
    if (!raw)
        return fail(error, zipError(code));
    ArchivePtr zip(raw);
    zip_source_t* source = zip_source_file(zip.get(), QFile::encodeName(file).constData(), 0, -1);
    if (!source)
        return fail(error, QString::fromLocal8Bit(zip_strerror(zip.get())));
    const QByteArray name = QFileInfo(file).fileName().toUtf8();
    const zip_int64_t index =
        zip_file_add(zip.get(), name.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // After a failed zip_file_add the source is still the caller's to free.
        zip_source_free(source);
        return fail(error, QString::fromLocal8Bit(zip_strerror(zip.get())));
    }
    struct stat st;
    // The file's mode goes into the upper 16 bits, mirroring the shift that UnpackArchive reads
    // back.
    if (::stat(QFile::encodeName(file).constData(), &st) == 0)
        zip_file_set_external_attributes(zip.get(), static_cast<zip_uint64_t>(index), 0, OpsysUnix,
                                         static_cast<zip_uint32_t>(st.st_mode & 07777) << 16);
    // The file's data is read and the archive written only here. On failure the archive stays open
    // and ArchivePtr discards it.
    if (zip_close(zip.get()) != 0)
        return fail(error, QString::fromLocal8Bit(zip_strerror(zip.get())));
    (void)zip.release();
    return true;
}
