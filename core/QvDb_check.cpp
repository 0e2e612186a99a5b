#include "core/QvDb_check.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>

namespace qvdb {

namespace {

constexpr const char* kVfsName = "tavimo-check";
constexpr int kBusyTimeoutMs = 5000;

// ---- The read-only VFS --------------------------------------------------------------------

// A file the check opened: the default VFS's file behind it, or none for a -wal that is not
// there (it reads as empty; nothing is created for it).
struct alignas(8) TReadOnlyFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_vfs* g_default = nullptr;

TReadOnlyFile* Of(sqlite3_file* f)
{
    return reinterpret_cast<TReadOnlyFile*>(f);
}

int RoClose(sqlite3_file* f)
{
    sqlite3_file* real = Of(f)->real;
    return real && real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}

int RoRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    sqlite3_file* real = Of(f)->real;
    if (!real) {
        std::memset(buffer, 0, size_t(amount));
        return SQLITE_IOERR_SHORT_READ;
    }
    return real->pMethods->xRead(real, buffer, amount, offset);
}

int RoWrite(sqlite3_file*, const void*, int, sqlite3_int64)
{
    return SQLITE_READONLY;
}

int RoTruncate(sqlite3_file*, sqlite3_int64)
{
    return SQLITE_READONLY;
}

int RoSync(sqlite3_file*, int)
{
    return SQLITE_READONLY;
}

int RoFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    sqlite3_file* real = Of(f)->real;
    if (!real) {
        *size = 0;
        return SQLITE_OK;
    }
    return real->pMethods->xFileSize(real, size);
}

// A shared lock is a read lock, which a read-only descriptor takes: it is taken, so that no
// other program's writer changes the file under the check. The higher levels (which a writer
// needs, and which exclusive locking mode asks for) need a descriptor open for writing; they
// are granted without being taken, as nothing is ever written.
int RoLock(sqlite3_file* f, int level)
{
    sqlite3_file* real = Of(f)->real;
    if (!real || level > SQLITE_LOCK_SHARED)
        return SQLITE_OK;
    return real->pMethods->xLock(real, level);
}

int RoUnlock(sqlite3_file* f, int level)
{
    sqlite3_file* real = Of(f)->real;
    return real ? real->pMethods->xUnlock(real, level) : SQLITE_OK;
}

int RoCheckReservedLock(sqlite3_file* f, int* reserved)
{
    sqlite3_file* real = Of(f)->real;
    if (!real) {
        *reserved = 0;
        return SQLITE_OK;
    }
    return real->pMethods->xCheckReservedLock(real, reserved);
}

int RoFileControl(sqlite3_file* f, int op, void* arg)
{
    sqlite3_file* real = Of(f)->real;
    if (!real || op == SQLITE_FCNTL_SIZE_HINT || op == SQLITE_FCNTL_TEMPFILENAME)
        return SQLITE_NOTFOUND;
    return real->pMethods->xFileControl(real, op, arg);
}

int RoSectorSize(sqlite3_file* f)
{
    sqlite3_file* real = Of(f)->real;
    return real ? real->pMethods->xSectorSize(real) : 4096;
}

int RoDeviceCharacteristics(sqlite3_file* f)
{
    sqlite3_file* real = Of(f)->real;
    return real ? real->pMethods->xDeviceCharacteristics(real) : 0;
}

// Version 1: no shared-memory methods (the WAL index lives in memory in exclusive locking
// mode) and no memory mapping.
const sqlite3_io_methods kMethods = {
    1,
    RoClose,
    RoRead,
    RoWrite,
    RoTruncate,
    RoSync,
    RoFileSize,
    RoLock,
    RoUnlock,
    RoCheckReservedLock,
    RoFileControl,
    RoSectorSize,
    RoDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The database file, its -wal and a -journal only, each read-only; nothing is made (no
// temporary file, no -wal where none is).
int RoOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    TReadOnlyFile* file = Of(f);
    file->base.pMethods = nullptr;
    file->real = nullptr;
    if (!name || !(flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)))
        return SQLITE_CANTOPEN;
    const int readOnly = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE |
                                    SQLITE_OPEN_DELETEONCLOSE)) |
                         SQLITE_OPEN_READONLY;
    if (flags & SQLITE_OPEN_WAL) {
        int exists = 0;
        const int rc = g_default->xAccess(g_default, name, SQLITE_ACCESS_EXISTS, &exists);
        if (rc != SQLITE_OK)
            return rc;
        if (!exists) {
            file->base.pMethods = &kMethods;
            if (outFlags)
                *outFlags = readOnly;
            return SQLITE_OK;
        }
    }
    auto* real = reinterpret_cast<sqlite3_file*>(file + 1);
    int out = 0;
    const int rc = g_default->xOpen(g_default, name, real, readOnly, &out);
    if (rc != SQLITE_OK)
        return rc;
    file->real = real;
    file->base.pMethods = &kMethods;
    if (outFlags)
        *outFlags = out | SQLITE_OPEN_READONLY;
    return SQLITE_OK;
}

int RoDelete(sqlite3_vfs*, const char*, int)
{
    return SQLITE_IOERR_DELETE;
}

int RoAccess(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return g_default->xAccess(g_default, name, flags, result);
}

int RoFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_default->xFullPathname(g_default, name, size, out);
}

int RoRandomness(sqlite3_vfs*, int size, char* out)
{
    return g_default->xRandomness(g_default, size, out);
}

int RoSleep(sqlite3_vfs*, int microseconds)
{
    return g_default->xSleep(g_default, microseconds);
}

int RoCurrentTime(sqlite3_vfs*, double* now)
{
    return g_default->xCurrentTime(g_default, now);
}

int RoGetLastError(sqlite3_vfs*, int size, char* out)
{
    return g_default->xGetLastError ? g_default->xGetLastError(g_default, size, out) : 0;
}

int RoCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return g_default->xCurrentTimeInt64(g_default, now);
}

// Registered once, beside (not instead of) the default VFS.
const char* ReadOnlyVfs()
{
    static const bool registered = [] {
        if (sqlite3_initialize() != SQLITE_OK)
            return false;
        g_default = sqlite3_vfs_find(nullptr);
        if (!g_default || g_default->iVersion < 2)
            return false;
        static sqlite3_vfs vfs{};
        vfs.iVersion = 2;
        vfs.szOsFile = int(sizeof(TReadOnlyFile)) + g_default->szOsFile;
        vfs.mxPathname = g_default->mxPathname;
        vfs.zName = kVfsName;
        vfs.xOpen = RoOpen;
        vfs.xDelete = RoDelete;
        vfs.xAccess = RoAccess;
        vfs.xFullPathname = RoFullPathname;
        vfs.xRandomness = RoRandomness;
        vfs.xSleep = RoSleep;
        vfs.xCurrentTime = RoCurrentTime;
        vfs.xGetLastError = RoGetLastError;
        vfs.xCurrentTimeInt64 = RoCurrentTimeInt64;
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    }();
    return registered ? kVfsName : nullptr;
}

// ---- The check ----------------------------------------------------------------------------

TFileCheck Failed(TFileCheck state, const QString& why, const QString& path, QString* error)
{
    if (error)
        *error = why + QStringLiteral(": ") + path;
    return state;
}

// Whether an error is a failure of the check itself rather than an answer about the file:
// no memory, no descriptor left, or the file held by another program's writer.
bool CheckFailed(int rc, int systemError)
{
    switch (rc & 0xFF) {
    case SQLITE_NOMEM:
    case SQLITE_INTERRUPT:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return true;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        return rc == SQLITE_IOERR_NOMEM || systemError == ENOMEM || systemError == EMFILE ||
               systemError == ENFILE;
    default:
        return false;
    }
}

// The check's connection; the stop (when given) reaches it while it runs.
class TCheckConnection {
public:
    explicit TCheckConnection(TCheckStop* stop) : m_stop(stop) {}
    ~TCheckConnection()
    {
        if (m_stop && m_attached)
            m_stop->Detach();
        sqlite3_finalize(stmt);
        sqlite3_close_v2(db);
    }
    bool Attach()
    {
        m_attached = !m_stop || m_stop->Attach(db);
        return m_attached;
    }
    bool Stopped() const { return m_stop && m_stop->Stopped(); }

    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;

private:
    TCheckStop* m_stop;
    bool m_attached = false;
};

} // namespace

void TCheckStop::Stop()
{
    const std::lock_guard guard(m_lock);
    m_stopped = true;
    if (m_db)
        sqlite3_interrupt(m_db);
}

bool TCheckStop::Stopped() const
{
    const std::lock_guard guard(m_lock);
    return m_stopped;
}

bool TCheckStop::Attach(sqlite3* db)
{
    const std::lock_guard guard(m_lock);
    if (m_stopped)
        return false;
    m_db = db;
    return true;
}

void TCheckStop::Detach()
{
    const std::lock_guard guard(m_lock);
    m_db = nullptr;
}

TFileCheck CheckWithoutWriting(const QString& path, QString* error, TCheckStop* stop)
{
    const char* vfs = ReadOnlyVfs();
    if (!vfs)
        return Failed(TFileCheck::Unchecked, QStringLiteral("cannot check the database: no read-only VFS"),
                      path, error);
    // A file this program may not read is not known to be damaged.
    if (QFile file(path); !file.open(QIODevice::ReadOnly))
        return Failed(TFileCheck::Unchecked,
                      QStringLiteral("cannot check the database: ") + file.errorString(), path, error);
    TCheckConnection c(stop);
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &c.db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, vfs);
    if (rc == SQLITE_OK && !c.Attach())
        rc = SQLITE_INTERRUPT;
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(c.db, 1);
        sqlite3_busy_timeout(c.db, kBusyTimeoutMs);
        // No checkpoint at the close (nothing is written anyway); a schema from the file runs
        // no function or trigger of ours.
        sqlite3_db_config(c.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_db_config(c.db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(c.db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        // Before the first read: the WAL index in memory (never the -shm), temporary tables
        // in memory (nothing in the temporary folder).
        rc = sqlite3_exec(c.db, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA temp_store=MEMORY", nullptr, nullptr,
                          nullptr);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(c.db, "PRAGMA quick_check(1)", -1, &c.stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(c.stmt);
    // A check stopped meanwhile may have cut its work short: it found nothing either way.
    if (c.Stopped())
        return Failed(TFileCheck::Unchecked, QStringLiteral("cannot check the database: stopped"), path,
                      error);
    if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(c.stmt, 0));
        const QString result = text ? QString::fromUtf8(text) : QString();
        if (result == QLatin1String("ok"))
            return TFileCheck::Sound;
        return Failed(TFileCheck::Damaged,
                      QStringLiteral("database disk image is malformed (%1)").arg(result), path, error);
    }
    const QString why = c.db && rc != SQLITE_INTERRUPT ? QString::fromUtf8(sqlite3_errmsg(c.db))
                                                       : QString::fromUtf8(sqlite3_errstr(rc));
    if (CheckFailed(rc, c.db ? sqlite3_system_errno(c.db) : 0))
        return Failed(TFileCheck::Unchecked, QStringLiteral("cannot check the database: ") + why, path,
                      error);
    return Failed(TFileCheck::Damaged, why, path, error);
}

TFileCheck CheckHeader(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failed(TFileCheck::Unchecked,
                      QStringLiteral("cannot check the database: ") + file.errorString(), path, error);
    const QByteArray header = file.read(100);
    if (header.size() == 100 && header.startsWith(QByteArrayView("SQLite format 3\0", 16))) {
        const uint pageSize = (uchar(header[16]) << 8) | uchar(header[17]);
        const bool powerOfTwo = pageSize == 1 || (pageSize >= 512 && (pageSize & (pageSize - 1)) == 0);
        const bool versions = uchar(header[18]) >= 1 && uchar(header[18]) <= 2 && uchar(header[19]) >= 1 &&
                              uchar(header[19]) <= 2;
        if (powerOfTwo && versions && uchar(header[21]) == 64 && uchar(header[22]) == 32 &&
            uchar(header[23]) == 32)
            return TFileCheck::Sound;
    }
    // The words SQLite uses, so that callers read the reason as a damaged file.
    return Failed(TFileCheck::Damaged, QStringLiteral("file is not a database"), path, error);
}

QByteArray StampOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return QByteArray::number(qint64(st.st_size)) + ' ' + QByteArray::number(ns(st.st_mtim)) + ' ' +
           QByteArray::number(ns(st.st_ctim)) + ' ' + QByteArray::number(quint64(st.st_ino)) + ' ' +
           QByteArray::number(quint64(st.st_dev)) + '\n';
}

namespace {

// Whether a file beside the database is missing or empty.
bool Nothing(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) != 0 || st.st_size == 0;
}

} // namespace

QString ClosedStampPath(const QString& path)
{
    return path + QStringLiteral(".closed");
}

bool ClosedAsLeft(const QString& path)
{
    if (!Nothing(path + QStringLiteral("-wal")) || !Nothing(path + QStringLiteral("-journal")))
        return false;
    QFile stamp(ClosedStampPath(path));
    if (!stamp.open(QIODevice::ReadOnly))
        return false;
    const QByteArray kept = stamp.read(256);
    const QByteArray now = StampOf(path);
    return !now.isEmpty() && kept == now;
}

void RecordClosed(const QString& path)
{
    const QByteArray stamp = StampOf(path);
    if (stamp.isEmpty() || !Nothing(path + QStringLiteral("-wal")))
        return;
    // Not synced: a stamp lost or cut short matches nothing, and the next start checks in full.
    QFile file(ClosedStampPath(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(stamp) != stamp.size()) {
        file.close();
        file.remove();
    }
}

void ForgetClosed(const QString& path)
{
    QFile::remove(ClosedStampPath(path)); // a stamp that is not there: nothing to do
}

} // namespace qvdb
