// Votes between three signed-in clients on the test communication server. A client is one
// per process (its session and directories are the process's), so the two colleagues run
// as this program started again for one role; the creator is this process.
#include "conversations/TicketItem.h"
#include "conversations/ViewTicketItem.h"
#include "conversations/w_createticket.h"
#include "conversations/w_viewTicket.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "mainwindow/w_main.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "tests/mainwindow/main_session.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/RoleProcess.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <poll.h>

using namespace testserver;

namespace {

const char* const RoleVariable = "TAVIMO_VOTE_ROLE";
const char* const PortVariable = "TAVIMO_VOTE_SERVER";

// The test server's reading of a Base64 element (code page 936).
QString Decode64(const QString& text)
{
    return codec::unbase64Text(text);
}

// True once the starting test has written a line to this process's standard input; the
// client keeps being served meanwhile.
bool WaitForGoAhead()
{
    return clienttest::WaitFor(
        [] {
            pollfd in{0, POLLIN, 0};
            return ::poll(&in, 1, 0) > 0;
        },
        20000);
}

} // namespace

// A colleague's client (run by VoteSessions below, skipped otherwise): waits for the new
// vote to be flagged; the voter then waits for the creator's go-ahead, opens it, tries the
// wrong inputs and votes for "同意".
TEST(VoteSessionRole, Run)
{
    const QString role = qEnvironmentVariable(RoleVariable);
    if (role.isEmpty())
        GTEST_SKIP() << "started by VoteSessions only";
    const QStringList server = qEnvironmentVariable(PortVariable).split(u':');
    ASSERT_EQ(server.size(), 2);
    TMainSession me;
    ASSERT_TRUE(me.SignIn(server[0], quint16(server[1].toUInt())));
    std::puts("signed-in");
    std::fflush(stdout);

    TBarNode* vote = nullptr;
    ASSERT_TRUE(clienttest::WaitFor([&] { return (vote = me.FlaggedVote()) != nullptr; }, 20000));
    EXPECT_GT(vote->Data.FlashState, 0);
    if (role != QLatin1String("voter"))
        return;
    ASSERT_TRUE(WaitForGoAhead());

    const QString name = vote->Data.ID();
    me.form->OpenNodeConversation(vote);
    EXPECT_TRUE(me.form->PendingMessages.IsEmpty());
    TForm_viewTicket* view = nullptr;
    ASSERT_TRUE(clienttest::WaitFor([&] { return (view = me.VoteView(name)) != nullptr; }, 30000));
    EXPECT_TRUE(view->SingleChoice);
    EXPECT_EQ(view->Label3->text(), QStringLiteral("您还未投票，请马上投票"));
    EXPECT_EQ(view->Label4->text(), QStringLiteral("已投人数：0总人数：3"));
    ASSERT_EQ(view->Items().size(), 2);
    EXPECT_EQ(view->spSkinSpeedButton2->text(), QStringLiteral("投票"));

    view->spSkinSpeedButton2->click();
    EXPECT_EQ(me.messages.value(0), QStringLiteral("请选票!"));
    {
        // Two ticks past the single-choice rule reach the check before sending.
        const QSignalBlocker first(view->Items()[0]->CheckBox);
        const QSignalBlocker second(view->Items()[1]->CheckBox);
        view->Items()[0]->CheckBox->setChecked(true);
        view->Items()[1]->CheckBox->setChecked(true);
    }
    view->spSkinSpeedButton2->click();
    EXPECT_EQ(me.messages.value(1), QStringLiteral("只能单选!"));
    view->Items()[1]->CheckBox->setChecked(false);
    QPointer<TForm_viewTicket> cast(view);
    view->spSkinSpeedButton2->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(cast.isNull()) << "a vote closes the view";

    // The answer to the ballot opens the view again, now as a voter's.
    ASSERT_TRUE(clienttest::WaitFor([&] { return (view = me.VoteView(name)) != nullptr; }, 30000));
    EXPECT_EQ(view->Label3->text(), QStringLiteral("您已经投过票了"));
    EXPECT_EQ(view->spSkinSpeedButton2->text(), QStringLiteral("刷新"));
    EXPECT_EQ(view->Items()[0]->PercentLabel->text(), QStringLiteral("33.33%"));
    EXPECT_EQ(me.messages.size(), 2);
}

TEST(VoteSessions, CreatedVoteIsFlaggedVotedAndCountedLive)
{
    if (!qEnvironmentVariableIsEmpty(RoleVariable))
        GTEST_SKIP();
    CompanyData company = DemoCompany();
    company.companies.first().votes.clear();
    TestCommServer server{company};
    ASSERT_TRUE(server.start());

    // The two colleagues sign in first, each in a process of its own.
    std::vector<std::unique_ptr<QProcess>> colleagues;
    for (const auto& [account, role] : {std::pair{"lisi", "voter"}, std::pair{"wangwu", "watcher"}}) {
        colleagues.push_back(clienttest::StartRole(
            "VoteSessionRole.Run",
            {{RoleVariable, QString::fromLatin1(role)},
             {PortVariable, QString::fromLatin1(account) + u':' + QString::number(server.port())}}));
    }
    for (const qint64 id : {kLisi, kWangwu})
        ASSERT_TRUE(clienttest::WaitWhileRolesRun(colleagues, [&] {
            return server.seen(isPacketIn(31, id));
        })) << server.dump().toStdString();

    TMainSession me;
    ASSERT_TRUE(me.SignIn(QStringLiteral("demo"), server.port()));

    // The creation window from the meeting directory, filled as the user would.
    me.form->N8Click();
    auto* create = qobject_cast<TForm_createticket*>(
        WindowOf(CurrentAccount().Data->OpenWindows.Find(QString::fromUtf8(TForm_createticket::Caption))));
    ASSERT_NE(create, nullptr);
    create->Edit1->setText(QStringLiteral("周五聚餐"));
    create->memo1->setPlainText(QStringLiteral("去不去？"));
    for (qint64 id : {kLisi, kWangwu})
        create->Participants.AddMember(QString::number(id));
    create->Options()[0]->OptionEdit->setText(QStringLiteral("同意"));
    create->AddOption()->OptionEdit->setText(QStringLiteral("反对(有事)"));
    const qint64 mark = server.mark();
    create->spSkinSpeedButton2->click();

    const auto created = server.waitFor(isPacketIn(43, kDemo), 30000, mark);
    ASSERT_TRUE(created) << server.dump().toStdString();
    const QString name = created->field(QStringLiteral("投票名称"));
    EXPECT_EQ(name.size(), 20);
    EXPECT_TRUE(name.startsWith(QStringLiteral("10000001")));
    EXPECT_EQ(created->field(QStringLiteral("类型")), "0");
    EXPECT_EQ(created->field(QStringLiteral("目标好友id")), "");
    EXPECT_EQ(Decode64(created->field(QStringLiteral("投票视图"))), QStringLiteral("周五聚餐"));
    EXPECT_EQ(created->field(QStringLiteral("多选")), "0");
    EXPECT_EQ(Decode64(created->field(QStringLiteral("投票内容"))), QStringLiteral("去不去？"));
    EXPECT_EQ(created->field(QStringLiteral("创建者id")), "10000001");
    EXPECT_EQ(created->field(QStringLiteral("参与投票人员")), "10000002,10000003");
    EXPECT_EQ(Decode64(created->field(QStringLiteral("投票选项"))), QStringLiteral("同意\r\n反对(有事)"));

    // The creator's own directory lists the vote; its view shows nobody has voted yet.
    TBarNode* vote = nullptr;
    ASSERT_TRUE(clienttest::WaitFor(
        [&] { return (vote = me.form->Bars.MeetingBar->FindMemberNode(name)) != nullptr; }, 30000));
    me.form->OpenNodeConversation(vote);
    TForm_viewTicket* view = nullptr;
    ASSERT_TRUE(clienttest::WaitFor([&] { return (view = me.VoteView(name)) != nullptr; }, 30000));
    EXPECT_EQ(view->Label4->text(), QStringLiteral("已投人数：0总人数：3"));

    // 李四 votes in his client.
    colleagues[0]->write("go\n");
    const auto ballot = server.waitFor(
        [](const Event& e) {
            return isPacketIn(44, kLisi)(e) && !e.field(QStringLiteral("投票内容")).trimmed().isEmpty();
        },
        20000, mark);
    ASSERT_TRUE(ballot) << server.dump().toStdString();
    EXPECT_EQ(ballot->field(QStringLiteral("投票名称")), name);
    EXPECT_EQ(ballot->field(QStringLiteral("id")), "10000002");
    EXPECT_EQ(Decode64(ballot->field(QStringLiteral("投票内容"))), QStringLiteral("同意"));

    // Opening it again asks for the results: the open view counts live.
    me.form->OpenNodeConversation(vote);
    ASSERT_TRUE(clienttest::WaitFor(
        [&] { return view->Label4->text() == QStringLiteral("已投人数：1总人数：3"); }, 30000));
    EXPECT_EQ(view->Items()[0]->OptionLabel->text(), QStringLiteral("同意    (1)"));
    EXPECT_EQ(view->Items()[0]->PercentLabel->text(), QStringLiteral("33.33%"));
    EXPECT_EQ(view->Items()[1]->PercentLabel->text(), QStringLiteral("0.00%"));
    EXPECT_EQ(view->Label3->text(), QStringLiteral("您还未投票，请马上投票"));

    for (auto& p : colleagues) {
        ASSERT_TRUE(clienttest::WaitForRoleEnd(*p, 20000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }
}
