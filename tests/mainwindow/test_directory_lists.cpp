// The directories listening to the session: the lists and presence changes it decodes go
// into the real bars, a list that does not load ends its reply, and the window's steps
// between the loads keep their order.
#include "core/U_BaseClass.h"
#include "core/WriteLog.h"
#include "mainwindow/DirectoryBars.h"
#include "platform/Gbk.h"
#include "session/Session.h"
#include "tests/support/client/LogTail.h"
#include "tests/support/client/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using clienttest::TLogTail;

// Names in the lists are code page 936 bytes in base64, so the fixture encodes them the same way.
QString b64(const QString& text)
{
    return QString::fromLatin1(gbk::encode(text).toBase64());
}

const QString kOrganisation =
    QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><root><group name=\"研发部\" id=\"1\">"
                   "<user id=\"10000001\"><xm>") +
    b64(QStringLiteral("张三")) +
    QStringLiteral("</xm><zt>0</zt><gip>127.0.0.1:9900;</gip></user><user id=\"10000002\"><xm>") +
    b64(QStringLiteral("李四")) +
    QStringLiteral("</xm><zt>1</zt><gip>127.0.0.1:9900;</gip></user></group></root>");

// Members are built in declaration order, so lists is made last, once the session, both bars and
// steps exist; its two hooks append to steps when the organisation and the chat lists have loaded.
struct DirectoryListening : ::testing::Test {
    TQvClient client{false};
    TSession session{client};
    TServerDispatcher& dispatcher = session.Dispatcher();
    TUCGroupBar colleagues;
    TUCGroupBar meetings;
    QStringList steps; // the window's steps, in order
    TDirectoryLists lists{session, &colleagues, &meetings,
                          TDirectoryLists::THooks{[this] { steps << "organisation loaded"; },
                                                  [this] { steps << "chats loaded"; }}};
    // The user id makes 10000001 the own member, whose status reply 123 sets.
    DirectoryListening()
    {
        clienttest::UsePrivateLog();
        client.GatewayIp = QStringLiteral("127.0.0.1");
        client.UserId = QStringLiteral("10000001");
    }
};

} // namespace

TEST_F(DirectoryListening, ListsAndPresenceReachTheRealDirectories)
{
    // Reply 121 loads the organisation and runs the organisation hook once.
    dispatcher.Dispatch(121, kOrganisation);
    ASSERT_NE(colleagues.FindMemberData("10000002"), nullptr);
    EXPECT_EQ(colleagues.OwnGateway(), "127.0.0.1");
    EXPECT_EQ(steps, QStringList({"organisation loaded"}));

    // Reply 23 changes one colleague's presence, here 李四 from 1 to 3.
    dispatcher.Dispatch(23, QStringLiteral("<root><本人id>10000002</本人id><zt>3</zt></root>"));
    EXPECT_EQ(AsFriend(colleagues.FindMemberData("10000002")->ItemData)->Status, 3);
    client.Status = 0;
    dispatcher.Dispatch(123, QStringLiteral("2"));
    EXPECT_EQ(AsFriend(colleagues.FindMemberData("10000001")->ItemData)->Status, 2);

    // Reply 122 carries rooms, chats and votes in one document; rooms and chats are then found by
    // their group name, and the empty vote list still counts as loaded.
    dispatcher.Dispatch(
        122, QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><root><会议员工列表>"
                            "<group name=\"10000001240520100000\" view=\"") +
                 b64("第一会议室") +
                 QStringLiteral("\" fix=\"false\"><id>10000001</id><id>10000002</id></group>"
                                "</会议员工列表><多人聊天列表><group name=\"10000001240520100500\" view=\"") +
                 b64("午餐群") +
                 QStringLiteral("\"><id>10000001</id></group></多人聊天列表><投票列表></投票列表></root>"));
    EXPECT_NE(meetings.FindMemberNode("10000001240520100000"), nullptr);
    EXPECT_NE(meetings.FindMemberNode("10000001240520100500"), nullptr);
    EXPECT_EQ(steps, QStringList({"organisation loaded", "chats loaded"}));
    EXPECT_TRUE(meetings.Model()->ListLoaded(listkind::Votes));
}

TEST_F(DirectoryListening, AListThatDoesNotLoadEndsItsReply)
{
    TLogTail log;
    // The id x breaks the list: the hook does not run, and the error reaches the log.
    dispatcher.Dispatch(121,
                        QStringLiteral("<root><group name=\"a\" id=\"1\"><user id=\"x\"/></group></root>"));
    EXPECT_TRUE(steps.isEmpty()); // the window does not enter its main view on a broken list
    EXPECT_TRUE(log.text().contains(QStringLiteral("组织结构加载出错")));
    dispatcher.Dispatch(121, QString()); // an empty list loads nothing and is no failure
    EXPECT_EQ(steps, QStringList({"organisation loaded"}));
    // The hook runs for the empty list, yet the organisation does not count as loaded.
    EXPECT_FALSE(colleagues.Model()->ListLoaded(listkind::Organisation));

    // A refused chat list: the rooms are in, the recent contacts and the votes wait.
    dispatcher.Dispatch(122, QStringLiteral("<会议员工列表><group name=\"1\"/></会议员工列表>"
                                            "<多人聊天列表><group></多人聊天列表><投票列表/>"));
    EXPECT_TRUE(meetings.Model()->ListLoaded(listkind::MeetingRooms));
    EXPECT_FALSE(meetings.Model()->ListLoaded(listkind::Chats));
    EXPECT_FALSE(meetings.Model()->ListLoaded(listkind::Votes));
    EXPECT_EQ(steps, QStringList({"organisation loaded"}));
}

// 李四 starts at 1. The bad zt is logged once and changes nothing, and the valid presence that
// follows sets 0 and logs nothing.
TEST_F(DirectoryListening, APresenceTheDirectoryCannotApplyIsLogged)
{
    dispatcher.Dispatch(121, kOrganisation);
    TLogTail log;
    dispatcher.Dispatch(23, QStringLiteral("<root><本人id>10000002</本人id><zt>x</zt></root>"));
    dispatcher.Dispatch(23, QStringLiteral("<root><本人id>10000002</本人id><zt>0</zt></root>"));
    EXPECT_EQ(log.text().count(QStringLiteral("状态变更错误")), 1);
    EXPECT_EQ(AsFriend(colleagues.FindMemberData("10000002")->ItemData)->Status, 0);
}
