#include "core/QvDb_conn.h"

#include "core/JetSql.h"
#include "core/QvDb_check.h"
#include "core/WriteLog.h"
#include "platform/MainThread.h"
#include "platform/MessageBox.h"
#include "platform/SafeWrite.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStringEncoder>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sqlite3.h>
#include <unistd.h>

namespace qvdb {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr int kStatementCacheSize = 96;

const char* const kBeside[] = {"-wal", "-shm", "-journal"}; // what SQLite keeps beside a file

QMutex& generationLock()
{
    static QMutex lock;
    return lock;
}

QHash<QString, int>& generations()
{
    static QHash<QString, int> map;
    return map;
}

int generationOf(const QString& key)
{
    QMutexLocker guard(&generationLock());
    return generations().value(key, 0);
}

// Set once this thread's connections are destroyed: exit() ends the calling thread's
// thread_local objects before its exit handlers and static objects, and those may still
// close or open a database.
thread_local bool t_connectionsGone = false;

struct TThreadConnections {
    QHash<QString, std::shared_ptr<TDbConnection>> map;
    ~TThreadConnections() { t_connectionsGone = true; }
};

// This thread's open connections; nullptr while the thread is ending.
QHash<QString, std::shared_ptr<TDbConnection>>* threadConnections()
{
    if (t_connectionsGone)
        return nullptr;
    thread_local TThreadConnections connections;
    return &connections.map;
}

// The files this program keeps for itself (the account's databases, data/data.mdb), as
// opposed to files a person hands in (a backup to restore, a file to import).
QMutex& ownedLock()
{
    static QMutex lock;
    return lock;
}

QSet<QString>& owned()
{
    static QSet<QString> set;
    return set;
}

bool Owned(const QString& key)
{
    const QMutexLocker guard(&ownedLock());
    return owned().contains(key);
}

// Connections open on each file, in all threads. The first of a run removes the stamp of the
// last normal close of a file of the program's own; the last one to close leaves a new stamp
// when the -wal went with it. (A file a person hands in gets none: it is read whole each time.)
QMutex& countLock()
{
    static QMutex lock;
    return lock;
}

QHash<QString, int>& openCounts()
{
    static QHash<QString, int> map;
    return map;
}

void Reserve(const QString& key)
{
    const QMutexLocker guard(&countLock());
    int& count = openCounts()[key];
    if (count++ == 0 && Owned(key))
        ForgetClosed(key);
}

void Release(const QString& key, bool closed)
{
    const QMutexLocker guard(&countLock());
    const auto it = openCounts().find(key);
    if (it == openCounts().end())
        return;
    if (--it.value() > 0)
        return;
    openCounts().erase(it);
    if (closed && Owned(key))
        RecordClosed(key);
}

bool InUse(const QString& key)
{
    const QMutexLocker guard(&countLock());
    return openCounts().value(key, 0) > 0;
}

// One check of a file at a time; a second thread waits for the first's verdict.
QMutex& keyLocksLock()
{
    static QMutex lock;
    return lock;
}

std::shared_ptr<QMutex> KeyLock(const QString& key)
{
    static QHash<QString, std::shared_ptr<QMutex>> locks;
    const QMutexLocker guard(&keyLocksLock());
    std::shared_ptr<QMutex>& lock = locks[key];
    if (!lock)
        lock = std::make_shared<QMutex>();
    return lock;
}

// A WAL beside an empty or missing file belongs to a file that is gone (a database in WAL
// mode always has its first page written); SQLite would delete it, so it is set aside before
// the file is set up as new.
bool KeepOrphanLog(const QString& path, QString* error)
{
    const QString wal = path + QStringLiteral("-wal");
    if (QFileInfo(wal).size() == 0)
        return true;
    const QString kept = safewrite::UnusedName(wal + QStringLiteral(".orphan"));
    if (!QFile::rename(wal, kept)) {
        if (error)
            *error = QStringLiteral("cannot set aside the log of an empty database: ") + wal;
        return false;
    }
    AppLog().Add(QStringLiteral("空数据库旁的日志文件已另存为 ") + kept);
    return true;
}

// What the last check of a file found.
struct TVerdict {
    int generation = 0;
    TFileCheck state = TFileCheck::Unchecked;
    QByteArray stamp; // of the file and its -wal when it was not found sound
    QString error;
};

QMutex& verdictLock()
{
    static QMutex lock;
    return lock;
}

QHash<QString, TVerdict>& verdicts()
{
    static QHash<QString, TVerdict> map;
    return map;
}

// The stamps of the file and its -wal.
QByteArray stampOf(const QString& path)
{
    return StampOf(path) + StampOf(path + QStringLiteral("-wal"));
}

// What a file that holds a database is found to be before this program opens it for
// writing: checked before this program first opens it, and again after its connections were
// closed on request (it may have been replaced). From the first connection on the file is
// this program's own, and another thread's connection opens without a check. A file of the
// program's own that it closed normally and finds as it left it needs its header read only;
// any other is read whole (CheckWithoutWriting). A file not found sound keeps its verdict
// until it changes (a person put it right or replaced it). quickOnly: nothing that reads the
// whole file; *known is then false when that is what the file needs. Called with the file's
// key lock held.
TFileCheck Verdict(const QString& key, int generation, QString* error, bool quickOnly = false,
                   bool* known = nullptr, TCheckStop* stop = nullptr)
{
    if (known)
        *known = true;
    std::optional<TVerdict> last;
    {
        const QMutexLocker guard(&verdictLock());
        const auto it = verdicts().constFind(key);
        if (it != verdicts().cend() && it->generation == generation)
            last = *it;
    }
    // A sound verdict holds whatever the stamp; only any other needs the file's stamp.
    const QByteArray stamp = last && last->state == TFileCheck::Sound ? QByteArray() : stampOf(key);
    if (last && (last->state == TFileCheck::Sound || last->stamp == stamp)) {
        if (error)
            *error = last->error;
        return last->state;
    }
    QString why;
    TFileCheck state = TFileCheck::Unchecked;
    if (Owned(key) && ClosedAsLeft(key)) {
        state = CheckHeader(key, &why);
    } else if (quickOnly) {
        if (known)
            *known = false;
        return TFileCheck::Unchecked;
    } else {
        state = CheckWithoutWriting(key, &why, stop);
        if (state == TFileCheck::Unchecked && stop && stop->Stopped())
            return state; // found nothing: the next use checks again
    }
    {
        const QMutexLocker guard(&verdictLock());
        verdicts().insert(key, {generation, state, stamp, why});
    }
    if (state == TFileCheck::Damaged)
        AppLog().Add(QStringLiteral("数据库文件已损坏: ") + why);
    else if (state == TFileCheck::Unchecked)
        AppLog().Add(QStringLiteral("数据库文件这次无法检查，未打开，文件保持原样: ") + why);
    if (error)
        *error = why;
    return state;
}

// A file this program made (or found empty, or set up anew) and has opened is its own, as one
// it checked.
void TrustFile(const QString& key, int generation)
{
    const QMutexLocker guard(&verdictLock());
    verdicts().insert(key, {generation, TFileCheck::Sound, {}, {}});
}

// ---- A damaged file kept aside ------------------------------------------------------------

// A damaged file kept aside: where it was, and the name it is kept under.
struct TKeptFile {
    QString path;
    QString keptAs;
};

QMutex& keptLock()
{
    static QMutex lock;
    return lock;
}

QList<TKeptFile>& keptFiles() // set aside, not yet told
{
    static QList<TKeptFile> list;
    return list;
}

// What the person is told of the files set aside: the box of a history that cannot be kept,
// with what became of it.
QString KeptFilesText(const QList<TKeptFile>& kept)
{
    QStringList parts;
    for (const TKeptFile& f : kept) {
        const QString name = QFileInfo(f.path).fileName();
        QString what = QStringLiteral("客户资料和日程的数据文件");
        QString then = QStringLiteral("已建立新的数据文件。");
        if (name.endsWith(QStringLiteral("_log.mdb"), Qt::CaseInsensitive)) {
            what = QStringLiteral("聊天记录和收件箱消息的记录文件");
            then = QStringLiteral("已建立新的记录文件，收到的消息存入新文件。");
        } else if (name.compare(QStringLiteral("data.mdb"), Qt::CaseInsensitive) == 0) {
            what = QStringLiteral("常用短语的数据文件");
        }
        parts << QStringLiteral(
                     "%1已损坏，不是可用的数据库。\n记录文件：%2\n原有记录未作改动，已原样另存为：%3\n%4")
                     .arg(what, QDir::toNativeSeparators(f.path), QDir::toNativeSeparators(f.keptAs), then);
    }
    return parts.join(QStringLiteral("\n\n"));
}

// Tells the person, once, in one box on the main thread, of every file set aside until then
// (the account's two files at a sign-in come in one box).
void TellKept(const QString& key, const QString& keptAs)
{
    const QMutexLocker guard(&keptLock());
    keptFiles().append({key, keptAs});
    if (keptFiles().size() > 1)
        return; // the box is on its way
    mainthread::Post([] {
        QList<TKeptFile> kept;
        {
            const QMutexLocker told(&keptLock());
            kept = std::exchange(keptFiles(), {});
        }
        TSkinMessage::Notify(nullptr, KeptFilesText(kept), TMessageKind::Warning);
    });
}

bool Exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Where a damaged file goes with what lies beside it: <name>.damaged, else .damaged2, .damaged3,
// ... the first under which nothing is in the way of what is moved. A name whose file is
// missing but whose -wal or -shm is there is a set-aside cut short (the file goes last): it
// takes the file, and its pieces are together again.
QString DamagedName(const QString& key)
{
    const QString base = key + QStringLiteral(".damaged");
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? base : base + QString::number(n);
        bool free = !Exists(name);
        for (const char* suffix : kBeside)
            if (Exists(name + QLatin1String(suffix)) && Exists(key + QLatin1String(suffix)))
                free = false;
        if (free)
            return name;
    }
}

// Renames without ever replacing a file.
bool MoveNoReplace(const QString& from, const QString& to)
{
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a second name, then the first goes.
    if (::link(a.constData(), b.constData()) != 0)
        return false;
    if (::unlink(a.constData()) != 0) {
        const int e = errno;
        ::unlink(b.constData());
        errno = e;
        return false;
    }
    return true;
}

// Moves a damaged file, with its -wal, -shm and -journal, to a name beside it that says so,
// byte for byte. The file goes last, and what was moved goes back when a move fails.
bool SetAside(const QString& key, QString* keptAs, QString* error)
{
    const QString kept = DamagedName(key);
    QStringList pieces;
    for (const char* suffix : kBeside)
        if (Exists(key + QLatin1String(suffix)))
            pieces << QString::fromLatin1(suffix);
    pieces << QString(); // the file itself, last
    QStringList moved;
    for (const QString& suffix : std::as_const(pieces)) {
        if (!MoveNoReplace(key + suffix, kept + suffix)) {
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            for (const QString& back : std::as_const(moved))
                MoveNoReplace(kept + back, key + back);
            if (error)
                *error = QStringLiteral("damaged database cannot be set aside (%1): %2").arg(why, key);
            return false;
        }
        moved << suffix;
    }
    *keptAs = kept;
    return true;
}

} // namespace

void OwnFile(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString key = TDbConnection::KeyOf(path);
    const QMutexLocker guard(&ownedLock());
    owned().insert(key);
}

bool CheckFiles(const QStringList& paths, bool quickOnly, TCheckStop* stop)
{
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (path.isEmpty() || !info.isFile() || info.size() == 0)
            continue; // nothing to lose, or no database: settled when it is opened
        const QString key = TDbConnection::KeyOf(path);
        const std::shared_ptr<QMutex> lock = KeyLock(key);
        const QMutexLocker guard(lock.get());
        bool known = true;
        Verdict(key, generationOf(key), nullptr, quickOnly, &known, stop);
        if (!known || (stop && stop->Stopped()))
            return false;
    }
    return true;
}

QString TDbConnection::KeyOf(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

TDbConnection::~TDbConnection()
{
    for (sqlite3_stmt* s : std::as_const(m_cache))
        sqlite3_finalize(s);
    for (auto it = m_busy.cbegin(); it != m_busy.cend(); ++it)
        if (!it.value())
            sqlite3_finalize(it.key());
    if (m_db)
        sqlite3_close_v2(m_db);
    if (m_counted)
        Release(m_path, m_opened);
}

std::shared_ptr<TDbConnection> TDbConnection::ForThread(const QString& path, bool create, QString* error)
{
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("no database file given");
        return nullptr;
    }
    const QString key = KeyOf(path);
    auto* conns = threadConnections();
    const int generation = generationOf(key);
    if (conns) {
        auto it = conns->find(key);
        if (it != conns->end()) {
            if (it.value()->m_generation == generation)
                return it.value();
            conns->erase(it); // closed on request (the file is being replaced or removed)
        }
    }
    const std::shared_ptr<QMutex> lock = KeyLock(key);
    const QMutexLocker guard(lock.get());
    const QFileInfo info(key);
    if (!create && !info.exists()) {
        if (error)
            *error = QStringLiteral("database file not found: %1").arg(path);
        return nullptr;
    }
    if (info.exists() && !info.isFile()) { // a folder, a pipe, a device: no database, never moved
        if (error)
            *error = QStringLiteral("not a database file: ") + key;
        return nullptr;
    }
    bool fresh = info.size() == 0; // missing or empty: nothing to lose
    if (fresh) {
        if (!KeepOrphanLog(key, error))
            return nullptr;
    } else {
        QString why;
        const TFileCheck state = Verdict(key, generation, &why);
        if (state == TFileCheck::Damaged && Owned(key) && !InUse(key)) {
            // The program's own file: kept aside as it is, and a new one is started.
            QString kept;
            if (!SetAside(key, &kept, &why)) {
                AppLog().Add(QStringLiteral("数据库文件已损坏，无法另存，未打开，文件保持原样: ") + why);
                if (error)
                    *error = why;
                return nullptr;
            }
            AppLog().Add(QStringLiteral("数据库文件已损坏，已原样另存为 %1，另建新文件: %2").arg(kept, key));
            TellKept(key, kept);
            fresh = true;
            create = true;
        } else if (state != TFileCheck::Sound) {
            if (error)
                *error = state == TFileCheck::Damaged ? QStringLiteral("damaged database, ") + why : why;
            return nullptr;
        }
    }
    std::shared_ptr<TDbConnection> c(new TDbConnection);
    c->m_path = key;
    c->m_generation = generation;
    Reserve(key);
    c->m_counted = true;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(key.toUtf8().constData(), &c->m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error =
                c->m_db ? QString::fromUtf8(sqlite3_errmsg(c->m_db)) : QStringLiteral("cannot open database");
        return nullptr;
    }
    c->m_opened = true;
    sqlite3_extended_result_codes(c->m_db, 1);
    sqlite3_busy_timeout(c->m_db, kBusyTimeoutMs);
    // WAL lets the search thread read while the main thread writes; NORMAL is safe with WAL.
    // A file that cannot switch (read-only media) is still used; a file that is no SQLite
    // database (a Jet file from another installation) is refused here with a clear error.
    QString err;
    if (!c->run("PRAGMA journal_mode=WAL", &err) && !c->run("SELECT count(*) FROM sqlite_master", &err)) {
        if (error)
            *error = err + QStringLiteral(": ") + key;
        return nullptr;
    }
    c->run("PRAGMA synchronous=NORMAL");
    if (!jetsql::RegisterJetFunctions(c->m_db)) {
        if (error)
            *error = QStringLiteral("cannot register the Jet functions");
        return nullptr;
    }
    if (fresh)
        TrustFile(key, generation);
    if (conns)
        conns->insert(key, c); // else the thread is ending: the caller's use closes it
    return c;
}

void TDbConnection::CloseAll(const QString& path)
{
    const QString key = KeyOf(path);
    {
        QMutexLocker guard(&generationLock());
        ++generations()[key];
    }
    if (auto* conns = threadConnections())
        conns->remove(key);
}

void TDbConnection::CloseThread()
{
    if (auto* conns = threadConnections())
        conns->clear();
}

QString TDbConnection::lastError() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

bool TDbConnection::run(const char* sql, QString* error)
{
    char* msg = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        if (error)
            *error = msg ? QString::fromUtf8(msg) : lastError();
        sqlite3_free(msg);
        return false;
    }
    return true;
}

sqlite3_stmt* TDbConnection::prepare(const QString& sql, QString* error, QString* rest)
{
    if (rest)
        rest->clear();
    auto it = m_cache.find(sql);
    if (it != m_cache.end() && !m_busy.contains(it.value())) {
        sqlite3_stmt* s = it.value();
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        m_busy.insert(s, true);
        return s;
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* s = nullptr;
    const char* tail = nullptr;
    const int rc =
        sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &s, &tail);
    if (rc != SQLITE_OK) {
        if (error)
            *error = lastError();
        sqlite3_finalize(s);
        return nullptr;
    }
    if (!s) {
        if (error)
            error->clear();
        return nullptr;
    }
    const qsizetype used = tail ? tail - utf8.constData() : utf8.size();
    const QString after =
        used < utf8.size() ? QString::fromUtf8(utf8.constData() + used, utf8.size() - used) : QString();
    if (rest)
        *rest = after;
    bool onlyOne = true;
    for (QChar ch : after)
        if (!ch.isSpace() && ch != u';')
            onlyOne = false;
    const bool cacheable = it == m_cache.end() && onlyOne;
    if (cacheable) {
        if (m_cache.size() >= kStatementCacheSize) {
            for (auto e = m_cache.begin(); e != m_cache.end(); ++e) {
                if (!m_busy.contains(e.value())) {
                    sqlite3_finalize(e.value());
                    m_cache.erase(e);
                    break;
                }
            }
        }
        m_cache.insert(sql, s);
    }
    m_busy.insert(s, cacheable);
    return s;
}

void TDbConnection::release(sqlite3_stmt* stmt)
{
    if (!stmt)
        return;
    const auto it = m_busy.find(stmt);
    if (it == m_busy.end()) {
        sqlite3_finalize(stmt);
        return;
    }
    const bool cached = it.value();
    m_busy.erase(it);
    if (cached) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    } else {
        sqlite3_finalize(stmt);
    }
}

bool BindValue(sqlite3_stmt* stmt, int index, const QVariant& value)
{
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::QString: { // the common case, without a copy of the text
            const QString& text = *static_cast<const QString*>(value.constData());
            if (text.isEmpty()) {
                rc = sqlite3_bind_text(stmt, index, "", 0, SQLITE_STATIC);
                break;
            }
            const QByteArray t = text.toUtf8();
            rc = sqlite3_bind_text(stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob64(stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
            rc = sqlite3_bind_int(stmt, index, *static_cast<const int*>(value.constData()));
            break;
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(stmt, index, value.toLongLong());
            break;
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(stmt, index, qint64(value.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, index, value.toDouble());
            break;
        case QMetaType::QDateTime: {
            if (!value.toDateTime().isValid()) {
                rc = sqlite3_bind_null(stmt, index);
                break;
            }
            const QByteArray t = jetsql::DateTimeText(value.toDateTime()).toUtf8();
            rc = sqlite3_bind_text(stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate: {
            const QByteArray t =
                (value.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"))
                    .toUtf8();
            rc = sqlite3_bind_text(stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = value.toString().toUtf8();
            rc = sqlite3_bind_text(stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        }
    }
    return rc == SQLITE_OK;
}

bool BindValueInto(sqlite3_stmt* stmt, int index, const QVariant& value, QByteArray& buffer)
{
    // Text that is no valid UTF-16 keeps the bytes toUtf8 makes of it (BindValue).
    if (value.typeId() != QMetaType::QString)
        return BindValue(stmt, index, value);
    const QString& text = *static_cast<const QString*>(value.constData());
    if (text.isEmpty() || !text.isValidUtf16())
        return BindValue(stmt, index, value);
    buffer.resize(text.size() * 3); // the most UTF-8 one UTF-16 unit takes
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const char* end = utf8.appendToBuffer(buffer.data(), text);
    return sqlite3_bind_text(stmt, index, buffer.constData(), int(end - buffer.constData()), SQLITE_STATIC) ==
           SQLITE_OK;
}

QVariant ColumnValue(sqlite3_stmt* stmt, int index)
{
    switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, index));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, index)),
                                          sqlite3_column_bytes(stmt, index)));
    case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(stmt, index);
        return QVariant(QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(stmt, index)));
    }
    default:
        return QVariant();
    }
}

} // namespace qvdb
