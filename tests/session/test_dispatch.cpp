// The session's routing table and the replies it decodes for the windows: what each row
// tells (as a whole value), what the session keeps (the own presence, the list mark) and
// what the window's listeners do to the client.
#include "core/CommandCodes.h"
#include "core/U_BaseClass.h"
#include "core/WriteLog.h"
#include "platform/Gbk.h"
#include "session/Session.h"
#include "tests/support/client/CommandPrinters.h"
#include "tests/support/client/DispatchSession.h"
#include "tests/support/client/LogTail.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using namespace command;

using clienttest::TLogTail;

// Returns the text encoded as GBK and then as Base64, which is the form the 姓名 and 描述 elements
// carry below; window.infos later shows 描述 decoded back to the original text.
QString b64(const QString& text)
{
    return QString::fromLatin1(gbk::encode(text).toBase64());
}

// Every value of one signal, in order.
template <typename T> struct Told {
    QList<T> values;
    template <typename Signal> Told(TSession& session, Signal signal)
    {
        // The session is the connection's context object, and the lambda captures this, so each
        // value lands in the Told that made the connection.
        QObject::connect(&session, signal, &session, [this](const T& v) { values << v; });
    }
};

// Members are initialised in declaration order. The client exists before the session that takes
// it, and the session exists before the dispatcher reference and the Told members that connect to
// its signals. The constructor body runs after all of them, posted included.
struct Fixture : ::testing::Test {
    TQvClient client{false};
    clienttest::TRecordingWindow window;
    TSession session{client};
    TServerDispatcher& dispatcher = session.Dispatcher();
    Told<TPresence> presences{session, &TSession::presenceReceived};
    Told<TOwnPresence> ownPresences{session, &TSession::ownPresenceReceived};
    Told<TOrganisation> organisations{session, &TSession::organisationReceived};
    Told<TMeetingLists> meetingLists{session, &TSession::meetingListsReceived};
    Told<TListMark> listChanges{session, &TSession::colleagueListChanged};
    Told<TVideoMeetingGroups> videoMeetings{session, &TSession::videoMeetingGroupsReceived};
    Fixture()
    {
        clienttest::UsePrivateLog();
        // The recording window keeps what the session's listeners did: alive, calls, details,
        // infos and officeDisabled are read by the tests below.
        window.Listen(session);
        // Actions are not sent anywhere; only their command codes are kept, in order, so a test
        // can count the requests a reply caused.
        session.SetPoster([this](std::unique_ptr<TQvAction> action) { posted << action->CommandCode; });
    }
    QList<int> posted; // the command of each action the listeners posted
};

using Dispatch = Fixture;

} // namespace

// The four unknown codes each leave one log line. The nine ignored codes leave none, so the total
// is exactly 4. The balance-like body under unknown codes must not touch SmsBalance or count as a
// sign of life.
TEST_F(Dispatch, UnknownCodesAreLoggedAndIgnoredCodesAreNot)
{
    TLogTail log;
    client.SmsBalance = 5;
    for (int code : {25, 200, 0, 255})
        dispatcher.Dispatch(quint8(code), QStringLiteral("<root><状态>0</状态><短信条>9</短信条></root>"));
    for (int code : {35, 107, 124, 126, 129, 130, 131, 142, 143})
        dispatcher.Dispatch(quint8(code), QStringLiteral("<root/>"));
    const QString text = log.text();
    for (const char* line :
         {"不可识别命令25\r\n", "不可识别命令200\r\n", "不可识别命令0\r\n", "不可识别命令255\r\n"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line;
    EXPECT_EQ(text.count(QStringLiteral("不可识别命令")), 4);
    EXPECT_EQ(client.SmsBalance, 5);
    EXPECT_EQ(window.alive, 0);
}

// Walks all 256 codes. Peer delivery must match IsPeerCommand and never allow a code of 100 or
// more. Exactly the 19 listed codes are routed rows.
TEST(DispatchTable, EveryRowIsTheSessionsAndPeersReachOnlyTheFivePushRows)
{
    TServerDispatcher dispatcher;
    const QList<int> rows = {23,  24,  26,  29,  30,  43,  105, 106, 108, 109,
                             120, 121, 122, 123, 125, 132, 133, 134, 144};
    for (int code = 0; code < 256; ++code) {
        const bool peer = dispatcher.PeerMayDeliver(quint8(code));
        EXPECT_EQ(peer, IsPeerCommand(quint8(code))) << code;
        if (code >= 100) { // a reply never comes from a peer
            EXPECT_FALSE(peer) << code;
        }
        // No row is handled inside the table: each is the session's to decode.
        EXPECT_EQ(dispatcher.RowKind(quint8(code)) == TServerDispatcher::TRowKind::Routed,
                  rows.contains(code))
            << code;
    }
    // Route returns true for a routed row and replaces its handler. Here each handler records its
    // code, so later dispatches show which packets got through.
    QStringList seen;
    for (int code : rows)
        ASSERT_TRUE(
            dispatcher.Route(quint8(code), [&seen, code](const QString&) { seen << QString::number(code); }));
    // Route refuses both an ignored row (107) and a code with no row at all (77).
    EXPECT_FALSE(dispatcher.Route(107, [](const QString&) {})); // ignored rows stay ignored
    EXPECT_FALSE(dispatcher.Route(77, [](const QString&) {}));

    TLogTail log;
    // Maps id 5 to the address the packet claims to come from. Of the peer packets that follow,
    // only 29 reaches its handler, and the refused 120 is logged as a dropped peer command.
    dispatcher.PeerCheck().SetAddressLookup([](const QString& id) -> std::optional<QString> {
        return id == QLatin1String("5") ? std::optional<QString>(QStringLiteral("10.0.0.5")) : std::nullopt;
    });
    dispatcher.Dispatch(29, QStringLiteral("<root><id>5</id></root>"),
                        TPacketSource{TPacketOrigin::Peer, QStringLiteral("10.0.0.5")});
    for (int code : {120, 105, 123, 23})
        dispatcher.Dispatch(quint8(code), QStringLiteral("<root><状态>0</状态></root>"), TPacketOrigin::Peer);
    EXPECT_EQ(seen, QStringList({"29"}));
    EXPECT_TRUE(log.text().contains(QStringLiteral("丢弃对端命令120")));

    // The same code 120 without a peer source is handled, so the refusal comes from the source
    // alone.
    dispatcher.Dispatch(120, QStringLiteral("<root/>")); // from the server it is routed
    EXPECT_EQ(seen, QStringList({"29", "120"}));
}

// A handler may throw a std::exception or a non-standard value (42). Each time, Dispatch logs the
// failure and the next packet for 24 is still handled, giving 2 profiles.
TEST(DispatchTable, AThrowingHandlerDoesNotStopTheNextPacket)
{
    TServerDispatcher dispatcher;
    int profiles = 0;
    dispatcher.Route(29, [](const QString&) { throw std::runtime_error("broken message"); });
    dispatcher.Route(24, [&](const QString&) { ++profiles; });
    TLogTail log;
    dispatcher.Dispatch(29, QStringLiteral("<root/>"));
    dispatcher.Dispatch(24, QStringLiteral("<root/>"));
    dispatcher.Route(29, [](const QString&) { throw 42; });
    dispatcher.Dispatch(29, QStringLiteral("<root/>"));
    dispatcher.Dispatch(24, QStringLiteral("<root/>"));
    EXPECT_EQ(profiles, 2);
    EXPECT_TRUE(log.text().contains(QStringLiteral("命令29处理出错")));
}

// Each row starts from the values 1 to 6 and dispatches a balance reply. Only a numeric status of
// 0 lets anything be read. The money is then reset to 0 first, and the fields are read in order
// until the first bad value. A missing element is skipped without stopping the reading. For
// example, 短信条 abc leaves sms 1 and fax 2 although 传真页 20 follows.
TEST_F(Dispatch, BalanceRepliesAreSignsOfLifeAndFillTheClient)
{
    struct Row {
        const char* body;
        int sms, fax;
        qint64 voip;
        bool voipOk;
        int video;
        bool videoOk;
        qint64 money;
        int voice;
        const char* what;
    } rows[] = {
        {"<状态>0</状态><短信条>500</短信条><传真页>20</传真页><VOIP>1500</VOIP><VOIP状态>TRUE</VOIP状态>"
         "<视频会议次>3</视频会议次><视频会议状态>true</视频会议状态><人民币>12345678901</人民币>"
         "<语音短信条>2147483647</语音短信条>",
         500, 20, 1500, true, 3, true, 12345678901LL, 2147483647, "all fields"},
        {"<状态>1</状态><短信条>500</短信条>", 1, 2, 3, false, 4, false, 5, 6, "status 1 changes nothing"},
        {"<短信条>500</短信条>", 1, 2, 3, false, 4, false, 5, 6, "no status counts as 1"},
        {"<状态>0</状态><短信条>abc</短信条><传真页>20</传真页>", 1, 2, 3, false, 4, false, 0, 6,
         "bad first value: only the money is reset"},
        {"<状态>0</状态><短信条>7</短信条><传真页>8</传真页><VOIP>x</VOIP><人民币>99</人民币>", 7, 8, 3,
         false, 4, false, 0, 6, "a bad value stops the reading"},
        {"<状态>0</状态><传真页>8</传真页>", 1, 8, 3, false, 4, false, 0, 6,
         "missing elements keep their values"},
        {"<状态>zero</状态><短信条>7</短信条>", 1, 2, 3, false, 4, false, 5, 6,
         "a status that is not a number"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        client.SmsBalance = 1;
        client.FaxBalance = 2;
        client.VoipBalance = 3;
        client.VoipOk = false;
        client.VideoMeetingCount = 4;
        client.VideoMeetingOk = false;
        client.MoneyBalance = 5;
        client.VoiceSmsBalance = 6;
        const int alive = window.alive;
        dispatcher.Dispatch(105,
                            QStringLiteral("<root>") + QString::fromUtf8(r.body) + QStringLiteral("</root>"));
        // The alive count rises for every row, those with refused or non-numeric status included.
        EXPECT_EQ(window.alive, alive + 1); // every balance reply is a sign of life
        EXPECT_EQ(client.SmsBalance, r.sms);
        EXPECT_EQ(client.FaxBalance, r.fax);
        EXPECT_EQ(client.VoipBalance, r.voip);
        EXPECT_EQ(client.VoipOk, r.voipOk);
        EXPECT_EQ(client.VideoMeetingCount, r.video);
        EXPECT_EQ(client.VideoMeetingOk, r.videoOk);
        EXPECT_EQ(client.MoneyBalance, r.money);
        EXPECT_EQ(client.VoiceSmsBalance, r.voice);
    }
    // A login reply whose body is not even XML still counts as a sign of life: 7 rows plus this
    // one give 8.
    dispatcher.Dispatch(120, QStringLiteral("<状态>zero</状态>")); // a login reply that says nothing usable
    EXPECT_EQ(window.alive, int(std::size(rows)) + 1);
}

// The mark starts at -1 after sign-in, so the first value is only stored. After that, each change
// tells listChanges and posts one GetColleagues, and a repeated value does nothing.
TEST_F(Dispatch, ContactListMarkRequestsTheListOncePerChange)
{
    auto mark = [&](const char* value) {
        dispatcher.Dispatch(132, QStringLiteral("<root><标记值>") + QString::fromUtf8(value) +
                                     QStringLiteral("</标记值></root>"));
        return int(listChanges.values.size());
    };
    EXPECT_EQ(session.ListMark(), -1);
    EXPECT_EQ(mark("7"), 0); // the first mark after a sign-in is only kept
    EXPECT_EQ(session.ListMark(), 7);
    EXPECT_EQ(mark("7"), 0);
    EXPECT_EQ(mark("8"), 1);
    EXPECT_EQ(mark("8"), 1);
    // "x" reads as 0, which differs from 8. The following empty root reads as 0 too, equal to the
    // stored mark, so it tells nothing.
    EXPECT_EQ(mark("x"), 2); // not a number counts as 0
    EXPECT_EQ(session.ListMark(), 0);
    dispatcher.Dispatch(132, QStringLiteral("<root/>"));
    EXPECT_EQ(listChanges.values, QList<TListMark>({{8}, {0}}));
    EXPECT_EQ(posted, QList<int>({qvcmd::GetColleagues, qvcmd::GetColleagues})); // the colleague list, 21

    // A refused login (status 3) keeps the stored mark of 0, so 9 is a change and the count
    // reaches 3. A successful login resets the mark to -1, so 5 is only stored.
    dispatcher.Dispatch(120, QStringLiteral("<状态>3</状态>")); // a refused login keeps the mark
    EXPECT_EQ(mark("9"), 3);
    dispatcher.Dispatch(120,
                        QStringLiteral("<状态>0</状态><用户编号>10000001</用户编号>")); // a login starts over
    EXPECT_EQ(session.ListMark(), -1);
    EXPECT_EQ(mark("5"), 3);
    EXPECT_EQ(posted.size(), 3);
}

// The own presence comes from the leading digit of the reply. While the client is at status 1, the
// reply is logged and ignored, and no callback or signal fires.
TEST_F(Dispatch, OwnPresenceTakesThePrefixDigit)
{
    client.UserId = QStringLiteral("10000001");
    int changes = 0;
    client.OnStatusChanged = [&](TQvClient*) { ++changes; };
    // Offline by choice: the late answer to a change asked for before leaves it so.
    TLogTail log;
    dispatcher.Dispatch(123, QStringLiteral("3"));
    EXPECT_EQ(client.Status.load(), 1);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(ownPresences.values.isEmpty());
    EXPECT_TRUE(log.text().contains(QStringLiteral("离线时收到的状态回复已忽略: 3")));
    client.Status = 0;
    dispatcher.Dispatch(123, QStringLiteral("3"));
    EXPECT_EQ(client.Status.load(), 3);
    EXPECT_EQ(changes, 1);
    // Only the digit before the XML counts, so this reply sets status 2 whatever the inner 状态
    // says.
    dispatcher.Dispatch(123, QStringLiteral("2<root><状态>0</状态></root>"));
    EXPECT_EQ(client.Status.load(), 2);
    dispatcher.Dispatch(123, QStringLiteral("<root/>")); // no digit counts as 0
    EXPECT_EQ(client.Status.load(), 0);
    EXPECT_EQ(ownPresences.values, QList<TOwnPresence>({{3}, {2}, {0}}));

    // Code 23 carries another colleague's presence: the 本人id and zt values go into the presence
    // signal, with the other fields left empty.
    dispatcher.Dispatch(23, QStringLiteral("<root><本人id>10000002</本人id><zt>3</zt></root>"));
    EXPECT_EQ(presences.values,
              QList<TPresence>({TPresence{QStringLiteral("10000002"), QStringLiteral("3"), {}, {}, {}}}));
}

// A truncated list is logged and told to no one. An empty reply is still told, with HasRoot false.
// window.calls shows that the window is called once per told value.
TEST_F(Dispatch, OrganisationAndMeetingListsAreToldDecoded)
{
    TLogTail log;
    dispatcher.Dispatch(121, QStringLiteral("<root><group name=\"a\" id=\"1\"/></root>"));
    dispatcher.Dispatch(121, QStringLiteral("<root><group")); // refused: nobody hears of it
    dispatcher.Dispatch(121, QString());                      // an empty list is still a list
    ASSERT_EQ(organisations.values.size(), 2);
    EXPECT_EQ(organisations.values[0],
              *DecodeOrganisation(QStringLiteral("<root><group name=\"a\" id=\"1\"/></root>")));
    EXPECT_FALSE(organisations.values[1].HasRoot);
    EXPECT_TRUE(log.text().contains(QStringLiteral("丢弃组织结构")));

    // The told value equals decoding the inner 会议员工列表 element alone, so the outer root makes no
    // difference. The malformed second reply is refused.
    dispatcher.Dispatch(122, QStringLiteral("<root><会议员工列表><group name=\"m\"/></会议员工列表></root>"));
    dispatcher.Dispatch(122, QStringLiteral("<会议员工列表><group></会议员工列表>")); // the rooms refused
    ASSERT_EQ(meetingLists.values.size(), 1);
    EXPECT_EQ(meetingLists.values[0],
              *DecodeMeetingLists(QStringLiteral("<会议员工列表><group name=\"m\"/></会议员工列表>")));
    EXPECT_EQ(window.calls, QStringList({"organisation", "organisation", "meetings"}));
}

// Each valid details reply is told separately, so two identical replies give two entries; a
// non-numeric id is refused.
TEST_F(Dispatch, DetailsContentCheckAndParameters)
{
    const QString details = "<root><id>10000002</id><姓名>" + b64("李四") + "</姓名></root>";
    dispatcher.Dispatch(125, details);
    dispatcher.Dispatch(125, details);
    dispatcher.Dispatch(125, QStringLiteral("<root><id>abc</id></root>")); // refused
    ASSERT_EQ(window.details.size(), 2); // each reply opens a window of its own
    EXPECT_EQ(window.details[0], *DecodeColleagueDetails(details));

    dispatcher.Dispatch(108, "<root><描述>" + b64("内容含有敏感词") + "</描述></root>");
    EXPECT_EQ(window.infos, QStringList({"内容含有敏感词"}));

    client.SmsBalance = 9;
    // 开通OA=否 zeroes SmsBalance and calls the window's office-disabled listener once. A 移动长度 of 0
    // leaves MobileSmsLength at 60.
    dispatcher.Dispatch(109, QStringLiteral("<root><回复内容>开通OA=否\r\n移动长度=0</回复内容></root>"));
    EXPECT_EQ(client.SmsBalance, 0);
    EXPECT_EQ(client.MobileSmsLength, 60);
    EXPECT_EQ(window.officeDisabled, 1);
}

// Member ids are joined into one string with a comma after each one, and the XML declaration
// naming GB2312 is accepted. A truncated reply is logged as refused and told to no one.
TEST_F(Dispatch, VideoMeetingMembersAreToldDecoded)
{
    TLogTail log;
    dispatcher.Dispatch(133,
                        QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><root><group name=\"m1\">"
                                       "<id>10000001</id><id>10000002</id></group></root>"));
    dispatcher.Dispatch(133, QStringLiteral("<root><group name=\"m1\">")); // refused
    EXPECT_EQ(videoMeetings.values, QList<TVideoMeetingGroups>({TVideoMeetingGroups{
                                        {{QStringLiteral("m1"), QStringLiteral("10000001,10000002,")}}}}));
    EXPECT_TRUE(log.text().contains(QStringLiteral("video meeting members: reply refused")));
}
