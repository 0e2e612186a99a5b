/*
 * Implements TSafeFileWriter with POSIX calls. Open creates a hidden, randomly named temporary
 * file beside the target, Write loops until every byte is out, and Commit checks the size, sets
 * the permission bits, syncs, closes and renames over the target. The first failure text is kept
 * and later calls fail at once; Cancel, also run by the destructor, removes a leftover temporary
 * file. The safewrite helpers each use one writer per call.
 */
#include "platform/SafeWrite.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(const QString& what)
{
    return what + QStringLiteral(": ") + qt_error_string(errno);
}

} // namespace

TSafeFileWriter::TSafeFileWriter(QString path) : m_target(std::move(path))
{
    const QFileInfo info(m_target);
    if (info.isSymLink())
        m_target = info.symLinkTarget(); // the link stays; the file it names is replaced
}

TSafeFileWriter::~TSafeFileWriter()
{
    Cancel();
}

bool TSafeFileWriter::fail(const QString& text)
{
    // Only the first failure's text is kept, so a later "not open" does not hide the cause.
    if (!m_failed)
        m_error = text;
    m_failed = true;
    return false;
}

bool TSafeFileWriter::Open()
{
    // Reopening drops any earlier temporary file and clears the failed state.
    Cancel();
    m_failed = false;
    m_error.clear();
    m_written = 0;
    const QFileInfo info(m_target);
    if (m_target.isEmpty() || info.isDir())
        return fail(QStringLiteral("not a file name: ") + m_target);
    // O_EXCL makes open fail with EEXIST when the random name is taken; up to 16 names are tried,
    // and any other error stops at once. For a target /d/a.ini the name is /d/.a.ini.<base-36
    // number>.tmp.
    for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
        m_temp = info.path() + QStringLiteral("/.") + info.fileName() + u'.' +
                 QString::number(QRandomGenerator::global()->generate(), 36) + QStringLiteral(".tmp");
        m_fd = ::open(QFile::encodeName(m_temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        const QString text = systemError(m_temp);
        m_temp.clear();
        return fail(text);
    }
    return true;
}

bool TSafeFileWriter::Write(const char* data, qint64 size)
{
    if (m_fd < 0 || m_failed)
        return fail(QStringLiteral("not open: ") + m_target);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, static_cast<size_t>(size));
        // A write interrupted by a signal is retried; a partial write advances data and size and
        // loops for the rest.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes written is treated as a failure, which keeps the loop from spinning.
        if (n <= 0)
            return fail(systemError(m_target));
        data += n;
        size -= n;
        m_written += n;
    }
    return true;
}

bool TSafeFileWriter::Commit(qint64 expectedSize)
{
    if (m_fd < 0 || m_failed) {
        Cancel();
        return fail(QStringLiteral("not open: ") + m_target);
    }
    bool ok = true;
    if (expectedSize >= 0 && m_written != expectedSize)
        ok =
            fail(QStringLiteral("%1: %2 of %3 bytes written").arg(m_target).arg(m_written).arg(expectedSize));
    if (ok) {
        struct stat existing;
        int mode = m_mode;
        // Without SetMode the existing target's bits are copied; a new target keeps the bits open
        // gave it (0666 less the umask).
        if (mode < 0 && ::stat(QFile::encodeName(m_target).constData(), &existing) == 0)
            mode = static_cast<int>(existing.st_mode & 07777);
        if (mode >= 0 && ::fchmod(m_fd, static_cast<mode_t>(mode)) != 0)
            ok = fail(systemError(m_target));
    }
    // The data is synced before the rename, so the name never points at a file whose bytes are not
    // yet stored.
    if (ok && ::fsync(m_fd) != 0)
        ok = fail(systemError(m_target));
    // m_fd is cleared before close, so Cancel never closes the descriptor a second time, even when
    // close fails.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && ok)
        ok = fail(systemError(m_target));
    if (ok && ::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) != 0)
        ok = fail(systemError(m_target));
    // Every failure after Open ends here: the temporary file is removed and the target is
    // untouched.
    if (!ok) {
        ::unlink(QFile::encodeName(m_temp).constData());
        m_temp.clear();
        return false;
    }
    m_temp.clear();
    return true;
}

void TSafeFileWriter::Cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(QFile::encodeName(m_temp).constData());
        m_temp.clear();
    }
}

namespace safewrite {

bool WriteFile(const QString& path, const QByteArray& bytes, QString* error)
{
    TSafeFileWriter file(path);
    // A failed Open or Write skips the later steps; the writer's destructor removes any temporary
    // file.
    const bool ok = file.Open() && file.Write(bytes) && file.Commit(bytes.size());
    if (!ok && error)
        *error = file.ErrorText();
    return ok;
}

bool CopyFile(const QString& source, const QString& target, QString* error, int mode)
{
    auto failWith = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return failWith(source + QStringLiteral(": ") + in.errorString());
    TSafeFileWriter out(target);
    if (mode >= 0)
        out.SetMode(static_cast<unsigned>(mode));
    if (!out.Open())
        return failWith(out.ErrorText());
    QByteArray block(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(block.data(), block.size());
        // Returning here lets out's destructor remove the temporary file.
        if (n < 0)
            return failWith(source + QStringLiteral(": ") + in.errorString());
        if (n == 0)
            break;
        if (!out.Write(block.constData(), n))
            return failWith(out.ErrorText());
    }
    // A sequential source has no known size, so -1 skips the size check; otherwise the bytes
    // copied must equal the source's size.
    if (!out.Commit(in.isSequential() ? -1 : in.size()))
        return failWith(out.ErrorText());
    return true;
}

bool WriteImage(const QString& path, const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The image is encoded in memory first, so a null image or a failed encoding never touches the
    // target.
    return !image.isNull() && image.save(&buffer, format, quality) && WriteFile(path, bytes);
}

QString UnusedName(const QString& base)
{
    QString name = base;
    // The number is appended directly: with "x.log" and "x.log2" present, "x.log3" is returned.
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QString::number(n);
    return name;
}

} // namespace safewrite
