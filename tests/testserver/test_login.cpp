// Sign-in against the test communication server with its own raw-socket client.
#include "tests/support/testserver/TestCommServer.h"
#include "tests/support/testserver/TsRawClient.h"

#include <gtest/gtest.h>

using namespace testserver;

namespace {

// Each test gets its own server loaded with the demo company; a failed start stops the test before
// its body runs.
struct TestServerLogin : ::testing::Test {
    TestCommServer srv{DemoCompany()};
    void SetUp() override { ASSERT_TRUE(srv.start()); }
};

QString status(const Frame& f)
{
    // A reply without text gives an empty status, which none of the expected statuses equals.
    return f.text.isEmpty() ? QString() : codec::tag(f.text, QStringLiteral("状态"));
}

} // namespace

TEST_F(TestServerLogin, SuccessCarriesTheProfileNestedRaw)
{
    RawClient c;
    ASSERT_TRUE(c.connectTo(srv.port()));
    // The fourth argument is the presence sent with the login; the server records the same 3
    // below.
    auto r = c.login(QStringLiteral("demo"), QStringLiteral("123456"), QStringLiteral("8001"), 3);
    // On failure the server's dump is printed to show what it received.
    ASSERT_TRUE(r) << srv.dump().toStdString();
    EXPECT_EQ(r->code(), 120);
    EXPECT_EQ(r->header.reply, 1);
    EXPECT_EQ(r->header.ack, 0);
    EXPECT_EQ(r->seq(), 1u);
    EXPECT_EQ(status(*r), QStringLiteral("0"));
    EXPECT_EQ(codec::tag(r->text, QStringLiteral("用户编号")), QStringLiteral("10000001"));
    // The profile is nested as raw XML inside 状态描述, so tag() is applied again to the extracted
    // text.
    const QString profile = codec::tag(r->text, QStringLiteral("状态描述"));
    // 姓名 stays base64 in the profile; this is the same encoding of 张三 that the codec test checks.
    EXPECT_EQ(codec::tag(profile, QStringLiteral("姓名")), QStringLiteral("1cXI/Q=="));
    EXPECT_EQ(codec::unbase64Text(codec::tag(profile, QStringLiteral("部门"))), QStringLiteral("研发部"));
    EXPECT_EQ(codec::tag(profile, QStringLiteral("网关ip")), srv.hostPort());
    EXPECT_EQ(codec::tag(profile, QStringLiteral("serverlist")), srv.hostPort());
    EXPECT_FALSE(codec::tag(profile, QStringLiteral("Key")).isEmpty());
    EXPECT_FALSE(codec::tag(profile, QStringLiteral("文件服务器列表")).isEmpty());

    // The presence is read only after the login event has been logged, so the server state is
    // already updated.
    ASSERT_TRUE(srv.waitFor(isLogin(10000001), 30000));
    EXPECT_EQ(srv.snapshot().findUser(10000001)->presence, 3);
    // The login went in enciphered and was recorded with its decoded text.
    auto in = srv.waitFor(isPacketIn(20), 30000);
    ASSERT_TRUE(in);
    // The server keeps each incoming frame with its header and decoded text, so the test can see
    // it came in enciphered.
    EXPECT_EQ(in->header.enciphered, 1);
    EXPECT_EQ(in->field(QStringLiteral("用户名")), QStringLiteral("demo"));
}

TEST_F(TestServerLogin, RefusalsByStateAndByScript)
{
    // withState edits the server's data before any connection is made; these two changes are what
    // refuse two of the accounts in the cases below.
    srv.withState([](CompanyData& d) {
        d.companies[0].findUser(10000003)->enabled = false;
        d.companies[0].findUser(10000004)->restricted = true;
    });
    struct Case {
        const char* account;
        const char* password;
        const char* company;
        const char* expected;
    } cases[] = {
        {"nobody", "123456", "8001", "1"}, {"demo", "123456", "9999", "1"},    {"demo", "wrong", "8001", "2"},
        {"wangwu", "123456", "8001", "4"}, {"zhaoliu", "123456", "8001", "6"},
    };
    // Each case uses a fresh connection; an unknown account and an unknown company both give 1, a
    // wrong password 2, and no refusal carries a user number.
    for (const Case& k : cases) {
        RawClient c;
        ASSERT_TRUE(c.connectTo(srv.port()));
        auto r = c.login(QString::fromUtf8(k.account), QString::fromUtf8(k.password),
                         QString::fromUtf8(k.company));
        ASSERT_TRUE(r) << k.account;
        EXPECT_EQ(status(*r), QString::fromUtf8(k.expected)) << k.account;
        EXPECT_EQ(codec::tag(r->text, QStringLiteral("用户编号")), QString()) << k.account;
    }

    // Every status can be forced, 264 included; 8 carries the update address by default.
    for (int forced : {1, 2, 3, 4, 5, 6, 8, 9, 264}) {
        // Each script is consumed by one login of the account, which is why the plain login after
        // the loop gets 0 again.
        srv.scriptLogin(QStringLiteral("demo"), LoginScript::withStatus(forced, {}, 1));
        RawClient c;
        ASSERT_TRUE(c.connectTo(srv.port()));
        auto r = c.login(QStringLiteral("demo"), QStringLiteral("123456"), QStringLiteral("8001"));
        ASSERT_TRUE(r) << forced;
        EXPECT_EQ(status(*r), QString::number(forced));
        // For status 8 the description holds the configured update address, read from a snapshot
        // instead of written as a literal.
        if (forced == 8) {
            EXPECT_EQ(codec::tag(r->text, QStringLiteral("状态描述")), srv.snapshot().settings.updateUrl);
        }
    }
    // The scripts were used up: a normal login works again.
    RawClient ok;
    ASSERT_TRUE(ok.connectTo(srv.port()));
    auto r = ok.login(QStringLiteral("demo"), QStringLiteral("123456"), QStringLiteral("8001"));
    ASSERT_TRUE(r);
    EXPECT_EQ(status(*r), QStringLiteral("0"));
}

TEST_F(TestServerLogin, MissingNonNumericAndSilentOutcomes)
{
    // The empty account lets these scripts apply to lisi; they are consumed in the order added: no
    // status element, then a non-numeric status, then no reply at all.
    srv.scriptLogin({}, LoginScript::missingStatus(1));
    srv.scriptLogin({}, LoginScript::nonNumeric(QStringLiteral("x1"), 1));
    srv.scriptLogin({}, LoginScript::silent(1));
    RawClient a;
    ASSERT_TRUE(a.connectTo(srv.port()));
    auto r = a.login(QStringLiteral("lisi"), QStringLiteral("123456"), QStringLiteral("8001"));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->text.contains(QStringLiteral("<状态>")));
    r = a.login(QStringLiteral("lisi"), QStringLiteral("123456"), QStringLiteral("8001"));
    ASSERT_TRUE(r);
    EXPECT_EQ(status(*r), QStringLiteral("x1"));
    // The last argument waits only 300 ms, and the silent script leaves login() with no reply.
    EXPECT_FALSE(a.login(QStringLiteral("lisi"), QStringLiteral("123456"), QStringLiteral("8001"), 0, 300));
    // A login left unanswered is still logged as a refusal, so tests can wait for it.
    EXPECT_TRUE(srv.waitFor(isKind(EventKind::LoginRefused, -2), 30000));
}

TEST_F(TestServerLogin, RedirectToASecondInstanceAndVersionRefusal)
{
    // A second, independent server is the redirect target, named by its host:port.
    TestCommServer second(DemoCompany());
    ASSERT_TRUE(second.start());
    srv.scriptLogin(QStringLiteral("demo"), LoginScript::redirect(second.hostPort()));
    RawClient c;
    ASSERT_TRUE(c.connectTo(srv.port()));
    auto r = c.login(QStringLiteral("demo"), QStringLiteral("123456"), QStringLiteral("8001"));
    ASSERT_TRUE(r);
    EXPECT_EQ(status(*r), QStringLiteral("7"));
    const QString target = codec::tag(r->text, QStringLiteral("状态描述"));
    RawClient c2;
    // The port is the part after ':' in the host:port text of 状态描述.
    ASSERT_TRUE(c2.connectTo(quint16(target.section(QLatin1Char(':'), 1).toUInt())));
    r = c2.login(QStringLiteral("demo"), QStringLiteral("123456"), QStringLiteral("8001"));
    ASSERT_TRUE(r);
    EXPECT_EQ(status(*r), QStringLiteral("0"));
    EXPECT_TRUE(second.waitFor(isLogin(10000001), 30000));

    // The raw client's build is below this minimum, so its next login gets status 8 with the
    // update address set here.
    srv.withState([](CompanyData& d) {
        d.settings.minBuild = 60;
        d.settings.updateUrl = QStringLiteral("http://127.0.0.1:1/list.ini");
    });
    RawClient old;
    ASSERT_TRUE(old.connectTo(srv.port()));
    r = old.login(QStringLiteral("lisi"), QStringLiteral("123456"), QStringLiteral("8001"));
    ASSERT_TRUE(r);
    EXPECT_EQ(status(*r), QStringLiteral("8"));
    EXPECT_EQ(codec::tag(r->text, QStringLiteral("状态描述")), QStringLiteral("http://127.0.0.1:1/list.ini"));
}

TEST_F(TestServerLogin, SecondSignInOfTheSameAccountKicksTheFirst)
{
    RawClient first, second;
    ASSERT_TRUE(first.connectTo(srv.port()));
    ASSERT_TRUE(first.login(QStringLiteral("demo"), QStringLiteral("123456"), QStringLiteral("8001")));
    ASSERT_TRUE(second.connectTo(srv.port()));
    ASSERT_TRUE(second.login(QStringLiteral("demo"), QStringLiteral("123456"), QStringLiteral("8001")));
    // The first connection is told by a type-29 push with message type 248 and id 0, and its link
    // is then closed.
    auto kick = first.nextPush(29, 2000);
    ASSERT_TRUE(kick);
    EXPECT_EQ(kick->field(QStringLiteral("消息类型")), QStringLiteral("248"));
    EXPECT_EQ(kick->field(QStringLiteral("id")), QStringLiteral("0"));
    EXPECT_TRUE(first.waitClosed(2000));
    // The account stays signed in on the second connection.
    EXPECT_TRUE(srv.waitUntil([&] { return srv.sessionOf(10000001) != 0; }, 30000));
    // The first link's closing did not sign the account out; the presence is the one from the
    // second sign-in.
    EXPECT_EQ(srv.snapshot().findUser(10000001)->presence, 0);
    auto r = second.request(5);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code(), 105);
}

TEST_F(TestServerLogin, RequestsBeforeSignInAreNotAnswered)
{
    RawClient c;
    ASSERT_TRUE(c.connectTo(srv.port()));
    // Before sign-in a request is dropped unanswered (the false is the compress flag, 300 ms the
    // wait), yet the link stays open.
    EXPECT_FALSE(c.request(21, {}, false, 300));
    EXPECT_TRUE(srv.waitFor(isKind(EventKind::Dropped, 21), 30000));
    EXPECT_TRUE(c.isConnected());
}
