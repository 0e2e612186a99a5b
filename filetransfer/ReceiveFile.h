#pragma once
// A file being received. The bytes go to a hidden temporary file beside the target, written
// without buffering so that a full disk shows at the write that meets it (unless room was
// set aside for them, see Reserve); bytes in that room are synced behind the writes on a
// thread of their own once a few MiB have come (so the commit does not wait for the whole
// file to reach the disk). Commit syncs and closes it, checks every step and the byte count, and only then
// renames it over the target, so an older file of that name stays until the new one is whole. A file that is
// dropped (or never committed) is removed. Not thread-safe: its owner locks.
//
// The target's folder is held open from Open (or from before, when the owner gives it held)
// to the rename: the temporary file is made and renamed in that folder by name, so a folder on
// the way renamed or replaced by a link meanwhile never leads the file elsewhere.
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <memory>

class THeldFolder;

namespace transfer {

class TSyncBehind;

class TReceiveFile {
public:
    // Bytes written inside the room set aside between two syncs behind the writes.
    static constexpr qint64 kSyncBehindBytes = 8 * 1024 * 1024;

    // The target by its path: its folder is opened at Open.
    explicit TReceiveFile(QString target);
    // The target `name` in a folder held already (null: the folder could not be made, and
    // Open fails).
    TReceiveFile(std::shared_ptr<THeldFolder> folder, QString name);
    ~TReceiveFile();
    TReceiveFile(const TReceiveFile&) = delete;
    TReceiveFile& operator=(const TReceiveFile&) = delete;

    // Creates the temporary file; false when the target's folder does not take it.
    bool Open();
    // Appends data; false when not all of it was written.
    bool Write(QByteArrayView data);
    // Sets aside room for the first bytes of the file (the size stays what was written);
    // false when the file system cannot (no room, or no such call), and nothing is held.
    // Bytes that fall inside the room are collected and written 64 KiB at a time (and at
    // Commit): only an I/O error can fail them, and it fails the write that flushes them.
    bool Reserve(qint64 bytes);
    // The room set aside holds the bytes written so far and `more` after them: writing those
    // cannot run out of space.
    bool Holds(qint64 more) const { return m_written + more <= m_reserved; }
    // For writers that stream into a device (unbuffered; the count is checked at Commit).
    QIODevice* Device() { return &m_file; }
    // The file is whole when it holds expected bytes (any count when expected < 0): synced,
    // closed and renamed over the target. False, with the temporary file removed, when any
    // step fails or the count differs; the target is then as it was.
    bool Commit(qint64 expected = -1);
    // Removes the temporary file; the target is not touched.
    void Drop();

    // Why the last Open, Write or Commit failed, as the user reads it after "写入文件失败"
    // (the system's own text with it); empty when nothing failed or no cause is known.
    QString FailureCause() const;

    const QString& Target() const { return m_target; }
    QString TemporaryPath() const;
    qint64 Written() const { return m_written; }

private:
    bool flush();
    // Keeps errno of the step that failed; returns false.
    bool failed();
    // Ends the sync behind the writes; false when one of its syncs failed.
    bool endSyncBehind();

    QString m_target;
    std::shared_ptr<THeldFolder> m_folder;
    QString m_name;     // the target's name in m_folder
    QString m_tempName; // the temporary file's name in m_folder
    QFile m_file;
    qint64 m_written = 0;
    qint64 m_reserved = 0;
    QByteArray m_held;      // written inside the reserved room, not yet handed to the file
    qint64 m_handed = 0;    // bytes handed to the file from the room
    qint64 m_syncAsked = 0; // of those, the count when a sync behind was last asked for
    std::unique_ptr<TSyncBehind> m_sync;
    bool m_open = false;
    int m_error = 0; // errno of the step that failed
};

} // namespace transfer
