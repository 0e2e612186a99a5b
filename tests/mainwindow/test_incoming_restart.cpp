// A client killed (SIGKILL) in the middle of a burst of chat lines and started again: the
// server delivers again every push it has no acknowledgement for, and the account's history
// holds each line exactly once. The client is this program started again in its role
// (IncomingRestartRole), once per run, on one program folder the test keeps for both runs.
#include "conversations/URichEdit.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "mainwindow/w_main.h"
#include "platform/MessageBox.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/client/RoleProcess.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace testserver;

namespace {

const char* const FolderVariable = "TAVIMO_RESTART_FOLDER";
const char* const PortVariable = "TAVIMO_RESTART_SERVER";
const QString StopFile = QStringLiteral("stop-run");
constexpr qint64 kDemo = 10000001;
constexpr qint64 kLisi = 10000002;
constexpr int kLines = 3000;

QString LineText(int i)
{
    return QStringLiteral("第%1条，连发测试").arg(i);
}

// A signed-in client whose program folder is the one given, not one of its own.
struct TRun : clienttest::TMainSession {
    bool Start(const QString& folder, quint16 port)
    {
        qputenv("TAVIMO_HOME", folder.toUtf8());
        if (!InitAppFolders())
            return false;
        const QString shipped = QStringLiteral(TAVIMO_BIN_DIR "/skins/蓝色");
        QDir().mkpath(folder + QStringLiteral("/skins/蓝色"));
        for (const QString& name : QDir(shipped).entryList(QDir::Files))
            QFile::copy(shipped + u'/' + name, folder + QStringLiteral("/skins/蓝色/") + name);
        TSkinMessage::SetResponder([](TMessageKind, const QString&) { return mrOk; });
        PointAt(port);
        if (!OpenWindow())
            return false;
        Login(QStringLiteral("demo"));
        return clienttest::WaitFor(
            [&] {
                return form->MainUIEntered() &&
                       form->Bars.ColleagueBar->FindMemberNode(QString::number(kLisi)) != nullptr;
            },
            30000);
    }
};

// The account's history database in the program folder.
QString LogDatabaseIn(const QString& folder)
{
    QDirIterator it(folder, {QStringLiteral("*_log.mdb")}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

int AcksOf29(const TestCommServer& server, qint64 from)
{
    int acks = 0;
    for (const Event& e : server.events(from))
        acks += e.kind == EventKind::AckReceived && e.code == 29;
    return acks;
}

bool Ready(const TestCommServer& server, int unacked = -1)
{
    for (const SessionInfo& s : server.sessions())
        if (s.user == kDemo && s.ready && (unacked < 0 || s.unackedPushes == unacked))
            return true;
    return false;
}

} // namespace

// One run of the client (started by IncomingRestart below, skipped otherwise): signs in and
// takes what comes until the test leaves the stop file in the program folder.
TEST(IncomingRestartRole, Run)
{
    const QString folder = qEnvironmentVariable(FolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "started by IncomingRestart only";
    TRun run;
    ASSERT_TRUE(run.Start(folder, quint16(qEnvironmentVariableIntValue(PortVariable))));
    std::puts("signed-in");
    std::fflush(stdout);
    EXPECT_TRUE(clienttest::WaitFor([&] { return QFile::exists(folder + u'/' + StopFile); }, 240000));
}

TEST(IncomingRestart, AClientKilledInABurstStoresEveryLineOnceAfterItsRestart)
{
    if (!qEnvironmentVariableIsEmpty(FolderVariable))
        GTEST_SKIP();
    TestCommServer server{DemoCompany()};
    ASSERT_TRUE(server.start());
    server.updatePolicy([](Policy& p) {
        p.recordPackets = false;
        p.resendIntervalMs = 600000; // what is not acknowledged waits for the next sign-in
    });
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QDir().mkpath(folder.filePath("tmp"));
    QDir().mkpath(folder.filePath("home"));

    auto startClient = [&](QByteArray& output) {
        std::unique_ptr<QProcess> p = clienttest::StartRole(
            "IncomingRestartRole.Run", {{FolderVariable, folder.filePath("home")},
                                        {PortVariable, QString::number(server.port())},
                                        {"TMPDIR", folder.filePath("tmp")}}); // what a killed run leaves
        const bool signedIn = clienttest::ReadRoleUntil(
            *p, output, [&] { return output.contains("signed-in") && Ready(server); }, 60000);
        return signedIn && p->state() == QProcess::Running ? std::move(p) : nullptr;
    };

    QByteArray firstOutput;
    std::unique_ptr<QProcess> first = startClient(firstOutput);
    ASSERT_TRUE(first) << firstOutput.toStdString() << server.dump().toStdString();
    const QString database = LogDatabaseIn(folder.filePath("home"));
    ASSERT_FALSE(database.isEmpty());
    TQvDatabase reader;
    const QString connection = TQvDatabase::ConnectionStringFor(database);
    auto rows = [&] {
        const TDbRows r = reader.Query(connection, QStringLiteral("select count(*) as n from 聊天记录"));
        return r.ok && !r.isEmpty() ? r.value(0, QStringLiteral("n")).toInt() : -1;
    };
    ASSERT_EQ(rows(), 0);

    // The whole burst is written while the client is stopped, so it has all of it to take.
    const qint64 burst = server.mark();
    ASSERT_EQ(::kill(pid_t(first->processId()), SIGSTOP), 0);
    for (int i = 0; i < kLines; ++i)
        ASSERT_NE(server.pushChat(kLisi, kDemo, LineText(i)), 0u);
    ASSERT_EQ(::kill(pid_t(first->processId()), SIGCONT), 0);

    // A third in, the server reads nothing more: the acknowledgements of the lines stored from
    // then on are still on their way, as some always are when a process dies.
    ASSERT_TRUE(clienttest::WaitFor([&] { return rows() >= kLines / 3; }, 60000)) << rows();
    ASSERT_TRUE(server.stallLink(kDemo));
    const int stalledAt = rows();
    const int killAt = std::min(stalledAt + 200, kLines);
    ASSERT_TRUE(clienttest::WaitFor([&] { return rows() >= killAt; }, 60000)) << rows();
    first->kill();
    ASSERT_TRUE(first->waitForFinished(30000));
    const int storedBeforeKill = rows();
    const int acknowledged = AcksOf29(server, burst);
    ASSERT_GT(storedBeforeKill, acknowledged) << "stored lines wait for their acknowledgement";
    ASSERT_TRUE(clienttest::WaitFor([&] { return server.sessionOf(kDemo) == 0; }, 30000));

    // The run after the restart gets everything unacknowledged again and stores what is new.
    const qint64 restart = server.mark();
    QByteArray secondOutput;
    std::unique_ptr<QProcess> second = startClient(secondOutput);
    ASSERT_TRUE(second) << secondOutput.toStdString() << server.dump(restart).toStdString();
    ASSERT_TRUE(clienttest::WaitFor(
        [&] { return AcksOf29(server, restart) >= kLines - acknowledged && Ready(server, 0); }, 120000))
        << AcksOf29(server, restart) << " of " << kLines - acknowledged << ", rows " << rows();

    const TDbRows r = reader.Query(connection, QStringLiteral("select 聊天内容 from 聊天记录"));
    ASSERT_TRUE(r.ok);
    QStringList texts;
    for (const QVariantList& row : r.rows)
        texts << MessageContentText(row[0].toByteArray()).trimmed();
    EXPECT_EQ(texts.size(), kLines) << "stored before the kill: " << storedBeforeKill
                                    << ", acknowledged: " << acknowledged;
    QSet<QString> expected;
    for (int i = 0; i < kLines; ++i)
        expected.insert(LineText(i));
    EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()), expected);

    QFile(folder.filePath("home/") + StopFile).open(QIODevice::WriteOnly);
    ASSERT_TRUE(clienttest::WaitForRoleEnd(*second, 30000));
    secondOutput += second->readAll();
    EXPECT_EQ(second->exitCode(), 0) << secondOutput.toStdString();
}
