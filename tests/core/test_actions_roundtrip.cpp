// Requests of the catalogue travelling through a real session to the test communication
// server and back: the enciphered login, a compressed chat routed to a second session, and
// a mass send answered with its prefix.
#include "core/QvStatuCodes.h"
#include "core/U_Actions.h"
#include "platform/Gbk.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace testserver;

namespace {

// User numbers expected for the "demo" and "lisi" logins. The login reply must carry the first,
// and the server-side waits pick packets by sender or receiver with them.
constexpr qint64 Demo = 10000001;
constexpr qint64 Lisi = 10000002;

// One packet handed to the session's receive callback: its command code and the raw body, which
// the tests read through gbk::decode.
struct Message {
    quint8 command;
    QByteArray body;
};

// One signed-in session of the client with everything it received.
class Session {
public:
    // Every session signs in with the same password and company code, so accounts differ only by
    // name. The receive callback captures this, so a Session must stay at its address for as long
    // as the client can deliver to it.
    Session(quint16 port, const QString& account) : client(false)
    {
        client.UserName = account;
        client.Password = QStringLiteral("123456");
        client.CompanyCode = QStringLiteral("8001");
        client.SetHost(QStringLiteral("127.0.0.1"));
        client.SetPort(port);
        client.SetOnReceive([this](quint8 command, const QByteArray& body) {
            received.append({command, body});
        });
    }

    bool Connect()
    {
        // Returns false without activating the client when no connection is made within 3000 ms.
        if (!client.Connect(3000))
            return false;
        client.SetActive(true);
        return true;
    }

    // Posts the login and waits for its reply; true when the server accepted it.
    bool Login()
    {
        auto login = std::make_unique<TQvLoginAction>(&client);
        login->LoginFragment = QStringLiteral("<软件版本号>57</软件版本号><本机ip>127.0.0.1</本机ip>"
                                              "<监听端口>0</监听端口><状态>0</状态>");
        // Noting the list length first makes the wait skip any 120 that arrived earlier, for
        // example from a previous login.
        const qsizetype before = received.size();
        client.PostAction(std::move(login));
        const Message* reply = WaitFor(120, before);
        // The login counts as accepted only when the decoded body holds status 0. A timeout yields
        // null, and so false.
        return reply && gbk::decode(reply->body).contains(QStringLiteral("<状态>0</状态>"));
    }

    // Polls through clienttest::WaitFor until a message with this command appears at or after
    // index from, or ms elapse. Returns null on timeout, otherwise a pointer into received.
    const Message* WaitFor(quint8 command, qsizetype from = 0, int ms = 3000)
    {
        const Message* found = nullptr;
        clienttest::WaitFor(
            [&] {
                // Each poll rescans from the start index, and found ends the loop at the first
                // match, so the earliest matching message is returned.
                for (qsizetype i = from; i < received.size() && !found; ++i) {
                    if (received[i].command == command)
                        found = &received[i];
                }
                return found != nullptr;
            },
            ms);
        return found;
    }

    TQvClient client;
    QList<Message> received;
};

class RoundTrip : public ::testing::Test {
protected:
    // The server must be listening before any Session reads its port. A failed start aborts the
    // test.
    void SetUp() override { ASSERT_TRUE(server.start()); }
    TestCommServer server{DemoCompany()};
};

} // namespace

// Posts the login by hand rather than through Session::Login, so that it can also check that
// OnResponse runs with the action's command code 20, while the reply itself arrives as command
// 120.
TEST_F(RoundTrip, EncipheredLoginIsAnsweredWith120)
{
    Session demo(server.port(), QStringLiteral("demo"));
    ASSERT_TRUE(demo.Connect());
    bool responded = false;
    auto login = std::make_unique<TQvLoginAction>(&demo.client);
    login->LoginFragment = QStringLiteral("<软件版本号>57</软件版本号><本机ip>127.0.0.1</本机ip>"
                                          "<监听端口>0</监听端口><状态>0</状态>");
    login->OnResponse = [&](TQvAction* sender) {
        EXPECT_EQ(sender->CommandCode, 20);
        responded = true;
    };
    demo.client.PostAction(std::move(login));

    const Message* reply = demo.WaitFor(120);
    // On failure the server's dump is printed, showing what it received.
    ASSERT_NE(reply, nullptr) << server.dump().toStdString();
    EXPECT_TRUE(responded);
    const QString body = gbk::decode(reply->body);
    EXPECT_TRUE(body.contains(QStringLiteral("<状态>0</状态>"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("<用户编号>10000001</用户编号>"))) << body.toStdString();

    // On the server side the incoming command 20 must be enciphered and not compressed and carry
    // 用户名 demo, and a login for Demo must follow. Each wait allows up to 30 seconds.
    const auto in = server.waitFor(isPacketIn(20), 30000);
    ASSERT_TRUE(in.has_value());
    EXPECT_EQ(in->header.enciphered, 1);
    EXPECT_EQ(in->header.compressed, 0);
    EXPECT_EQ(in->field(QStringLiteral("用户名")), QStringLiteral("demo"));
    EXPECT_TRUE(server.waitFor(isLogin(Demo), 30000).has_value());
}

TEST_F(RoundTrip, CompressedChatIsRoutedToTheSecondSession)
{
    Session demo(server.port(), QStringLiteral("demo"));
    Session lisi(server.port(), QStringLiteral("lisi"));
    ASSERT_TRUE(demo.Connect());
    ASSERT_TRUE(lisi.Connect());
    ASSERT_TRUE(demo.Login()) << server.dump().toStdString();
    ASSERT_TRUE(lisi.Login()) << server.dump().toStdString();
    // Starting the scan here keeps replies to the second session's login from counting as later
    // answers.
    const qsizetype lisiFrom = lisi.received.size();
    lisi.client.PostAction(std::make_unique<TQvBeginWorkAction>(&lisi.client)); // ready for messages
    // The begin-work action's 131 reply must arrive before the chat is sent.
    ASSERT_NE(lisi.WaitFor(131, lisiFrom), nullptr);

    const qsizetype demoFrom = demo.received.size();
    auto chat = std::make_unique<TQvSendMessageAction>(&demo.client);
    chat->MsgType = 0;
    chat->SenderId = Demo;
    chat->SendTime = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    // Targets is a comma-terminated list of user numbers, here only the second account.
    chat->Targets = QString::number(Lisi) + ",";
    // The content holds XML special characters, and the pushed body must show them escaped. The
    // extended content arrives as the base64 text checked below.
    chat->SetContent(QStringLiteral("{\\rtf1 <你好> & \"再见\"}"));
    chat->ExtContent = QStringLiteral("你好/:)");
    demo.client.PostAction(std::move(chat));

    // Scanning from lisiFrom also covers the 131 reply, but the search is by command, so only a 29
    // can match.
    const Message* pushed = lisi.WaitFor(29, lisiFrom);
    ASSERT_NE(pushed, nullptr) << server.dump().toStdString();
    const QString body = gbk::decode(pushed->body);
    EXPECT_TRUE(
        body.contains(QStringLiteral("<消息内容>{\\rtf1 &lt;你好&gt; &amp; &quot;再见&quot;}</消息内容>")))
        << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("<扩展内容>xOO6wy86KQ==</扩展内容>"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("<发送时间>2026-03-04 05:06:07</发送时间>")));
    // The sender gets command 129 for its chat.
    EXPECT_NE(demo.WaitFor(129, demoFrom), nullptr);

    // Unlike the login, the chat travels compressed and not enciphered. The acknowledgement to the
    // second account shows that its client answered the push.
    const auto in = server.waitFor(isPacketIn(29, Demo), 30000);
    ASSERT_TRUE(in.has_value());
    EXPECT_EQ(in->header.compressed, 1);
    EXPECT_EQ(in->header.enciphered, 0);
    EXPECT_TRUE(server.waitFor(isAck(29, Lisi), 30000).has_value()); // the push was acknowledged
}

TEST_F(RoundTrip, MassSendGetsIts106WithThePrefix)
{
    // The policy makes the server fail the second number with code 264, so the reply carries one
    // success and one failure.
    server.updatePolicy([](Policy& p) { p.massSendFailures.insert(QStringLiteral("13900000000"), 264); });
    Session demo(server.port(), QStringLiteral("demo"));
    ASSERT_TRUE(demo.Connect());
    ASSERT_TRUE(demo.Login()) << server.dump().toStdString();

    QTemporaryDir dir;
    // A non-ASCII file name checks that the attachment arrives at the server under the same name.
    const QString picture = dir.filePath(QStringLiteral("图片.jpg"));
    {
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("JPEG-bytes");
    }
    const qsizetype from = demo.received.size();
    auto send = std::make_unique<TQvMassSendActionExtend>(&demo.client);
    // Sequence is read before the action is moved into the queue, because the reply prefix is
    // built from it.
    const quint32 sequence = send->Sequence;
    send->Content = QStringLiteral("会议通知");
    // The SMS text is GBK-encoded and base64-wrapped inside Elements. The server's record must
    // show it decoded back.
    send->Elements = QStringLiteral("<提交短信 解析=\"否\"><目标号码>13800138000,13900000000</目标号码>"
                                    "<短信内容>") +
                     QString::fromLatin1(gbk::encode(QStringLiteral("明天开会")).toBase64()) +
                     QStringLiteral("</短信内容></提交短信>");
    send->AddUploadFile(picture);
    demo.client.PostAction(std::move(send));

    const Message* reply = demo.WaitFor(106, from);
    ASSERT_NE(reply, nullptr) << server.dump().toStdString();
    // The prefix is the sequence left-padded with zeros to 10 digits, followed by 101. For
    // example, sequence 42 gives 0000000042101, which is 13 bytes, hence mid(13) for the XML.
    const QByteArray prefix = QByteArray::number(sequence).rightJustified(10, '0') + "101";
    ASSERT_TRUE(reply->body.startsWith(prefix)) << reply->body.left(40).toStdString();
    const QString xml = gbk::decode(reply->body.mid(13));
    EXPECT_TRUE(xml.contains(QStringLiteral("<成功列表>13800138000</成功列表>"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("13900000000:264"))) << xml.toStdString();
    EXPECT_EQ(GetSendFailureText(264), QStringLiteral("移动号码禁止发送"));

    // The server recorded exactly one mass send of kind 101 with one item, and the uploaded file
    // keyed by its bare name.
    const QList<MassSend> sends = server.massSends();
    ASSERT_EQ(sends.size(), 1);
    EXPECT_EQ(sends[0].kind, 101);
    ASSERT_EQ(sends[0].items.size(), 1);
    EXPECT_EQ(sends[0].items[0].content, QStringLiteral("明天开会"));
    EXPECT_EQ(sends[0].files.value(QStringLiteral("图片.jpg")), QByteArray("JPEG-bytes"));
}
