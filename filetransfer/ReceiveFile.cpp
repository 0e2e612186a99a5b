/*
 * Receives a file into a hidden temporary file in the target's held folder and renames it over the
 * target only once it is whole. Open makes a randomly named file there; Write keeps bytes that
 * fall inside reserved room in a buffer and writes others straight through, and every 8 MiB of
 * flushed room triggers a background sync. Commit flushes, ends those syncs, runs fdatasync,
 * closes and renames, each step only after the one before succeeded; Drop and the destructor
 * remove the temporary file. m_error keeps the errno of the failing step for FailureCause.
 */
#include "filetransfer/ReceiveFile.h"

#include "filetransfer/SyncBehind.h"
#include "platform/HeldFolder.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace transfer {

namespace {

constexpr int kNameTries = 16;
// With ".", the stem, ".", at most 6 hex digits and ".part", the name is at most 173 bytes; stem
// bytes are counted in the local file-name encoding.
constexpr int kMaxStemBytes = 160; // the temporary name stays under the usual 255-byte limit
constexpr qsizetype kHeldBytes = 64 * 1024;

// ".<name>.<random>.part" beside the target; the name is cut to fit.
QString temporaryName(const QString& name)
{
    QString stem = name;
    while (QFile::encodeName(stem).size() > kMaxStemBytes)
        stem.chop(1);
    // 24 random bits as up to 6 hex digits, not zero-padded.
    const QString random = QString::number(QRandomGenerator::global()->generate() & 0xffffff, 16);
    return u'.' + stem + u'.' + random + QStringLiteral(".part");
}

} // namespace

TReceiveFile::TReceiveFile(QString target)
    : m_target(std::move(target)), m_name(QFileInfo(m_target).fileName())
{
}

TReceiveFile::TReceiveFile(std::shared_ptr<THeldFolder> folder, QString name)
    : m_folder(std::move(folder)), m_name(std::move(name))
{
    m_target = m_folder ? m_folder->FilePath(m_name) : m_name;
}

QString TReceiveFile::TemporaryPath() const
{
    return m_folder && !m_tempName.isEmpty() ? m_folder->FilePath(m_tempName) : QString();
}

// A step that leaves errno at 0 keeps the earlier cause instead of wiping it.
bool TReceiveFile::failed()
{
    if (errno != 0)
        m_error = errno;
    return false;
}

QString TReceiveFile::FailureCause() const
{
    if (m_error == 0)
        return {};
    const QString system = qt_error_string(m_error);
    switch (m_error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足 (%1)").arg(system);
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长 (%1)").arg(system);
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("没有写入权限 (%1)").arg(system);
    default:
        return system;
    }
}

TReceiveFile::~TReceiveFile()
{
    Drop();
}

bool TReceiveFile::Open()
{
    // Reopening discards the previous temporary file; errno is cleared so failed() records only
    // this attempt's errors.
    Drop();
    m_error = 0;
    errno = 0;
    if (!m_folder && !m_target.isEmpty())
        m_folder = THeldFolder::Open(QFileInfo(m_target).path());
    if (!m_folder)
        return failed();
    for (int i = 0; i < kNameTries; ++i) {
        errno = 0;
        const QString name = temporaryName(m_name);
        const int fd = m_folder->CreateFile(name);
        if (fd < 0) {
            failed();
            // Only a name clash tries another random name; any other error ends the attempts.
            if (errno != EEXIST)
                break;
            continue;
        }
        // If QFile cannot take the descriptor, it is closed here and the file removed.
        if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            m_folder->Remove(name);
            break;
        }
        m_tempName = name;
        m_open = true;
        m_written = 0;
        m_reserved = 0;
        m_handed = 0;
        m_syncAsked = 0;
        return true;
    }
    return false;
}

bool TReceiveFile::Write(QByteArrayView data)
{
    if (!m_open)
        return false;
    if (data.isEmpty())
        return true;
    // Room of 1 MiB with 1 MiB - 10 written: a 20-byte write runs past it, so held bytes are
    // flushed first to keep their order and the 20 go straight out.
    if (m_written + data.size() <= m_reserved) {
        // Inside the room set aside nothing can run out of space: the bytes go out in
        // larger writes.
        m_held += data;
        m_written += data.size();
        return m_held.size() < kHeldBytes || flush();
    }
    if (!flush())
        return false;
    errno = 0;
    const qint64 n = m_file.write(data.data(), data.size());
    // Partial writes still count, so Written matches what reached the file.
    if (n > 0)
        m_written += n;
    return n == data.size() || failed();
}

bool TReceiveFile::flush()
{
    if (m_held.isEmpty())
        return true;
    errno = 0;
    const qint64 n = m_file.write(m_held);
    const bool ok = n == m_held.size();
    m_held.clear();
    if (!ok)
        return failed();
    m_handed += n;
    // With 64 KiB flushes, the first sync is asked after 128 of them (8 MiB); TSyncBehind is made
    // on first need.
    if (m_handed - m_syncAsked >= kSyncBehindBytes) {
        if (!m_sync)
            m_sync = std::make_unique<TSyncBehind>(m_file.handle());
        m_sync->Request();
        m_syncAsked = m_handed;
    }
    return true;
}

bool TReceiveFile::endSyncBehind()
{
    if (!m_sync)
        return true;
    const bool ok = m_sync->Finish();
    m_sync.reset();
    return ok;
}

bool TReceiveFile::Reserve(qint64 bytes)
{
    if (!m_open || bytes <= 0)
        return false;
    // FALLOC_FL_KEEP_SIZE sets blocks aside from offset 0 without growing the file, so its size
    // stays the bytes written.
    if (::fallocate(m_file.handle(), FALLOC_FL_KEEP_SIZE, 0, bytes) != 0)
        return false;
    m_reserved = bytes;
    return true;
}

bool TReceiveFile::Commit(qint64 expected)
{
    if (!m_open)
        return false;
    // Flush and endSyncBehind always run; the size is read after the flush so held bytes count.
    const bool flushed = flush();
    const bool syncedBehind = endSyncBehind();
    const qint64 size = m_file.size();
    bool ok = flushed && syncedBehind && m_file.error() == QFileDevice::NoError &&
              (expected < 0 || size == expected);
    errno = 0;
    ok = ok && (::fdatasync(m_file.handle()) == 0 || failed());
    m_file.close();
    m_open = false;
    ok = ok && (m_file.error() == QFileDevice::NoError || failed());
    // The rename replaces an existing target in one step, in the folder held since Open.
    errno = 0;
    ok = ok && (m_folder->Rename(m_tempName, m_name) || failed());
    // The rename is the last step, so on any failure only the temporary file goes and the target
    // stays as it was.
    if (!ok)
        m_folder->Remove(m_tempName);
    m_tempName.clear();
    return ok;
}

void TReceiveFile::Drop()
{
    m_held.clear();
    // The syncs are ended before the close because TSyncBehind works on the file's handle.
    endSyncBehind();
    if (!m_open)
        return;
    m_file.close();
    m_open = false;
    m_folder->Remove(m_tempName);
    m_tempName.clear();
}

} // namespace transfer
