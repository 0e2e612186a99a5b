// The dispatcher fed by a real session signed in to the test communication server: the
// login reply, the server parameters and the balance fill the session object, and a
// changed contact-list mark makes the client ask for the colleague list exactly once.
#include "core/GlobalParameter.h"
#include "core/PhoneNumber.h"
#include "core/SeverInfo.h"
#include "core/U_Actions.h"
#include "core/u_Utils.h"
#include "session/LoginProfile.h"
#include "session/ServerDispatch.h"
#include "session/SignInRules.h"
#include "tests/support/client/DispatchSession.h"
#include "tests/support/client/ProgramFolder.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

constexpr qint64 Demo = 10000001;

CompanyData company()
{
    CompanyData data = DemoCompany();
    Company& c = data.companies.first();
    Account* demo = c.findUser(Demo);
    demo->title = QStringLiteral("经理2024");
    demo->balance.sms = 321;
    demo->balance.faxPages = 7;
    demo->balance.voip = 1500;
    demo->balance.voipEnabled = true;
    demo->balance.rmb = 98765;
    for (auto& p : c.parameters) {
        if (p.first == QStringLiteral("移动长度"))
            p.second = QStringLiteral("0");
        if (p.first == QStringLiteral("移动号段"))
            p.second = QStringLiteral("139，138");
    }
    return data;
}

class DispatchOverServer : public ::testing::Test, protected clienttest::TProgramFolder {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Enter());
        ASSERT_TRUE(server.start());
        // the login reply as the sign-in handles it, reduced to what fills the session
        session.OnAccepted([this] {
            client.PostAction(std::make_unique<TQvSwapUserInfoAction>(&client));
            client.PostAction(std::make_unique<TQvQueryAccuAction>(&client));
        });
    }
    bool signIn() { return session.Login(server.port()) && session.WaitForCode(105); }

    TestCommServer server{company()};
    clienttest::TRecordingWindow window;
    clienttest::TDispatchSession session{&window};
    TQvClient& client = session.client;
    QList<quint8>& codes = session.codes;
};

} // namespace

TEST_F(DispatchOverServer, LoginParametersAndBalanceFillTheSession)
{
    ASSERT_TRUE(signIn()) << server.dump().toStdString();
    EXPECT_EQ(codes.mid(0, 3), QList<quint8>({120, 109, 105}));

    // reply 120
    EXPECT_EQ(client.UserId, "10000001");
    EXPECT_EQ(client.DisplayName, "张三");
    EXPECT_EQ(client.Post, "经理");
    EXPECT_EQ(client.Age, 30);
    EXPECT_EQ(client.Sex, 0);
    EXPECT_EQ(client.GatewayIp, "127.0.0.1");
    EXPECT_EQ(client.FileServerList, "127.0.0.2:9902");
    EXPECT_EQ(client.HeaderKey, "0123456789abcdef");
    EXPECT_EQ(client.UpgradeUrl, "http://127.0.0.1:9905/update/files.ini");
    EXPECT_EQ(client.OaExtension, QString(QChar(127)));
    EXPECT_EQ(client.ServerListText, "0:" + server.hostPort());
    TSeverInfo stored(AppPaths().ConfigDir + "server.bin");
    ASSERT_TRUE(stored.LoadFromFile());
    EXPECT_EQ(stored.ToText(), "0:" + server.hostPort());

    // reply 109
    EXPECT_TRUE(client.NetFaxEnabled);
    EXPECT_TRUE(client.OaEnabled);
    EXPECT_EQ(client.MobileSmsLength, 60);
    EXPECT_EQ(client.UnicomSmsLength, 70);
    EXPECT_EQ(client.NoticeBoard, "测试公告");
    EXPECT_EQ(client.PaymentPage, "不允许");
    EXPECT_EQ(window.paymentHidden, 1);
    EXPECT_EQ(CurrentAccount().PhonePrefixes.Mobile, "139,138");
    EXPECT_EQ(CurrentAccount().PhonePrefixes.Unicom, DefaultUnicomPrefixes);
    EXPECT_EQ(client.SoundFormats, "*.mid;*.mp3;*.wav");
    EXPECT_EQ(client.MmsSizeLimit, 51200);

    // reply 105 (after 109, which reset the SMS balance)
    EXPECT_GE(window.alive, 1);
    EXPECT_EQ(client.SmsBalance, 321);
    EXPECT_EQ(client.FaxBalance, 7);
    EXPECT_EQ(client.VoipBalance, 1500);
    EXPECT_TRUE(client.VoipOk);
    EXPECT_EQ(client.MoneyBalance, 98765);
    EXPECT_EQ(client.VoiceSmsBalance, 2147483647);
}

TEST_F(DispatchOverServer, AChangedContactListMarkPostsExactlyOneColleagueListRequest)
{
    ASSERT_TRUE(signIn()) << server.dump().toStdString();
    client.PostAction(std::make_unique<TQvBeginWorkAction>(&client)); // ready for pushes
    ASSERT_TRUE(server.waitFor(isPacketIn(31), 30000).has_value());
    const qint64 start = server.mark();
    auto requests21 = [&] {
        int n = 0;
        for (const Event& e : server.events(start))
            n += isPacketIn(21)(e) ? 1 : 0;
        return n;
    };
    auto pushMark = [&](int expectedMarks) {
        server.pushContactMark(Demo);
        return session.WaitForCode(132, expectedMarks);
    };

    ASSERT_TRUE(pushMark(1)); // the first mark after the sign-in is only stored
    EXPECT_NE(session.session.ListMark(), -1);
    ASSERT_TRUE(pushMark(2)); // the same mark again
    EXPECT_EQ(requests21(), 0);
    server.bumpContactMark(QStringLiteral("8001"));
    ASSERT_TRUE(pushMark(3)); // changed
    ASSERT_TRUE(server.waitFor(isPacketIn(21), 30000, start).has_value()) << server.dump(start).toStdString();
    ASSERT_TRUE(clienttest::WaitFor([&] { return codes.contains(121); })); // the reply reloads the colleagues
    ASSERT_TRUE(pushMark(4));                                              // unchanged again
    // A balance query posted after the mark is answered only after anything posted before it
    // reached the server.
    const int balances = int(codes.count(105));
    client.PostAction(std::make_unique<TQvQueryAccuAction>(&client));
    ASSERT_TRUE(session.WaitForCode(105, balances + 1));
    EXPECT_EQ(requests21(), 1) << server.dump(start).toStdString();
}
