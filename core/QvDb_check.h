#pragma once
// The check a database file passes before it is opened for writing. Internal to the
// database object (and its tests).
#include <QByteArray>
#include <QString>

#include <mutex>

struct sqlite3;

namespace qvdb {

enum class TFileCheck {
    Sound,     // SQLite's check answered "ok"
    Damaged,   // any other answer of SQLite or of the file; error says which
    Unchecked, // the check itself failed (out of memory, stopped, the file cannot be read); error says why
};

// Stops a check that runs on another thread: it ends at once as Unchecked.
class TCheckStop {
public:
    void Stop();
    bool Stopped() const;
    // The check's connection while it runs (false: stopped already, do not run).
    bool Attach(sqlite3* db);
    void Detach();

private:
    mutable std::mutex m_lock;
    sqlite3* m_db = nullptr;
    bool m_stopped = false;
};

// Whether the database the file holds, with what a previous run left in its -wal, reads whole
// (PRAGMA quick_check). A connection that may write would replay the -wal into the file and
// delete the -wal and -shm as it closes; one that only reads still writes to the -shm, or makes
// a -wal and a -shm where there were none. So the file is read in place through a VFS of our
// own that opens every file read-only, refuses every write, truncation, sync and deletion and
// creates nothing (a -wal that is not there reads as empty), in exclusive locking mode, so
// that the WAL index is built in memory from the -wal as a writer would build it, and the
// -shm is never opened. Nothing goes to the temporary folder. The file, its -wal and its -shm
// stay byte for byte, whatever the answer. Costs a read of the whole file.
TFileCheck CheckWithoutWriting(const QString& path, QString* error, TCheckStop* stop = nullptr);

// The file's first 100 bytes against SQLite's header with values SQLite reads (page size,
// format versions, payload fractions): Sound or Damaged; Unchecked when the file cannot be read.
TFileCheck CheckHeader(const QString& path, QString* error);

// The stamp of a file this program closed normally: when the last connection of a run closes
// and the -wal is gone with it, the file's size, times of change (nanoseconds) and inode are
// kept beside it (`<name>.closed`); the first connection of a run removes it before it writes.
// ClosedAsLeft: the file is exactly as that close left it (the stamp matches, no -wal or
// -journal holds anything), so that its header is enough of a check.
// StampOf: "size mtime ctime inode device" of a regular file (times in nanoseconds); empty
// when it is missing or no regular file.
QByteArray StampOf(const QString& path);
QString ClosedStampPath(const QString& path);
bool ClosedAsLeft(const QString& path);
void RecordClosed(const QString& path);
void ForgetClosed(const QString& path);

} // namespace qvdb
