// A multi-person chat between three signed-in clients on the test communication server. A
// client is one per process (its session and directories are the process's), so the two
// colleagues run as this program started again for one role; the creator is this process.
//
// 张三 (demo) opens the chat with 李四 from their one-to-one window's "多人会话", browses the
// chooser down to 王五 and confirms; the three windows open with the same members; every
// message reaches the other two once and is stored with the meeting id; 李四 leaves and the
// others' member lists drop him; 张三, the creator, drags 王五 out. No client reaches another
// directly here: every line and change goes through the server.
#include "conversations/URichEdit.h"
#include "conversations/w_createmeeting.h"
#include "conversations/w_meetingtalk.h"
#include "conversations/w_othertalk.h"
#include "core/QvDb.h"
#include "tests/mainwindow/main_session.h"
#include "tests/support/client/RoleProcess.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

const char* const RoleVariable = "TAVIMO_GROUP_ROLE";
const char* const ServerVariable = "TAVIMO_GROUP_SERVER";
const QString ChatTitle = QStringLiteral("和李四/王五多人聊天");

// The id of the chat titled ChatTitle in the session's meeting directory (empty: none yet).
QString ChatId(const TMainSession& me)
{
    TNodeList nodes;
    me.form->Bars.MeetingBar->GetMemberNodes(nodes, nullptr, true);
    for (TBarNode* node : std::as_const(nodes))
        if (const TMeetingData* meeting = AsMeeting(node->Data.ItemData);
            meeting && meeting->Title == ChatTitle)
            return meeting->Name;
    return {};
}

TForm_meetingtalk* ChatWindow(const QString& id)
{
    return qobject_cast<TForm_meetingtalk*>(WindowOf(CurrentAccount().Data->OpenWindows.Find(id)));
}

// Opens the chat's window as a double click on its node does.
TForm_meetingtalk* OpenChat(TMainSession& me, const QString& id)
{
    TBarNode* node = me.form->Bars.MeetingBar->FindMemberNode(id);
    if (!node)
        return nullptr;
    me.form->OpenNodeConversation(node);
    TForm_meetingtalk* window = nullptr;
    clienttest::WaitFor([&] { return (window = ChatWindow(id)) != nullptr && window->isVisible(); });
    return window;
}

// How often this text was stored with the meeting id.
int StoredCount(const QString& meetingId, const char* text)
{
    const TDbRows rows = CurrentAccount().Database->Query(
        CurrentAccount().Database->LogConnection,
        QStringLiteral("select 聊天内容 from 聊天记录 where 会议ID=?"), {meetingId});
    int count = 0;
    for (const QVariantList& row : rows.rows)
        count += MessageContentText(row.value(0).toByteArray()).trimmed() == QString::fromUtf8(text) ? 1 : 0;
    return count;
}

bool Shows(TForm_meetingtalk* window, const char* text)
{
    return window && window->Memo2->toPlainText().contains(QString::fromUtf8(text));
}

void Say(TForm_meetingtalk* window, const char* text)
{
    window->memo_talk->setPlainText(QString::fromUtf8(text));
    window->Button4->click();
}

} // namespace

// A colleague's client (run by GroupSessions below, skipped otherwise).
TEST(GroupSessionRole, Run)
{
    const QString role = qEnvironmentVariable(RoleVariable);
    if (role.isEmpty())
        GTEST_SKIP() << "started by GroupSessions only";
    const QStringList server = qEnvironmentVariable(ServerVariable).split(u':');
    ASSERT_EQ(server.size(), 2);
    TMainSession me;
    ASSERT_TRUE(me.SignIn(server[0], quint16(server[1].toUInt())));
    TSkinMessage::SetResponder([&me](TMessageKind, const QString& text) {
        me.messages << text;
        return mrYes;
    });

    QString id;
    ASSERT_TRUE(clienttest::WaitFor([&] { return !(id = ChatId(me)).isEmpty(); }, 20000));
    TForm_meetingtalk* window = OpenChat(me, id);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->MeetingKind, 1);
    EXPECT_EQ(window->CreatorId, kDemo);
    EXPECT_EQ(window->Members.size(), 3) << window->Members.Ids().join(u' ').toStdString();

    ASSERT_TRUE(clienttest::WaitFor([&] { return Shows(window, "大家好"); }, 20000));
    if (role == QLatin1String("lisi")) {
        Say(window, "我是李四");
        ASSERT_TRUE(clienttest::WaitFor([&] { return Shows(window, "我是王五"); }, 20000));
        EXPECT_EQ(StoredCount(id, "大家好"), 1);
        EXPECT_EQ(StoredCount(id, "我是王五"), 1);
        EXPECT_EQ(StoredCount(id, "我是李四"), 1);
        window->SpeedButton6->click(); // "退出会议"
        EXPECT_EQ(me.messages.value(0), QStringLiteral("是否真的退出会议?"));
        EXPECT_TRUE(clienttest::WaitFor(
            [&] { return me.form->Bars.MeetingBar->FindMemberNode(id) == nullptr; }, 20000));
        // The others hear of the leave from copies that may still be on their way.
        EXPECT_TRUE(me.WaitUntilSent());
        return;
    }
    ASSERT_TRUE(clienttest::WaitFor([&] { return Shows(window, "我是李四"); }, 20000));
    Say(window, "我是王五");
    EXPECT_EQ(StoredCount(id, "大家好"), 1);
    EXPECT_EQ(StoredCount(id, "我是李四"), 1);
    // 李四 leaves, then the creator drags this user out: the window closes.
    ASSERT_TRUE(
        clienttest::WaitFor([&] { return !window->Members.ContainsId(QString::number(kLisi)); }, 20000));
    QPointer<TForm_meetingtalk> open(window);
    EXPECT_TRUE(clienttest::WaitFor([&] { return open.isNull() || !open->isVisible(); }, 20000));
    EXPECT_EQ(me.form->Bars.MeetingBar->FindMemberNode(id), nullptr);
}

TEST(GroupSessions, ChatOfThreeSendsLeavesAndRemoves)
{
    if (!qEnvironmentVariableIsEmpty(RoleVariable))
        GTEST_SKIP();
    // Every client reaches the others only through the server: it publishes the addresses it
    // sees, which are loopback ones, where no direct link is tried.
    TestCommServer server{DemoCompany()};
    Policy policy = server.policy();
    policy.ipPublication = IpPublication::Observed;
    server.setPolicy(policy);
    ASSERT_TRUE(server.start());

    std::vector<std::unique_ptr<QProcess>> colleagues;
    for (const auto& [account, id] : {std::pair{"lisi", kLisi}, std::pair{"wangwu", kWangwu}}) {
        colleagues.push_back(clienttest::StartRole(
            "GroupSessionRole.Run",
            {{RoleVariable, QString::fromLatin1(account)},
             {ServerVariable, QString::fromLatin1(account) + u':' + QString::number(server.port())}}));
        ASSERT_TRUE(clienttest::WaitWhileRolesRun(colleagues, [&, id = id] {
            return server.seen(isPacketIn(31, id));
        })) << server.dump().toStdString();
    }

    TMainSession me;
    ASSERT_TRUE(me.SignIn(QStringLiteral("demo"), server.port()));
    TSkinMessage::SetResponder([&me](TMessageKind, const QString& text) {
        me.messages << text;
        return mrYes;
    });

    // "多人会话" in the one-to-one window with 李四: the chooser, browsed down to 王五.
    me.form->OpenFriendTalk(me.form->Bars.ColleagueBar,
                            me.form->Bars.ColleagueBar->FindMemberNode("10000002"));
    auto* talk =
        qobject_cast<TForm_othertalk*>(WindowOf(CurrentAccount().Data->OpenWindows.Find("10000002")));
    ASSERT_NE(talk, nullptr);
    QStringList browsed;
    QTimer::singleShot(0, [&] {
        TForm_createmeeting* chooser = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<TForm_createmeeting*>(w); c && c->isVisible())
                chooser = c;
        if (!chooser)
            return;
        auto open = [&](const QString& key) {
            const QList<TDirectoryEntry>& left = chooser->Lists().Left();
            for (int i = 0; i < left.size(); ++i)
                if (left[i].Key == key || left[i].Caption == key) {
                    emit chooser->ListView1->itemDoubleClicked(chooser->ListView1->item(i));
                    return true;
                }
            return false;
        };
        // Down from the top level through 研发部 and 软件组; 王五 is chosen there.
        for (const QString& group : {QStringLiteral("研发部"), QStringLiteral("软件组")}) {
            if (!open(group) && chooser->Lists().Left().size() == 1)
                open(chooser->Lists().Left().first().Key); // a single company group above them
            open(group);
            browsed << chooser->Lists().ShownGroup();
        }
        browsed << chooser->ListView1->item(0)->text();
        open(QString::number(kWangwu));
        chooser->Button5->click();
    });
    const qint64 mark = server.mark();
    talk->SpeedButton2->click();
    EXPECT_EQ(browsed.value(2), QStringLiteral("回上一层"));

    const auto created = server.waitFor(isPacketIn(26, kDemo), 30000, mark);
    ASSERT_TRUE(created) << server.dump().toStdString();
    const QString id = created->field(QStringLiteral("会议名称"));
    EXPECT_EQ(created->field(QStringLiteral("命令类型")), "0");
    EXPECT_EQ(created->field(QStringLiteral("会议类型")), "1");
    EXPECT_EQ(created->field(QStringLiteral("创建者id")), "10000001");
    EXPECT_EQ(created->field(QStringLiteral("增加会议人员")), "10000002,10000003,");
    EXPECT_EQ(created->field(QStringLiteral("减少的人员")), "");
    EXPECT_EQ(created->field(QStringLiteral("最终参加会议的人员")), "10000002,10000003,");
    EXPECT_EQ(codec::unbase64Text(created->field(QStringLiteral("会议视图"))), ChatTitle);

    // The new chat's window opens by itself once the directory lists it; the one-to-one
    // window closes.
    QPointer<TForm_othertalk> oneToOne(talk);
    TForm_meetingtalk* window = nullptr;
    ASSERT_TRUE(clienttest::WaitFor(
        [&] { return (window = ChatWindow(id)) != nullptr && window->isVisible(); }, 30000));
    EXPECT_EQ(ChatId(me), id);
    EXPECT_TRUE(oneToOne.isNull() || !oneToOne->isVisible());
    EXPECT_EQ(window->Members.size(), 3) << window->Members.Ids().join(u' ').toStdString();
    EXPECT_FALSE(window->SpeedButton6->isEnabled()); // the creator cannot leave

    Say(window, "大家好");
    ASSERT_TRUE(clienttest::WaitWhileRolesRun(
        colleagues, [&] { return Shows(window, "我是李四") && Shows(window, "我是王五"); }));
    EXPECT_EQ(StoredCount(id, "大家好"), 1);
    EXPECT_EQ(StoredCount(id, "我是李四"), 1);
    EXPECT_EQ(StoredCount(id, "我是王五"), 1);

    // 李四 leaves: his request, then the member list here drops him.
    const auto left = server.waitFor(
        [](const Event& e) {
            return isPacketIn(26, kLisi)(e) && e.field(QStringLiteral("目标好友id")).trimmed().isEmpty();
        },
        20000, mark);
    ASSERT_TRUE(left) << server.dump().toStdString();
    EXPECT_EQ(left->field(QStringLiteral("命令类型")), "1");
    EXPECT_EQ(left->field(QStringLiteral("增加会议人员")), "");
    EXPECT_EQ(left->field(QStringLiteral("减少的人员")), "10000002,");
    ASSERT_TRUE(
        clienttest::WaitFor([&] { return !window->Members.ContainsId(QString::number(kLisi)); }, 20000));
    EXPECT_EQ(window->Label_GroupHeard->text().section(u'/', 1), QStringLiteral("2)"));

    // A picture of the window with its members and messages.
    QDir().mkpath(QStringLiteral("/work/wt/shots"));
    window->grab().save(QStringLiteral("/work/wt/shots/21-group.png"));

    // The creator drags 王五 out of the member list.
    const qint64 beforeDrag = server.mark();
    window->ListView1->clearSelection();
    for (int i = 0; i < window->ListView1->count(); ++i)
        if (window->ListView1->item(i)->data(Qt::UserRole).toString() == QString::number(kWangwu))
            window->ListView1->item(i)->setSelected(true);
    window->MemberDragEnded(true);
    const auto removed = server.waitFor(isPacketIn(26, kDemo), 30000, beforeDrag);
    ASSERT_TRUE(removed) << server.dump().toStdString();
    EXPECT_EQ(removed->field(QStringLiteral("命令类型")), "1");
    EXPECT_EQ(removed->field(QStringLiteral("增加会议人员")), "");
    EXPECT_EQ(removed->field(QStringLiteral("减少的人员")), "10000003,");
    EXPECT_EQ(removed->field(QStringLiteral("最终参加会议的人员")), "10000001,");

    for (auto& p : colleagues) {
        ASSERT_TRUE(clienttest::WaitForRoleEnd(*p, 20000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }
}
