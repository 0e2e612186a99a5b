/*
 * Drives TServerDispatcher directly with a command code and a body, and checks what each reply or
 * push changes: the client's balances and status, the calls that reach the directory, the window's
 * recorded calls and the program log. The fixture builds one dispatcher on a TQvClient and a
 * clienttest::TRecordingWindow. It gives the dispatcher RecordingDirectory as its directory and a
 * colleague-list requester that only counts. Log checks go through LogTail, which notes the log's
 * size when made and reads only the bytes written after that point, from a log file private to the
 * process. The last test builds a dispatcher with no window, directory or requester, and checks
 * that a changed mark is queued on the client instead.
 */
#include "core/U_BaseClass.h"
#include "core/VideoMeetings.h"
#include "core/WriteLog.h"
#include "mainwindow/DirectoryBars.h"
#include "platform/Gbk.h"
#include "session/LoginProfile.h"
#include "session/ServerDispatch.h"
#include "tests/support/client/DispatchSession.h"
#include "tests/support/client/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// ctest runs the test cases of this program as parallel processes; each gets a log file
// of its own, so that no process overwrites the lines another one checks.
void usePrivateLog()
{
    // The static folder lives until the process ends, so it outlasts every test that writes the
    // log. The lambda initialiser runs only on the first call, so TAVIMO_HOME is set once per
    // process.
    static QTemporaryDir dir;
    static const bool once = [] {
        qputenv("TAVIMO_HOME", dir.path().toUtf8());
        return true;
    }();
    Q_UNUSED(once);
    // Calls AppLog() after the variable is set, so the log object exists before any LogTail asks
    // for its FileName().
    AppLog();
}

// The lines the program log gained since the object was made.
struct LogTail {
    // The comma operator runs usePrivateLog() first, so the size is taken from the private log.
    // start is the byte offset that text() later seeks past. A file that does not exist yet gives
    // size 0, so text() then reads the whole file.
    qint64 start = (usePrivateLog(), QFile(AppLog().FileName()).size());
    QString text() const
    {
        QFile f(AppLog().FileName());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        f.seek(start);
        // Only the bytes after start are read, and they are decoded with gbk::decode. If the log
        // cannot be opened, text() returns an empty string and every contains() check fails.
        return gbk::decode(f.readAll());
    }
};

QString b64(const QString& text)
{
    // Encodes the text to GBK bytes and then to Base64, the form the tests put in name, department
    // and description fields.
    return QString::fromLatin1(gbk::encode(text).toBase64());
}

// Appends one string to calls for each call, in order, so tests can compare the exact sequence.
// The three fields below make chosen calls fail or throw.
struct RecordingDirectory : IDirectoryLists {
    QStringList calls;
    bool statusOk = true;
    bool throwOnStatus = false;
    // 1 makes LoadOrganisation fail, and any other non-zero value makes the LoadMeetingList call
    // of that kind fail. 0 fails nothing.
    int failKind = 0; // list kind that fails to load
    bool LoadOrganisation(const QString& gateway, const QString& body, QString& error) override
    {
        calls << "org:" + gateway + ":" + body;
        // error is filled even on success; the tests expect it in the log only when the call
        // returns false.
        error = QStringLiteral("broken organisation");
        return failKind != 1;
    }
    bool LoadMeetingList(const QString& document, int kind, QString& error) override
    {
        calls << QString::number(kind) + ":" + document;
        error = QStringLiteral("broken list");
        return failKind != kind;
    }
    bool UpdateMemberStatus(const command::TPresence& change) override
    {
        // Throws before recording, so a throwing call leaves no entry in calls.
        if (throwOnStatus)
            throw std::runtime_error("bad zt");
        calls << "status:" + change.Key + ":" + change.Status;
        return statusOk;
    }
};

// Members are built in declaration order, so client and window exist before dispatcher takes them.
struct Fixture : ::testing::Test {
    TQvClient client{false};
    clienttest::TRecordingWindow window;
    RecordingDirectory directory;
    TServerDispatcher dispatcher{client, &window};
    int colleagueRequests = 0;
    Fixture()
    {
        usePrivateLog();
        dispatcher.SetDirectory(&directory);
        // Replaces the default requester, so a changed mark counts here instead of queuing an
        // action on the client (compare the last test).
        dispatcher.SetColleagueListRequester([this] { ++colleagueRequests; });
        // FriendListMark is global, so each test resets it to -1; the first mark then counts as
        // the first one after a sign-in.
        FriendListMark = -1;
    }
};

using Dispatch = Fixture;

} // namespace

// Codes 25, 200, 0 and 255 have no row, so each is logged once. The second set of codes is dropped
// without a log line. Code 29 has a row but no routed handler.
TEST_F(Dispatch, UnknownCodesAreLoggedAndIgnoredCodesAreNot)
{
    LogTail log;
    client.SmsBalance = 5;
    for (int code : {25, 200, 0, 255})
        dispatcher.Dispatch(quint8(code), QStringLiteral("<root><状态>0</状态><短信条>9</短信条></root>"));
    for (int code : {35, 107, 124, 126, 129, 130, 131, 142, 143})
        dispatcher.Dispatch(quint8(code), QStringLiteral("<root/>"));
    dispatcher.Dispatch(29, QStringLiteral("<root/>")); // a row whose handler is not plugged in yet
    const QString text = log.text();
    for (const char* line :
         {"不可识别命令25\r\n", "不可识别命令200\r\n", "不可识别命令0\r\n", "不可识别命令255\r\n"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line;
    // Exactly 4 proves that neither the ignored codes nor the unrouted 29 wrote the 不可识别命令 line.
    EXPECT_EQ(text.count(QStringLiteral("不可识别命令")), 4);
    // A balance body sent under a wrong code must not reach the balance handler, so the value set
    // above stays 5.
    EXPECT_EQ(client.SmsBalance, 5);
    EXPECT_EQ(window.alive, 0);
}

TEST_F(Dispatch, PeersReachOnlyTheFivePushRows)
{
    // Checks all 256 code values, so PeerMayDeliver and IsPeerCommand must agree for every one.
    for (int code = 0; code < 256; ++code) {
        const bool peer = dispatcher.PeerMayDeliver(quint8(code));
        EXPECT_EQ(peer, IsPeerCommand(quint8(code))) << code;
        if (code >= 100) { // a reply never comes from a peer
            EXPECT_FALSE(peer) << code;
        }
        if (peer) { // and a peer code never runs a reply handler
            EXPECT_EQ(dispatcher.RowKind(quint8(code)), TServerDispatcher::TRowKind::Routed) << code;
        }
    }
    QStringList seen;
    // Route returns true for rows that take a plugged-in handler; each handler records its own
    // code.
    for (quint8 code : {24, 26, 29, 30, 43, 106, 120, 134, 144})
        ASSERT_TRUE(dispatcher.Route(code, [&seen, code](const QString&) { seen << QString::number(code); }));
    // 105 has its own handler in the table, so Route refuses to replace it; 77 is refused too.
    EXPECT_FALSE(dispatcher.Route(105, [](const QString&) {})); // the table's own rows stay
    EXPECT_FALSE(dispatcher.Route(77, [](const QString&) {}));

    LogTail log;
    dispatcher.PeerCheck().SetAddressLookup([](const QString& id) -> std::optional<QString> {
        return id == QLatin1String("5") ? std::optional<QString>(QStringLiteral("10.0.0.5")) : std::nullopt;
    });
    dispatcher.Dispatch(29, QStringLiteral("<root><id>5</id></root>"),
                        TPacketSource{TPacketOrigin::Peer, QStringLiteral("10.0.0.5")});
    // From a peer, 120 is dropped with a log line, 105 leaves the balance at its starting 0, and
    // 123 makes no change. window.alive stays 0 because none of them counts as a sign of life.
    dispatcher.Dispatch(120, QStringLiteral("<root><状态>0</状态></root>"), TPacketOrigin::Peer);
    dispatcher.Dispatch(105, QStringLiteral("<root><状态>0</状态><短信条>9</短信条></root>"),
                        TPacketOrigin::Peer);
    dispatcher.Dispatch(123, QStringLiteral("0"), TPacketOrigin::Peer);
    EXPECT_EQ(seen, QStringList({"29"}));
    EXPECT_EQ(client.SmsBalance, 0);
    EXPECT_EQ(window.alive, 0);
    EXPECT_TRUE(log.text().contains(QStringLiteral("丢弃对端命令120")));

    // A packet with no source argument counts as coming from the server, so the same code 120 now
    // reaches its route.
    dispatcher.Dispatch(120, QStringLiteral("<root/>")); // from the server it is routed
    EXPECT_EQ(seen, QStringList({"29", "120"}));
}

TEST_F(Dispatch, BalanceReplyTable)
{
    // Holds the client fields expected after one body. Rows that must change nothing expect the
    // starting values 1, 2, 3, false, 4, false, 5, 6 set in the loop.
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
        {"<状态>256</状态><短信条>7</短信条>", 7, 2, 3, false, 4, false, 0, 6,
         "the status is reduced to a byte"},
        {"<状态>zero</状态><短信条>7</短信条>", 1, 2, 3, false, 4, false, 5, 6,
         "a status that is not a number"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Resetting before each row makes each expectation independent of the rows before it.
        client.SmsBalance = 1;
        client.FaxBalance = 2;
        client.VoipBalance = 3;
        client.VoipOk = false;
        client.VideoMeetingCount = 4;
        client.VideoMeetingOk = false;
        client.MoneyBalance = 5;
        client.VoiceSmsBalance = 6;
        const int alive = window.alive;
        // Trace for the row "the status is reduced to a byte": 256 becomes 0 as a byte, which
        // reads as success, so SMS becomes 7. MoneyBalance becomes 0 because the body has no 人民币
        // element.
        dispatcher.Dispatch(105,
                            QStringLiteral("<root>") + QString::fromUtf8(r.body) + QStringLiteral("</root>"));
        // alive rises for every row, including rows whose status is not 0.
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
}

// Trace: 7 is stored with no request, 7 again changes nothing, 8 requests once, 8 again nothing,
// and "x" is read as 0, a change, so a second request.
TEST_F(Dispatch, ContactListMarkRequestsTheListOncePerChange)
{
    auto mark = [&](const char* value) {
        dispatcher.Dispatch(132, QStringLiteral("<root><标记值>") + QString::fromUtf8(value) +
                                     QStringLiteral("</标记值></root>"));
        return colleagueRequests;
    };
    EXPECT_EQ(mark("7"), 0); // the first mark after a sign-in is only stored
    EXPECT_EQ(FriendListMark, 7);
    EXPECT_EQ(mark("7"), 0);
    EXPECT_EQ(mark("8"), 1);
    EXPECT_EQ(mark("8"), 1);
    EXPECT_EQ(mark("x"), 2); // not a number counts as 0
    EXPECT_EQ(FriendListMark, 0);
    // The empty body leaves the count at 2. The mark is already 0, so this holds whether a missing
    // element reads as 0 or is skipped.
    dispatcher.Dispatch(132, QStringLiteral("<root/>"));
    EXPECT_EQ(colleagueRequests, 2);
    FriendListMark = -1; // a re-login starts over
    // After the reset to -1, the mark 9 is only stored, as the first one was.
    EXPECT_EQ(mark("9"), 2);
}

TEST_F(Dispatch, AThrowingHandlerDoesNotStopTheNextPacket)
{
    int profiles = 0;
    // Both a std::exception and a thrown int (below) must be caught inside Dispatch; otherwise the
    // later 24 packets never run and profiles stays below 2.
    dispatcher.Route(29, [](const QString&) { throw std::runtime_error("broken message"); });
    dispatcher.Route(24, [&](const QString&) { ++profiles; });
    LogTail log;
    dispatcher.Dispatch(29, QStringLiteral("<root/>"));
    dispatcher.Dispatch(24, QStringLiteral("<root/>"));
    dispatcher.Route(29, [](const QString&) { throw 42; });
    dispatcher.Dispatch(29, QStringLiteral("<root/>"));
    dispatcher.Dispatch(24, QStringLiteral("<root/>"));
    EXPECT_EQ(profiles, 2);
    EXPECT_TRUE(log.text().contains(QStringLiteral("命令29处理出错")));

    // a presence the directory cannot apply is logged, whether it fails or throws
    directory.statusOk = false;
    // UpdateMemberStatus returns false here, and the next packet makes it throw. Each case writes
    // one 状态变更错误 line, so the count below is 2.
    dispatcher.Dispatch(23, QStringLiteral("<root><本人id>1</本人id><zt>x</zt></root>"));
    directory.throwOnStatus = true;
    dispatcher.Dispatch(23, QStringLiteral("<root/>"));
    EXPECT_EQ(log.text().count(QStringLiteral("状态变更错误")), 2);
    dispatcher.Dispatch(24, QStringLiteral("<root/>"));
    EXPECT_EQ(profiles, 3);
}

TEST_F(Dispatch, OwnPresenceTakesThePrefixDigit)
{
    client.UserId = QStringLiteral("10000001");
    int changes = 0;
    client.OnStatusChanged = [&](TQvClient*) { ++changes; };
    // Offline by choice: the late answer to a change asked for before leaves it so.
    dispatcher.Dispatch(123, QStringLiteral("3"));
    EXPECT_EQ(client.Status.load(), 1);
    EXPECT_EQ(changes, 0);
    // From 0, the leading digit 3 becomes the status. OnStatusChanged fires once, and the
    // directory receives the user's own id with that status.
    client.Status = 0;
    dispatcher.Dispatch(123, QStringLiteral("3"));
    EXPECT_EQ(client.Status.load(), 3);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(directory.calls.last(), "status:10000001:3");
    // Only the first character is read as the status, so the XML after the 2 is ignored.
    dispatcher.Dispatch(123, QStringLiteral("2<root><状态>0</状态></root>"));
    EXPECT_EQ(client.Status.load(), 2);
    dispatcher.Dispatch(123, QStringLiteral("<root/>")); // no digit counts as 0
    EXPECT_EQ(client.Status.load(), 0);
    EXPECT_EQ(directory.calls.last(), "status:10000001:0");
}

TEST_F(Dispatch, OrganisationAndMeetingLists)
{
    client.GatewayIp = QStringLiteral("10.0.0.1");
    // Both organisation lists go to the directory with the gateway and the full body. Only the
    // first enters the main user interface, but each one refreshes the colleague list.
    dispatcher.Dispatch(121, QStringLiteral("<root>A</root>"));
    dispatcher.Dispatch(121, QStringLiteral("<root>B</root>"));
    EXPECT_EQ(window.enterCount, 1); // only the first list enters the main user interface
    EXPECT_TRUE(window.entered);
    EXPECT_EQ(window.colleagueRefresh, 2);
    EXPECT_EQ(directory.calls, QStringList({"org:10.0.0.1:<root>A</root>", "org:10.0.0.1:<root>B</root>"}));
    EXPECT_EQ(window.calls, QStringList({"EnterMainUI", "RefreshColleagueList", "RefreshColleagueList"}));

    directory.calls.clear();
    window.calls.clear();
    // Each list's inner XML is wrapped in a GB2312 declaration and a root element. The lists are
    // passed as kinds 2 and 3, and kind 6 is passed empty because this body has no such list.
    // LoadRecentContacts follows once all three have loaded.
    dispatcher.Dispatch(122, QStringLiteral("<root><会议员工列表><group name=\"m\"/></会议员工列表>"
                                            "<多人聊天列表><group name=\"c\"/></多人聊天列表></root>"));
    const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><root>");
    EXPECT_EQ(directory.calls,
              QStringList({"2:" + head + "<group name=\"m\"/></root>",
                           "3:" + head + "<group name=\"c\"/></root>", "6:" + head + "</root>"}));
    EXPECT_EQ(window.calls, QStringList({"LoadRecentContacts"}));

    // a list that does not load ends its packet: here the rooms stop the rest
    directory.calls.clear();
    window.calls.clear();
    // Kind 2 is the first list loaded, so its failure leaves one call and no LoadRecentContacts.
    directory.failKind = 2;
    dispatcher.Dispatch(122, QStringLiteral("<root/>"));
    EXPECT_EQ(directory.calls.size(), 1);
    EXPECT_TRUE(window.calls.isEmpty());
}

TEST_F(Dispatch, ABrokenFirstOrganisationListDoesNotEnterTheMainUserInterface)
{
    LogTail log;
    directory.failKind = 1;
    // A failed first list leaves the window not entered and logs the directory's error text. The
    // next list that loads still counts as the first and enters.
    dispatcher.Dispatch(121, QStringLiteral("<root><group"));
    EXPECT_EQ(window.enterCount, 0);
    EXPECT_FALSE(window.entered);
    EXPECT_TRUE(log.text().contains(QStringLiteral("broken organisation")));
    directory.failKind = 0;
    dispatcher.Dispatch(121, QStringLiteral("<root/>"));
    EXPECT_EQ(window.enterCount, 1);
}

TEST_F(Dispatch, DetailsContentCheckAndParameters)
{
    // Fields are Base64 of GBK bytes. The post is sent as 经理01 and expected back as 经理, and 性别
    // False gives Female true.
    const QString details = "<root><id>10000002</id><姓名>" + b64("李四") + "</姓名><昵称></昵称><部门>" +
                            b64("市场部") + "</部门><职务>" + b64("经理01") + "</职务><电子邮件>" +
                            b64("l@x") + "</电子邮件><手机>" + b64("13900139000") +
                            "</手机><性别>False</性别></root>";
    dispatcher.Dispatch(125, details);
    dispatcher.Dispatch(125, details);
    // Two identical replies give two entries, so a repeated reply opens a second window.
    ASSERT_EQ(window.details.size(), 2); // each reply opens a window of its own
    const TColleagueDetails& d = window.details[0];
    EXPECT_EQ(d.Id, "10000002");
    EXPECT_EQ(d.Name, "李四");
    EXPECT_EQ(d.Department, "市场部");
    EXPECT_EQ(d.Post, "经理");
    EXPECT_EQ(d.Email, "l@x");
    EXPECT_EQ(d.Mobile, "13900139000");
    EXPECT_TRUE(d.Female);
    EXPECT_FALSE(ParseColleagueDetails("<性别>true</性别>").Female);

    dispatcher.Dispatch(108, "<root><描述>" + b64("内容含有敏感词") + "</描述></root>");
    EXPECT_EQ(window.infos, QStringList({"内容含有敏感词"}));

    client.SmsBalance = 9;
    // Given 开通OA=否 and 移动长度=0, the SMS balance drops to 0, MobileSmsLength reads 60 and the office
    // part is disabled once.
    dispatcher.Dispatch(109, QStringLiteral("<root><回复内容>开通OA=否\r\n移动长度=0</回复内容></root>"));
    EXPECT_EQ(client.SmsBalance, 0);
    EXPECT_EQ(client.MobileSmsLength, 60);
    EXPECT_EQ(window.officeDisabled, 1);
}

TEST_F(Dispatch, VideoMeetingMembersGoToTheSessionsMeetingList)
{
    // Sent while client.MeetingThread is still empty; it must pass without effect for the test to
    // reach the next line.
    dispatcher.Dispatch(133,
                        QStringLiteral("<root><group name=\"m1\"><id>1</id></group></root>")); // no list yet
    client.MeetingThread = std::make_shared<TVideoMeetings>();
    client.MeetingThread->ParseMeetingList(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><message><header><result>SUCCESS</result></header><body>"
        "<meetings><confID>m1</confID><status>0</status><startTime>2010-05-20T10:00:00Z</startTime>"
        "<duringTime>30</duringTime><subject>a</subject></meetings></body></message>");
    ASSERT_EQ(client.MeetingThread->Items().size(), 1);
    dispatcher.Dispatch(133,
                        QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><root><group name=\"m1\">"
                                       "<id>10000001</id><id>10000002</id></group></root>"));
    // Each member id is followed by a comma, including the last.
    EXPECT_EQ(client.MeetingThread->Items()[0].Members, "10000001,10000002,");
}

TEST_F(Dispatch, ListsAndPresenceReachTheRealDirectories)
{
    TUCGroupBar colleagues;
    TUCGroupBar meetings;
    // Uses the real bars behind TDirectoryListsAdapter, so lists and presence land in the member
    // data the program reads.
    TDirectoryListsAdapter adapter(&colleagues, &meetings);
    dispatcher.SetDirectory(&adapter);
    client.GatewayIp = QStringLiteral("127.0.0.1");
    client.UserId = QStringLiteral("10000001");

    dispatcher.Dispatch(
        121,
        QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><root><group name=\"研发部\" id=\"1\">"
                       "<user id=\"10000001\"><xm>") +
            b64("张三") +
            QStringLiteral("</xm><zt>0</zt><gip>127.0.0.1:9900;</gip></user>"
                           "<user id=\"10000002\"><xm>") +
            b64("李四") + QStringLiteral("</xm><zt>1</zt><gip>127.0.0.1:9900;</gip></user></group></root>"));
    ASSERT_NE(colleagues.FindMemberData("10000002"), nullptr);
    EXPECT_EQ(colleagues.OwnGateway(), "127.0.0.1");
    EXPECT_EQ(window.enterCount, 1);

    dispatcher.Dispatch(23, QStringLiteral("<root><本人id>10000002</本人id><zt>3</zt></root>"));
    // Presence 23 updates the member named by 本人id, here 10000002, to status 3.
    EXPECT_EQ(AsFriend(colleagues.FindMemberData("10000002")->ItemData)->Status, 3);
    client.Status = 0;
    // Own presence uses client.UserId, so the digit 2 lands on 10000001's entry.
    dispatcher.Dispatch(123, QStringLiteral("2"));
    EXPECT_EQ(AsFriend(colleagues.FindMemberData("10000001")->ItemData)->Status, 2);

    dispatcher.Dispatch(
        122, QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><root><会议员工列表>"
                            "<group name=\"10000001240520100000\" view=\"") +
                 b64("第一会议室") +
                 QStringLiteral("\" fix=\"false\"><id>10000001</id><id>10000002</id></group>"
                                "</会议员工列表><多人聊天列表><group name=\"10000001240520100500\" view=\"") +
                 b64("午餐群") +
                 QStringLiteral("\"><id>10000001</id></group></多人聊天列表><投票列表></投票列表></root>"));
    // Rooms from both lists are found by their group name in the meetings bar. The empty 投票列表
    // still lets LoadRecentContacts run once.
    EXPECT_NE(meetings.FindMemberNode("10000001240520100000"), nullptr);
    EXPECT_NE(meetings.FindMemberNode("10000001240520100500"), nullptr);
    EXPECT_EQ(window.calls.count("LoadRecentContacts"), 1);
}

TEST(DispatchDefaults, AChangedMarkQueuesOneColleagueListRequestOnTheSession)
{
    TQvClient client(false);
    TServerDispatcher dispatcher(client);
    FriendListMark = -1;
    // The first 5 is only stored and the second 5 is no change. The first 6 queues one request and
    // the second 6 adds none, so the count is 1.
    for (const char* mark : {"5", "5", "6", "6"})
        dispatcher.Dispatch(132, QStringLiteral("<root><标记值>") + QString::fromLatin1(mark) +
                                     QStringLiteral("</标记值></root>"));
    EXPECT_EQ(client.QueuedActionCount(), 1);
}
