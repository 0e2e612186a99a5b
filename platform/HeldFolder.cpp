/*
 * Wraps one open directory descriptor and performs each name operation relative to it with the *at
 * system calls, so a later rename or replacement of the path cannot redirect it. Open follows
 * links while resolving the chosen folder once. Sub, Kind, CreateFile, Rename and Remove first
 * pass the name through singleName, and then act without following a link wherever one could
 * stand. Instances live in shared_ptr and own the descriptor, which the destructor closes. The
 * path is kept only for display.
 */
#include "platform/HeldFolder.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name as the file system takes it; empty (with errno EINVAL) when it is not one name.
QByteArray singleName(const QString& name)
{
    // NUL is refused too, because the C string passed to the system call would end there and name
    // something shorter.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(QChar(0))) {
        errno = EINVAL;
        return {};
    }
    return QFile::encodeName(name);
}

} // namespace

THeldFolder::THeldFolder(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}

THeldFolder::~THeldFolder()
{
    ::close(m_fd);
}

std::shared_ptr<THeldFolder> THeldFolder::Open(const QString& path)
{
    if (path.isEmpty()) {
        // An empty path is refused here with ENOENT instead of being handed to open.
        errno = ENOENT;
        return nullptr;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // Trailing slashes are dropped for display, so "/home/a//" becomes "/home/a" while "/" stays
    // as it is.
    QString shown = path;
    while (shown.size() > 1 && shown.endsWith(u'/'))
        shown.chop(1);
    return std::shared_ptr<THeldFolder>(new THeldFolder(fd, shown));
}

std::shared_ptr<THeldFolder> THeldFolder::Sub(const QString& name, bool create) const
{
    const QByteArray local = singleName(name);
    if (local.isEmpty())
        return nullptr;
    // EEXIST is accepted so that an existing entry is simply opened. O_DIRECTORY in the open then
    // rejects anything that is not a folder.
    if (create && ::mkdirat(m_fd, local.constData(), 0777) != 0 && errno != EEXIST)
        return nullptr;
    const int fd = ::openat(m_fd, local.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A link in its place is told as a link, whichever error the open gave for it.
        const int error = errno;
        // errno is saved before Kind runs, because Kind's fstatat may overwrite it.
        errno = Kind(name) == TKind::Link ? ELOOP : error;
        return nullptr;
    }
    return std::shared_ptr<THeldFolder>(new THeldFolder(fd, FilePath(name)));
}

THeldFolder::TKind THeldFolder::Kind(const QString& name) const
{
    const QByteArray local = singleName(name);
    struct stat st {};
    if (local.isEmpty() || ::fstatat(m_fd, local.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return TKind::Missing;
    if (S_ISLNK(st.st_mode))
        return TKind::Link;
    return S_ISDIR(st.st_mode) ? TKind::Folder : TKind::Other;
}

int THeldFolder::CreateFile(const QString& name, unsigned mode) const
{
    const QByteArray local = singleName(name);
    if (local.isEmpty())
        return -1;
    // O_EXCL with O_CREAT fails with EEXIST on any existing name, a dangling link included.
    return ::openat(m_fd, local.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool THeldFolder::Rename(const QString& from, const QString& to) const
{
    const QByteArray source = singleName(from);
    if (source.isEmpty())
        return false;
    const QByteArray target = singleName(to);
    if (target.isEmpty())
        return false;
    return ::renameat(m_fd, source.constData(), m_fd, target.constData()) == 0;
}

bool THeldFolder::Remove(const QString& name) const
{
    const QByteArray local = singleName(name);
    return !local.isEmpty() && ::unlinkat(m_fd, local.constData(), 0) == 0;
}

QString THeldFolder::FilePath(const QString& name) const
{
    // Only a held root path "/" already ends with a slash, so one is added otherwise, for example
    // "/home/a" and "x" give "/home/a/x".
    return m_path.endsWith(u'/') ? m_path + name : m_path + u'/' + name;
}
