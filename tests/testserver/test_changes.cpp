// Own changes (applied, not pushed) versus relay copies (pushed, not applied): profiles, meetings, votes,
// pictures; ballots and the vote state; idle limit and presence grace.
#include "tests/support/testserver/TestCommServer.h"
#include "tests/support/testserver/TsRawClient.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testserver;
using codec::base64Text;
using codec::element;
using codec::wrap;

namespace {

// User ids that the tests compare with snapshot and push fields for demo, lisi and wangwu.
constexpr qint64 kDemo = 10000001;
constexpr qint64 kLisi = 10000002;
constexpr qint64 kWangwu = 10000003;

struct TestServerChanges : ::testing::Test {
    // Each test gets a fresh server seeded with DemoCompany, so changes made in one test do not
    // reach another.
    TestCommServer srv{DemoCompany()};
    void SetUp() override { ASSERT_TRUE(srv.start()); }

    std::unique_ptr<RawClient> signIn(const QString& account)
    {
        auto c = std::make_unique<RawClient>();
        // These are EXPECT checks because gtest's ASSERT macros only work in functions returning
        // void.
        EXPECT_TRUE(c->connectTo(srv.port()));
        EXPECT_TRUE(c->login(account, QStringLiteral("123456"), QStringLiteral("8001")));
        // Request 31 and a short pump let the pushes caused by sign-in arrive, and clearing them
        // leaves later nextPush calls with only what the test itself causes.
        EXPECT_TRUE(c->request(31));
        c->pump(50);
        c->pushes.clear();
        return c;
    }
    // contactMark of the first company. The tests expect it to rise after a change to shared
    // contact data.
    int mark() { return srv.snapshot().companies[0].contactMark; }
};

// Builds a body for request 26. Below, command 0 creates a meeting, 1 changes its members and 2
// deletes it.
QString meetingChange(int command, const QString& targets, int type, const QString& title, const QString& id,
                      qint64 creator, const QString& added, const QString& removed, const QString& final)
{
    return wrap(element("命令类型", QString::number(command)) + element("目标好友id", targets) +
                element("会议类型", QString::number(type)) + element("会议视图", base64Text(title)) +
                element("会议名称", id) + element("创建者id", QString::number(creator)) +
                element("增加会议人员", added) + element("减少的人员", removed) +
                element("最终参加会议的人员", final));
}

// Builds a body for request 43: a vote by creator 10000001 with the options 面条 and 米饭, separated
// by CR LF. Type 0 creates the vote and type 2 deletes it.
QString voteChange(int type, const QString& targets, const QString& id, const QString& voters)
{
    return wrap(element("类型", QString::number(type)) + element("目标好友id", targets) +
                element("投票视图", base64Text(QStringLiteral("午饭吃什么"))) + element("投票名称", id) +
                element("多选", "0") + element("投票内容", base64Text(QStringLiteral("投一票"))) +
                element("创建者id", "10000001") + element("参与投票人员", voters) +
                element("投票选项", base64Text(QStringLiteral("面条\r\n米饭"))));
}

} // namespace

TEST_F(TestServerChanges, OwnProfileChangeIsAppliedAndItsRelayPushedWithoutThePassword)
{
    auto demo = signIn(QStringLiteral("demo"));
    auto lisi = signIn(QStringLiteral("lisi"));
    const int before = mark();
    // The fragment holds every profile field, a new password included, so both the applied change
    // and the relay without the password can be checked.
    const QString fragment = element("姓名", base64Text(QStringLiteral("张三丰"))) + element("性别", "true") +
                             element("电子邮件", base64Text("z@x")) + element("电话", "") +
                             element("手机", base64Text("13911112222")) + element("传真", "") +
                             element("应急电话", "") + element("密码", base64Text("654321")) +
                             element("id", "10000001");
    // An empty target list makes this an own change only.
    ASSERT_TRUE(demo->request(24, wrap(element("目标好友id", "") + fragment)));
    EXPECT_FALSE(lisi->nextPush(24, 200)); // own change: nothing pushed
    const CompanyData d = srv.snapshot();
    EXPECT_EQ(const_cast<CompanyData&>(d).findUser(kDemo)->name, QStringLiteral("张三丰"));
    EXPECT_EQ(const_cast<CompanyData&>(d).findUser(kDemo)->password, QStringLiteral("654321"));
    EXPECT_GT(mark(), before);

    // The same change with targets is relayed to lisi, who is online; wangwu has not signed in.
    ASSERT_TRUE(demo->request(24, wrap(element("目标好友id", "10000002,10000003,") + fragment)));
    auto p = lisi->nextPush(24, 2000);
    ASSERT_TRUE(p);
    EXPECT_EQ(codec::unbase64Text(p->field(QStringLiteral("姓名"))), QStringLiteral("张三丰"));
    EXPECT_FALSE(p->text.contains(QStringLiteral("<密码>")));
    // Waits for the server's Note about the offline target, then checks that no Queued event for
    // code 24 was logged.
    EXPECT_TRUE(
        srv.waitFor([](const Event& e) { return e.kind == EventKind::Note && e.note.contains("offline"); },
                    30000)); // wangwu offline: not relayed, not queued
    EXPECT_FALSE(srv.waitFor(isKind(EventKind::Queued, 24), 0));

    // Another user's profile is not changed through one's own session.
    ASSERT_TRUE(lisi->request(
        24, wrap(element("目标好友id", "") + element("密码", base64Text("x")) + element("id", "10000001"))));
    // lisi's attempt to set demo's password leaves the earlier value.
    EXPECT_EQ(srv.snapshot().findUser(kDemo)->password, QStringLiteral("654321"));
}

TEST_F(TestServerChanges, MeetingsAreCreatedChangedAndDeletedByTheirOwnersOnly)
{
    auto demo = signIn(QStringLiteral("demo"));
    auto lisi = signIn(QStringLiteral("lisi"));
    const QString id = QStringLiteral("10000001240601120000");
    // Created with no targets, so the meeting is recorded but relayed to nobody.
    ASSERT_TRUE(demo->request(26, meetingChange(0, "", 1, QStringLiteral("新群"), id, kDemo, "", "",
                                                QStringLiteral("10000001,10000002,"))));
    EXPECT_FALSE(lisi->nextPush(26, 200));
    auto list = lisi->request(22);
    ASSERT_TRUE(list);
    // Request 22 returns the lists, and the new id must appear for a member other than the
    // creator.
    EXPECT_TRUE(list->field(QStringLiteral("多人聊天列表")).contains(id));

    // The relay copy reaches online targets and waits for offline ones.
    ASSERT_TRUE(demo->request(26, meetingChange(0, "10000002,10000003,", 1, QStringLiteral("新群"), id, kDemo,
                                                "", "", QStringLiteral("10000001,10000002,10000003,"))));
    ASSERT_TRUE(lisi->nextPush(26, 2000));
    // wangwu is offline, so the copy is queued for that id instead of sent.
    EXPECT_TRUE(srv.waitFor(isKind(EventKind::Queued, 26, kWangwu), 30000));

    // Members: added and removed, whatever the final list says.
    ASSERT_TRUE(lisi->request(26, meetingChange(1, "", 1, QStringLiteral("新群"), id, kDemo,
                                                QStringLiteral("10000004,"), "",
                                                QStringLiteral("10000002,10000004,"))));
    // Expected members are demo and lisi plus the added 10000004, in that order, although the
    // final list sent omits demo.
    const Meeting* m = srv.snapshot().companies[0].findMeeting(id);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->members, (QList<qint64>{kDemo, kLisi, 10000004}));

    // Only the creator deletes; a fixed room cannot be changed.
    ASSERT_TRUE(lisi->request(26, meetingChange(2, "", 1, {}, id, kDemo, "", "", "")));
    // lisi's delete is ignored, since only the creator may delete.
    EXPECT_TRUE(srv.snapshot().companies[0].findMeeting(id));
    ASSERT_TRUE(demo->request(26, meetingChange(2, "", 1, {}, id, kDemo, "", "", "")));
    EXPECT_FALSE(srv.snapshot().companies[0].findMeeting(id));
    // A change to an existing type-0 meeting that asks to remove lisi; the check below shows lisi
    // stays.
    ASSERT_TRUE(demo->request(26, meetingChange(1, "", 0, {}, QStringLiteral("10000001240520100000"), kDemo,
                                                "", QStringLiteral("10000002,"), "")));
    EXPECT_TRUE(srv.snapshot()
                    .companies[0]
                    .findMeeting(QStringLiteral("10000001240520100000"))
                    ->members.contains(kLisi));

    // Video meetings go to their own list, host first.
    ASSERT_TRUE(
        lisi->request(26, meetingChange(0, "", 2, QStringLiteral("周会"), QStringLiteral("CONF9"), kLisi, "",
                                        QStringLiteral("周会"), QStringLiteral("10000001,10000002,"))));
    // Request 33 lists video meetings. The creator lisi comes before demo, although the final list
    // names demo first.
    auto video = demo->request(33);
    ASSERT_TRUE(video);
    EXPECT_TRUE(video->text.contains(
        QStringLiteral("<group name=\"CONF9\"><id>10000002</id><id>10000001</id></group>")));
}

TEST_F(TestServerChanges, VotesBallotsAndTheVoteState)
{
    auto demo = signIn(QStringLiteral("demo"));
    auto lisi = signIn(QStringLiteral("lisi"));
    const QString id = QStringLiteral("10000001240601130000");
    // Created without targets, so no push reaches lisi. Sending it again with lisi as a target
    // relays it.
    ASSERT_TRUE(demo->request(43, voteChange(0, "", id, QStringLiteral("10000002,"))));
    EXPECT_FALSE(lisi->nextPush(43, 200));
    ASSERT_TRUE(
        demo->request(43, voteChange(0, QStringLiteral("10000002,"), id, QStringLiteral("10000002,"))));
    ASSERT_TRUE(lisi->nextPush(43, 2000));
    auto list = lisi->request(22);
    EXPECT_TRUE(list->field(QStringLiteral("投票列表")).contains(id));

    auto ballot = [&](RawClient& c, qint64 voter, const QString& choices) {
        return c.request(44, wrap(element("投票名称", id) + element("id", QString::number(voter)) +
                                  element("投票内容", choices.isEmpty() ? QString() : base64Text(choices))));
    };
    // An empty ballot is a query, whatever the id (the creator's own included): nobody has voted yet.
    auto state = ballot(*demo, kDemo, {});
    ASSERT_TRUE(state);
    EXPECT_EQ(state->code(), 144);
    EXPECT_EQ(state->field(QStringLiteral("投票内容")), QString());
    // A ballot counts for the session's user; a new one replaces the old; unknown options are ignored.
    ASSERT_TRUE(ballot(*lisi, kDemo, QStringLiteral("面条\r\n")));
    // This ballot replaces lisi's first one, and 火锅 is dropped because it is not an option. The
    // tally has one line per voter, with a tab between voter and choice, and ends in a NUL
    // character.
    state = ballot(*lisi, kLisi, QStringLiteral("米饭\r\n火锅\r\n"));
    const QString expected = QStringLiteral("10000002\t米饭\r\n") + QChar(0);
    EXPECT_EQ(codec::unbase64Text(state->field(QStringLiteral("投票内容"))), expected);
    EXPECT_TRUE(lisi->request(22)->text.contains(QStringLiteral("<nopassed>true</nopassed>")));
    // Not a participant: not recorded.
    auto wangwu = signIn(QStringLiteral("wangwu"));
    // wangwu is not among the voters, so the ballot gets a reply but is not stored.
    ASSERT_TRUE(ballot(*wangwu, 10000003, QStringLiteral("面条")));
    EXPECT_FALSE(srv.snapshot().companies[0].findVote(id)->ballots.contains(10000003));

    // Only the creator deletes.
    ASSERT_TRUE(lisi->request(43, voteChange(2, "", id, {})));
    EXPECT_TRUE(srv.snapshot().companies[0].findVote(id));
    ASSERT_TRUE(demo->request(43, voteChange(2, "", id, {})));
    EXPECT_FALSE(srv.snapshot().companies[0].findVote(id));
}

TEST_F(TestServerChanges, PictureUploadAndFetch)
{
    auto demo = signIn(QStringLiteral("demo"));
    auto lisi = signIn(QStringLiteral("lisi"));
    // 300 bytes give 400 base64 characters, and that length, 400, becomes the picture number.
    const QString picture = codec::base64(QByteArray(300, '\x7f'));
    const int before = mark();
    auto up =
        demo->request(34, wrap(element("类型", "0") + element("id", "10000001") + element("头像", picture)));
    ASSERT_TRUE(up);
    EXPECT_EQ(up->code(), 134);
    EXPECT_GT(mark(), before);
    EXPECT_EQ(srv.snapshot().findUser(kDemo)->pictureNumber, QString::number(picture.size()));

    // Type 1 fetches a picture: demo's gives status 0 and the stored text, while lisi, who has
    // none, gives status 1.
    auto got =
        lisi->request(34, wrap(element("类型", "1") + element("id", "10000001") + element("头像", "")));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->field(QStringLiteral("状态")), QStringLiteral("0"));
    EXPECT_EQ(got->field(QStringLiteral("类型")), QStringLiteral("1"));
    EXPECT_EQ(got->field(QStringLiteral("头像")), picture);
    auto none =
        demo->request(34, wrap(element("类型", "1") + element("id", "10000002") + element("头像", "")));
    EXPECT_EQ(none->field(QStringLiteral("状态")), QStringLiteral("1"));

    // 121 shows the picture number; a 24 with 头像序号 0 drops the picture.
    EXPECT_TRUE(lisi->request(21)->text.contains(QStringLiteral("<tx>%1</tx>").arg(picture.size())));
    ASSERT_TRUE(demo->request(
        24, wrap(element("目标好友id", "") + element("id", "10000001") + element("头像序号", "0"))));
    EXPECT_EQ(srv.snapshot().findUser(kDemo)->pictureNumber, QStringLiteral("0"));
}

TEST_F(TestServerChanges, IdleLimitAndPresenceGrace)
{
    // Short limits make the grace and idle behaviour show within the test's waits.
    srv.updatePolicy([](Policy& p) {
        p.presenceGraceMs = 300;
        p.idleLimitMs = 400;
    });
    auto demo = signIn(QStringLiteral("demo"));
    auto lisi = signIn(QStringLiteral("lisi"));
    // abort resets the link, so the server sees lisi drop without a close. Signing in again at
    // once falls within the 300 ms grace.
    lisi->abort();
    // Within the grace the account signs in again: colleagues see no offline in between.
    auto back = signIn(QStringLiteral("lisi"));
    // No code-23 push that demo got meanwhile may carry zt 1. If no such push came, the loop
    // passes too.
    demo->pump(400);
    for (const Frame& f : demo->pushes)
        if (f.code() == 23) {
            EXPECT_NE(f.field(QStringLiteral("zt")), QStringLiteral("1"));
        }
    // Silent connections are closed after the idle limit.
    EXPECT_TRUE(demo->waitClosed(2000));
}

TEST_F(TestServerChanges, MassSendResultsAndUploadsStayInTheirFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 13700137000 is set to fail with 6, and uploads go to a folder inside the temporary
    // directory.
    srv.updatePolicy([&](Policy& p) {
        p.massSendFailures.insert(QStringLiteral("13700137000"), 6);
        p.uploadsFolder = dir.filePath(QStringLiteral("uploads"));
    });
    auto demo = signIn(QStringLiteral("demo"));
    // A kind-75 mass send with two numbers, one upload whose name leads out of the folder, and a
    // schedule.
    const QString body =
        wrap(element("短信类型", "75") +
             QStringLiteral("<提交短信 解析=\"是\"><目标号码>13800138000,13700137000</目标号码><短信内容>") +
             base64Text(QStringLiteral("彩信")) + QStringLiteral("</短信内容></提交短信>") +
             QStringLiteral("<上传文件><文件 名称=\"../../evil.txt\">") + codec::base64("abc") +
             QStringLiteral("</文件></上传文件><定时时间>2024-05-20 10:00:00</定时时间>"));
    // Sent compressed; the reply must come back compressed too.
    auto r = demo->request(6, body, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code(), 106);
    EXPECT_EQ(r->header.compressed, 1);
    EXPECT_EQ(r->field(QStringLiteral("成功列表")), QStringLiteral("13800138000"));
    // Failures are listed as number:code.
    EXPECT_EQ(r->field(QStringLiteral("失败列表")), QStringLiteral("13700137000:6"));
    const QList<MassSend> sends = srv.massSends();
    ASSERT_EQ(sends.size(), 1);
    EXPECT_EQ(sends[0].kind, 75);
    EXPECT_TRUE(sends[0].items[0].parse);
    EXPECT_EQ(sends[0].items[0].content, QStringLiteral("彩信"));
    // The stored upload keeps its name as sent. The file on disk keeps only its last part, inside
    // uploads, and nothing is written to the temporary folder itself.
    EXPECT_EQ(sends[0].files.value(QStringLiteral("../../evil.txt")), QByteArray("abc"));
    EXPECT_EQ(sends[0].schedule, QStringLiteral("2024-05-20 10:00:00"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("uploads/evil.txt"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("evil.txt"))));
}

TEST_F(TestServerChanges, PushesWithoutAcknowledgementAreNotKept)
{
    // Pushes go out without asking for acknowledgement, and the short resend interval would make
    // any resend show up quickly.
    srv.updatePolicy([](Policy& p) {
        p.pushAck = false;
        p.resendIntervalMs = 30;
    });
    auto demo = signIn(QStringLiteral("demo"));
    demo->autoAck = false;
    ASSERT_NE(srv.pushBalance(kDemo), 0u);
    auto p = demo->nextPush(105, 2000);
    ASSERT_TRUE(p);
    // The 105 push arrives with ack flag 0 because pushAck is off.
    EXPECT_EQ(p->header.ack, 0);
    // No resend arrives within 200 ms, which is several resend intervals, and the session counts
    // no unacknowledged pushes.
    EXPECT_FALSE(demo->nextPush(105, 200));
    EXPECT_EQ(srv.sessions().at(0).unackedPushes, 0);
}
