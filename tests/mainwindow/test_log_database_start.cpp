// The account's history database (Cdemo_log.mdb) as the next start finds it. A run of the client
// is this program started again in its role (LogDatabaseRole), on one program folder the test
// keeps for every run; it signs in to the test server and ends when told, or by a signal.
// - A run ended by SIGTERM leaves the file's -wal and -shm; the file is then replaced by 64 KB of
//   garbage, or by its own first 100 bytes (its header) followed by garbage, also as a history
//   larger than the room of a temporary folder on a 1 MB disk. The next run keeps the file, its
//   -wal and its -shm byte for byte beside it as Cdemo_log.mdb.damaged (and -wal, -shm), starts a
//   new history that stores and acknowledges the lines the server kept meanwhile, and says once,
//   in one box, where the old one is kept; the run after it says nothing.
// - A large history that no run of this program closed is read whole before it is used: a start
//   killed meanwhile leaves nothing of it in the temporary folder, and the window's thread goes on
//   serving its events while it is read.
// - A file emptied to 0 bytes, or a database without a single table, holds nothing to lose: the
//   next start sets it up as new and keeps the line that comes.
#include "conversations/URichEdit.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "core/QvDbCatalog.h"
#include "mainwindow/w_main.h"
#include "platform/MessageBox.h"
#include "tests/support/FileBytes.h"
#include "tests/support/client/Capabilities.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/client/RoleProcess.h"
#include "tests/support/client/SmallDisk.h"
#include "tests/support/testserver/TestCommServer.h"
#include "tests/support/testserver/TsRawClient.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

using namespace testserver;

namespace {

const char* const FolderVariable = "TAVIMO_LOGDB_FOLDER";
const char* const PortVariable = "TAVIMO_LOGDB_SERVER";
const QString StopFile = QStringLiteral("stop-run");
constexpr qint64 kDemo = 10000001;
constexpr qint64 kLisi = 10000002;

// Makes the file a large history as another program (or a run that was ended) leaves it: a
// table of `megabytes` MB beside what it holds, written by SQLite itself, so that this program's
// stamp of a normal close no longer matches and the next start reads the file whole.
bool Enlarge(const QString& path, int megabytes)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
              SQLITE_OK;
    const QByteArray sql =
        QStringLiteral("create table 大表(内容 blob); insert into 大表(内容) with recursive "
                       "n(i) as (select 1 union all select i + 1 from n where i < %1) "
                       "select randomblob(4000) from n;")
            .arg(megabytes * 256)
            .toUtf8();
    ok = ok && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok && !QFileInfo::exists(path + QStringLiteral("-wal"));
}

// The files under a folder that hold a database or a WAL (by their first bytes).
QStringList DatabasesUnder(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray head = file.read(16);
        if (head.startsWith(QByteArrayView("SQLite format 3\0", 16)) || head.startsWith("\x37\x7f\x06\x82") ||
            head.startsWith("\x37\x7f\x06\x83"))
            found << file.fileName();
    }
    return found;
}

// Whether the process holds the file open for reading only (as the check reads it; the
// connections that write hold it open for writing).
bool OpenForReading(qint64 pid, const QString& path)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QString& fd : QDir(fds).entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        if (QFileInfo(fds + u'/' + fd).symLinkTarget() != target)
            continue;
        QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("flags:") && (line.mid(6).trimmed().toInt(nullptr, 8) & 3) == 0)
                return true;
    }
    return false;
}

} // namespace

// One run of the client (started by LogDatabaseAtStart below, skipped otherwise): signs in,
// writes the texts of the boxes it shows to its output, and ends when the stop file appears.
TEST(LogDatabaseRole, Run)
{
    const QString folder = qEnvironmentVariable(FolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "started by LogDatabaseAtStart only";
    clienttest::TMainSession run;
    qputenv("TAVIMO_HOME", folder.toUtf8());
    ASSERT_TRUE(InitAppFolders());
    const QString skin = QStringLiteral("/skins/蓝色/");
    QDir().mkpath(folder + skin);
    for (const QString& name : QDir(clienttest::BinDir() + skin).entryList(QDir::Files))
        QFile::copy(clienttest::BinDir() + skin + name, folder + skin + name);
    TSkinMessage::SetResponder([](TMessageKind, const QString& text) {
        std::printf("box: %s\n", QString(text).replace(u'\n', u' ').toUtf8().constData());
        std::fflush(stdout);
        return mrOk;
    });
    clienttest::TMainSession::PointAt(quint16(qEnvironmentVariableIntValue(PortVariable)));
    ASSERT_TRUE(run.OpenWindow());
    run.Login(QStringLiteral("demo"));
    ASSERT_TRUE(clienttest::WaitFor(
        [&] {
            return run.form->MainUIEntered() &&
                   run.form->Bars.ColleagueBar->FindMemberNode(QString::number(kLisi)) != nullptr;
        },
        30000));
    std::puts("signed-in");
    std::fflush(stdout);
    EXPECT_TRUE(clienttest::WaitFor([&] { return QFile::exists(folder + u'/' + StopFile); }, 240000));
}

namespace {

class LogDatabaseAtStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty(FolderVariable))
            GTEST_SKIP();
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(folder.isValid());
        QDir().mkpath(home());
        logDb = home() + QStringLiteral("/demo/Cdemo_log.mdb");
    }
    void TearDown() override
    {
        if (run)
            Stop();
    }

    QString home() const { return folder.filePath("home"); }

    // A run of the client started (with TMPDIR as given, else this program's).
    void Launch(const QString& tmpdir = {})
    {
        output.clear();
        QFile::remove(home() + u'/' + StopFile);
        run = clienttest::StartRole("LogDatabaseRole.Run",
                                    {{FolderVariable, home()},
                                     {PortVariable, QString::number(server.port())},
                                     {"TMPDIR", tmpdir.isEmpty() ? QDir::tempPath() : tmpdir}});
    }
    // A run of the client, signed in and ready.
    bool Start(const QString& tmpdir = {})
    {
        Launch(tmpdir);
        return clienttest::ReadRoleUntil(
                   *run, output, [&] { return output.contains("signed-in") && Ready(); }, 60000) &&
               run->state() == QProcess::Running;
    }
    bool Ready() const
    {
        for (const SessionInfo& s : server.sessions())
            if (s.user == kDemo && s.ready)
                return true;
        return false;
    }
    // Ends the run as a person closes the program.
    bool Stop()
    {
        QFile(home() + u'/' + StopFile).open(QIODevice::WriteOnly);
        const bool ended = clienttest::WaitForRoleEnd(*run, output, 30000);
        const bool clean = ended && run->exitStatus() == QProcess::NormalExit && run->exitCode() == 0;
        run.reset();
        return clean && clienttest::WaitFor([&] { return server.sessionOf(kDemo) == 0; }, 30000);
    }
    // Ends the run by SIGTERM, as the system ends a program it shuts down.
    bool Terminate()
    {
        ::kill(pid_t(run->processId()), SIGTERM);
        const bool ended = run->waitForFinished(30000);
        run.reset();
        return ended && clienttest::WaitFor([&] { return server.sessionOf(kDemo) == 0; }, 30000);
    }
    // A history file, its -wal and its -shm as their digests ("missing" for a missing one).
    static std::string Digests(const QString& path)
    {
        QStringList digests;
        for (const char* suffix : {"", "-wal", "-shm"})
            digests << QString::fromLatin1(testfiles::Digest(path + QLatin1String(suffix)));
        return digests.join(u' ').toStdString();
    }
    std::string Digests() const { return Digests(logDb); }
    // A chat line from 李四 that the server keeps until the client is there to take it.
    void KeepForLater(const QString& text)
    {
        PushOptions kept;
        kept.compress = true;
        kept.queueIfOffline = true;
        server.push(kDemo, 29, chatXml(kLisi, QString::number(kDemo) + u',', text), kept);
    }
    // The texts of the lines stored in the history file.
    QStringList StoredLines() const
    {
        TQvDatabase reader;
        const QString connection = TQvDatabase::ConnectionStringFor(logDb);
        const TDbRows rows = reader.Query(connection, QStringLiteral("select 聊天内容 from 聊天记录"));
        QStringList lines;
        for (const QVariantList& row : rows.rows)
            lines << MessageContentText(row[0].toByteArray()).trimmed();
        TQvDatabase::CloseConnections(connection);
        return lines;
    }
    int Acks(qint64 from) const { return server.countEvents(EventKind::AckReceived, 29, from); }
    // Whether the client acknowledged the chat line pushed with this number.
    bool Acked(quint32 push, qint64 from) const
    {
        return server.seen(
            [&](const Event& e) { return e.kind == EventKind::AckReceived && e.code == 29 && e.seq == push; },
            from);
    }

    TestCommServer server{DemoCompany()};
    QTemporaryDir folder;
    std::unique_ptr<QProcess> run;
    QByteArray output;
    QString logDb;
};

} // namespace

TEST_F(LogDatabaseAtStart, ADamagedFileIsKeptAsItWasAndANewOneTakesTheWaitingLines)
{
    struct Case {
        const char* name;
        bool keepHeader;    // the file's first 100 bytes stay; else it is garbage from its first byte
        int smallTmpfsSize; // TMPDIR on a disk of this size, too small for the history (0: none)
    };
    const Case cases[] = {
        {"garbage", false, 0},
        {"its header, then garbage", true, 0},
        {"its header, then garbage, with the temporary folder on a 1 MB disk", true, 1024 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tables as a run that ended well leaves them in the file; then a run ended by SIGTERM.
        for (const QString& name : QDir(home() + QStringLiteral("/demo")).entryList({"Cdemo_log.mdb*"}))
            QFile::remove(home() + QStringLiteral("/demo/") + name);
        ASSERT_TRUE(Start()) << output.toStdString() << server.dump().toStdString();
        ASSERT_TRUE(Stop()) << output.toStdString();
        ASSERT_FALSE(QFileInfo::exists(logDb + QStringLiteral("-wal")));
        ASSERT_TRUE(Start()) << output.toStdString() << server.dump().toStdString();
        const qint64 first = server.mark();
        const quint32 line = server.pushChat(kLisi, kDemo, QStringLiteral("结束之前的一句"));
        ASSERT_TRUE(clienttest::WaitFor([&] { return Acked(line, first); }, 30000))
            << server.dump(first).toStdString();
        ASSERT_TRUE(Terminate());
        ASSERT_GT(QFileInfo(logDb + QStringLiteral("-wal")).size(), 0);
        ASSERT_TRUE(QFileInfo::exists(logDb + QStringLiteral("-shm")));
        {
            const QByteArray header = testfiles::Bytes(logDb).left(c.keepHeader ? 100 : 0);
            const int size =
                int(std::max<qint64>(std::max(64 * 1024, 2 * c.smallTmpfsSize), QFileInfo(logDb).size()));
            QFile file(logDb);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(header + testfiles::Noise(size - int(header.size())));
        }
        const std::string before = Digests();
        // Lines that come while the client is not running wait at the server.
        const qint64 second = server.mark();
        KeepForLater(QStringLiteral("等着的第一句"));
        KeepForLater(QStringLiteral("等着的第二句"));

        std::unique_ptr<SmallDisk> tmp;
        if (c.smallTmpfsSize > 0) {
            tmp = std::make_unique<SmallDisk>(c.smallTmpfsSize);
            if (!tmp->mounted())
                TAVIMO_SKIP_WITHOUT("a tmpfs mount (root)");
        }
        ASSERT_TRUE(Start(tmp ? tmp->path() : QString()))
            << output.toStdString() << server.dump().toStdString();
        const QString kept = logDb + QStringLiteral(".damaged");
        EXPECT_EQ(Digests(kept), before);
        EXPECT_TRUE(clienttest::WaitFor([&] { return Acks(second) == 2; }, 30000))
            << output.toStdString() << server.dump(second).toStdString();
        ASSERT_TRUE(clienttest::ReadRoleUntil(
            *run, output, [&] { return output.contains("已原样另存为"); }, 30000))
            << output.toStdString();
        ASSERT_TRUE(Stop()) << output.toStdString();
        EXPECT_EQ(output.count("box: "), 1) << output.toStdString();
        EXPECT_TRUE(output.contains(QDir::toNativeSeparators(kept).toUtf8())) << output.toStdString();
        EXPECT_EQ(Digests(kept), before);
        const QStringList lines = StoredLines();
        EXPECT_TRUE(lines.contains(QStringLiteral("等着的第一句"))) << lines.join(u'|').toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("等着的第二句"))) << lines.join(u'|').toStdString();

        // Told once: the next start finds a sound history and says nothing.
        ASSERT_TRUE(Start()) << output.toStdString() << server.dump().toStdString();
        ASSERT_TRUE(Stop()) << output.toStdString();
        EXPECT_FALSE(output.contains("box: ")) << output.toStdString();
        EXPECT_EQ(Digests(kept), before);
    }
}

// A large history that no run of this program closed (here: a run before was ended) is read
// whole at the next start, in place: a start killed while it is read leaves nothing of the
// history in the temporary folder, and the file as it was.
TEST_F(LogDatabaseAtStart, AStartKilledWhileTheHistoryIsCheckedLeavesNothingOfItInTheTemporaryFolder)
{
    ASSERT_TRUE(Start()) << output.toStdString() << server.dump().toStdString();
    ASSERT_TRUE(Stop()) << output.toStdString();
    ASSERT_TRUE(Enlarge(logDb, 64));
    const std::string before = Digests();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());

    Launch(tmp.path());
    bool reading = false;
    ASSERT_TRUE(clienttest::ReadRoleUntil(
        *run, output,
        [&] {
            reading = OpenForReading(run->processId(), logDb);
            return reading || !DatabasesUnder(tmp.path()).isEmpty() || output.contains("signed-in");
        },
        60000))
        << output.toStdString();
    ::kill(pid_t(run->processId()), SIGKILL);
    ASSERT_TRUE(run->waitForFinished(30000));
    run.reset();
    std::printf("killed %s\n", reading ? "while the history was read" : "after it was read");
    EXPECT_EQ(DatabasesUnder(tmp.path()), QStringList());
    EXPECT_EQ(Digests(), before);
}

TEST_F(LogDatabaseAtStart, AFileWithoutTablesIsSetUpAsNewAndKeepsWhatComes)
{
    // The account's files and their version record, as a first run leaves them.
    ASSERT_TRUE(Start()) << output.toStdString() << server.dump().toStdString();
    ASSERT_TRUE(Stop()) << output.toStdString();
    const QString connection = TQvDatabase::ConnectionStringFor(logDb);
    struct Case {
        const char* name;
        bool database; // an SQLite database without tables; else a file of 0 bytes
    };
    for (const Case& c : {Case{"emptied to 0 bytes", false}, Case{"a database without tables", true}}) {
        SCOPED_TRACE(c.name);
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(logDb + QLatin1String(suffix));
        if (c.database) {
            ASSERT_TRUE(TQvDatabase::CreateMdbFile(logDb));
            TQvDatabase::CloseConnections(connection);
            ASSERT_GT(QFileInfo(logDb).size(), 0);
        } else {
            ASSERT_TRUE(QFile(logDb).open(QIODevice::WriteOnly));
        }

        ASSERT_TRUE(Start()) << output.toStdString() << server.dump().toStdString();
        const qint64 pushed = server.mark();
        const QString line = QString::fromUtf8(c.name);
        server.pushChat(kLisi, kDemo, line);
        EXPECT_TRUE(clienttest::WaitFor([&] { return Acks(pushed) == 1; }, 30000))
            << output.toStdString() << server.dump(pushed).toStdString();
        ASSERT_TRUE(Stop()) << output.toStdString();
        EXPECT_FALSE(output.contains("no such table")) << output.toStdString();

        TQvDatabase reader;
        QStringList tables;
        reader.GetTableNames(connection, tables, false);
        for (const TQvTableDef& t : QvTableCatalog()) {
            if (t.db == TQvDbKind::Log) {
                EXPECT_TRUE(tables.contains(t.name)) << t.name.toStdString();
            }
        }
        const TDbRows rows = reader.Query(connection, QStringLiteral("select 聊天内容 from 聊天记录"));
        ASSERT_TRUE(rows.ok) << rows.error.toStdString();
        ASSERT_EQ(rows.rows.size(), 1u);
        EXPECT_EQ(MessageContentText(rows.rows[0][0].toByteArray()).trimmed(), line);
        TQvDatabase::CloseConnections(connection);
    }
}

// While a large history is read whole at sign-in, the window's thread goes on serving its events
// (a timer of it keeps firing between the accepted login and the opened history), and the
// history is then used as it was.
TEST(LogDatabaseInThisProcess, TheWindowGoesOnWhileALargeHistoryIsChecked)
{
    if (!qEnvironmentVariableIsEmpty(FolderVariable))
        GTEST_SKIP();
    TestCommServer server{DemoCompany()};
    ASSERT_TRUE(server.start());
    clienttest::TMainSession session;
    ASSERT_TRUE(session.Prepare(server.port()));
    // The account's history as another run left it: not closed by this program.
    const QString logDb = session.home.filePath(QStringLiteral("demo/Cdemo_log.mdb"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(logDb).path()));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(logDb).constData(), &db,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "pragma journal_mode=wal", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close_v2(db);
    }
    ASSERT_TRUE(Enlarge(logDb, 64));

    ASSERT_TRUE(session.OpenWindow());
    int turns = 0; // of the window's thread, with the login accepted and the history not open yet
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const TQvDatabase* db = CurrentAccount().Database;
        if (session.form->SignIn->State() == TSignInState::SignedIn && db && db->LogConnection.isEmpty())
            ++turns;
    });
    timer.start(0);
    session.Login(QStringLiteral("demo"));
    ASSERT_TRUE(clienttest::WaitFor(
        [&] {
            return session.form->MainUIEntered() &&
                   session.form->Bars.ColleagueBar->FindMemberNode(QString::number(kLisi)) != nullptr;
        },
        60000));
    timer.stop();
    EXPECT_GT(turns, 1);
    const TDbRows rows = CurrentAccount().Database->Query(CurrentAccount().Database->LogConnection,
                                                          QStringLiteral("select count(*) from 大表"));
    ASSERT_TRUE(rows.ok) << rows.error.toStdString();
    EXPECT_EQ(rows.rows[0][0].toInt(), 64 * 256);
}
