// The meeting commands of the directories between three signed-in clients on the test
// communication server: "多人会话" from the colleague directory makes the chat, which enters
// every member's directory and opens for its creator; a member's "清空所有会话" leaves it
// (the creator hears of it); the creator's deletes it everywhere. The colleagues run as this
// program started again for one role; the creator is this process.
#include "core/DataModule.h"
#include "core/U_BaseClass.h"
#include "mainwindow/uUCGroupBar.h"
#include "mainwindow/w_main.h"
#include "platform/MessageBox.h"
#include "tests/mainwindow/main_session.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/RoleProcess.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace testserver;
using clienttest::WaitFor;

namespace {

const char* const RoleVariable = "TAVIMO_MEETING_ROLE";
const char* const ServerVariable = "TAVIMO_MEETING_SERVER";

// The multi-person chats of a client's meeting directory.
QList<TBarNode*> Chats(const TMainSession& me)
{
    QList<TBarNode*> chats;
    TBarNode* group = me.form->Bars.MeetingBar->FindGroupByCaption(QStringLiteral("多人会话"));
    for (int i = 0; group && i < group->ChildCount(); ++i)
        chats << group->Child(i);
    return chats;
}

// A chat of the directory that is not among those listed before.
// The chat made by the test: not listed before and a multi-person chat of its own (the
// company's standing chats may still arrive after sign-in).
TBarNode* NewChat(const TMainSession& me, const QStringList& before)
{
    for (TBarNode* chat : Chats(me)) {
        const TMeetingData* data = AsMeeting(chat->Data.ItemData);
        if (!before.contains(chat->Data.ID()) && data && data->Title.endsWith(QStringLiteral("多人聊天")))
            return chat;
    }
    return nullptr;
}

QStringList ChatIds(const TMainSession& me)
{
    QStringList ids;
    for (TBarNode* chat : Chats(me))
        ids << chat->Data.ID();
    return ids;
}

bool MeetingWindowShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("TForm_meetingtalk") && w->isVisible())
            return true;
    return false;
}

// A meeting change of a client with this command (0 create, 1 members, 2 delete).
EventPredicate MeetingChange(qint64 user, const char* command)
{
    return [user, command](const Event& e) {
        return isPacketIn(26, user)(e) && e.field(QStringLiteral("命令类型")) == QLatin1String(command);
    };
}

} // namespace

// A colleague's client (run by MeetingCommandSessions below, skipped otherwise): waits for
// the new chat; the leaver then clears its chats, the stayer waits until the creator's
// clearing takes the chat away.
TEST(MeetingCommandRole, Run)
{
    const QString role = qEnvironmentVariable(RoleVariable);
    if (role.isEmpty())
        GTEST_SKIP() << "started by MeetingCommandSessions only";
    const QStringList server = qEnvironmentVariable(ServerVariable).split(u':');
    ASSERT_EQ(server.size(), 2);
    TMainSession me;
    ASSERT_TRUE(me.SignIn(server[0], quint16(server[1].toUInt())));
    const QStringList before = ChatIds(me);
    std::puts("signed-in");
    std::fflush(stdout);
    TBarNode* chat = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (chat = NewChat(me, before)) != nullptr; }, 30000)) << "the new chat";
    const QString id = chat->Data.ID();
    EXPECT_FALSE(MeetingWindowShown()) << "only its creator's opens";
    if (role == QLatin1String("leaver")) {
        me.questionAnswer = mrYes;
        me.form->N7Click();
        EXPECT_EQ(me.messages.value(0), QStringLiteral("是否清除所有的多人会话?"));
    }
    ASSERT_TRUE(WaitFor([&] { return me.form->Bars.MeetingBar->FindMemberNode(id) == nullptr; }, 30000))
        << "the chat leaves the directory";
    // The creator hears of a leave from copies that may still be on their way.
    EXPECT_TRUE(me.WaitUntilSent());
}

TEST(MeetingCommandSessions, ChatFromTheTreeOpensAndClearingLeavesOrDeletesIt)
{
    if (!qEnvironmentVariableIsEmpty(RoleVariable))
        GTEST_SKIP();
    TestCommServer server{DemoCompany()};
    ASSERT_TRUE(server.start());
    std::vector<std::unique_ptr<QProcess>> colleagues;
    for (const auto& [account, role] : {std::pair{"lisi", "leaver"}, std::pair{"wangwu", "stayer"}}) {
        colleagues.push_back(clienttest::StartRole(
            "MeetingCommandRole.Run",
            {{RoleVariable, QString::fromLatin1(role)},
             {ServerVariable, QString::fromLatin1(account) + u':' + QString::number(server.port())}}));
    }
    ASSERT_TRUE(server.waitFor(isPacketIn(31, kLisi), 20000)) << server.dump().toStdString();
    ASSERT_TRUE(server.waitFor(isPacketIn(31, kWangwu), 20000)) << server.dump().toStdString();

    TMainSession me;
    ASSERT_TRUE(me.SignIn(QStringLiteral("demo"), server.port()));
    TUCGroupBar* colleaguesBar = me.form->Bars.ColleagueBar;
    colleaguesBar->SelectNode(colleaguesBar->FindMemberNode(QString::number(kLisi)));
    colleaguesBar->SelectNode(colleaguesBar->FindMemberNode(QString::number(kWangwu)), true);
    const QStringList before = ChatIds(me);
    me.form->N37Click();

    // Accepted: the chat is in the creator's directory and its window opens.
    TBarNode* chat = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (chat = NewChat(me, before)) != nullptr; }, 10000))
        << server.dump().toStdString();
    const QString id = chat->Data.ID();
    EXPECT_TRUE(id.startsWith(QStringLiteral("10000001")));
    ASSERT_TRUE(WaitFor(MeetingWindowShown, 10000));
    const TMeetingData* data = AsMeeting(chat->Data.ItemData);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Title, QStringLiteral("和李四/王五多人聊天"));

    // 李四 leaves: the creator's chat loses him.
    ASSERT_TRUE(server.waitFor(MeetingChange(kLisi, "1"), 30000)) << server.dump().toStdString();
    ASSERT_TRUE(WaitFor(
        [&] {
            TBarNode* node = me.form->Bars.MeetingBar->FindMemberNode(id);
            const TMeetingData* m = node ? AsMeeting(node->Data.ItemData) : nullptr;
            return m && !m->IdList.contains(QString::number(kLisi));
        },
        15000));

    // The creator clears: the chat is deleted, for 王五 too.
    me.questionAnswer = mrYes;
    const qint64 from = server.mark();
    me.form->N7Click();
    ASSERT_TRUE(server.waitFor(MeetingChange(kDemo, "2"), 10000, from)) << server.dump(from).toStdString();
    ASSERT_TRUE(WaitFor([&] { return me.form->Bars.MeetingBar->FindMemberNode(id) == nullptr; }, 10000));

    for (auto& p : colleagues) {
        ASSERT_TRUE(clienttest::WaitForRoleEnd(*p, 40000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }
}
