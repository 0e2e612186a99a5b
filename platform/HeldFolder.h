#pragma once
// A folder held open by its descriptor. What is made, renamed or removed through it stays in
// that folder whatever happens meanwhile to the names that led to it: a folder renamed, or
// replaced by a symbolic link, does not send a later write elsewhere. A folder inside is
// opened from it by one name, never through a link.
//
// Names given to it are single names: empty, ".", ".." and names holding "/" are refused
// (EINVAL), so nothing reached through it lies outside it. Failures leave errno set.
#include <QString>
#include <memory>

class THeldFolder {
public:
    enum class TKind { Missing, Folder, Link, Other };

    ~THeldFolder();
    THeldFolder(const THeldFolder&) = delete;
    THeldFolder& operator=(const THeldFolder&) = delete;

    // Opens the folder at path (links on the way are followed: a folder a person chose may
    // be reached through one). Null when it is not a folder or cannot be opened.
    static std::shared_ptr<THeldFolder> Open(const QString& path);

    // The folder `name` in this one, made first when missing and create is set. Null when it
    // cannot be made or opened, and when a symbolic link stands in its place (ELOOP).
    std::shared_ptr<THeldFolder> Sub(const QString& name, bool create) const;
    // What stands under `name` in this folder; a link is told as a link, not followed.
    TKind Kind(const QString& name) const;

    // Creates the new file `name` for writing only (never an existing file, never through a
    // link) with mode before the umask. Its descriptor, which the caller closes; -1 on failure
    // (EEXIST when the name is taken).
    int CreateFile(const QString& name, unsigned mode = 0666) const;
    // Renames `from` to `to` inside this folder, replacing what `to` names (a link itself,
    // never what it leads to).
    bool Rename(const QString& from, const QString& to) const;
    // Removes the file (or link) `name`.
    bool Remove(const QString& name) const;

    // The path the folder was reached by when it was opened, for texts: it may lead elsewhere
    // by now.
    const QString& Path() const { return m_path; }
    // The path of `name` in this folder, for texts.
    QString FilePath(const QString& name) const;

private:
    THeldFolder(int fd, QString path);

    int m_fd;
    QString m_path;
};
