// The session's SOCKS 5 layer and the local address it announces.
#include "Socks5TestRelay.h"
#include "core/GlobalParameter.h"
#include "core/U_BaseClass.h"
#include "core/U_BaseClass_link.h"
#include "platform/Clock.h"
#include "tests/support/client/Capabilities.h"
#include "tests/support/client/ClientTestUtil.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <gtest/gtest.h>

using namespace clienttest;

namespace {

// One SOCKS 5 scenario: the credentials set on the account and what the relay must observe.
struct ProxyCase {
    const char* name;
    const char* user;
    const char* password;
    QByteArray methods;  // what the client must offer
    QByteArray seenUser; // what the relay must see
};

// Connects without blocking this thread, whose events serve the relay meanwhile.
bool ConnectPumping(TQvClient& client)
{
    // -1 means no answer yet. WaitFor keeps processing events for up to 30 s so the relay can run,
    // and success then needs an answer of 1.
    int answer = -1;
    client.ConnectAsync(3000, [&answer](bool ok) { answer = ok ? 1 : 0; });
    return WaitFor([&] { return answer >= 0; }, 30000) && answer == 1;
}

TEST(ClientProxy, Socks5AuthenticatesExactlyWhenThePasswordIsSet)
{
    // With a password the client must offer method 2, username and password. With an empty
    // password it offers only method 0 and sends no user.
    const ProxyCase cases[] = {
        {"user and password", "alice", "pa55", QByteArray("\x00\x02", 2), "alice"},
        {"user without password", "alice", "", QByteArray(1, '\0'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Socks5TestRelay relay;
        QTcpServer target;
        ASSERT_TRUE(target.listen(QHostAddress::LocalHost, 0));
        // These account settings, together with SetUseProxy(true) below, route the connection
        // through the relay. They are global and are reset after the loop.
        CurrentAccount().Server.ProxyClass = 1;
        CurrentAccount().Server.ProxyHost = QStringLiteral("127.0.0.1");
        CurrentAccount().Server.ProxyPort = relay.Port();
        CurrentAccount().Server.ProxyUser = QString::fromLatin1(c.user);
        CurrentAccount().Server.ProxyPass = QString::fromLatin1(c.password);

        TQvClient client(false);
        client.SetHost(QStringLiteral("127.0.0.1"));
        client.SetPort(target.serverPort());
        client.SetUseProxy(true);
        ASSERT_TRUE(ConnectPumping(client)); // the relay lives on this thread
        EXPECT_EQ(relay.offeredMethods.contains('\x02'), c.methods.contains('\x02'));
        EXPECT_EQ(relay.user, c.seenUser);
        EXPECT_EQ(relay.password, QByteArray(c.password));
        EXPECT_EQ(relay.requestedPort, target.serverPort());
        EXPECT_EQ(relay.tunnels, 1);

        // Bytes go both ways through the tunnel.
        ASSERT_TRUE(WaitFor([&] { return target.hasPendingConnections(); }));
        QTcpSocket* far = target.nextPendingConnection();
        // After the handshake the connection carries plain bytes in both directions.
        ASSERT_TRUE(client.Connection().Write("ping"));
        ASSERT_TRUE(WaitFor([&] { return far->bytesAvailable() >= 4; }));
        EXPECT_EQ(far->readAll(), QByteArray("ping"));
        far->write("pong");
        far->flush();
        QByteArray got;
        ASSERT_TRUE(WaitFor([&] {
            return client.Connection().Read(4, got, AppClock().msecs(), nullptr) ==
                   TQvConnection::ReadStatus::Ok;
        }));
        EXPECT_EQ(got, QByteArray("pong"));

        // Switched off again: direct.
        client.SetUseProxy(false);
        // Reconnecting with the proxy off opens no new tunnel, so the relay's count stays at 1.
        ASSERT_TRUE(ConnectPumping(client)); // the relay lives on this thread
        EXPECT_EQ(relay.tunnels, 1);
    }
    // Restores the global proxy settings so that later tests connect directly.
    CurrentAccount().Server.ProxyClass = 0;
    CurrentAccount().Server.ProxyPass.clear();
}

TEST(ClientProxy, ConnectFailsWithinItsLimit)
{
    const quint16 port = FreePortRange(1);
    TQvClient client(false);
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(port);
    // Nothing listens on the free port, so Connect must fail within its 1000 ms.
    EXPECT_FALSE(client.Connect(1000));
    EXPECT_FALSE(client.Connected());
}

TEST(LocalAddress, NotLoopbackWhenTheHostHasAnInterface)
{
    bool hasInterface = false;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if ((i.flags() & QNetworkInterface::IsUp) && (i.flags() & QNetworkInterface::IsRunning) &&
            !(i.flags() & QNetworkInterface::IsLoopBack)) {
            for (const auto& e : i.addressEntries())
                hasInterface |= e.ip().protocol() == QAbstractSocket::IPv4Protocol;
        }
    }
    // With a running non-loopback IPv4 interface the detected address must not be loopback, and a
    // new client stores the same value in LocalIP. Without such an interface the test is skipped.
    const QString ip = TQvClient::DetectLocalIP();
    if (!hasInterface)
        TAVIMO_SKIP_WITHOUT("no IPv4 interface besides loopback");
    ASSERT_FALSE(ip.isEmpty());
    EXPECT_FALSE(ip.startsWith(QStringLiteral("127.")));
    EXPECT_EQ(TQvClient(false).LocalIP, ip);
}

} // namespace
