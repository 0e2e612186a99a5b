// A client killed (SIGKILL) in the middle of a burst of chat lines (or of replies from
// telephone numbers) and started again: the server delivers again every push it has no
// acknowledgement for, and the account's history (or inbox) holds each exactly once; equal
// lines that carry their senders' marks are all kept across the restart, and so are lines that
// waited for the colleague list when the client was killed. The client is this program started
// again in its role (IncomingRestartRole), once per run, on one program folder the test keeps for both runs.
#include "conversations/URichEdit.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "mainwindow/w_main.h"
#include "platform/MessageBox.h"
#include "session/MessageTypes.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/client/RoleProcess.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace testserver;

namespace {

const char* const FolderVariable = "TAVIMO_RESTART_FOLDER";
const char* const PortVariable = "TAVIMO_RESTART_SERVER";
// Set: the run says it signed in once it has asked, without waiting for the colleague list.
const char* const NoListVariable = "TAVIMO_RESTART_NO_LIST";
const QString StopFile = QStringLiteral("stop-run");
// Left by the test: the run's main thread stops serving its events (a window busy with a long
// read) until it is killed; the run answers with HeldFile.
const QString HoldFile = QStringLiteral("hold-main");
const QString HeldFile = QStringLiteral("main-held");
constexpr qint64 kDemo = 10000001;
constexpr qint64 kLisi = 10000002;
constexpr int kLines = 3000;

QString LineText(int i)
{
    return QStringLiteral("第%1条，连发测试").arg(i);
}

// A signed-in client whose program folder is the one given, not one of its own.
struct TRun : clienttest::TMainSession {
    bool Start(const QString& folder, quint16 port, bool waitForList)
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
        return !waitForList ||
               clienttest::WaitFor(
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
    ASSERT_TRUE(run.Start(folder, quint16(qEnvironmentVariableIntValue(PortVariable)),
                          qEnvironmentVariableIsEmpty(NoListVariable)));
    std::puts("signed-in");
    std::fflush(stdout);
    EXPECT_TRUE(clienttest::WaitFor(
        [&] {
            if (QFile::exists(folder + u'/' + HoldFile)) {
                QFile(folder + u'/' + HeldFile).open(QIODevice::WriteOnly);
                while (!QFile::exists(folder + u'/' + StopFile))
                    QThread::msleep(20);
            }
            return QFile::exists(folder + u'/' + StopFile);
        },
        240000));
}

namespace {

// The test server, the program folder both runs share, and the runs of the client.
class IncomingRestart : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty(FolderVariable))
            GTEST_SKIP();
        ASSERT_TRUE(server.start());
        server.updatePolicy([](Policy& p) {
            p.recordPackets = false;
            p.resendIntervalMs = 600000; // what is not acknowledged waits for the next sign-in
        });
        ASSERT_TRUE(folder.isValid());
        QDir().mkpath(folder.filePath("tmp"));
        QDir().mkpath(folder.filePath("home"));
    }
    void TearDown() override
    {
        if (!run)
            return;
        QFile(folder.filePath("home/") + StopFile).open(QIODevice::WriteOnly);
        EXPECT_TRUE(clienttest::WaitFor([&] { return run->state() == QProcess::NotRunning; }, 30000));
        output += run->readAll();
        EXPECT_EQ(run->exitCode(), 0) << output.toStdString();
    }

    // A run of the client, signed in and ready (or, without waitForList, having asked to sign in).
    bool Start(bool waitForList = true)
    {
        output.clear();
        std::unique_ptr<QProcess> p = clienttest::StartRole(
            "IncomingRestartRole.Run", {{FolderVariable, folder.filePath("home")},
                                        {PortVariable, QString::number(server.port())},
                                        {NoListVariable, waitForList ? QString() : QStringLiteral("1")},
                                        {"TMPDIR", folder.filePath("tmp")}}); // what a killed run leaves
        const bool signedIn = clienttest::ReadRoleUntil(
            *p, output, [&] { return output.contains("signed-in") && (!waitForList || Ready(server)); },
            60000);
        if (!signedIn || p->state() != QProcess::Running)
            return false;
        run = std::move(p);
        if (connection.isEmpty()) {
            const QString database = LogDatabaseIn(folder.filePath("home"));
            if (database.isEmpty())
                return false;
            connection = TQvDatabase::ConnectionStringFor(database);
        }
        return true;
    }
    // Kills the run (SIGKILL) and waits until the server has seen it go.
    bool Kill()
    {
        run->kill();
        if (!run->waitForFinished(30000))
            return false;
        run.reset();
        return clienttest::WaitFor([&] { return server.sessionOf(kDemo) == 0; }, 30000);
    }
    int Count(const QString& table)
    {
        const TDbRows r = reader.Query(connection, QStringLiteral("select count(*) as n from ") + table);
        return r.ok && !r.isEmpty() ? r.value(0, QStringLiteral("n")).toInt() : -1;
    }
    QStringList Column(const QString& sql)
    {
        const TDbRows r = reader.Query(connection, sql);
        QStringList values;
        for (const QVariantList& row : r.rows)
            values << row[0].toString();
        return values;
    }
    int Acks(qint64 from, int code) const
    {
        int acks = 0;
        for (const Event& e : server.events(from))
            acks += e.kind == EventKind::AckReceived && e.code == code;
        return acks;
    }

    // The pushes are written while the client is stopped, so that it has all of them to
    // take; a third in, the server reads nothing more (the acknowledgements of what is stored
    // from then on are still on their way, as some always are when a process dies), and the
    // client is killed 200 rows later. The run after the restart gets everything
    // unacknowledged again. Returns the count of the table then.
    int KilledInABurst(int pushes, const std::function<void(int)>& push, const QString& table)
    {
        const qint64 burst = server.mark();
        EXPECT_EQ(::kill(pid_t(run->processId()), SIGSTOP), 0);
        for (int i = 0; i < pushes; ++i)
            push(i);
        EXPECT_EQ(::kill(pid_t(run->processId()), SIGCONT), 0);
        EXPECT_TRUE(clienttest::WaitFor([&] { return Count(table) >= pushes / 3; }, 60000)) << Count(table);
        EXPECT_TRUE(server.stallLink(kDemo));
        const int killAt = std::min(Count(table) + 200, pushes);
        EXPECT_TRUE(clienttest::WaitFor([&] { return Count(table) >= killAt; }, 60000)) << Count(table);
        EXPECT_TRUE(Kill());
        const int storedBeforeKill = Count(table);
        const int acknowledged = Acks(burst, 29);
        EXPECT_GT(storedBeforeKill, acknowledged) << "stored rows wait for their acknowledgement";
        const qint64 restart = server.mark();
        EXPECT_TRUE(Start()) << output.toStdString() << server.dump(restart).toStdString();
        EXPECT_TRUE(clienttest::WaitFor(
            [&] { return Acks(restart, 29) >= pushes - acknowledged && Ready(server, 0); }, 120000))
            << Acks(restart, 29) << " of " << pushes - acknowledged << ", rows " << Count(table);
        return Count(table);
    }

    TestCommServer server{DemoCompany()};
    QTemporaryDir folder;
    std::unique_ptr<QProcess> run;
    QByteArray output;
    TQvDatabase reader;
    QString connection;
};

} // namespace

TEST_F(IncomingRestart, AClientKilledInABurstStoresEveryLineOnceAfterItsRestart)
{
    ASSERT_TRUE(Start()) << output.toStdString() << server.dump().toStdString();
    ASSERT_EQ(Count(QStringLiteral("聊天记录")), 0);
    const int rows = KilledInABurst(
        kLines, [&](int i) { ASSERT_NE(server.pushChat(kLisi, kDemo, LineText(i)), 0u); },
        QStringLiteral("聊天记录"));
    const TDbRows r = reader.Query(connection, QStringLiteral("select 聊天内容 from 聊天记录"));
    ASSERT_TRUE(r.ok);
    QStringList texts;
    for (const QVariantList& row : r.rows)
        texts << MessageContentText(row[0].toByteArray()).trimmed();
    EXPECT_EQ(rows, kLines);
    EXPECT_EQ(texts.size(), kLines);
    QSet<QString> expected;
    for (int i = 0; i < kLines; ++i)
        expected.insert(LineText(i));
    EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()), expected);
}

// Replies from telephone numbers (system messages type 255, inbox rows) the same way: each
// is stored once after the restart.
TEST_F(IncomingRestart, AClientKilledInABurstOfRepliesStoresEachReplyOnce)
{
    constexpr int kReplies = 900;
    ASSERT_TRUE(Start()) << output.toStdString() << server.dump().toStdString();
    const int rows = KilledInABurst(
        kReplies,
        [&](int i) {
            ASSERT_NE(
                server.pushSystemNotice(kDemo, 255, QStringLiteral("回复%1").arg(i),
                                        QStringLiteral("1380000%1").arg(i % 10000, 4, 10, QLatin1Char('0'))),
                0u);
        },
        QStringLiteral("收件表"));
    EXPECT_EQ(rows, kReplies);
    const QStringList texts = Column(QStringLiteral("select 内容 from 收件表"));
    EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()).size(), kReplies);
}

// Equal lines of one second with their senders' marks (as this client writes them): the
// first two come before the kill, the third after the restart, with the unacknowledged
// second written again. Three rows.
TEST_F(IncomingRestart, EqualLinesWithTheirMarksAreAllKeptAcrossARestart)
{
    auto body = [](int mark) {
        return QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"GB2312\"?><root><消息类型>0</消息类型><id>10000002</id>"
                   "<发送时间>2026-03-02 "
                   "09:58:01</发送时间><目标好友id>10000001,</目标好友id><消息内容></消息内容>"
                   "<扩展内容>b2s=</扩展内容><消息标识>m%1</消息标识></root>")
            .arg(mark);
    };
    ASSERT_TRUE(Start()) << output.toStdString() << server.dump().toStdString();
    const qint64 first = server.mark();
    server.push(kDemo, 29, body(1));
    ASSERT_TRUE(clienttest::WaitFor([&] { return Acks(first, 29) == 1; }, 30000));
    // The second is stored, but its acknowledgement never reaches the server: it is written
    // while the client is stopped, and the server reads nothing more before the client goes on.
    ASSERT_EQ(::kill(pid_t(run->processId()), SIGSTOP), 0);
    server.push(kDemo, 29, body(2));
    ASSERT_TRUE(server.stallLink(kDemo));
    ASSERT_EQ(::kill(pid_t(run->processId()), SIGCONT), 0);
    ASSERT_TRUE(clienttest::WaitFor([&] { return Count(QStringLiteral("聊天记录")) == 2; }, 30000));
    ASSERT_TRUE(Kill());
    const qint64 restart = server.mark();
    ASSERT_TRUE(Start()) << output.toStdString() << server.dump(restart).toStdString();
    server.push(kDemo, 29, body(3));
    ASSERT_TRUE(clienttest::WaitFor([&] { return Acks(restart, 29) >= 2 && Ready(server, 0); }, 30000))
        << server.dump(restart).toStdString();
    EXPECT_EQ(Count(QStringLiteral("聊天记录")), 3);
}

// A push that comes while the window's thread is busy (longer than the server's resend
// interval) is not acknowledged before its row is written: the copies the server writes again
// meanwhile get no acknowledgement either. Killed then, the client is given the line again after
// its restart and stores it once.
TEST_F(IncomingRestart, APushWaitingForABusyWindowIsNotAcknowledgedUntilStored)
{
    server.updatePolicy([](Policy& p) {
        p.resendIntervalMs = 1000;
        p.maxResends = 3;
    });
    ASSERT_TRUE(Start()) << output.toStdString() << server.dump().toStdString();
    QFile(folder.filePath("home/") + HoldFile).open(QIODevice::WriteOnly);
    ASSERT_TRUE(
        clienttest::WaitFor([&] { return QFile::exists(folder.filePath("home/") + HeldFile); }, 30000));
    const qint64 pushed = server.mark();
    ASSERT_NE(server.pushChat(kLisi, kDemo, QStringLiteral("LOST-A1")), 0u);
    auto count = [&](EventKind kind) { return server.countEvents(kind, 29, pushed); };
    // Two copies written again (the receiving thread has read at least the first), or an
    // acknowledgement that ends the resending.
    ASSERT_TRUE(clienttest::WaitFor(
        [&] { return count(EventKind::PushResent) >= 2 || count(EventKind::AckReceived) > 0; }, 30000))
        << server.dump(pushed).toStdString();
    EXPECT_EQ(count(EventKind::AckReceived), 0) << server.dump(pushed).toStdString();
    EXPECT_EQ(Count(QStringLiteral("聊天记录")), 0);

    ASSERT_TRUE(Kill());
    QFile::remove(folder.filePath("home/") + HoldFile);
    QFile::remove(folder.filePath("home/") + HeldFile);
    const qint64 restart = server.mark();
    ASSERT_TRUE(Start()) << output.toStdString() << server.dump(restart).toStdString();
    ASSERT_TRUE(clienttest::WaitFor([&] { return Acks(restart, 29) >= 1 && Ready(server, 0); }, 30000))
        << server.dump(restart).toStdString();
    const TDbRows r = reader.Query(connection, QStringLiteral("select 聊天内容 from 聊天记录"));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(MessageContentText(r.rows[0][0].toByteArray()).trimmed(), QStringLiteral("LOST-A1"));
}

// Lines that come before the colleague list wait for it in memory, unacknowledged: a client
// killed then is given them again after its restart and stores each once.
TEST_F(IncomingRestart, LinesWaitingForTheColleagueListAreGivenAgainAfterAKill)
{
    constexpr int kHeldLines = 50;
    ASSERT_TRUE(Start()) << output.toStdString() << server.dump().toStdString(); // the account's files
    ASSERT_TRUE(Kill());
    server.addReplyRule(ReplyRule::holdNext(21));
    const qint64 held = server.mark();
    ASSERT_TRUE(Start(false)) << output.toStdString() << server.dump(held).toStdString();
    // The client has asked for the list, and the server keeps the answer back.
    ASSERT_TRUE(server.waitFor(
        [](const Event& e) {
            return e.kind == EventKind::Note && e.user == kDemo && e.note.contains(u"held");
        },
        30000, held))
        << server.dump(held).toStdString();
    for (int i = 0; i < kHeldLines; ++i)
        ASSERT_NE(server.pushChat(kLisi, kDemo, LineText(i)), 0u);
    // A reminder waits for nothing: once it is acknowledged, the client has taken every line
    // before it.
    const quint32 reminder = server.pushSystemNotice(kDemo, msgtype::Reminder, QStringLiteral("提醒"));
    ASSERT_NE(reminder, 0u);
    ASSERT_TRUE(server.waitFor(
        [&](const Event& e) { return e.kind == EventKind::AckReceived && e.seq == reminder; }, 60000, held))
        << server.dump(held).toStdString();
    ASSERT_EQ(Acks(held, 29), 1) << "lines acknowledged while waiting in memory"; // the reminder
    ASSERT_TRUE(Kill());

    const qint64 restart = server.mark();
    ASSERT_TRUE(Start()) << output.toStdString() << server.dump(restart).toStdString();
    ASSERT_TRUE(
        clienttest::WaitFor([&] { return Acks(restart, 29) >= kHeldLines && Ready(server, 0); }, 60000))
        << Acks(restart, 29) << " of " << kHeldLines;
    const TDbRows r = reader.Query(connection, QStringLiteral("select 聊天内容 from 聊天记录"));
    ASSERT_TRUE(r.ok);
    QStringList texts;
    for (const QVariantList& row : r.rows)
        texts << MessageContentText(row[0].toByteArray()).trimmed();
    EXPECT_EQ(texts.size(), kHeldLines);
    QSet<QString> expected;
    for (int i = 0; i < kHeldLines; ++i)
        expected.insert(LineText(i));
    EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()), expected);
}
