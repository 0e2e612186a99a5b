// The group rows of the main window's directories read their captions whatever they hold: a
// collapsed group with a waiting conversation in it (a vote just made, a line from a colleague
// after sign-in) blinks, and its caption stays readable in both phases. The main window is
// signed in to the test communication server, the vote made through the meetings directory's
// menu and the creation window, and the rows are read from what the screen shows.
#include "conversations/TicketItem.h"
#include "conversations/w_createticket.h"
#include "mainwindow/uGroupTreeView.h"
#include "platform/ui/ImageEx.h"
#include "tests/mainwindow/main_session.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

// Pixels of writing (dark or strongly coloured) in the caption part of a row as the screen
// shows it; the row's background, its frames and fills are all light.
int CaptionInk(TUCGroupBar* bar, TBarNode* group)
{
    QWidget* window = bar->window();
    QApplication::processEvents();
    const QImage screen = window->screen()->grabWindow(window->winId()).toImage();
    const QRect row = bar->Tree()->RowRect(group);
    if (row.isEmpty())
        return -1;
    const QRect text = TGroupBarDelegate::TextRect(row, group)
                           .translated(bar->Tree()->viewport()->mapTo(window, QPoint()))
                           .intersected(screen.rect());
    int ink = 0;
    for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x) {
            const QColor c(screen.pixel(x, y));
            ink += std::min({c.red(), c.green(), c.blue()}) < 150;
        }
    return ink;
}

// Chinese text as an input method hands it to a field.
void Type(QWidget* field, const QString& text)
{
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(field, &commit);
}

// Follows the blinking of the group through both of its phases (the directory's own timer) and
// reads the caption on the screen in each.
void ExpectCaptionInBothPhases(TUCGroupBar* bar, TBarNode* group, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_FALSE(bar->IsExpanded(group));
    ASSERT_TRUE(bar->FlashTimerActive());
    for (const int phase : {1, 2, 1}) {
        ASSERT_TRUE(clienttest::WaitFor([&] { return group->Data.FlashState == phase; }, 30000))
            << "phase " << phase;
        EXPECT_GT(CaptionInk(bar, group), 40)
            << group->Data.Caption.toStdString() << " in phase " << phase << " shows no caption";
    }
}

} // namespace

TEST(DirectoryCaptions, CollapsedGroupsWithWaitingConversationsKeepTheirCaptions)
{
    TestCommServer server{DemoCompany()};
    ASSERT_TRUE(server.start());
    TMainSession me;
    // Signed in once the organisation and the meeting lists are shown.
    ASSERT_TRUE(me.SignIn(QStringLiteral("demo"), server.port(), [&] { return me.ListsShown(); }));
    Tform_main& form = *me.form;

    // The meeting rooms are open in the meetings directory (opened before it shows, so that no
    // opening is under way when its rows are read).
    TUCGroupBar* meetings = form.Bars.MeetingBar;
    TBarNode* rooms = meetings->FindGroupByCaption(QStringLiteral("会议室"));
    ASSERT_TRUE(rooms && rooms->ChildCount() > 0);
    meetings->Expand(rooms);

    // After sign-in 郑十 writes; his department (总经理办公室) stays closed in the colleagues tree.
    TUCGroupBar* colleagues = form.Bars.ColleagueBar;
    TBarNode* office = colleagues->FindGroupByCaption(QStringLiteral("总经理办公室"));
    ASSERT_NE(office, nullptr);
    server.pushChat(10000008, kDemo, QStringLiteral("下午开会"));
    ASSERT_TRUE(
        clienttest::WaitFor([&] { return colleagues->Model()->FlashingChildCount(office) > 0; }, 30000));
    ExpectCaptionInBothPhases(colleagues, office, "a line from 郑十 after sign-in");
    // The other departments, with nothing waiting, read as always.
    for (int i = 0; i < colleagues->GroupCount(); ++i) {
        TBarNode* group = colleagues->GetGroup(i);
        if (group != office && !colleagues->Tree()->RowRect(group).isEmpty()) {
            EXPECT_GT(CaptionInk(colleagues, group), 40) << group->Data.Caption.toStdString();
        }
    }

    // The second tab, a right-click on 投票, 发起投票.
    auto* tab = form.findChild<TImageEx*>(QStringLiteral("TabPicture4"));
    ASSERT_NE(tab, nullptr);
    QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
    ASSERT_TRUE(clienttest::WaitFor([&] { return meetings->isVisible(); }, 30000));
    TBarNode* votes = meetings->FindGroupByCaption(QStringLiteral("投票"));
    ASSERT_NE(votes, nullptr);
    QWidget* viewport = meetings->Tree()->viewport();
    const QPoint onVotes = meetings->Tree()->RowRect(votes).center();
    QTest::mouseClick(viewport, Qt::RightButton, {}, onVotes);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, onVotes, viewport->mapToGlobal(onVotes));
    QApplication::sendEvent(viewport, &rightClick);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* start = menu->findChild<QAction*>(QStringLiteral("N8"));
    ASSERT_TRUE(start && start->isVisible());
    menu->close();
    start->trigger();

    // The creation window filled as a person fills it, then 确定.
    auto* create = clienttest::OpenWindow<TForm_createticket>();
    ASSERT_NE(create, nullptr);
    Type(create->Edit1, QStringLiteral("周五聚餐"));
    create->memo1->setPlainText(QStringLiteral("去不去？"));
    for (const qint64 id : {kLisi, kWangwu})
        create->Participants.AddMember(QString::number(id));
    Type(create->Options()[0]->OptionEdit, QStringLiteral("同意"));
    const qint64 mark = server.mark();
    QTest::mouseClick(create->spSkinSpeedButton2, Qt::LeftButton);
    const auto created = server.waitFor(isPacketIn(43, kDemo), 30000, mark);
    ASSERT_TRUE(created) << server.dump().toStdString();
    const QString name = created->field(QStringLiteral("投票名称"));
    ASSERT_TRUE(clienttest::WaitFor(
        [&] {
            TBarNode* made = meetings->FindMemberNode(name);
            return made && made->Parent() == votes && made->Data.FlashState > 0;
        },
        30000));
    EXPECT_EQ(meetings->GroupCountText(votes), QStringLiteral("[2]"));
    ExpectCaptionInBothPhases(meetings, votes, "the vote just made");
    // Whatever row is selected.
    meetings->SelectNode(meetings->FindGroupByCaption(QStringLiteral("多人会话")));
    ExpectCaptionInBothPhases(meetings, votes, "another group selected");
    meetings->SelectNode(rooms->Child(0)); // a member shown as a card
    ExpectCaptionInBothPhases(meetings, votes, "a meeting room selected");
}
