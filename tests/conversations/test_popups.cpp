/*
 * Exercises four windows through their public hooks: the arrival pop-up, the message box, the vote
 * view and the preview. The arrival pop-up never holds its own list. It re-reads PendingSource
 * whenever it rebuilds, and it rebuilds when it is sent a WM_NEW_MESSAGE or WM_MEETING_REMOVED
 * record or when one of its buttons is clicked. So each step below first edits `pending` and then
 * sends the record. The vote view and the preview register themselves in TDataModule1::OpenWindows
 * and leave it when destroyed. The preview follows Conversations() as lines are added.
 */
#include "conversations/TicketRecieve.h"
#include "conversations/ViewTicketItem.h"
#include "conversations/w_ShowSimpleArriveMessage.h"
#include "conversations/w_lookview.h"
#include "conversations/w_viewTicket.h"
#include "core/DataModule.h"
#include "core/U_BaseClass.h"
#include "platform/ui/w_messagebox.h"
#include "session/Conversations.h"

#include "tests/conversations/ChatSession.h"
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using TNode = TForm_ShowSimpleArriveMessage::TNodeHandle;

// CollectPending groups handles into (node, count) pairs in order of first appearance and stops
// counting once it holds as many nodes as the row limit.
TEST(ArrivalPopup, CollectsDistinctNodesUpToTheRowLimit)
{
    using Counts = QList<TForm_ShowSimpleArriveMessage::TNodeCount>;
    // For "1:7", "1:7", "2:9", "1:7" the result is "1:7" counted three times, then "2:9" once.
    EXPECT_EQ(TForm_ShowSimpleArriveMessage::CollectPending({"1:7", "1:7", "2:9", "1:7"}, 32),
              (Counts{{"1:7", 3}, {"2:9", 1}}));
    // Once as many nodes as rows are collected, later entries are not counted, even those
    // of collected nodes.
    EXPECT_EQ(TForm_ShowSimpleArriveMessage::CollectPending({"1:7", "2:9", "1:5", "1:7"}, 2),
              (Counts{{"1:7", 1}, {"2:9", 1}}));
    // No pending entries give no rows.
    EXPECT_TRUE(TForm_ShowSimpleArriveMessage::CollectPending({}, 32).isEmpty());
}

TEST(ArrivalPopup, ButtonsFollowTheWaitingMessagesAndTheEmptyListCloses)
{
    // Duplicates stand for several messages waiting from one node; they must collapse into one
    // button per node.
    QList<TNode> pending{"1:7", "1:7", "2:9", "1:7"};
    TForm_ShowSimpleArriveMessage popup;
    // The lambda captures `pending` by reference, so edits the test makes later are seen at the
    // next rebuild.
    popup.PendingSource = [&] { return pending; };
    QList<TNode> opened;
    // Opening a node removes every one of its entries, so the rebuild that follows a click drops
    // that node's button.
    popup.OpenNodeConversation = [&](const TNode& node) {
        opened << node;
        pending.removeAll(node);
    };

    popup.RebuildList();
    popup.show();
    QList<QToolButton*> buttons = popup.VisibleButtons();
    ASSERT_EQ(buttons.size(), 2);
    // NodeOf maps a button back to its node; rows keep the first-seen order, so "1:7" comes first.
    EXPECT_EQ(TForm_ShowSimpleArriveMessage::NodeOf(buttons[0]), TNode("1:7"));
    // A button's tooltip carries the node's message count: 3 for "1:7" and 1 for "2:9".
    EXPECT_EQ(buttons[0]->toolTip(), "3");
    EXPECT_EQ(buttons[1]->toolTip(), "1");
    // Rows stand 22 pixels apart.
    EXPECT_EQ(buttons[1]->y(), 26);
    // The height grows by 22 pixels per row past the first: 2 rows give 22 + 80 = 102.
    EXPECT_EQ(popup.height(), 102); // (2 - 1) * 22 + 80

    // A message arriving while it is shown raises the count in the caption.
    pending << "2:9";
    // The record carries an owned node. The pop-up rebuilds from `pending`, where "2:9" now
    // appears twice.
    SendRecord(HandleOf(&popup), WM_NEW_MESSAGE, std::make_unique<TNode>("2:9"));
    EXPECT_EQ(buttons[1]->toolTip(), "2");
    // The caption repeats the count in parentheses, so it changes together with the tooltip.
    EXPECT_TRUE(buttons[1]->text().endsWith("(2)"));
    pending << "2:11";
    // A node not yet listed adds a third row.
    SendRecord(HandleOf(&popup), WM_NEW_MESSAGE, std::make_unique<TNode>("2:11"));
    EXPECT_EQ(popup.VisibleButtons().size(), 3);
    // 3 * 22 + 58 = 124, which is the same formula as (3 - 1) * 22 + 80.
    EXPECT_EQ(popup.height(), 3 * 22 + 58);

    // A removed meeting leaves the list.
    pending.removeAll(TNode("2:11"));
    // The node has already left `pending`, so the rebuild this record causes drops its row.
    SendRecord(HandleOf(&popup), WM_MEETING_REMOVED, std::make_unique<TNode>("2:11"));
    EXPECT_EQ(popup.VisibleButtons().size(), 2);

    // Opening the last conversations empties the list and closes the pop-up.
    popup.VisibleButtons()[0]->click();
    // The first click opens "1:7". One row remains, so the pop-up stays shown.
    EXPECT_EQ(opened, QList<TNode>{"1:7"});
    EXPECT_TRUE(popup.isVisible());
    // The second click empties `pending`; an empty list hides the pop-up and leaves no buttons.
    popup.VisibleButtons()[0]->click();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_TRUE(popup.VisibleButtons().isEmpty());

    // After WM_HIDE_POPUP, Timer2 is running.
    SendMessage(HandleOf(&popup), WM_HIDE_POPUP);
    EXPECT_TRUE(popup.Timer2->isActive());
}

// Each of the three buttons sets both Answer and the dialog's result code to its own number, and
// closing without a button sets 7.
TEST(MessageBox, AnswersYesNoAndDoNotRemind)
{
    struct Case {
        // A pointer to member lets one loop press each button on a new box.
        QPushButton* TForm_messagebox::*button;
        int answer;
    };
    for (const Case& c :
         {Case{&TForm_messagebox::spSkinButton1, 6}, Case{&TForm_messagebox::spSkinButton2, 7},
          Case{&TForm_messagebox::spSkinButton3, 5}}) {
        TForm_messagebox box;
        EXPECT_EQ(box.windowTitle(), "提示");
        box.open();
        (box.*c.button)->click();
        EXPECT_EQ(box.Answer, c.answer);
        // Answer and result() must agree, since callers may read either one.
        EXPECT_EQ(box.result(), c.answer);
    }
    TForm_messagebox closed;
    // Answer is preset to 6 so the test shows that closing overwrites it, not that it stayed at a
    // default.
    closed.Answer = 6;
    closed.open(); // showing answers "no" until a button is pressed
    closed.close();
    EXPECT_EQ(closed.Answer, 7);
}

TEST(MessageBox, OkOnlyShowsOneCentredButton)
{
    TForm_messagebox box;
    box.SetOkOnly(true);
    box.show();
    EXPECT_TRUE(box.spSkinButton1->isVisible());
    EXPECT_FALSE(box.spSkinButton2->isVisible());
    EXPECT_FALSE(box.spSkinButton3->isVisible());
    auto centred = [&](QPushButton* first, QPushButton* last) {
        // QRect::right() is left + width - 1, so width - right - 1 is the gap to the box's right
        // edge. Centred means the left and right gaps differ by at most one pixel.
        return std::abs(first->x() - (box.width() - last->geometry().right() - 1)) <= 1;
    };
    EXPECT_TRUE(centred(box.spSkinButton1, box.spSkinButton1));
    // Turning OK-only off shows the hidden buttons again and centres the whole row of three.
    box.SetOkOnly(false);
    EXPECT_TRUE(box.spSkinButton2->isVisible());
    EXPECT_TRUE(centred(box.spSkinButton1, box.spSkinButton3));
    // Every label whole, side by side inside the box ("不再提醒" was clipped).
    QPushButton* previous = nullptr;
    for (QPushButton* button : {box.spSkinButton1, box.spSkinButton2, box.spSkinButton3}) {
        // A button narrower than its size hint would clip its label.
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        // Each button starts after the previous one ends, so no two overlap.
        EXPECT_GE(button->x(), previous ? previous->geometry().right() + 1 : 0);
        EXPECT_LE(button->geometry().right(), box.width() - 1);
        previous = button;
    }
}

TEST(VoteView, PercentagesAndRefreshFromResults)
{
    // PercentText is the votes over the total, to two decimals with a percent sign: 1 of 3 gives
    // 33.33%.
    EXPECT_EQ(TViewTicketItem::PercentText(1, 3), "33.33%");
    EXPECT_EQ(TViewTicketItem::PercentText(2, 3), "66.67%");
    EXPECT_EQ(TViewTicketItem::PercentText(0, 3), "0.00%");
    EXPECT_EQ(TViewTicketItem::PercentText(3, 3), "100.00%");
    // A total of zero gives 0.00% rather than a division by zero.
    EXPECT_EQ(TViewTicketItem::PercentText(0, 0), "0.00%"); // nobody to vote

    TDataModule1 module;
    TChatSession chat(QStringLiteral("1001"));
    // Created on the heap because closing deletes it, as the QPointer check below shows.
    auto* view = new TForm_viewTicket(nullptr);
    view->TicketName = QStringLiteral("v1");
    view->SingleChoice = true;
    // The key is "查看投票" followed by the ticket name. It must be gone from OpenWindows once the
    // view is deleted.
    module.OpenWindows.Add(QStringLiteral("查看投票v1"), HandleOf(view));
    view->Label3->setText(QStringLiteral("您还未投票，请马上投票"));
    view->Label4->setText(QStringLiteral("已投人数：0总人数：3"));
    view->show();
    EXPECT_EQ(view->spSkinSpeedButton2->text(), "投票");
    TViewTicketItem* yes = view->AddItem(QStringLiteral("同意"), 0, 3, true);
    TViewTicketItem* no = view->AddItem(QStringLiteral("反对"), 0, 3, true);
    EXPECT_EQ(yes->PercentLabel->text(), "0.00%");

    // Single choice: ticking one unticks the other.
    yes->CheckBox->setChecked(true);
    // SingleChoice is set, so ticking the second box unticks the first.
    no->CheckBox->setChecked(true);
    EXPECT_FALSE(yes->CheckBox->isChecked());
    // CheckedOptions lists the texts of the ticked options.
    EXPECT_EQ(view->CheckedOptions(), QStringList{QStringLiteral("反对")});

    auto results = std::make_unique<TTicketRecieve>();
    // Each result is "option=count". The total is 3 and 2 have not voted, so the voted count
    // becomes 3 - 2 = 1.
    results->Results = {QStringLiteral("同意=1"), QStringLiteral("反对=0")};
    results->NotVoted = {QStringLiteral("2002"), QStringLiteral("2003")};
    SendRecord(HandleOf(view), WM_NEW_MESSAGE, std::move(results));
    EXPECT_EQ(view->Label3->text(), "您已经投过票了");
    EXPECT_EQ(view->Label4->text(), "已投人数：1总人数：3");
    // Once the results arrive, the action button turns from voting to refreshing.
    EXPECT_EQ(view->spSkinSpeedButton2->text(), "刷新");
    // The option label appends its count in parentheses after four blanks.
    EXPECT_EQ(yes->OptionLabel->text(), "同意    (1)");
    // 1 vote of 3 gives 33.33%, recomputed from the results.
    EXPECT_EQ(yes->PercentLabel->text(), "33.33%");

    // QPointer turns null when the view is destroyed, which proves that close deleted it.
    QPointer<TForm_viewTicket> guard(view);
    view->close();
    // Deletion by deleteLater happens only when posted DeferredDelete events are delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    // Destruction removes the view's OpenWindows entry.
    EXPECT_EQ(module.OpenWindows.Count(), 0);
}

TEST(Preview, ShowsAndCountsMessagesUnderReplyHeaders)
{
    TDataModule1 module;
    auto* preview = new TForm_lookview;
    // The preview registers itself under "预览" when it is constructed.
    EXPECT_EQ(module.OpenWindows.Find(QStringLiteral("预览")), HandleOf(preview));

    TChatLine friendLine;
    friendLine.SenderId = 2002;
    friendLine.SenderName = QStringLiteral("张三");
    friendLine.Content = "hello";
    friendLine.State = TLineState::Preview;
    // Only lines in the Preview state belong to the preview.
    Conversations().Add(TConversations::ColleagueKey(QStringLiteral("2002")), friendLine);
    friendLine.State = TLineState::Window; // the chat window's, not the preview's
    // The same line in the Window state must not be shown or counted a second time.
    Conversations().Add(TConversations::ColleagueKey(QStringLiteral("2002")), friendLine);
    TChatLine meetingLine;
    meetingLine.MeetingName = QStringLiteral("周会");
    meetingLine.SenderName = QStringLiteral("李四");
    meetingLine.Content = "world";
    meetingLine.State = TLineState::Preview;
    Conversations().Add(TConversations::MeetingKey(QStringLiteral("m1")), meetingLine);

    // The preview updates itself from Conversations().Add, with no explicit refresh.
    const QString shown = preview->Memo1->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("张三<回复>"))) << shown.toStdString();
    // A meeting line's header is "会议室(" plus the meeting name, ")", the sender and the reply
    // marker.
    EXPECT_TRUE(shown.contains(QStringLiteral("会议室(周会)李四<回复>")));
    EXPECT_TRUE(shown.contains("hello") && shown.contains("world"));
    // Two lines are counted: the friend's Preview line and the meeting's. The Window-state line is
    // not counted.
    EXPECT_EQ(preview->MessageCount(), 2);
    EXPECT_EQ(preview->Label1->text(), QStringLiteral("共有2条信息"));

    // A message of a meeting the directory no longer holds is dropped.
    {
        TChatSession chat(QStringLiteral("1001"));
        // A Kind that answers 0 for every key leaves m2 unknown to the directory, so its line is
        // dropped and the count stays 2.
        chat.Directory().Kind = [](const QString&) { return 0; };
        Conversations().Add(TConversations::MeetingKey(QStringLiteral("m2")), meetingLine);
        EXPECT_EQ(preview->MessageCount(), 2);
    }

    // Deleting the preview removes its OpenWindows entry.
    delete preview;
    EXPECT_EQ(module.OpenWindows.Count(), 0);
}
