// Hostile bodies pushed by the server through a real session: XML nested far deeper than
// any list needs is refused with a log line, fast, and the session handles the next push.
#include "core/GlobalParameter.h"
#include "core/U_Actions.h"
#include "core/VideoMeetings.h"
#include "core/WriteLog.h"
#include "core/u_Utils.h"
#include "mainwindow/DirectoryBars.h"
#include "platform/Gbk.h"
#include "session/ServerDispatch.h"
#include "session/SignInRules.h"
#include "tests/support/client/DispatchSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

// The user number the test server pushes to, which is the account the session signs in as.
constexpr qint64 Demo = 10000001;

// Gives depth copies of open, then inner, then depth copies of close; for example, Nested("<a>",
// "</a>", 2, "x") gives "<a><a>x</a></a>".
QString Nested(const QString& open, const QString& close, int depth, const QString& inner = {})
{
    return open.repeated(depth) + inner + close.repeated(depth);
}

class HostilePushes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One program folder for the whole run: the log keeps the file it opened first.
        static QTemporaryDir home;
        qputenv("TAVIMO_HOME", home.path().toUtf8());
        ASSERT_TRUE(InitAppFolders());
        ASSERT_TRUE(server.start());
        // The meeting list holds m1, so a members push for m1 has an entry to change.
        client.MeetingThread = std::make_shared<TVideoMeetings>();
        client.MeetingThread->ParseMeetingList(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><message><body><meetings><confID>m1</confID>"
            "<status>0</status><startTime>2010-05-20T10:00:00Z</startTime><duringTime>30</duringTime>"
            "<subject>a</subject></meetings></body></message>");
        // Connected before Login, so a reply with status 0 sets UserId from the reply's user
        // number before any push arrives.
        QObject::connect(&session.session, &TSession::loginReply, &session.session,
                         [this](const command::TLoginReply& reply) {
                             if (reply.Status == 0)
                                 client.UserId = QString::number(reply.UserNumber);
                         });
        QObject::connect(&session.session, &TSession::videoMeetingGroupsReceived, &session.session,
                         [this](const command::TVideoMeetingGroups& groups) {
                             for (const command::TVideoMeetingMembers& group : groups.Groups)
                                 client.MeetingThread->SetMembers(group.ConfId, group.Members);
                         });
        ASSERT_TRUE(session.Login(server.port()));
        // Waits until the dispatcher has taken a code-120 packet; on failure it prints the
        // server's traffic.
        ASSERT_TRUE(session.WaitForCode(120)) << server.dump().toStdString();
        client.PostAction(std::make_unique<TQvBeginWorkAction>(&client)); // ready for pushes
        // After posting the begin-work action, waits up to 30 s for the server to receive packet
        // 31.
        ASSERT_TRUE(server.waitFor(isPacketIn(31), 30000).has_value());
    }
    void TearDown() override
    {
        qunsetenv("TAVIMO_HOME");
        QDir::setCurrent(QDir::tempPath());
    }

    // Pushes the body and waits until the dispatcher took it; the time it took in ms.
    qint64 pushAndWait(int code, const QString& body)
    {
        // Counts earlier packets of this code, so the wait below ends only on the new one, even
        // when the same code is pushed twice.
        const int before = int(codes.count(quint8(code)));
        QElapsedTimer timer;
        timer.start();
        PushOptions compressed;
        compressed.compress = true;
        EXPECT_NE(server.push(Demo, code, body, compressed), 0u);
        EXPECT_TRUE(session.WaitForCode(quint8(code), before + 1, 10000));
        return timer.elapsed();
    }

    QString logText() const
    {
        // Flushes first, so lines written just now are in the file that is read.
        AppLog().Flush();
        QFile f(AppLog().FileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TestCommServer server{DemoCompany()};
    TDirectoryImages small = BuildSmallImageList();
    TDirectoryImages states = BuildStateImageList();
    // Declared after the image lists, so owner and the bars on it are destroyed before the
    // pictures they use.
    QWidget owner; // after the pictures its bars use
    TDirectoryBars bars = CreateDirectoryBars(&owner, &small, &states);
    clienttest::TRecordingWindow window;
    clienttest::TDispatchSession session{&window};
    // Built after session and bars, since it connects the session's signals to both bars.
    TDirectoryLists lists{session.session, bars.ColleagueBar, bars.MeetingBar};
    TQvClient& client = session.client;
    QList<quint8>& codes = session.codes;
};

} // namespace

TEST_F(HostilePushes, DeepOrganisationIsRefusedAndTheNextOneLoads)
{
    const QString deep =
        QStringLiteral("<root>") +
        Nested(QStringLiteral("<group name=\"g\" id=\"1\">"), QStringLiteral("</group>"), 20000) +
        QStringLiteral("</root>");
    // The push must be taken within 3 s. No group loads, so the whole list is refused, not part of
    // it.
    EXPECT_LT(pushAndWait(121, deep), 3000);
    EXPECT_EQ(bars.ColleagueBar->GroupCount(), 0);
    EXPECT_TRUE(logText().contains(QStringLiteral("nested deeper than"))) << logText().toStdString();

    // A normal list right after the refused one must still load into the same bar.
    pushAndWait(121, QStringLiteral("<root><group name=\"研发部\" id=\"2\"><user id=\"10000002\"><xm>") +
                         QString::fromLatin1(gbk::encode(QStringLiteral("李四")).toBase64()) +
                         QStringLiteral("</xm><zt>0</zt></user></group></root>"));
    TBarNode* group = bars.ColleagueBar->FindGroupByCaption(QStringLiteral("研发部"));
    ASSERT_NE(group, nullptr);
    EXPECT_NE(bars.ColleagueBar->FindMemberNode(QStringLiteral("10000002")), nullptr);
}

TEST_F(HostilePushes, DeepVideoMeetingMembersAreRefusedAndTheNextOneApplies)
{
    const QString deep = QStringLiteral("<root><group name=\"m1\">") +
                         Nested(QStringLiteral("<id>"), QStringLiteral("</id>"), 100000) +
                         QStringLiteral("</group></root>");
    EXPECT_LT(pushAndWait(133, deep), 3000);
    // After the refusal, m1 keeps its empty member string. The normal push below then sets it to
    // one id with a trailing comma.
    EXPECT_EQ(client.MeetingThread->Items()[0].Members, QString());
    EXPECT_TRUE(logText().contains(QStringLiteral("video meeting members: reply refused")));

    pushAndWait(133, QStringLiteral("<root><group name=\"m1\"><id>10000002</id></group></root>"));
    EXPECT_EQ(client.MeetingThread->Items()[0].Members, "10000002,");
}
