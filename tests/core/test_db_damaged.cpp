// A database file as a run that ended without closing it leaves it: the file, and beside it the
// -wal holding the changes of that run and the -shm. The check made before it is opened for
// writing reads it in place, whatever room the temporary folder has, and leaves the three byte
// for byte whatever it finds. Damaged past its first 100 bytes (the header still SQLite's), a
// file a person hands in stays refused and unchanged through every use; one of the program's own
// (the account's databases) is set aside whole under a name that says so and a new one is used.
// The same file undamaged opens with the changes the -wal holds.
#include "core/QvDb.h"
#include "core/QvDbCatalog.h"
#include "core/QvDb_check.h"
#include "tests/support/FileBytes.h"
#include "tests/support/client/Capabilities.h"
#include "tests/support/client/QtPrinters.h"
#include "tests/support/client/SmallDisk.h"
#include "tests/support/client/TestDatabase.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const kSuffixes[] = {"", "-wal", "-shm"};

// Writes a database in WAL mode and leaves it as a killed writer does: 300 rows checkpointed
// into the file, then an index and 200 rows that are only in the -wal. withLog false: the
// writer closed and took its -wal and -shm with it.
bool LeaveDatabase(const QString& path, bool withLog)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        return false;
    QString sql = QStringLiteral("pragma journal_mode=wal; create table 聊天记录(ID integer primary key, "
                                 "聊天内容 text); begin;");
    for (int i = 0; i < 300; ++i)
        sql += QStringLiteral("insert into 聊天记录(聊天内容) values('第%1句 %2');")
                   .arg(i)
                   .arg(QString(40, u'x'));
    sql += QStringLiteral("commit; pragma wal_checkpoint(truncate); pragma wal_autocheckpoint=0;"
                          "create index 内容 on 聊天记录(聊天内容); begin;");
    for (int i = 300; i < 500; ++i)
        sql += QStringLiteral("insert into 聊天记录(聊天内容) values('第%1句');").arg(i);
    sql += QStringLiteral("commit;");
    bool ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (ok && withLog) {
        // The files as they are while the writer lives: what a kill leaves.
        const QString kept = path + QStringLiteral(".left");
        for (const char* suffix : kSuffixes)
            ok = ok && QFile::copy(path + QLatin1String(suffix), kept + QLatin1String(suffix));
    }
    sqlite3_close_v2(db);
    if (ok && withLog) {
        for (const char* suffix : kSuffixes) {
            QFile::remove(path + QLatin1String(suffix));
            ok = ok && QFile::rename(path + QStringLiteral(".left") + QLatin1String(suffix),
                                     path + QLatin1String(suffix));
        }
    }
    return ok;
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The file's first 100 bytes (its header), then bytes of no format, as long as it was.
bool DamagePastHeader(const QString& path)
{
    QByteArray bytes = testfiles::Bytes(path);
    if (bytes.size() <= 100)
        return false;
    return WriteBytes(path, bytes.left(100) + testfiles::Noise(int(bytes.size()) - 100));
}

// The fuzz input that found a file not found sound written: a database header of page size
// 512 over 502 bytes, and a WAL from the WAL magic number on ("unsupported file format").
bool LeaveUnsupportedFormat(const QString& path)
{
    const QByteArray input =
        testfiles::Bytes(QStringLiteral(TAVIMO_LOCALDB_CORPUS "/unsupported-format-written"));
    const qsizetype walAt = input.indexOf(QByteArrayView("\x37\x7f\x06\x82", 4));
    return walAt == 502 && WriteBytes(path, input.left(walAt)) &&
           WriteBytes(path + QStringLiteral("-wal"), input.mid(walAt));
}

std::string Digests(const QString& path)
{
    QStringList digests;
    for (const char* suffix : kSuffixes)
        digests << QString::fromLatin1(testfiles::Digest(path + QLatin1String(suffix)));
    return digests.join(u' ').toStdString();
}

// What the file's folder holds.
QStringList Names(const QString& path)
{
    return QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Every file under a folder other than the filler of a full disk.
QStringList FilesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        if (!name.endsWith(QStringLiteral("/.filler")))
            files << name;
    }
    return files;
}

// TMPDIR on a full tmpfs for the life of the object.
class FullTemporaryFolder {
public:
    FullTemporaryFolder() : m_disk(64 * 1024), m_was(qgetenv("TMPDIR"))
    {
        if (!m_disk.mounted())
            return;
        m_disk.fill();
        qputenv("TMPDIR", m_disk.path().toUtf8());
    }
    ~FullTemporaryFolder()
    {
        if (m_was.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_was);
    }
    bool ready() const { return m_disk.mounted(); }
    QStringList files() const { return FilesUnder(m_disk.path()); }

private:
    SmallDisk m_disk;
    QByteArray m_was;
};

int Rows(TQvDatabase& db, const QString& conn, QString* error)
{
    const TDbRows rows = db.Query(conn, QStringLiteral("select count(*) from 聊天记录"));
    if (error)
        *error = rows.error;
    return rows.ok && !rows.isEmpty() ? rows.rows[0][0].toInt() : -1;
}

} // namespace

TEST(DamagedDatabase, IsFoundWithoutWritingAndNeverOpenedForWriting)
{
    struct Case {
        const char* name;
        bool withLog;
        bool damaged;
    };
    const Case cases[] = {
        {"the log of a killed run beside it, damaged past the header", true, true},
        {"closed as it should be, damaged past the header", false, true},
        {"the log of a killed run beside it, undamaged", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Cdemo_log.mdb"));
        ASSERT_TRUE(LeaveDatabase(path, c.withLog));
        if (c.withLog) {
            ASSERT_GT(QFile(path + QStringLiteral("-wal")).size(), 0);
            ASSERT_TRUE(QFile::exists(path + QStringLiteral("-shm")));
        }
        if (c.damaged) {
            ASSERT_TRUE(DamagePastHeader(path));
        }
        const std::string before = Digests(path);

        QString why;
        EXPECT_EQ(qvdb::CheckWithoutWriting(path, &why),
                  c.damaged ? qvdb::TFileCheck::Damaged : qvdb::TFileCheck::Sound)
            << why.toStdString();
        EXPECT_EQ(Digests(path), before);

        // Every use the client makes of it: a line stored, the history read, the tables listed.
        TQvDatabase db;
        const QString conn = TQvDatabase::ConnectionStringFor(path);
        QString error;
        const int stored = db.ExecSQL(conn, QStringLiteral("insert into 聊天记录(聊天内容) values(?)"),
                                      {QStringLiteral("新的一句")}, &error);
        const TDbRows rows = db.Query(conn, QStringLiteral("select count(*) from 聊天记录"));
        QStringList tables;
        db.GetTableNames(conn, tables, false);
        TQvDatabase::CloseConnections(conn);
        if (c.damaged) {
            EXPECT_EQ(stored, -1);
            EXPECT_TRUE(error.contains(QStringLiteral("malformed"))) << error.toStdString();
            EXPECT_FALSE(rows.ok);
            EXPECT_TRUE(tables.isEmpty());
            EXPECT_EQ(Digests(path), before);
        } else {
            EXPECT_EQ(stored, 1) << error.toStdString();
            ASSERT_TRUE(rows.ok) << rows.error.toStdString();
            EXPECT_EQ(rows.rows[0][0].toInt(), 501); // the -wal's 200 rows are there
        }
    }
}

// A file this program may not read cannot be checked, by its header or whole: it is not known to
// be damaged (it would be set aside as damaged, the person told so). Read by a user other than
// the file's owner (root reads every file).
TEST(DamagedDatabase, AFileThatCannotBeReadIsUnchecked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Cdemo_log.mdb"));
    ASSERT_TRUE(LeaveDatabase(path, false));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(9);
        QString why;
        const int header = int(qvdb::CheckHeader(path, &why));
        const int whole = int(qvdb::CheckWithoutWriting(path, &why));
        ::_exit(header * 3 + whole);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int unchecked = int(qvdb::TFileCheck::Unchecked);
    EXPECT_EQ(WEXITSTATUS(status), unchecked * 3 + unchecked)
        << "header " << WEXITSTATUS(status) / 3 << ", whole " << WEXITSTATUS(status) % 3
        << " (0 sound, 1 damaged)";
}

// The check reads the file where it lies: a temporary folder without room changes nothing, no
// file appears there or beside the database, and the file, its -wal and its -shm stay byte for
// byte whatever SQLite answers. Only "ok" is sound.
TEST(DamagedDatabase, TheCheckReadsInPlaceAndLeavesEveryFileAsItWas)
{
    QTemporaryDir folders; // before the temporary folder is full
    FullTemporaryFolder tmp;
    if (!tmp.ready())
        TAVIMO_SKIP_WITHOUT("a tmpfs mount (root)");
    struct Case {
        const char* name;
        std::function<bool(const QString&)> leave;
        qvdb::TFileCheck found;
    };
    const auto killed = [](const QString& p) { return LeaveDatabase(p, true); };
    const Case cases[] = {
        {"closed as it should be", [](const QString& p) { return LeaveDatabase(p, false); },
         qvdb::TFileCheck::Sound},
        {"the log of a killed run beside it", killed, qvdb::TFileCheck::Sound},
        {"the -wal of a killed run without its -shm",
         [&](const QString& p) { return killed(p) && QFile::remove(p + QStringLiteral("-shm")); },
         qvdb::TFileCheck::Sound},
        {"a -wal holding only its header",
         [&](const QString& p) { return killed(p) && QFile(p + QStringLiteral("-wal")).resize(32); },
         qvdb::TFileCheck::Sound},
        {"damaged past the header, the log of a killed run beside it",
         [&](const QString& p) { return killed(p) && DamagePastHeader(p); }, qvdb::TFileCheck::Damaged},
        {"bytes of no format from the first one on",
         [](const QString& p) { return WriteBytes(p, testfiles::Noise(64 * 1024)); },
         qvdb::TFileCheck::Damaged},
        {"a header SQLite reads as an unsupported file format, and a WAL", LeaveUnsupportedFormat,
         qvdb::TFileCheck::Damaged},
        {"cut to half its length",
         [](const QString& p) { return LeaveDatabase(p, false) && QFile(p).resize(QFileInfo(p).size() / 2); },
         qvdb::TFileCheck::Damaged},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = folders.filePath(QString::number(++n));
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString path = dir + QStringLiteral("/Cdemo_log.mdb");
        ASSERT_TRUE(c.leave(path));
        const std::string before = Digests(path);
        const QStringList beside = Names(path);

        QString why;
        EXPECT_EQ(qvdb::CheckWithoutWriting(path, &why), c.found) << why.toStdString();
        EXPECT_EQ(Digests(path), before);
        EXPECT_EQ(Names(path), beside);
        EXPECT_TRUE(tmp.files().isEmpty()) << tmp.files().join(u' ').toStdString();
    }
}

// The check makes no copy: a large history opens with a temporary folder that has no room for
// it, as before the check.
TEST(DamagedDatabase, AHealthyFileIsUsedWithoutRoomInTheTemporaryFolder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Cdemo_log.mdb"));
    ASSERT_TRUE(LeaveDatabase(path, true));
    FullTemporaryFolder tmp;
    if (!tmp.ready())
        TAVIMO_SKIP_WITHOUT("a tmpfs mount (root)");
    QString why;
    EXPECT_EQ(qvdb::CheckWithoutWriting(path, &why), qvdb::TFileCheck::Sound) << why.toStdString();

    TQvDatabase db;
    const QString conn = TQvDatabase::ConnectionStringFor(path);
    QString error;
    const int stored = db.ExecSQL(conn, QStringLiteral("insert into 聊天记录(聊天内容) values(?)"),
                                  {QStringLiteral("新的一句")}, &error);
    const TDbRows rows = db.Query(conn, QStringLiteral("select count(*) from 聊天记录"));
    TQvDatabase::CloseConnections(conn);
    EXPECT_EQ(stored, 1) << error.toStdString();
    ASSERT_TRUE(rows.ok) << rows.error.toStdString();
    EXPECT_EQ(rows.rows[0][0].toInt(), 501);
}

namespace {

// An account's databases opened as the sign-in opens them (OpenUser), in a program folder of
// the test's own; Reopen closes them and opens them again as the next start does.
class AccountFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(account.Prepare(QStringLiteral("demo")));
        ASSERT_TRUE(account.db->OpenUser());
        logDb = account.db->LogDbPath;
        ASSERT_TRUE(QFileInfo::exists(logDb));
        Close();
    }
    void Close()
    {
        for (const QString& c : {account.db->UserConnection, account.db->LogConnection})
            TQvDatabase::CloseConnections(c);
    }
    bool Reopen()
    {
        Close();
        account.db = std::make_unique<TQvDatabase>();
        account.db->Account = QStringLiteral("demo");
        return account.db->OpenUser();
    }
    int Store(const QString& line, QString* error = nullptr)
    {
        return account.db->ExecSQL(account.db->LogConnection,
                                   QStringLiteral("insert into 聊天记录(聊天内容) values(?)"), {line}, error);
    }

    clienttest::TAccountDb account;
    QString logDb;
};

} // namespace

// A damaged log database of the account is kept whole beside it, under a name that says so
// (a number added when that is taken), with its -wal and -shm, so that the three still open
// together; a new one with every table takes the lines, and the program is told once.
TEST_F(AccountFiles, ADamagedOneIsSetAsideWholeAndANewOneIsUsed)
{
    struct Case {
        const char* name;
        std::function<bool(const QString&)> leave;
        const char* keptAs;
    };
    const Case cases[] = {
        {"damaged past the header, the log of a killed run beside it",
         [](const QString& p) { return LeaveDatabase(p, true) && DamagePastHeader(p); }, ".damaged"},
        {"a header SQLite reads as an unsupported file format, and a WAL", LeaveUnsupportedFormat,
         ".damaged2"},
        {"bytes of no format from the first one on",
         [](const QString& p) { return WriteBytes(p, testfiles::Noise(64 * 1024)); }, ".damaged3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Close();
        for (const char* suffix : kSuffixes)
            QFile::remove(logDb + QLatin1String(suffix));
        ASSERT_TRUE(c.leave(logDb));
        const std::string before = Digests(logDb);

        ASSERT_TRUE(Reopen());
        const QString kept = logDb + QLatin1String(c.keptAs);
        EXPECT_EQ(Digests(kept), before);
        QString error;
        EXPECT_EQ(Store(QString::fromUtf8(c.name), &error), 1) << error.toStdString();
        QStringList tables;
        account.db->GetTableNames(account.db->LogConnection, tables, false);
        for (const TQvTableDef& t : QvTableCatalog())
            if (t.db == TQvDbKind::Log) {
                EXPECT_TRUE(tables.contains(t.name)) << t.name.toStdString();
            }
        Close();
        EXPECT_EQ(Digests(kept), before);
    }
    // The new file is sound at the next start, and nothing more is set aside.
    const QStringList kept = Names(logDb).filter(QStringLiteral(".damaged"));
    ASSERT_TRUE(Reopen());
    EXPECT_EQ(Rows(*account.db, account.db->LogConnection, nullptr), 1);
    EXPECT_EQ(Names(logDb).filter(QStringLiteral(".damaged")), kept);
}

// Where the damaged file cannot be set aside (its folder is read-only), nothing opens it and it
// stays as it was.
TEST_F(AccountFiles, ADamagedOneThatCannotBeSetAsideIsNotOpened)
{
    SmallDisk disk(8 * 1024 * 1024);
    if (!disk.mounted())
        TAVIMO_SKIP_WITHOUT("a tmpfs mount (root)");
    Close();
    CurrentAccount().UserDir = disk.path(QStringLiteral("demo/"));
    ASSERT_TRUE(Reopen());
    logDb = account.db->LogDbPath;
    ASSERT_TRUE(logDb.startsWith(disk.path()));
    Close();
    for (const char* suffix : kSuffixes)
        QFile::remove(logDb + QLatin1String(suffix));
    ASSERT_TRUE(LeaveDatabase(logDb, true) && DamagePastHeader(logDb));
    const std::string before = Digests(logDb);
    ASSERT_EQ(QProcess::execute(QStringLiteral("mount"),
                                {QStringLiteral("-o"), QStringLiteral("remount,ro"), disk.path()}),
              0);

    Reopen();
    QString error;
    EXPECT_EQ(Store(QStringLiteral("新的一句"), &error), -1);
    EXPECT_TRUE(error.contains(QStringLiteral("cannot be set aside"))) << error.toStdString();
    Close();
    QProcess::execute(QStringLiteral("mount"),
                      {QStringLiteral("-o"), QStringLiteral("remount,rw"), disk.path()});
    EXPECT_EQ(Digests(logDb), before);
    EXPECT_EQ(Names(logDb).filter(QStringLiteral(".damaged")), QStringList());
}

// A check that cannot be made (SQLite has no memory for it) finds nothing: the file is neither
// opened nor set aside, for the rest of the run, and stays as it was.
TEST_F(AccountFiles, OneThatCannotBeCheckedIsNeitherOpenedNorSetAside)
{
    for (const char* suffix : kSuffixes)
        QFile::remove(logDb + QLatin1String(suffix));
    ASSERT_TRUE(LeaveDatabase(logDb, true));
    const std::string before = Digests(logDb);
    const QString conn = TQvDatabase::ConnectionStringFor(logDb);

    account.db = std::make_unique<TQvDatabase>();
    account.db->Account = QStringLiteral("demo");
    const sqlite3_int64 limit = sqlite3_hard_heap_limit64(sqlite3_memory_used() + 4096);
    const TDbRows unchecked = account.db->Query(conn, QStringLiteral("select count(*) from 聊天记录"));
    sqlite3_hard_heap_limit64(limit);
    EXPECT_FALSE(unchecked.ok);
    EXPECT_TRUE(unchecked.error.contains(QStringLiteral("cannot check"))) << unchecked.error.toStdString();
    QString error;
    EXPECT_EQ(account.db->ExecSQL(conn, QStringLiteral("insert into 聊天记录(聊天内容) values(?)"),
                                  {QStringLiteral("新的一句")}, &error),
              -1);
    Close();
    EXPECT_EQ(Digests(logDb), before);
    EXPECT_EQ(Names(logDb).filter(QStringLiteral(".damaged")), QStringList());
}

// Only a file exactly as a normal close of this program left it is settled by its header: a
// change made outside since, with the file's time of change put back, is read whole and found.
TEST_F(AccountFiles, OnlyAFileAsANormalCloseLeftItIsSettledByItsHeader)
{
    ASSERT_TRUE(Reopen());
    ASSERT_EQ(Store(QStringLiteral("一句")), 1);
    Close();
    ASSERT_FALSE(QFileInfo::exists(logDb + QStringLiteral("-wal")));

    struct stat was {};
    ASSERT_EQ(::stat(QFile::encodeName(logDb).constData(), &was), 0);
    ASSERT_TRUE(DamagePastHeader(logDb));
    const timespec times[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(logDb).constData(), times, 0), 0);
    const std::string before = Digests(logDb);

    ASSERT_TRUE(Reopen());
    EXPECT_EQ(Digests(logDb + QStringLiteral(".damaged")), before);
    QString error;
    EXPECT_EQ(Store(QStringLiteral("新的一句"), &error), 1) << error.toStdString();
}
