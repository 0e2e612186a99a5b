// A long SMS to three colleagues from the colleague menu of the running main window, one
// number failing at the test server: the send-result window lists two successes and one
// failure with its text, and the send log holds the row.
// failure with its text, and the send log (table and history viewer) holds the row. A new
// address-book customer gets its single SMS from the tree and from the search box; the chat
// windows' SMS and phone entries reach the main window.
#include "conversations/ColleagueDirectoryService.h"
#include "conversations/ConversationServices.h"
#include "conversations/w_showtalklog.h"
#include "core/DataModule.h"
#include "core/QvDb.h"
#include "core/QvStatuCodes.h"
#include "core/U_BaseClass.h"
#include "mainwindow/QuickSearchBox.h"
#include "mainwindow/ReminderEditor.h"
#include "mainwindow/uUCGroupBar.h"
#include "mainwindow/w_main.h"
#include "platform/Clock.h"
#include "platform/ui/w_messagebox.h"
#include "services/addressbook/w_MobileEditor.h"
#include "services/sms/SmsJobs.h"
#include "services/sms/w_TaskViewe.h"
#include "services/sms/w_sendmobilesms.h"
#include "session/ChatRequests.h"
#include "session/Session.h"
#include "tests/support/client/DemoSignIn.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

// No job of the session waits for its answers.
bool NothingWaiting(Tform_main& form)
{
    // The jobs object is found as a child of the session, so a form with no session, or a session
    // with no TJobs attached, makes this return false. A test that expects NothingWaiting
    // therefore also checks that the jobs were wired.
    const sms::TJobs* jobs = form.Session ? form.Session->findChild<sms::TJobs*>() : nullptr;
    return jobs && jobs->Waiting().isEmpty();
}

using clienttest::OpenWindow;

} // namespace

TEST(SmsEndToEnd, LongSmsToThreeColleaguesWithOneFailure)
{
    clienttest::TDemoSignIn demo;
    Policy policy = demo.server.policy();
    // Number 13810000003 is set to fail at the test server with code 3. The same code is later
    // passed to GetSendFailureText to build the failure text expected in the result window.
    policy.massSendFailures.insert(QStringLiteral("13810000003"), 3);
    demo.server.setPolicy(policy);
    // The policy is set before sign-in, so it is already in force when the send reaches the
    // server.
    ASSERT_TRUE(demo.SignIn());

    TUCGroupBar* bar = demo.session.form->Bars.ColleagueBar;
    // The selection is cleared first so nothing selected during sign-in joins the addressees. Each
    // of the three nodes is then selected with true, and the window later lists all three numbers,
    // so the selection accumulates.
    bar->ClearSelection();
    for (const char* id : {"10000002", "10000003", "10000004"}) {
        TBarNode* node = bar->FindMemberNode(QString::fromLatin1(id));
        ASSERT_NE(node, nullptr) << id;
        bar->SelectNode(node, true);
    }
    auto* menu = demo.session.form->findChild<QMenu*>(QStringLiteral("PopupMenu10"));
    ASSERT_NE(menu, nullptr);
    // The entry's text is checked before it is triggered, so a different action under this name
    // fails here rather than as a timeout in the window wait.
    auto* entry = menu->findChild<QAction*>(QStringLiteral("N22"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("发送短信"));
    entry->trigger();

    TForm_sendmobilesms* sms = nullptr;
    // The window may open only after events are processed, so WaitFor polls OpenWindow. The lambda
    // keeps the window it found in sms for the checks below.
    ASSERT_TRUE(clienttest::WaitFor([&] { return (sms = OpenWindow<TForm_sendmobilesms>()) != nullptr; }));
    // The numbers are joined by commas with no spaces, in the order the member ids were selected.
    EXPECT_EQ(sms->Edit1->text(), QStringLiteral("13810000002,13810000003,13810000004"));
    EXPECT_TRUE(sms->spSkinCheckRadioBox2->isChecked());
    // The signature is read, not typed. It must begin with '/', and it is expected right after the
    // body, both in the result window and in the content the server receives.
    const QString signature = sms->spSkinEdit1->text();
    EXPECT_TRUE(signature.startsWith(u'/'));
    // Index 2 selects the kind that the server records as 70 and the send log stores as MsgType
    // "70".
    sms->ComboBox1->setCurrentIndex(2);
    // One hundred characters is well above the 70-character part length used in the element tests.
    // The whole, untagged content checked at the server therefore shows that this kind is not
    // split.
    const QString text = QString(100, u'长');
    sms->memo1->setPlainText(text);
    // Only the prefix of the title is checked; what follows the parenthesis depends on the typed
    // content.
    EXPECT_TRUE(sms->groupbox1->title().startsWith(QStringLiteral("发送内容(")));
    sms->OkBtn->click();
    // Any message the client raises during the click is collected in session.messages. An empty
    // list means no check refused the send; otherwise the messages are printed.
    EXPECT_TRUE(demo.session.messages.isEmpty()) << demo.session.messages.join(u' ').toStdString();

    TForm_TaskViewe* result = nullptr;
    // The result window opens only after the server answers, so the wait is ten seconds. On
    // timeout the server dump shows what the server actually received.
    ASSERT_TRUE(
        clienttest::WaitFor([&] { return (result = OpenWindow<TForm_TaskViewe>()) != nullptr; }, 10000))
        << demo.server.dump().toStdString();
    EXPECT_EQ(result->windowTitle(), QStringLiteral("发送结果"));
    // ListView1 lists the successes and ListView2 the failures. Two of the three numbers pass. The
    // failing number appears in column 1, and its code 3, turned into text, appears in column 2.
    EXPECT_EQ(result->ListView1->topLevelItemCount(), 2);
    ASSERT_EQ(result->ListView2->topLevelItemCount(), 1);
    EXPECT_EQ(result->ListView2->topLevelItem(0)->text(1), QStringLiteral("13810000003"));
    EXPECT_EQ(result->ListView2->topLevelItem(0)->text(2), GetSendFailureText(3));
    // The result window shows the content exactly as sent, with the signature appended.
    EXPECT_EQ(result->Content->toPlainText(), text + signature);

    // On the server side there is exactly one mass send. Its schedule is empty because the send
    // was immediate. It has one item marked parse, which carries all three numbers in a single
    // element.
    const QList<MassSend> sends = demo.server.massSends();
    ASSERT_EQ(sends.size(), 1);
    EXPECT_EQ(sends[0].kind, 70);
    EXPECT_TRUE(sends[0].schedule.isEmpty());
    ASSERT_EQ(sends[0].items.size(), 1);
    EXPECT_TRUE(sends[0].items[0].parse);
    EXPECT_EQ(sends[0].items[0].numbers.size(), 3);
    EXPECT_EQ(sends[0].items[0].content, text + signature); // whole, no tags

    // The send-detail table on the log connection must hold a single row. That row has a success
    // count of 2, the failed numbers as a comma-terminated list, and the kind stored as the text
    // "70".
    const TDbRows rows =
        CurrentAccount().Database->Query(CurrentAccount().Database->LogConnectionString(),
                                         QStringLiteral("select SuccessMobileCount,FalureMobile,MsgType "
                                                        "from 发送明细表"));
    ASSERT_EQ(rows.rows.size(), 1u) << rows.error.toStdString();
    EXPECT_EQ(rows.rows[0].value(0).toInt(), 2);
    EXPECT_EQ(rows.rows[0].value(1).toString(), QStringLiteral("13810000003,"));
    EXPECT_EQ(rows.rows[0].value(2).toString(), QStringLiteral("70"));
    // Once the answer has been shown, the job must no longer be waiting for it.
    EXPECT_TRUE(NothingWaiting(*demo.session.form));

    // The history viewer's send log (today's range) lists the job.
    auto* viewer = qobject_cast<Tform_showtalklog*>(
        OpenTalkHistoryViewer(demo.session.form.get(), QStringLiteral("0"), 1));
    // The viewer is opened with "0" and 1. The check below runs the send-log query on it.
    ASSERT_NE(viewer, nullptr);
    // SendFindClick runs the send-log query for the viewer's range. The row then gives, in columns
    // 1 to 5: the success count, the successful numbers, the failure count, the failed list and
    // the content.
    viewer->SendFindClick();
    ASSERT_EQ(viewer->ListView_send->topLevelItemCount(), 1);
    const QTreeWidgetItem* row = viewer->ListView_send->topLevelItem(0);
    EXPECT_EQ(row->text(1), QStringLiteral("2"));
    EXPECT_TRUE(row->text(2).contains(QStringLiteral("13810000002")));
    EXPECT_TRUE(row->text(2).contains(QStringLiteral("13810000004")));
    EXPECT_EQ(row->text(3), QStringLiteral("1"));
    EXPECT_EQ(row->text(4), QStringLiteral("13810000003,"));
    EXPECT_EQ(row->text(5), text + signature);
    // Closing the viewer before the test ends keeps it from outliving the session torn down by
    // demo.
    viewer->close();
}

TEST(SmsEndToEnd, NewCustomerGetsItsSmsFromTheTreeAndTheSearchBox)
{
    clienttest::TDemoSignIn demo;
    // SignIn waits until the customers are listed, because group 1 must already exist in the
    // customer tree before it can be selected.
    ASSERT_TRUE(demo.SignIn([&] { return demo.CustomersListed(); }));
    TUCGroupBar* bar = demo.session.form->Bars.CustomerBar;

    // 添加新名单 → the editor → the customer under its group.
    bar->SelectNode(bar->FindGroupByID(QStringLiteral("1")));
    // With group 1 selected, tab action 10 opens the mobile editor, so the new customer is saved
    // under that group.
    demo.session.form->TabPictureClick(10);
    auto* editor = OpenWindow<TForm_MobileEditor>();
    ASSERT_NE(editor, nullptr);
    editor->Mobile->setText(QStringLiteral("13800000009"));
    editor->ClientName->setText(QStringLiteral("新客户"));
    editor->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
    // The new customer is expected as member id "1". The wait covers both the save and the tree's
    // refresh.
    TBarNode* node = nullptr;
    ASSERT_TRUE(
        clienttest::WaitFor([&] { return (node = bar->FindMemberNode(QStringLiteral("1"))) != nullptr; }));

    // A double click on it: the single SMS window in customer mode, addressed to it.
    bar->OnNodeDblClick(bar, node);
    // The double click opens the window synchronously, so it is looked up without waiting. Mode
    // "0" is the customer mode.
    auto* sms = OpenWindow<TForm_sendmobilesms>();
    ASSERT_NE(sms, nullptr);
    EXPECT_EQ(sms->Mode, QStringLiteral("0"));
    EXPECT_EQ(sms->Edit1->text(), QStringLiteral("13800000009"));
    sms->close();
    // The test waits for the window to close, so the later OpenWindow after the search pick cannot
    // return this old instance.
    ASSERT_TRUE(clienttest::WaitFor([&] { return OpenWindow<TForm_sendmobilesms>() == nullptr; }));

    // The search box finds it; choosing its line opens the window too, which sends.
    QLineEdit* box = nullptr;
    // Several line edits share the name Edit1. The search box is the one whose text equals the
    // TQuickSearchBox placeholder; if several match, the last one wins.
    for (auto* edit : demo.session.form->findChildren<QLineEdit*>(QStringLiteral("Edit1")))
        if (edit->text() == QString::fromUtf8(TQuickSearchBox::Placeholder))
            box = edit;
    ASSERT_NE(box, nullptr);
    // Clearing removes the placeholder text, so the typed name is the box's only content.
    box->clear();
    // The name arrives as an input-method commit, the way typed Chinese text arrives, rather than
    // through setText.
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("新客户"));
    QApplication::sendEvent(box, &typed);
    auto* list = demo.session.form->findChild<QListWidget*>(QStringLiteral("FindResultList"));
    ASSERT_NE(list, nullptr);
    // The result list is filled and shown after the text changes, so the test waits for it to be
    // visible and non-empty.
    ASSERT_TRUE(clienttest::WaitFor([&] { return list->isVisible() && list->count() > 0; }));
    QListWidgetItem* line = list->item(0);
    EXPECT_TRUE(line->text().contains(QStringLiteral("新客户"))) << line->text().toStdString();
    // The item is made current before itemClicked is emitted, so the handler finds the same line
    // whether it reads the signal's argument or the current item.
    list->setCurrentItem(line);
    emit list->itemClicked(line);
    ASSERT_TRUE(clienttest::WaitFor([&] { return (sms = OpenWindow<TForm_sendmobilesms>()) != nullptr; }));
    EXPECT_EQ(sms->Edit1->text(), QStringLiteral("13800000009"));
    sms->memo1->setPlainText(QStringLiteral("您好，欢迎光临"));
    sms->OkBtn->click();
    EXPECT_TRUE(demo.session.messages.isEmpty()) << demo.session.messages.join(u' ').toStdString();

    TForm_TaskViewe* result = nullptr;
    ASSERT_TRUE(
        clienttest::WaitFor([&] { return (result = OpenWindow<TForm_TaskViewe>()) != nullptr; }, 10000))
        << demo.server.dump().toStdString();
    // No failure policy is set in this test, so the one number succeeds and the failure list stays
    // empty.
    ASSERT_EQ(result->ListView1->topLevelItemCount(), 1);
    EXPECT_EQ(result->ListView2->topLevelItemCount(), 0);
    const QList<MassSend> sends = demo.server.massSends();
    ASSERT_EQ(sends.size(), 1);
    ASSERT_EQ(sends[0].items.size(), 1);
    // The single element carries only the new customer's number.
    EXPECT_EQ(sends[0].items[0].numbers, QStringList{"13800000009"});
    result->close();
    demo.session.SignOut();
}

TEST(SmsEndToEnd, AnSmsReminderIsAJobWhoseResultIsShownAndLogged)
{
    clienttest::TDemoSignIn demo;
    Policy policy = demo.server.policy();
    policy.massSendFailures.insert(QStringLiteral("13810000003"), 3);
    demo.server.setPolicy(policy);
    ASSERT_TRUE(demo.SignIn());

    // The schedule editor is built directly, not opened from a menu. The SMS radio is chosen, and
    // the number is the one set to fail.
    TForm_ManageSchedule editor;
    editor.RadioSms->setChecked(true);
    editor.EditNumber->setText(QStringLiteral("13810000003"));
    editor.EditContent->setText(QStringLiteral("记得交报告"));
    // Tomorrow's date keeps the reminder time in the future whatever day the test runs. The hour
    // and minute are picked by combo index.
    const QDate tomorrow = QDate::currentDate().addDays(1);
    editor.EditDate->setText(tomorrow.toString(QStringLiteral("yyyy-MM-dd")));
    editor.ComboHour->setCurrentIndex(9);
    editor.ComboMinute->setCurrentIndex(0);
    // ButtonAddClick both posts the job and accepts the dialog. If the dialog is not accepted, the
    // client's messages are printed to show why.
    editor.ButtonAddClick();
    EXPECT_EQ(editor.result(), QDialog::Accepted) << demo.session.messages.join(u' ').toStdString();

    TForm_TaskViewe* result = nullptr;
    ASSERT_TRUE(
        clienttest::WaitFor([&] { return (result = OpenWindow<TForm_TaskViewe>()) != nullptr; }, 10000))
        << demo.server.dump().toStdString();
    // The only number is the failing one, so the failure list has a single row carrying code 3's
    // text.
    ASSERT_EQ(result->ListView2->topLevelItemCount(), 1);
    EXPECT_EQ(result->ListView2->topLevelItem(0)->text(2), GetSendFailureText(3));
    const QList<MassSend> sends = demo.server.massSends();
    ASSERT_EQ(sends.size(), 1);
    // The reminder goes out as kind 101, and its schedule begins with tomorrow's date.
    EXPECT_EQ(sends[0].kind, 101);
    EXPECT_TRUE(sends[0].schedule.startsWith(tomorrow.toString(QStringLiteral("yyyy-MM-dd"))))
        << sends[0].schedule.toStdString();
    // The single item is not marked parse, and its content is the typed text alone, with no
    // signature appended.
    ASSERT_EQ(sends[0].items.size(), 1);
    EXPECT_FALSE(sends[0].items[0].parse);
    EXPECT_EQ(sends[0].items[0].content, QStringLiteral("记得交报告"));
    // The failed number is logged in the same comma-terminated form as for an immediate send.
    const TDbRows rows =
        CurrentAccount().Database->Query(CurrentAccount().Database->LogConnectionString(),
                                         QStringLiteral("select FalureMobile from 发送明细表"));
    ASSERT_EQ(rows.rows.size(), 1u) << rows.error.toStdString();
    EXPECT_EQ(rows.rows[0].value(0).toString(), QStringLiteral("13810000003,"));
    EXPECT_TRUE(NothingWaiting(*demo.session.form));
    result->close();
    demo.session.SignOut();
}

TEST(SmsEndToEnd, ChatEntriesReachTheMainWindow)
{
    clienttest::TDemoSignIn demo;
    ASSERT_TRUE(demo.SignIn());
    TUCGroupBar* bar = demo.session.form->Bars.ColleagueBar;
    // The member list is built from the colleague tree's own node data. std::get_if selects the
    // TFriendUser pointer held in the node's variant, and the dereference relies on these nodes
    // holding that alternative.
    TTalkMemberList members;
    for (const char* id : {"10000002", "10000003"}) {
        TBarNode* node = bar->FindMemberNode(QString::fromLatin1(id));
        ASSERT_NE(node, nullptr) << id;
        members.AddMember(QString::fromLatin1(id),
                          *std::get_if<std::shared_ptr<TFriendUser>>(&node->Data.ItemData));
    }
    // A group chat's "发送短信": the single SMS window with the members' mobile numbers.
    emit ChatRequests().sendSmsToColleagues(members.Ids());
    // The signal is handled synchronously, so the window is looked up without waiting. Mode "2" is
    // the mode for colleague numbers.
    auto* sms = OpenWindow<TForm_sendmobilesms>();
    ASSERT_NE(sms, nullptr);
    EXPECT_EQ(sms->Mode, QStringLiteral("2"));
    EXPECT_EQ(sms->Edit1->text(), QStringLiteral("13810000002,13810000003"));
    sms->close();
    // A chat's phone entry: refused by the feature check, for a colleague the directory lacks too.
    for (const char* id : {"10000002", "99999999"})
        emit ChatRequests().colleagueCommand(QString::fromLatin1(id), QStringLiteral("N13"));
    // Both the known id and the id absent from the directory produce the same refusal. The command
    // therefore stops at the feature check before any lookup of the colleague.
    EXPECT_EQ(demo.session.messages, (QStringList{"暂未开通,请与管理员联系", "暂未开通,请与管理员联系"}));
    demo.session.SignOut();
}

TEST(SmsEndToEnd, MeetingMenuSendsSmsToTheMeetingsColleaguesFromBothTrees)
{
    clienttest::TDemoSignIn demo;
    ASSERT_TRUE(demo.SignIn());
    Tform_main* form = demo.session.form.get();
    const QString meetingId = QStringLiteral("10000001240520100100"); // 项目例会
    TUCGroupBar* meetings = form->Bars.MeetingBar;
    // The meeting tree fills after sign-in, so the test waits until the meeting's node exists.
    ASSERT_TRUE(clienttest::WaitFor([&] { return meetings->FindMemberNode(meetingId) != nullptr; }));
    // The meeting among the recent contacts (as after a message in it).
    TBarNode* recent = nullptr;
    // AddRecentContact is called again on each poll until the node appears. The recent tree keys a
    // meeting by its id wrapped in square brackets.
    ASSERT_TRUE(clienttest::WaitFor([&] {
        form->AddRecentContact(nullptr, meetingId, false);
        recent = form->Bars.RecentBar->FindMemberNode(QLatin1Char('[') + meetingId + QLatin1Char(']'));
        return recent != nullptr;
    }));
    auto* menu = form->findChild<QMenu*>(QStringLiteral("PopupMenu6"));
    ASSERT_NE(menu, nullptr);
    // Each case gives the tab to open, the tree that tab should make the current meeting tree, and
    // the node to select in it.
    struct Case {
        int tab;
        TUCGroupBar* tree;
        TBarNode* node;
    };
    // Tab 5 uses the meeting tree and tab 8 the recent tree. Both must lead to the same four
    // numbers.
    for (const Case& c :
         {Case{5, meetings, meetings->FindMemberNode(meetingId)}, Case{8, form->Bars.RecentBar, recent}}) {
        SCOPED_TRACE(c.tab);
        form->TabPictureClick(c.tab);
        // The menu action acts on CurrentMeetingTree, so the test first checks that the tab switch
        // made the expected tree current.
        ASSERT_EQ(form->CurrentMeetingTree(), c.tree);
        c.tree->ClearSelection();
        c.tree->SelectNode(c.node);
        // aboutToShow is emitted by hand so that the menu updates its entries as it does before
        // showing. N12 must then be visible and enabled.
        emit menu->aboutToShow();
        QAction* entry = menu->findChild<QAction*>(QStringLiteral("N12"));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->isVisible() && entry->isEnabled());
        EXPECT_EQ(entry->text(), QStringLiteral("发送短信"));
        entry->trigger();
        TForm_sendmobilesms* sms = OpenWindow<TForm_sendmobilesms>();
        ASSERT_NE(sms, nullptr);
        EXPECT_EQ(sms->Mode, QStringLiteral("2"));
        EXPECT_TRUE(sms->spSkinCheckRadioBox2->isChecked());
        // The numbers are sorted before comparison, because the order in Edit1 may differ between
        // the two trees.
        QStringList numbers = sms->Edit1->text().split(u',');
        numbers.sort();
        EXPECT_EQ(numbers, (QStringList{"13810000001", "13810000002", "13810000003", "13810000010"}));
        sms->close();
        // The test waits for this window to close so the next case's OpenWindow finds the new one.
        ASSERT_TRUE(clienttest::WaitFor([&] { return OpenWindow<TForm_sendmobilesms>() == nullptr; }));
    }
    EXPECT_TRUE(demo.session.messages.isEmpty()) << demo.session.messages.join(u' ').toStdString();
    demo.session.SignOut();
}

TEST(SmsEndToEnd, ScheduledJobCarriesItsTimeAndAHeldAnswerFailsItAfterTheDeadline)
{
    // Application time comes from this manual clock until it is reset at the end. The demo lives
    // in the inner block, so it is destroyed while the manual clock is still installed.
    TManualClock clock(QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
    SetAppClock(&clock);
    {
        clienttest::TDemoSignIn demo;
        // The hold rule is added before sign-in, so the send's answer is held and only the
        // deadline can end the job.
        demo.server.addReplyRule(ReplyRule::holdNext(6));
        ASSERT_TRUE(demo.SignIn());

        TUCGroupBar* bar = demo.session.form->Bars.ColleagueBar;
        bar->ClearSelection();
        bar->SelectNode(bar->FindMemberNode(QStringLiteral("10000002")));
        auto* menu = demo.session.form->findChild<QMenu*>(QStringLiteral("PopupMenu5"));
        ASSERT_NE(menu, nullptr);
        // The entry is triggered without a null check; the window check on the next lines catches
        // a missing action as a crash rather than a failure.
        menu->findChild<QAction*>(QStringLiteral("N23"))->trigger();
        TForm_sendmobilesms* sms = OpenWindow<TForm_sendmobilesms>();
        ASSERT_NE(sms, nullptr);
        EXPECT_EQ(sms->Edit1->text(), QStringLiteral("13810000002"));
        sms->memo1->setPlainText(QStringLiteral("明天上午开会"));
        // Enabling AtTimeEnable makes the send carry the date and time set below as its schedule.
        sms->AtTimeEnable->setChecked(true);
        sms->AtDate->setDate(QDate(2026, 12, 2));
        sms->AtTime->setTime(QTime(8, 30));
        sms->OkBtn->click();
        EXPECT_TRUE(demo.session.messages.isEmpty()) << demo.session.messages.join(u' ').toStdString();

        // The test waits for the server's record rather than for a result window, because no
        // answer will come back.
        ASSERT_TRUE(clienttest::WaitFor([&] { return !demo.server.massSends().isEmpty(); }, 10000))
            << demo.server.dump().toStdString();
        const MassSend send = demo.server.massSends().first();
        EXPECT_EQ(send.kind, 101);
        // The schedule is the chosen date and time, written as yyyy-MM-dd HH:mm:ss with zero
        // seconds. Its kind is 101, as for the reminder.
        EXPECT_EQ(send.schedule, QStringLiteral("2026-12-02 08:30:00"));
        ASSERT_EQ(send.items.size(), 1);
        // The content is the typed text followed directly by the signature, which begins with '/'.
        EXPECT_TRUE(send.items[0].content.startsWith(QStringLiteral("明天上午开会/")));

        // The clock moves 181 seconds, one second past three minutes. The held job's deadline must
        // fall within that span for the failure box to appear.
        clock.advance(181 * 1000);
        TForm_messagebox* failure = nullptr;
        ASSERT_TRUE(clienttest::WaitFor([&] { return (failure = OpenWindow<TForm_messagebox>()) != nullptr; },
                                        10000));
        EXPECT_EQ(failure->label1->text(), QStringLiteral("发送短信失败"));
        // A failure by deadline shows only the message box: no result window opens, and the job
        // stops waiting.
        EXPECT_EQ(OpenWindow<TForm_TaskViewe>(), nullptr);
        EXPECT_TRUE(NothingWaiting(*demo.session.form));
        demo.session.SignOut();
    }
    // The real clock is restored so that later tests do not run on the manual one.
    SetAppClock(nullptr);
}
