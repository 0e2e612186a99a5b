// The request catalogue: every class's header flags and the exact bytes of its request and
// peer bodies, decoded from the packets the writer really produces with the test server's
// own codec.
#include "core/U_Actions.h"
#include "platform/Gbk.h"
#include "tests/support/testserver/TsCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace testserver;

namespace {

// Every body is Head, the inner elements, then Tail, encoded in code page 936, so the cases list
// only the inner elements.
const QString Head = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><root>");
const QString Tail = QStringLiteral("</root>");
// A fixed time makes the send-time elements exact: 2026-03-04 05:06:07.
const QDateTime Time(QDate(2026, 3, 4), QTime(5, 6, 7));

// One packet as it travelled: the header and the body text after deciphering and inflating.
struct Wire {
    Header header;
    QByteArray rawBody; // as sent
    QByteArray body;    // deciphered / inflated, code page 936
    // Length of the whole packet, header included. The golden test compares it with header.total.
    qsizetype size = 0;
};

// Reads exactly one frame with the test server's codec, with a 64 MiB limit, and fails if bytes
// are left over. When enciphered is 1 the body is deciphered with rc4, keyed on the raw header
// bytes. After that, when compressed is 1, it is inflated.
Wire Decode(const QByteArray& packet)
{
    Wire wire;
    QByteArray buffer = packet;
    Frame frame;
    QString error;
    // EXPECT instead of ASSERT, so a bad packet is reported and the body fields are still filled
    // from whatever the frame holds.
    EXPECT_EQ(codec::read(buffer, &frame, &error, 64u * 1024 * 1024), codec::ReadResult::Ok)
        << error.toStdString();
    EXPECT_TRUE(buffer.isEmpty()) << "bytes after the packet";
    wire.header = frame.header;
    wire.rawBody = frame.body;
    wire.size = packet.size();
    QByteArray body = frame.body;
    if (frame.header.enciphered == 1)
        body = codec::rc4(frame.headerBytes, body);
    if (frame.header.compressed == 1) {
        QByteArray out;
        EXPECT_TRUE(codec::inflate(body, &out));
        body = out;
    }
    wire.body = body;
    return wire;
}

class Catalogue : public ::testing::Test {
protected:
    Catalogue() : client(false)
    {
        client.UserId = "10000001";
        client.UserName = QStringLiteral("demo");
        // The '&' and '<' show up later written as they are inside the password element of the
        // login body.
        client.Password = QStringLiteral("p&<1");
        client.CompanyCode = "8001";
    }
    TQvClient client;
};

struct GoldenCase {
    const char* name;
    std::function<std::unique_ptr<TQvAction>(TQvClient*)> make;
    int code;
    const char* actionName;
    int maxSends;
    int enciphered;
    int compressed;
    QString request; // without the frame; null: no body at all
    bool peer;       // the peer body repeats the request elements
};

// Builds a T bound to the client and applies the optional fill to its fields before the packet is
// built.
template <class T> std::unique_ptr<TQvAction> Make(TQvClient* c, std::function<void(T&)> fill = {})
{
    auto action = std::make_unique<T>(c);
    if (fill)
        fill(*action);
    return action;
}

std::vector<GoldenCase> GoldenCases()
{
    const QString nullText;
    return {
        {"QueryAccu", [](TQvClient* c) { return Make<TQvQueryAccuAction>(c); }, 5, "查询账户", 1, 0, 0,
         QStringLiteral("<id>10000001</id>"), false},
        {"CheckContent",
         [](TQvClient* c) {
             // Unlike the plain elements, the content is sent in an encoded form rather than as
             // the text "测试<&>".
             return Make<TQvCheckContentAction>(c, [](auto& a) { a.Content = QStringLiteral("测试<&>"); });
         },
         8, "内容审核", 2, 0, 0, QStringLiteral("<检查内容>suLK1DwmPg==</检查内容>"), false},
        {"ExtendService",
         [](TQvClient* c) {
             // Service name and parameters share one element, separated by two CR LF.
             return Make<TQvExtendServiceAction>(c, [](auto& a) {
                 a.ServiceName = "Svc";
                 a.Parameters = "a=1";
             });
         },
         9, "", 2, 0, 0, QStringLiteral("<请求内容>Svc\r\n\r\na=1</请求内容>"), false},
        {"SwapUserInfo", [](TQvClient* c) { return Make<TQvSwapUserInfoAction>(c); }, 9, "读取档案", 2, 0, 0,
         QStringLiteral("<请求内容>SwapUserInfo\r\n\r\n</请求内容>"), false},
        {"Login",
         [](TQvClient* c) {
             // The only enciphered case. The fragment is appended as given after the credential
             // elements.
             return Make<TQvLoginAction>(c, [](auto& a) {
                 a.LoginFragment = QStringLiteral("<软件版本号>57</软件版本号><本机ip>10.0.0.5</本机ip>"
                                                  "<监听端口>9051</监听端口><状态>0</状态>");
             });
         },
         20, "系统登录", 1, 1, 0,
         QStringLiteral(
             "<用户名>demo</用户名><密码>p&<1</密码><企业代码>8001</企业代码><用户类型>C</用户类型>"
             "<软件版本号>57</软件版本号><本机ip>10.0.0.5</本机ip><监听端口>9051</监听端口>"
             "<状态>0</状态>"),
         false},
        {"GetFriend", [](TQvClient* c) { return Make<TQvGetFriendAction>(c); }, 21, "获取好友列表", 2, 0, 0,
         nullText, false},
        {"GetMeeting", [](TQvClient* c) { return Make<TQvGetMeetingAction>(c); }, 22, "获取会议列表", 2, 0, 0,
         nullText, false},
        {"ChangeState",
         [](TQvClient* c) {
             // StateElement is inserted as given. The two id tags carry a blank before '>', which
             // a later test checks byte by byte.
             return Make<TQvChangeStateAction>(c, [](auto& a) {
                 a.Targets = "0";
                 a.OwnId = "10000001";
                 a.StateElement = "<zt>3</zt>";
                 a.NewState = 3;
             });
         },
         23, "改变状态", 1, 0, 0,
         QStringLiteral("<目标好友id >0</目标好友id ><本人id >10000001</本人id ><zt>3</zt>"), false},
        {"ModifySelf",
         [](TQvClient* c) {
             // Peer case: the peer body repeats the same elements as the request.
             return Make<TQvModifySelfAction>(c, [](auto& a) {
                 a.TargetIds = "10000002,10000003,";
                 a.ProfileElements = QStringLiteral("<id>10000001</id><头像序号>0</头像序号>");
             });
         },
         24, "资料修改", 2, 0, 0,
         QStringLiteral("<目标好友id>10000002,10000003,</目标好友id><id>10000001</id><头像序号>0</头像序号>"),
         true},
        {"ViewFriend",
         [](TQvClient* c) { return Make<TQvViewFriendAction>(c, [](auto& a) { a.FriendId = "10000002"; }); },
         25, "查看好友", 2, 0, 0, QStringLiteral("<好友id>10000002</好友id>"), false},
        {"CreateMeeting",
         [](TQvClient* c) {
             // The meeting view is encoded while the meeting name stays plain, and a negative
             // creator id is written with its sign.
             return Make<TQvCreateMeetingAction>(c, [](auto& a) {
                 a.Command = 1;
                 a.MeetingType = 1;
                 a.TargetIds = "10000002,";
                 a.View = QStringLiteral("午餐群");
                 a.SetMeetingName("10000001240520100500");
                 a.SetCreatorId(-9000000000000000001LL);
                 a.AddedMembers = "10000003,";
                 a.FinalMembers = "10000001,10000002,10000003,";
             });
         },
         26, "创建会议", 2, 0, 0,
         QStringLiteral("<命令类型>1</命令类型><目标好友id>10000002,</目标好友id><会议类型>1</会议类型>"
                        "<会议视图>zueyzci6</会议视图><会议名称>10000001240520100500</会议名称>"
                        "<创建者id>-9000000000000000001</创建者id><增加会议人员>10000003,</增加会议人员>"
                        "<减少的人员></减少的人员><最终参加会议的人员>10000001,10000002,10000003,"
                        "</最终参加会议的人员>"),
         true},
        {"SendMessage",
         [](TQvClient* c) {
             // Compressed. Content is escaped as XML entities. The 57 'x' bytes fill exactly one
             // 76-character encoded line, which is ended by CR LF.
             return Make<TQvSendMessageAction>(c, [](auto& a) {
                 a.MsgType = 0;
                 a.SenderId = 10000001;
                 a.SendTime = Time;
                 a.Targets = "10000002,";
                 a.SetContent(QStringLiteral("<b>&\"中\""));
                 a.ExtContent = QString(57, 'x');
             });
         },
         29, "发送消息", 2, 0, 1,
         QStringLiteral(
             "<消息类型>0</消息类型><id>10000001</id><发送时间>2026-03-04 05:06:07</发送时间>"
             "<目标好友id>10000002,</目标好友id><消息内容>&lt;b&gt;&amp;&quot;中&quot;</消息内容>"
             "<扩展内容>eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"
             "\r\n</扩展内容>"),
         true},
        {"SendMeetingMessage",
         [](TQvClient* c) {
             // Compressed as well. Here the extended content is written on one encoded line with
             // no CR LF after it.
             return Make<TQvSendMeetingMessageAction>(c, [](auto& a) {
                 a.MsgType = 100;
                 a.SenderId = 10000001;
                 a.SendTime = Time;
                 a.Targets = "10000002,10000003,";
                 a.MeetingName = QStringLiteral("午餐群");
                 a.MeetingId = "10000001240520100500";
                 a.SetContent("a>b");
                 a.ExtContent = QStringLiteral("你好/:)");
             });
         },
         30, "发送消息", 2, 0, 1,
         QStringLiteral("<消息类型>100</消息类型><id>10000001</id><发送时间>2026-03-04 05:06:07</发送时间>"
                        "<目标好友id>10000002,10000003,</目标好友id><会议名称>午餐群</会议名称>"
                        "<唯一标识>10000001240520100500</唯一标识><消息内容>a&gt;b</消息内容>"
                        "<扩展内容>xOO6wy86KQ==</扩展内容>"),
         true},
        {"BeginWork", [](TQvClient* c) { return Make<TQvBeginWorkAction>(c); }, 31, "开始工作", 2, 0, 0,
         nullText, false},
        {"CheckFriendList", [](TQvClient* c) { return Make<TQvCheckFriendListAction>(c); }, 32,
         "开始取好友变化情况", 1, 0, 0, nullText, false},
        {"GetVideoMeeting", [](TQvClient* c) { return Make<TQvGetVideoMeetingAction>(c); }, 33,
         "获取视频会议列表", 1, 0, 0, nullText, false},
        {"SendHeadImage",
         [](TQvClient* c) {
             // A zero-length picture still writes an empty picture element.
             return Make<TQvSendHeadImageAction>(c, [](auto& a) {
                 a.Kind = 1;
                 a.PictureUserId = 10000002;
             });
         },
         34, "发送头像消息", 2, 0, 0, QStringLiteral("<类型>1</类型><id>10000002</id><头像></头像>"), false},
        {"CreateTicket",
         [](TQvClient* c) {
             // With creator 1001, the voter list "1001\r\n21001\r\n1002\r\n" is written as
             // "21001,1002,". The creator's item is removed, CR LF turn into commas, and 21001
             // stays because only whole items match.
             return Make<TQvCreateTicketAction>(c, [](auto& a) {
                 a.Kind = 0;
                 a.View = QStringLiteral("周五团建");
                 a.TicketName = "10000001240520101000";
                 a.MultiChoice = 1;
                 a.Content = "A\r\nB";
                 a.CreatorId = 1001;
                 a.Voters = "1001\r\n21001\r\n1002\r\n";
                 a.Options = QStringLiteral("选项一\r\n选项二\r\n");
             });
         },
         43, "创建投票", 2, 0, 0,
         QStringLiteral("<类型>0</类型><目标好友id></目标好友id><投票视图>1tzO5c3Fvag=</投票视图>"
                        "<投票名称>10000001240520101000</投票名称><多选>1</多选><投票内容>QQ0KQg==</投票内容>"
                        "<创建者id>1001</创建者id><参与投票人员>21001,1002,</参与投票人员>"
                        "<投票选项>0aHP7tK7DQrRoc/utv4NCg==</投票选项>"),
         true},
        {"TicketMe",
         [](TQvClient* c) {
             // Voter id and ticket name go as plain text and the content is encoded. No peer body
             // is built.
             return Make<TQvTicketMeAction>(c, [](auto& a) {
                 a.TicketName = "10000001240520101000";
                 a.VoterId = 10000002;
                 a.Content = "A\r\nB";
             });
         },
         44, "投票", 2, 0, 0,
         QStringLiteral(
             "<投票名称>10000001240520101000</投票名称><id>10000002</id><投票内容>QQ0KQg==</投票内容>"),
         false},
    };
}

} // namespace

TEST_F(Catalogue, GoldenRequestAndPeerBytes)
{
    // For each case, the catalogue fields are checked first, then the packet the writer really
    // produced.
    for (const GoldenCase& c : GoldenCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TQvAction> action = c.make(&client);
        EXPECT_EQ(action->CommandCode, c.code);
        EXPECT_EQ(action->ActionName, QString::fromUtf8(c.actionName));
        EXPECT_TRUE(action->Description.isEmpty());
        EXPECT_EQ(action->MaxSends, c.maxSends);

        const Wire wire = Decode(action->PackServerPacket());
        EXPECT_EQ(wire.header.magic, 0x3355);
        EXPECT_EQ(wire.header.reply, 0);
        EXPECT_EQ(wire.header.ack, 1);
        EXPECT_EQ(wire.header.enciphered, c.enciphered);
        EXPECT_EQ(wire.header.compressed, c.compressed);
        EXPECT_EQ(wire.header.code, c.code);
        EXPECT_EQ(wire.header.sequence, action->Sequence);
        // total must equal the real packet length, header included.
        EXPECT_EQ(wire.header.total, quint32(wire.size));
        if (c.request.isNull()) {
            // A null request means a bare 15-byte header with no body.
            EXPECT_EQ(wire.size, 15);
        } else {
            const QByteArray expected = gbk::encode(Head + c.request + Tail);
            EXPECT_EQ(wire.body, expected) << gbk::decode(wire.body).toStdString();
            // A raw body that differs from the plain text proves the flag changed the bytes.
            if (c.enciphered || c.compressed) {
                EXPECT_NE(wire.rawBody, expected);
            }
        }

        // Called after PackServerPacket. Classes without a peer body leave PeerStream empty.
        action->BuildPeerBody();
        if (!c.peer) {
            EXPECT_TRUE(action->PeerStream.isEmpty());
            continue;
        }
        action->PackPeerPacket();
        const Wire peer = Decode(action->PeerPacket);
        // Peer packets have reply, ack, enciphered and compressed all at 0, while keeping the
        // request's code and sequence.
        EXPECT_EQ(peer.header.reply + peer.header.ack + peer.header.enciphered + peer.header.compressed, 0);
        EXPECT_EQ(peer.header.code, c.code);
        EXPECT_EQ(peer.header.sequence, action->Sequence);
        EXPECT_EQ(peer.body, gbk::encode(Head + c.request + Tail));
    }
}

// The tags are written as raw bytes here, so the blank before '>' is checked without going through
// gbk::encode.
TEST_F(Catalogue, SignedIdsAndCodePageBytes)
{
    // The blank inside the presence tags and the two CR LF of the service request, byte by byte.
    TQvChangeStateAction state(&client);
    state.Targets = "0";
    state.OwnId = "1";
    state.StateElement = "<zt>0</zt>";
    const QByteArray stateBody = Decode(state.PackServerPacket()).body;
    EXPECT_TRUE(stateBody.contains(
        QByteArray("<\xC4\xBF\xB1\xEA\xBA\xC3\xD3\xD1id >0</\xC4\xBF\xB1\xEA\xBA\xC3\xD3\xD1id >")));

    TQvSwapUserInfoAction swap(&client);
    EXPECT_TRUE(Decode(swap.PackServerPacket())
                    .body.endsWith(QByteArray("SwapUserInfo\r\n\r\n</") +
                                   gbk::encode(QStringLiteral("请求内容")) + ">" + "</root>"));

    TQvTicketMeAction vote(&client);
    vote.TicketName = "v";
    vote.VoterId = -1;
    // A negative voter id is written with its sign.
    EXPECT_TRUE(Decode(vote.PackServerPacket()).body.contains("<id>-1</id>"));
}

// No LoginFragment is set, so the plain body ends after the user type element.
TEST_F(Catalogue, LoginBodyIsKeyedOnItsOwnHeader)
{
    TQvLoginAction login(&client);
    const QByteArray packet = login.PackServerPacket();
    const QByteArray plain = gbk::encode(Head +
                                         QStringLiteral("<用户名>demo</用户名><密码>p&<1</密码>"
                                                        "<企业代码>8001</企业代码><用户类型>C</用户类型>") +
                                         Tail);
    // rc4 keyed on the first 15 bytes, the header, turns the rest back into the plain body.
    EXPECT_EQ(codec::rc4(packet.left(15), packet.mid(15)), plain);
    QByteArray otherKey = packet.left(15);
    otherKey[6] = char(otherKey[6] + 1); // another sequence number gives another cipher text
    EXPECT_NE(codec::rc4(otherKey, packet.mid(15)), plain);
}

// CR LF and comma both separate items, and the creator is removed only as a whole item.
// "1002\r\n10011\r\n1001\r\n" keeps 10011 and gives "1002,10011,". A trailing separator stays as a
// trailing comma, and "1001," leaves nothing.
TEST_F(Catalogue, VoterListDropsTheCreatorAsAWholeItem)
{
    struct Case {
        qint64 creator;
        const char* voters;
        const char* expected;
    };
    const Case cases[] = {
        {1001, "1001,\r\n1002\r\n1003", "1002,1003"},
        {1001, "1001\r\n1002\r\n1003\r\n", "1002,1003,"},
        {1001, "21001,1002,", "21001,1002,"},
        {1001, "1002\r\n10011\r\n1001\r\n", "1002,10011,"},
        {1001, "1002,1001", "1002"},
        {1001, "1001,", ""},
        {1001, "", ""},
    };
    for (const Case& c : cases) {
        TQvCreateTicketAction vote(&client);
        vote.CreatorId = c.creator;
        vote.Voters = c.voters;
        const QByteArray body = Decode(vote.PackServerPacket()).body;
        const QByteArray expected =
            gbk::encode(QStringLiteral("<参与投票人员>") + c.expected + QStringLiteral("</参与投票人员>"));
        EXPECT_TRUE(body.contains(expected)) << c.voters << " -> " << gbk::decode(body).toStdString();
        // Building the packet rewrites Voters in place, so the field itself ends up in comma form.
        EXPECT_EQ(vote.Voters, QString(c.expected)) << c.voters;
        // The peer body, built afterwards from the normalised list, carries the same list.
        vote.BuildPeerBody();
        EXPECT_TRUE(vote.PeerStream.contains(expected)) << c.voters;
    }
}

TEST_F(Catalogue, MassSendUploadsTheSameFilesOnEveryBuildAndRemovesTemporaryCopies)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    const QString mms = write(QStringLiteral("彩信1.mms"), all);
    const QString jpg = write("pic.jpg", "JPEG");
    const QString clip = write("clip.3GP", "3gp");

    auto action = std::make_unique<TQvMassSendActionExtend>(&client);
    // The default type 101 is overridden with 75, and 75 is what the type element carries.
    EXPECT_EQ(action->SmsType, 101);
    action->SmsType = 75;
    action->Content = QStringLiteral("彩信内容"); // not sent
    action->Elements = QStringLiteral("<提交短信 解析=\"否\"><目标号码>13800138000,</目标号码>"
                                      "<短信内容>QQ==</短信内容></提交短信>");
    action->AddUploadFile(mms);
    action->AddUploadFile(dir.filePath("missing.jpg")); // listed but absent: skipped
    // Adds the jpg entry by hand, ended by the three bytes shown. It is listed like the other
    // files but, unlike them, is still on disk after destruction.
    action->UploadFiles += QFile::encodeName(jpg) + "\xFF\xFE\xFD";
    action->AddUploadFile(clip);
    action->Scheduled = true;
    action->SendTime = Time;

    // File elements carry only the base name. Contents are encoded in 76-character lines joined by
    // CR LF. The missing file is absent, and the time element appears because Scheduled is set.
    const QString expected =
        Head +
        QStringLiteral(
            "<短信类型>75</短信类型><提交短信 "
            "解析=\"否\"><目标号码>13800138000,</目标号码><短信内容>QQ==</短信内容>"
            "</提交短信><上传文件><文件 名称=\"彩信1.mms\">"
            "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4\r\n"
            "OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3Bx\r\n"
            "cnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmq\r\n"
            "q6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj\r\n"
            "5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==</文件><文件 名称=\"pic.jpg\">SlBFRw==</文件>"
            "<文件 名称=\"clip.3GP\">M2dw</文件></上传文件><定时时间>2026-03-04 05:06:07</定时时间>") +
        Tail;
    // Two builds must give identical bodies, so the listed files are still readable after the
    // first build.
    for (int build = 1; build <= 2; ++build) {
        const Wire wire = Decode(action->PackServerPacket());
        // Mass send is compressed and uses code 6.
        EXPECT_EQ(wire.header.compressed, 1);
        EXPECT_EQ(wire.header.code, 6);
        EXPECT_EQ(gbk::decode(wire.body), expected) << "build " << build;
    }
    EXPECT_TRUE(QFile::exists(mms));
    action.reset();
    // Once the action is destroyed, the files added with AddUploadFile are gone.
    EXPECT_FALSE(QFile::exists(mms));
    EXPECT_FALSE(QFile::exists(clip));
    EXPECT_TRUE(QFile::exists(jpg));
}

TEST_F(Catalogue, MassSendUploadListEdges)
{
    QTemporaryDir dir;
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    {
        QFile f("temp.file");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    {
        TQvMassSendActionExtend action(&client);
        action.UploadFiles = "temp.file"; // no separator: nothing is listed
        EXPECT_TRUE(Decode(action.PackServerPacket())
                        .body.contains(gbk::encode(QStringLiteral("<上传文件></上传文件>"))));
        // Scheduled is false by default, so no time element is written.
        EXPECT_FALSE(
            Decode(action.PackServerPacket()).body.contains(gbk::encode(QStringLiteral("定时时间"))));
    }
    EXPECT_TRUE(QFile::exists("temp.file"));
    {
        TQvMassSendActionExtend action(&client);
        action.AddUploadFile("temp.file");
        EXPECT_TRUE(Decode(action.PackServerPacket())
                        .body.contains(gbk::encode(QStringLiteral("<文件 名称=\"temp.file\">eA==</文件>"))));
    }
    // A file added with AddUploadFile, given by a relative name, is deleted when its action goes
    // out of scope.
    EXPECT_FALSE(QFile::exists("temp.file"));
    // Restores the working directory changed above for the relative names.
    QDir::setCurrent(saved);

    TQvMassSendActionExtend empty(&client);
    // With no files, the upload element is missing altogether. An unterminated list still gives an
    // empty one.
    EXPECT_FALSE(Decode(empty.PackServerPacket()).body.contains(gbk::encode(QStringLiteral("上传文件"))));

    struct NameCase {
        const char* path;
        const char* name;
    };
    // The name is what follows the last '/', '\\' or ':', whichever comes last: "d/e\\f:g.3gp"
    // gives "g.3gp" and "C:x.jpg" gives "x.jpg". A path with none of them stays whole.
    for (const NameCase& c : {NameCase{"/tmp/a/b.mms", "b.mms"}, NameCase{"C:\\dir\\x.jpg", "x.jpg"},
                              NameCase{"C:x.jpg", "x.jpg"}, NameCase{"d/e\\f:g.3gp", "g.3gp"},
                              NameCase{"a\\b/c", "c"}, NameCase{"plain", "plain"}})
        EXPECT_EQ(TQvMassSendActionExtend::UploadName(c.path), QString(c.name)) << c.path;
}

TEST_F(Catalogue, ReplyPrefixes)
{
    TQvChangeStateAction state(&client);
    state.NewState = 3;
    // For a state change the prefix is the new state as text.
    EXPECT_EQ(state.ReplyPrefix(), "3");

    TQvMassSendActionExtend send(&client);
    send.SmsType = 75;
    // The sequence padded with zeros to 10 digits, then the type as three digits: 75 gives "075".
    EXPECT_EQ(send.ReplyPrefix(), QByteArray::number(send.Sequence).rightJustified(10, '0') + "075");

    TQvTicketMeAction vote(&client);
    vote.TicketName = "v1";
    // The ticket name in code page 936, padded with blanks to 20 bytes: "v1" plus 18 blanks.
    EXPECT_EQ(vote.ReplyPrefix(), QByteArray("v1") + QByteArray(18, ' '));
    vote.TicketName = QStringLiteral("一二三四五六七八九十百千"); // 24 bytes: whole
    // A name already longer than 20 bytes is kept whole, not cut.
    EXPECT_EQ(vote.ReplyPrefix(), gbk::encode(vote.TicketName));

    TQvSendMessageAction chat(&client);
    // Chat messages have no prefix.
    EXPECT_TRUE(chat.ReplyPrefix().isEmpty());
}
