// A log database that takes no rows (replaced by garbage): a signed-in main window against the
// test communication server does not acknowledge the chat lines and inbox replies it cannot
// store, so that the server keeps them for a later delivery; the user is told once why history
// is not kept, and the file stays as it was.
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "core/U_BaseClass.h"
#include "mainwindow/w_main.h"
#include "session/Conversations.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

constexpr qint64 kDemo = 10000001;
constexpr qint64 kLisi = 10000002;

QByteArray Garbage()
{
    QByteArray bytes;
    for (int i = 0; i < 8192; ++i)
        bytes += char((i * 131 + 7) & 0xFF);
    return bytes;
}

QByteArray Digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

TEST(IncomingUnsaved, PushesThatCannotBeStoredStayUnacknowledgedAndTheUserIsToldOnce)
{
    TestCommServer server{DemoCompany()};
    clienttest::TMainSession session;
    ASSERT_TRUE(server.start());
    server.updatePolicy([](Policy& p) {
        p.resendIntervalMs = 500;
        p.maxResends = 3;
    });
    ASSERT_TRUE(session.Prepare(server.port()));
    const QString folder = session.home.filePath("demo");
    const QString logDb = folder + QStringLiteral("/Cdemo_log.mdb");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile file(logDb);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Garbage());
    }
    const QByteArray before = Digest(logDb);
    ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port(), [&] {
        return session.form->Bars.ColleagueBar->FindMemberNode(QString::number(kLisi)) != nullptr;
    })) << server.dump().toStdString();
    ASSERT_TRUE(server.waitFor(isPacketIn(31, kDemo), 8000)) << server.dump().toStdString();
    const QLabel* unread = session.form->findChild<QLabel*>(QStringLiteral("buttonnotread"));
    ASSERT_TRUE(unread);
    const QString unreadBefore = unread->text();
    const QStringList messagesBefore = session.messages;

    const qint64 pushed = server.mark();
    server.pushChat(kLisi, kDemo, QStringLiteral("存不下的一句"));
    server.pushSystemNotice(kDemo, 0, QStringLiteral("存不下的通知"));
    server.pushSystemNotice(kDemo, 255, QStringLiteral("存不下的回复"), QStringLiteral("13800000000"));
    // What the server writes again is not acknowledged either: every push is given up
    // unacknowledged after its resends (or an acknowledgement ends the wait early).
    auto count = [&](EventKind kind) { return server.countEvents(kind, 29, pushed); };
    ASSERT_TRUE(clienttest::WaitFor(
        [&] { return count(EventKind::PushResent) >= 9 || count(EventKind::AckReceived) > 0; }, 30000))
        << server.dump(pushed).toStdString();
    EXPECT_EQ(count(EventKind::AckReceived), 0) << server.dump(pushed).toStdString();
    for (const SessionInfo& s : server.sessions()) {
        if (s.user == kDemo) {
            EXPECT_EQ(s.unackedPushes, 3);
        }
    }

    // Told once, with the reason and the file; nothing was counted as stored.
    const QStringList told = session.messages.mid(messagesBefore.size());
    ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("无法保存"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("损坏"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("Cdemo_log.mdb"))) << told[0].toStdString();
    EXPECT_EQ(unread->text(), unreadBefore);
    EXPECT_EQ(Digest(logDb), before);

    // Delivered again on the next connection: still not acknowledged, not told again.
    const qint64 again = server.mark();
    const int old = server.sessionOf(kDemo);
    server.cutLink(kDemo);
    ASSERT_TRUE(server.waitReadyAgain(kDemo, old, 15000)) << server.dump(again).toStdString();
    auto resentAgain = [&] {
        int n = 0;
        for (const Event& e : server.events(again))
            n += (e.kind == EventKind::PushResent || e.kind == EventKind::AckReceived) && e.code == 29;
        return n;
    };
    ASSERT_TRUE(clienttest::WaitFor([&] { return resentAgain() >= 9; }, 30000))
        << server.dump(again).toStdString();
    for (const Event& e : server.events(again)) {
        EXPECT_FALSE(e.kind == EventKind::AckReceived && e.code == 29) << server.dump(again).toStdString();
    }
    EXPECT_EQ(session.messages.size(), messagesBefore.size() + 1);
    EXPECT_EQ(Digest(logDb), before);
}
