// The connection probe against real listeners, closed ports and real SOCKS proxies on
// loopback: microsocks (SOCKS 5) and a small SOCKS 4A proxy written here.
#include "core/NetAutoCheck.h"
#include "core/SeverInfo.h"
#include "tests/support/client/Capabilities.h"
#include "tests/support/client/ClientTestUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

namespace {

using clienttest::WaitFor;

// Every probe of the run has ended and what they handed over has been served: nothing
// reports any more after this.
void settle(const TNetAutoCheck& check)
{
    ASSERT_TRUE(WaitFor([&] {
        return std::all_of(check.Probes.begin(), check.Probes.end(),
                           [](const auto& p) { return p->isFinished(); });
    }));
    clienttest::RunPostedEvents();
}

// A loopback port free at the time of asking (for a server of the test to listen on).
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A loopback port nobody listens on: bound until the program ends but never listening, so
// a connection is refused and no other server (a proxy of the test) can be given it.
quint16 closedPort()
{
    static std::vector<int> held;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "no loopback port to hold";
        return 0;
    }
    held.push_back(fd);
    return ntohs(address.sin_port);
}

QString port(quint16 p)
{
    return QString::number(p);
}

struct Outcome {
    int calls = 0;
    int winner = -2;
};

void watch(TNetAutoCheck& check, Outcome& outcome)
{
    check.OnDone = [&outcome](TNetAutoCheck& c) {
        ++outcome.calls;
        outcome.winner = c.WinnerIndex;
    };
}

// microsocks on a free loopback port, optionally with a user name and password.
class Microsocks {
public:
    explicit Microsocks(const QStringList& auth = {})
    {
        port = freePort();
        process.start("microsocks", QStringList{"-i", "127.0.0.1", "-p", QString::number(port)} + auth);
        started = process.waitForStarted(30000) && WaitFor(
                                                       [this] {
                                                           QTcpSocket s;
                                                           s.connectToHost(QHostAddress::LocalHost, port);
                                                           return s.waitForConnected(100);
                                                       },
                                                       30000);
    }
    ~Microsocks()
    {
        process.kill();
        process.waitForFinished(3000);
    }
    QProcess process;
    quint16 port = 0;
    bool started = false;
};

// A SOCKS 4A proxy: grants a request when it can reach the target, refuses it
// otherwise, and never answers requests for a port listed in silentPorts.
class Socks4aProxy : public QObject {
public:
    Socks4aProxy()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = server.nextPendingConnection()) {
                client->setParent(this);
                connect(client, &QTcpSocket::readyRead, this, [this, client] { serve(client); });
            }
        });
    }
    quint16 port() const { return server.serverPort(); }

    QSet<quint16> silentPorts;
    QStringList userIds;
    QStringList names; // "host:port" of the requests sent the SOCKS 4A way

private:
    void serve(QTcpSocket* client)
    {
        const QByteArray data = client->peek(client->bytesAvailable());
        if (data.size() < 9 || data[0] != 4 || data[1] != 1)
            return;
        const qsizetype userEnd = data.indexOf('\0', 8);
        if (userEnd < 0)
            return;
        const quint16 targetPort = qFromBigEndian<quint16>(data.constData() + 2);
        const bool byName = data[4] == 0 && data[5] == 0 && data[6] == 0 && data[7] != 0;
        QString host = QHostAddress(qFromBigEndian<quint32>(data.constData() + 4)).toString();
        qsizetype end = userEnd;
        if (byName) {
            end = data.indexOf('\0', userEnd + 1);
            if (end < 0)
                return;
            host = QString::fromUtf8(data.mid(userEnd + 1, end - userEnd - 1));
            names << host + ':' + QString::number(targetPort);
        }
        client->read(end + 1);
        userIds << QString::fromUtf8(data.mid(8, userEnd - 8));
        if (silentPorts.contains(targetPort))
            return;
        QTcpSocket target;
        target.connectToHost(host == "localhost" ? QStringLiteral("127.0.0.1") : host, targetPort);
        const bool ok = target.waitForConnected(1000);
        client->write(QByteArray("\x00", 1) + (ok ? '\x5A' : '\x5B') + QByteArray(6, '\0'));
        client->flush();
    }
    QTcpServer server;
};

} // namespace

TEST(Probe, OneListeningServerAmongClosedPortsWins)
{
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost, 0));
    TSeverInfo list("/nonexistent");
    list.Clear();
    list.Add("a", "127.0.0.1", port(closedPort()));
    list.Add("b", "127.0.0.1", port(listening.serverPort()));
    list.Add("c", "127.0.0.1", port(closedPort()));
    TNetAutoCheck check;
    check.Servers = &list;
    Outcome outcome;
    watch(check, outcome);
    check.Start();
    ASSERT_TRUE(WaitFor([&] { return outcome.calls > 0; }));
    settle(check); // late results must not report again
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.winner, 1);
    EXPECT_EQ(list.ProbeResults[1], "1");
    EXPECT_TRUE(check.Finished);
}

TEST(Probe, NoServerAnswersReportsOnceEveryRun)
{
    TSeverInfo list("/nonexistent");
    list.Clear();
    list.Add("a", "127.0.0.1", port(closedPort()));
    list.Add("b", "127.0.0.1", port(closedPort()));
    TNetAutoCheck check;
    check.Servers = &list;
    Outcome outcome;
    watch(check, outcome);
    for (int run = 1; run <= 2; ++run) {
        check.Start();
        ASSERT_TRUE(WaitFor([&] { return outcome.calls == run; }));
        settle(check);
        EXPECT_EQ(outcome.calls, run);
        EXPECT_EQ(outcome.winner, -1);
        EXPECT_EQ(check.FailedCount, 2);
        EXPECT_EQ(list.ProbeResults, (QStringList{"-1", "-1"}));
    }
}

TEST(Probe, EmptyOrUnusableListReportsNoServerAtOnce)
{
    TSeverInfo list("/nonexistent");
    list.Parse("");
    TNetAutoCheck check;
    check.Servers = &list;
    Outcome outcome;
    watch(check, outcome);
    check.Start();
    EXPECT_EQ(outcome.calls, 0); // reported from the event loop, not inside Start
    ASSERT_TRUE(WaitFor([&] { return outcome.calls == 1; }, 30000));
    EXPECT_EQ(outcome.winner, -1);

    list.Parse("a:127.0.0.1:port;b:127.0.0.1:");
    check.Start();
    ASSERT_TRUE(WaitFor([&] { return outcome.calls == 2; }, 30000));
    EXPECT_EQ(outcome.winner, -1);
}

TEST(Probe, CancelledRunsNeverReport)
{
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost, 0));
    TSeverInfo list("/nonexistent");
    list.Clear();
    list.Add("a", "127.0.0.1", port(listening.serverPort()));
    list.Add("b", "127.0.0.1", port(closedPort()));
    TNetAutoCheck check;
    check.Servers = &list;
    Outcome outcome;
    watch(check, outcome);

    check.Cancelled = true; // run finishes, the handler stays silent
    check.Start();
    ASSERT_TRUE(WaitFor([&] { return check.Finished; }));
    settle(check);
    EXPECT_EQ(outcome.calls, 0);

    check.Cancelled = false; // probes stopped before they report
    check.Start();
    check.Cancel();
    settle(check);
    EXPECT_EQ(outcome.calls, 0);
    EXPECT_FALSE(check.Finished);
}

TEST(Probe, HandlerMayFreeTheProbe)
{
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost, 0));
    TSeverInfo list("/nonexistent");
    list.Clear();
    list.Add("a", "127.0.0.1", port(listening.serverPort()));
    list.Add("b", "127.0.0.1", port(closedPort()));
    auto check = std::make_unique<TNetAutoCheck>();
    check->Servers = &list;
    int winner = -2;
    check->OnDone = [&](TNetAutoCheck& c) {
        winner = c.WinnerIndex;
        check.reset(); // as the sign-in does after a failure
    };
    check->Start();
    ASSERT_TRUE(WaitFor([&] { return !check; }));
    clienttest::RunPostedEvents(); // handovers of the freed probes find nobody
    EXPECT_EQ(winner, 0);
}

TEST(Probe, ThroughSocks5WithoutAndWithPassword)
{
    if (QStandardPaths::findExecutable("microsocks").isEmpty())
        TAVIMO_SKIP_WITHOUT("microsocks is not installed");
    QTcpServer target;
    ASSERT_TRUE(target.listen(QHostAddress::LocalHost, 0));
    TSeverInfo list("/nonexistent");
    list.Clear();
    list.Add("closed", "127.0.0.1", port(closedPort()));
    list.Add("open", "127.0.0.1", port(target.serverPort()));

    struct Case {
        QStringList proxyAuth;
        QString user;
        QString password;
        int winner;
    };
    const Case cases[] = {
        {{}, "", "", 1},
        {{}, "anyone", "x", 1}, // login offered, proxy picks no authentication
        {{"-u", "alice", "-P", "s3cret"}, "alice", "s3cret", 1},
        {{"-u", "alice", "-P", "s3cret"}, "alice", "wrong", -1},
        {{"-u", "alice", "-P", "s3cret"}, "", "", -1},
    };
    for (const Case& c : cases) {
        Microsocks proxy(c.proxyAuth);
        ASSERT_TRUE(proxy.started);
        TNetAutoCheck check;
        check.Servers = &list;
        check.ProxyClass = 1; // SOCKS 5, as the settings define class 1
        check.ProxyHost = "127.0.0.1";
        check.ProxyPort = proxy.port;
        check.ProxyUser = c.user;
        check.ProxyPassword = c.password;
        Outcome outcome;
        watch(check, outcome);
        check.Start();
        ASSERT_TRUE(WaitFor([&] { return outcome.calls > 0; }));
        EXPECT_EQ(outcome.winner, c.winner) << c.user.toStdString() << "/" << c.password.toStdString();
    }
}

TEST(Probe, ThroughSocks4aByNameWithUserId)
{
    QTcpServer target;
    ASSERT_TRUE(target.listen(QHostAddress::LocalHost, 0));
    Socks4aProxy proxy;
    TSeverInfo list("/nonexistent");
    list.Clear();
    list.Add("closed", "localhost", port(closedPort()));
    list.Add("open", "localhost", port(target.serverPort()));
    TNetAutoCheck check;
    check.Servers = &list;
    check.ProxyClass = 2;
    check.ProxyHost = "127.0.0.1";
    check.ProxyPort = proxy.port();
    check.ProxyUser = "alice";
    check.ProxyPassword = "unused";
    Outcome outcome;
    watch(check, outcome);
    check.Start();
    ASSERT_TRUE(WaitFor([&] { return outcome.calls > 0; }));
    EXPECT_EQ(outcome.winner, 1);
    const QString openByName = "localhost:" + QString::number(target.serverPort());
    EXPECT_TRUE(proxy.names.contains(openByName));
    EXPECT_TRUE(proxy.userIds.contains("alice"));

    // An address is sent as plain SOCKS 4.
    list.Clear();
    list.Add("ip", "127.0.0.1", port(target.serverPort()));
    proxy.names.clear(); // the first run's losing probe may still arrive after this
    check.Start();
    ASSERT_TRUE(WaitFor([&] { return outcome.calls == 2; }));
    EXPECT_EQ(outcome.winner, 0);
    EXPECT_FALSE(proxy.names.contains("127.0.0.1:" + QString::number(target.serverPort())));
}

TEST(Probe, FirstWinnerReportsWithoutWaitingForSlowProbes)
{
    QTcpServer target;
    ASSERT_TRUE(target.listen(QHostAddress::LocalHost, 0));
    Socks4aProxy proxy;
    const quint16 silent1 = closedPort();
    const quint16 silent2 = quint16(silent1 + 1);
    proxy.silentPorts = {silent1, silent2};
    TSeverInfo list("/nonexistent");
    list.Clear();
    list.Add("slow", "127.0.0.1", port(silent1));
    list.Add("fast", "127.0.0.1", port(target.serverPort()));
    list.Add("slow", "127.0.0.1", port(silent2));
    TNetAutoCheck check;
    check.Servers = &list;
    check.ProxyClass = 2;
    check.ProxyHost = "127.0.0.1";
    check.ProxyPort = proxy.port();
    Outcome outcome;
    watch(check, outcome);
    QElapsedTimer timer;
    timer.start();
    check.Start();
    ASSERT_TRUE(WaitFor([&] { return outcome.calls > 0; }));
    EXPECT_LT(timer.elapsed(), 1500); // well before the 2 s limit of the slow ones
    EXPECT_EQ(outcome.winner, 1);
    EXPECT_EQ(check.FailedCount, 0);

    // With a short limit, silent proxies make every probe time out.
    list.Clear();
    list.Add("slow", "127.0.0.1", port(silent1));
    check.TimeoutMs = 300;
    timer.restart();
    check.Start();
    ASSERT_TRUE(WaitFor([&] { return outcome.calls == 2; }));
    EXPECT_EQ(outcome.winner, -1);
    EXPECT_GE(timer.elapsed(), 250);
}
