#include "core/QvDb_conn.h"

#include "core/JetSql.h"
#include "core/QvDb_check.h"
#include "core/WriteLog.h"
#include "platform/SafeWrite.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringEncoder>
#include <sqlite3.h>

namespace qvdb {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr int kStatementCacheSize = 96;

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

// Whether the file may be opened for writing. SQLite opened on a file that is not a database
// reads page 1 from the WAL a previous run left beside it, takes the file for its own and
// rewrites it at the next checkpoint (the WAL then goes too). A file whose header is not
// SQLite's is refused before anything opens it, so that it and its WAL stay as they are.
// A WAL beside an empty file belongs to a file that is gone (a database in WAL mode always
// has its first page written); SQLite would delete it, so it is set aside before the empty
// file is set up as new.
bool UsableFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (file.size() == 0) {
        const QString wal = path + QStringLiteral("-wal");
        if (QFileInfo(wal).size() > 0) {
            const QString kept = safewrite::UnusedName(wal + QStringLiteral(".orphan"));
            if (!QFile::rename(wal, kept)) {
                if (error)
                    *error = QStringLiteral("cannot set aside the log of an empty database: ") + wal;
                return false;
            }
            AppLog().Add(QStringLiteral("空数据库旁的日志文件已另存为 ") + kept);
        }
        return true;
    }
    QByteArray header;
    if (file.open(QIODevice::ReadOnly))
        header = file.read(100);
    if (header.size() == 100 && header.startsWith(QByteArrayView("SQLite format 3\0", 16))) {
        const uint pageSize = (uchar(header[16]) << 8) | uchar(header[17]);
        const bool powerOfTwo = pageSize == 1 || (pageSize >= 512 && (pageSize & (pageSize - 1)) == 0);
        if (powerOfTwo && uchar(header[21]) == 64 && uchar(header[22]) == 32 && uchar(header[23]) == 32)
            return true;
    }
    if (error) // the words SQLite uses, so that callers read the reason as a damaged file
        *error = (header.isEmpty() && !file.isOpen() ? file.errorString()
                                                     : QStringLiteral("file is not a database")) +
                 QStringLiteral(": ") + path;
    return false;
}

// What the last check of a file found (CheckedFile).
struct TVerdict {
    int generation = 0;
    bool sound = false;
    QString stamp; // of the file and its -wal when it was found damaged
    QString error;
};

// Size and time of change of the file and its -wal.
QString stampOf(const QString& path)
{
    QString stamp;
    for (const QString& name : {path, path + QStringLiteral("-wal")}) {
        const QFileInfo info(name);
        stamp += QStringLiteral("%1/%2;").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    }
    return stamp;
}

QMutex& verdictLock() // one check at a time; a second thread waits for the first's verdict
{
    static QMutex lock;
    return lock;
}

QHash<QString, TVerdict>& verdicts()
{
    static QHash<QString, TVerdict> map;
    return map;
}

// Whether a file that holds a database may be opened for writing: it is checked without being
// written to (CheckWithoutWriting) before this program first opens it, and again after its
// connections were closed on request (it may have been replaced). From the first connection on
// the file is this program's own, and another thread's connection opens without a check. A
// file found damaged stays refused until it changes (a person put it right or replaced it); a
// file that could not be checked (no room for its copy) is used as it always was.
bool CheckedFile(const QString& key, int generation, QString* error)
{
    const QMutexLocker guard(&verdictLock());
    const auto it = verdicts().constFind(key);
    if (it != verdicts().cend() && it->generation == generation && (it->sound || it->stamp == stampOf(key))) {
        if (!it->sound && error)
            *error = it->error;
        return it->sound;
    }
    const QString stamp = stampOf(key);
    QString why;
    const TFileCheck state = CheckWithoutWriting(key, &why);
    if (state == TFileCheck::Unchecked) {
        // No room for the copy (a large history, a small temporary folder): the file is used
        // as it always was rather than refused, and is this program's own from now on.
        AppLog().Add(QStringLiteral("数据库文件无法检查，照常打开: ") + why);
        verdicts().insert(key, {generation, true, {}, {}});
        return true;
    }
    verdicts().insert(key, {generation, state == TFileCheck::Sound, stamp, why});
    if (state == TFileCheck::Sound)
        return true;
    AppLog().Add(QStringLiteral("数据库文件已损坏，未打开，文件保持原样: ") + why);
    if (error)
        *error = why;
    return false;
}

// A file this program made (or found empty) and has opened is its own, as one it checked.
void TrustFile(const QString& key, int generation)
{
    const QMutexLocker guard(&verdictLock());
    verdicts().insert(key, {generation, true, {}, {}});
}

} // namespace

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
    if (!create && !QFileInfo::exists(key)) {
        if (error)
            *error = QStringLiteral("database file not found: %1").arg(path);
        return nullptr;
    }
    const bool fresh = QFileInfo(key).size() == 0; // missing or empty: nothing to lose
    if (!UsableFile(key, error) || (!fresh && !CheckedFile(key, generation, error)))
        return nullptr;
    std::shared_ptr<TDbConnection> c(new TDbConnection);
    c->m_path = key;
    c->m_generation = generation;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(key.toUtf8().constData(), &c->m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error =
                c->m_db ? QString::fromUtf8(sqlite3_errmsg(c->m_db)) : QStringLiteral("cannot open database");
        return nullptr;
    }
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
