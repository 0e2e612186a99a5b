// The account's history database (Cdemo_log.mdb) as the next start finds it. A run of the client
// is this program started again in its role (LogDatabaseRole), on one program folder the test
// keeps for every run; it signs in to the test server and ends when told, or by SIGTERM.
// - A run ended by SIGTERM leaves the file's -wal and -shm; the file is then replaced by 64 KB of
//   garbage, or by its own first 100 bytes (its header) followed by garbage. The next run tells
//   the user that history cannot be kept and that the old records are untouched, acknowledges no
//   line it cannot store, and the file, its -wal and its -shm stay byte for byte as they were
//   while it runs, receives a line and ends.
// - A file emptied to 0 bytes, or a database without a single table, holds nothing to lose: the
//   next start sets it up as new and keeps the line that comes.
#include "conversations/URichEdit.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "core/QvDbCatalog.h"
#include "mainwindow/w_main.h"
#include "platform/MessageBox.h"
#include "tests/support/FileBytes.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/client/RoleProcess.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

    // A run of the client, signed in and ready.
    bool Start()
    {
        output.clear();
        QFile::remove(home() + u'/' + StopFile);
        run = clienttest::StartRole("LogDatabaseRole.Run", {{FolderVariable, home()},
                                                            {PortVariable, QString::number(server.port())}});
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
    // The history file, its -wal and its -shm as their digests ("missing" for a missing one).
    std::string Digests() const
    {
        QStringList digests;
        for (const char* suffix : {"", "-wal", "-shm"})
            digests << QString::fromLatin1(testfiles::Digest(logDb + QLatin1String(suffix)));
        return digests.join(u' ').toStdString();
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

TEST_F(LogDatabaseAtStart, ADamagedFileAndTheLogOfTheRunBeforeStayAsTheyWere)
{
    struct Case {
        const char* name;
        bool keepHeader; // the file's first 100 bytes stay; else it is garbage from its first byte
    };
    for (const Case& c : {Case{"garbage", false}, Case{"its header, then garbage", true}}) {
        SCOPED_TRACE(c.name);
        // The tables as a run that ended well leaves them in the file; then a run ended by SIGTERM.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(logDb + QLatin1String(suffix));
        ASSERT_TRUE(Start()) << output.toStdString() << server.dump().toStdString();
        ASSERT_TRUE(Stop()) << output.toStdString();
        ASSERT_FALSE(QFileInfo::exists(logDb + QStringLiteral("-wal")));
        ASSERT_TRUE(Start()) << output.toStdString() << server.dump().toStdString();
        const qint64 first = server.mark();
        const quint32 line = server.pushChat(kLisi, kDemo, QStringLiteral("结束之前的一句"));
        // Its own acknowledgement: the line the damaged file of the case before could not keep may
        // come again now, known and acknowledged without a write.
        ASSERT_TRUE(clienttest::WaitFor([&] { return Acked(line, first); }, 30000))
            << server.dump(first).toStdString();
        ASSERT_TRUE(Terminate());
        ASSERT_GT(QFileInfo(logDb + QStringLiteral("-wal")).size(), 0);
        ASSERT_TRUE(QFileInfo::exists(logDb + QStringLiteral("-shm")));
        {
            const QByteArray header = testfiles::Bytes(logDb).left(c.keepHeader ? 100 : 0);
            const int size = int(std::max<qint64>(64 * 1024, QFileInfo(logDb).size()));
            QFile file(logDb);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(header + testfiles::Noise(size - int(header.size())));
        }
        const std::string before = Digests();

        ASSERT_TRUE(Start()) << output.toStdString() << server.dump().toStdString();
        EXPECT_EQ(Digests(), before);
        const qint64 second = server.mark();
        server.pushChat(kLisi, kDemo, QStringLiteral("损坏之后的一句"));
        ASSERT_TRUE(clienttest::ReadRoleUntil(
            *run, output, [&] { return output.contains("原有记录未作改动"); }, 30000))
            << output.toStdString();
        EXPECT_TRUE(output.contains("记录文件已损坏")) << output.toStdString();
        EXPECT_EQ(Acks(second), 0) << server.dump(second).toStdString();
        EXPECT_EQ(Digests(), before);
        ASSERT_TRUE(Stop()) << output.toStdString();
        EXPECT_EQ(Digests(), before);
    }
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
