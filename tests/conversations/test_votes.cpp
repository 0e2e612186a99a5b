// The vote creation window's checks and the requests the vote windows post.
#include "conversations/TicketItem.h"
#include "conversations/ViewTicketItem.h"
#include "conversations/VoteRequests.h"
#include "conversations/VoteService.h"
#include "conversations/w_createmeeting.h"
#include "conversations/w_createticket.h"
#include "conversations/w_viewTicket.h"
#include "core/DataModule.h"
#include "core/U_BaseClass.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"
#include "tests/conversations/ChatSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Every message box text is collected into messages, and each posted action is captured instead of
// sent. The current account's client is this fixture's client: user 10000001, online (status 0).
class VoteWindows : public ::testing::Test {
protected:
    TDataModule1 module;
    TQvClient client{false};
    // Declared after client because it holds a reference to it, and members are initialised in
    // declaration order.
    TSession session{client};
    QStringList messages;
    // What the windows posted, and whether its reply is reported (the failure always is).
    std::vector<std::pair<std::unique_ptr<TQvAction>, bool>> posted;

    void SetUp() override
    {
        // Answering mrOk at once keeps the windows from waiting on a real box and lets the tests
        // compare the exact texts shown.
        TSkinMessage::SetResponder([this](TMessageKind, const QString& text) {
            messages << text;
            return mrOk;
        });
        session.SetPoster([this](std::unique_ptr<TQvAction> action) {
            // Every posted action must carry a failure handler.
            EXPECT_TRUE(action->OnFail);
            // Read before the move below, since action is empty once moved into posted.
            const bool withResponse = bool(action->OnResponse);
            posted.emplace_back(std::move(action), withResponse);
        });
        // The windows read the current account's client. UserId becomes the creator id, and Status
        // 0 passes the online check that the offline case breaks by setting 1.
        CurrentAccount().Client = &client;
        CurrentAccount().Client->UserId = QStringLiteral("10000001");
        CurrentAccount().Client->Status = 0;
    }
    void TearDown() override
    {
        // Clearing the global pointer keeps later tests away from this fixture's client. Flushing
        // deferred deletions destroys closed windows before the fixture members they use go away.
        CurrentAccount().Client = nullptr;
        TSkinMessage::SetResponder(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Builds a window that passes every check: subject "Lunch", description "Where?", participant
    // 10000002, and one option row per entry, adding rows until the counts match. It is shown so
    // isVisible means something, and the caller deletes it.
    TForm_createticket* Filled(const QStringList& options)
    {
        auto* window = new TForm_createticket(nullptr);
        window->Edit1->setText(QStringLiteral("Lunch"));
        window->memo1->setPlainText(QStringLiteral("Where?"));
        window->Participants.AddMember(QStringLiteral("10000002"));
        while (window->Options().size() < options.size())
            window->AddOption();
        for (int i = 0; i < options.size(); ++i)
            window->Options()[i]->OptionEdit->setText(options[i]);
        window->show();
        return window;
    }
};

} // namespace

TEST(VoteRequests, NameIsTheLastEightDigitsAndTheTime)
{
    const QDateTime at(QDate(2026, 3, 7), QTime(9, 5, 4));
    // The last eight characters of the id come first, then the time as yyMMddHHmmss. 123456789012
    // at 2026-03-07 09:05:04 gives 56789012 followed by 260307090504.
    EXPECT_EQ(votes::VoteName(QStringLiteral("123456789012"), at), QStringLiteral("56789012260307090504"));
    // An id shorter than eight characters is kept whole.
    EXPECT_EQ(votes::VoteName(QStringLiteral("7001"), at), QStringLiteral("7001260307090504"));
}

// Each case spoils one field of an otherwise valid window. Confirm must show exactly that one
// message, keep the window open and post nothing.
TEST_F(VoteWindows, ConfirmChecksEachEntryInOrderAndStaysOpen)
{
    struct Case {
        const char* what;
        std::function<void(TForm_createticket*)> spoil;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no subject", [](auto* w) { w->Edit1->clear(); }, "请输入投票主题"},
        {"no description", [](auto* w) { w->memo1->clear(); }, "请输入投票说明"},
        {"nobody", [](auto* w) { w->Participants.clear(); }, "请选择参与投票的人员"},
        {"offline", [](auto*) { CurrentAccount().Client->Status = 1; }, "请先上线"},
        {"only empty rows", [](auto* w) { w->Options()[0]->OptionEdit->clear(); },
         "请输入至少需要一个选票种类"},
        {"same option in another case",
         [](auto* w) {
             // An empty row plus a "yes" row next to "Yes": the empty row is not a choice, and the
             // two spellings count as duplicates although their case differs.
             w->AddOption();
             w->AddOption()->OptionEdit->setText(QStringLiteral("yes"));
         },
         "您的投票选择项里有重复的票选，请筛选"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // Reset for every case, because the offline case changes the shared client and would fail
        // the cases after it.
        CurrentAccount().Client->Status = 0;
        TForm_createticket* window = Filled({QStringLiteral("Yes")});
        c.spoil(window);
        window->spSkinSpeedButton2->click();
        // Exactly one message shows that confirm stops at the first failed check.
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(posted.empty());
        delete window;
    }
}

TEST_F(VoteWindows, RemovingEveryRowLeavesNoOption)
{
    TForm_createticket* window = Filled({QStringLiteral("Yes")});
    window->Options()[0]->DeleteButton->click();
    QCoreApplication::processEvents(); // the row goes after its click was handled
    // The row is removed with deferred deletion, and flushing it is what makes Options() shrink.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window->Options().isEmpty());
    window->spSkinSpeedButton2->click();
    // With no rows at all, the message is the same as with only empty rows.
    EXPECT_EQ(messages, QStringList{QStringLiteral("请输入至少需要一个选票种类")});
    delete window;
}

TEST_F(VoteWindows, ConfirmPostsTheVoteWithItsFilledOptionsAndCloses)
{
    // The two empty rows around "Yes (all)" must be dropped from the request.
    TForm_createticket* window = Filled({QString(), QStringLiteral("Yes (all)"), QString()});
    window->Participants.AddMember(QStringLiteral("10000003"));
    window->spSkinCheckRadioBox2->setChecked(true);
    // The guard turns null only when the window is really destroyed, which happens once deferred
    // deletion is flushed after confirm closes it.
    QPointer<TForm_createticket> guard(window);
    window->spSkinSpeedButton2->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(module.OpenWindows.Count(), 0);
    EXPECT_TRUE(messages.isEmpty());

    ASSERT_EQ(posted.size(), 1u);
    // The posted creation carries a response handler as well as its failure handler.
    EXPECT_TRUE(posted[0].second) << "the creation has a response handler";
    auto* action = dynamic_cast<TQvCreateTicketAction*>(posted[0].first.get());
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->FailText, QStringLiteral("创建失败"));
    action->BuildRequest(); // writes the participants as the wire wants them
    EXPECT_EQ(action->Kind, 0);
    EXPECT_EQ(action->View, "Lunch");
    // Eight characters of the creator id plus the twelve time digits that VoteName produces.
    EXPECT_EQ(action->TicketName.size(), 8 + 12);
    EXPECT_TRUE(action->TicketName.startsWith("10000001"));
    // 1 because the radio box was checked before confirm.
    EXPECT_EQ(action->MultiChoice, 1);
    EXPECT_EQ(action->Content, "Where?");
    EXPECT_EQ(action->CreatorId, 10000001);
    // The participants, joined with commas in the order they were added.
    EXPECT_EQ(action->Participants, "10000002,10000003");
    // Only the filled row. The empty rows leave no separators behind.
    EXPECT_EQ(action->Options, "Yes (all)");
}

TEST_F(VoteWindows, ViewQueriesOrCastsTheTickedOptions)
{
    auto* view = new TForm_viewTicket(nullptr);
    view->TicketName = QStringLiteral("v1");
    view->SingleChoice = false;
    client.UserId = QStringLiteral("10000002");
    view->Label3->setText(QStringLiteral("您已经投过票了"));
    view->Label4->setText(QStringLiteral("已投人数：0总人数：0"));
    view->show();
    // Option "A (1)" has parentheses so the test can show the ballot sends the text exactly as
    // shown.
    TViewTicketItem* a = view->AddItem(QStringLiteral("A (1)"), 0, 0, true);
    TViewTicketItem* b = view->AddItem(QStringLiteral("B"), 0, 0, true);
    EXPECT_EQ(a->PercentLabel->text(), QStringLiteral("0.00%")); // nobody to vote

    // "刷新" asks for the results and keeps the view.
    view->spSkinSpeedButton2->click();
    ASSERT_EQ(posted.size(), 1u);
    auto* query = dynamic_cast<TQvTicketMeAction*>(posted[0].first.get());
    ASSERT_NE(query, nullptr);
    // The results query goes out as a TQvTicketMeAction with voter 0 and no choices. It has no
    // response handler, and only its failure is reported.
    EXPECT_EQ(query->VoterId, 0);
    EXPECT_TRUE(query->Choices.isEmpty());
    EXPECT_EQ(query->FailText, QStringLiteral("查询投票结果异常，请稍后重试"));
    EXPECT_FALSE(posted[0].second);
    EXPECT_TRUE(view->isVisible());

    // Multiple choice: both ticked options go, as typed, and the view closes.
    view->spSkinSpeedButton2->setText(QStringLiteral("投票"));
    a->CheckBox->setChecked(true);
    b->CheckBox->setChecked(true);
    QPointer<TForm_viewTicket> guard(view);
    view->spSkinSpeedButton2->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    ASSERT_EQ(posted.size(), 2u);
    auto* ballot = dynamic_cast<TQvTicketMeAction*>(posted[1].first.get());
    ASSERT_NE(ballot, nullptr);
    EXPECT_EQ(ballot->TicketName, QStringLiteral("v1"));
    EXPECT_EQ(ballot->VoterId, 10000002);
    // Ticked option texts are joined with CR LF in row order.
    EXPECT_EQ(ballot->Choices, QStringLiteral("A (1)\r\nB"));
    EXPECT_EQ(ballot->FailText, QStringLiteral("投票超时，请稍后重投"));
}

// Two colleagues are put in a fake directory. The chooser opened by SpeedButton1 is driven from a
// zero-delay timer, which has to fire inside the click, because the checks run right after click()
// returns.
TEST_F(VoteWindows, ParticipantsAreReplacedOnlyWhenTheChooserConfirms)
{
    TChatSession chat(client.UserId);
    TFakeDirectory& directory = chat.Directory();
    for (const qint64 id : {10000002, 10000003}) {
        auto colleague = std::make_shared<TFriendUser>();
        colleague->ID = id;
        colleague->Name = QString::number(id);
        directory.Colleagues << colleague;
    }
    TForm_createticket* window = Filled({QStringLiteral("Yes")});
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        int mode = -1;
        // Looks for the visible chooser among the top-level windows, records its Mode, selects
        // every colleague and then confirms or cancels.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* picker = qobject_cast<TForm_createmeeting*>(w);
                if (!picker || !picker->isVisible())
                    continue;
                mode = picker->Mode;
                picker->Button3->click(); // every colleague
                (confirm ? picker->Button5 : picker->spSkinButton2)->click();
            }
        });
        window->SpeedButton1->click();
        EXPECT_EQ(mode, 2);
        // Cancelling keeps the list from Filled. Confirming replaces it with both colleagues.
        EXPECT_EQ(window->Participants.Ids(),
                  confirm ? (QStringList{"10000002", "10000003"}) : QStringList{"10000002"});
    }
    // After confirming, the label ends with the ids joined by "、".
    EXPECT_TRUE(window->ParticipantsLabel->text().endsWith(QStringLiteral("10000002、10000003")));
    delete window;
}
