// A reader that finds its link gone may only close that link, never the one made after it.
#include "core/U_BaseClass_link.h"
#include "tests/support/client/ClientTestUtil.h"

#include <QHostAddress>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace clienttest;

TEST(ConnectionLinks, AStaleLinkNumberLeavesTheNewerConnectionAlone)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TQvConnection connection;
    connection.SetTarget(QStringLiteral("127.0.0.1"), server.serverPort());

    ASSERT_TRUE(connection.Connect(3000));
    const quint64 first = connection.LinkId();
    connection.Disconnect(); // as a suspend does, while the reader still waits on the first link
    ASSERT_TRUE(connection.Connect(3000));
    const quint64 second = connection.LinkId();
    ASSERT_NE(first, second);

    EXPECT_FALSE(connection.DropLink(first));
    EXPECT_TRUE(connection.Connected());

    EXPECT_TRUE(connection.DropLink(second));
    EXPECT_FALSE(connection.Connected());
    // A link closed by Disconnect with no connect after it is still the reader's to end.
    ASSERT_TRUE(connection.Connect(3000));
    const quint64 third = connection.LinkId();
    connection.Disconnect();
    EXPECT_TRUE(connection.DropLink(third));
}
