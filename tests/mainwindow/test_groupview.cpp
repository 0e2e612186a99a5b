// The directory on screen (offscreen platform): cards and their icons, menus, collapse,
// highlighting frames, flashing, hover and drops.
#include "groupbar_fixture.h"

#include "mainwindow/DirectoryBars.h"
#include "mainwindow/DirectoryIcons.h"
#include "mainwindow/uGroupTreeView.h"
#include "platform/NetworkEvent.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

class GroupViewTest : public GroupBarTest {
protected:
    void SetUp() override
    {
        GroupBarTest::SetUp();
        ConfigureDirectory(*bar, TDirectoryKind::Colleague, &small, &states);
        host.resize(260, 500);
        bar->PlaceIn(&host);
        dev = bar->AddGroup(QStringLiteral("研发部"));
        dev->Data.ItemKind = itemkind::Colleague;
        zhang = AddColleague(dev, QStringLiteral("1001"), QStringLiteral("张伟"));
        AsFriend(zhang->Data.ItemData)->Mobile = QStringLiteral("13800000001");
        wang = AddColleague(dev, QStringLiteral("1002"), QStringLiteral("王芳"), 0, QStringLiteral("false"));
        liu = AddColleague(dev, QStringLiteral("1003"), QStringLiteral("刘洋"));
        AsFriend(liu->Data.ItemData)->Mobile = QStringLiteral("13900000003");
        market = bar->AddGroup(QStringLiteral("市场部"));
        zhao = AddColleague(market, QStringLiteral("2001"), QStringLiteral("赵敏"));
        bar->FullExpand();
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        Settle();
    }
    void TearDown() override
    {
        host.hide();
        GroupBarTest::TearDown();
    }

    QWidget* Viewport() const { return bar->Tree()->viewport(); }
    QRect Row(TBarNode* n) const { return bar->Tree()->RowRect(n); }
    // Lets the view lay out and paint.
    void Settle()
    {
        QApplication::processEvents();
        bar->Tree()->doItemsLayout();
        Viewport()->repaint();
        QApplication::processEvents();
    }
    void Click(const QPoint& pos, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(Viewport(), button, {}, pos);
        Settle();
    }
    void RightClick(const QPoint& pos)
    {
        QTest::mousePress(Viewport(), Qt::RightButton, {}, pos);
        QTest::mouseRelease(Viewport(), Qt::RightButton, {}, pos);
        QContextMenuEvent ev(QContextMenuEvent::Mouse, pos, Viewport()->mapToGlobal(pos));
        QApplication::sendEvent(Viewport(), &ev);
    }
    void MoveMouse(const QPoint& pos)
    {
        QMouseEvent ev(QEvent::MouseMove, QPointF(pos), Viewport()->mapToGlobal(QPointF(pos)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &ev);
    }

    TDirectoryImages small = BuildSmallImageList();
    TDirectoryImages states = BuildStateImageList();
    QWidget host;
    TBarNode *dev = nullptr, *market = nullptr, *zhang = nullptr, *wang = nullptr, *liu = nullptr,
             *zhao = nullptr;
};

TEST_F(GroupViewTest, CardIsArmedByTheSelectingClickThenIconsReport)
{
    QList<int> icons;
    bar->OnCardIconClick = [&](TUCGroupBar*, TBarNode* n, int icon) {
        EXPECT_EQ(n, liu);
        icons << icon;
    };
    // Click where the card's left icon will appear once the row is enlarged.
    const QRect row = Row(liu);
    const QRect text =
        TGroupBarDelegate::TextRect(QRect(TUCRootTree::Indent, row.top(), row.width(), 60), liu);
    const QPoint future = TGroupBarDelegate::LeftIconRect(text).center();
    ASSERT_LT(future.y(), row.bottom());
    Click(future);
    EXPECT_EQ(bar->GetSelectedMember(), liu);
    EXPECT_EQ(liu->Height, CardHeight);
    EXPECT_EQ(liu->CardState, 2);
    EXPECT_EQ(Row(liu).height(), CardHeight);
    EXPECT_TRUE(icons.isEmpty()); // the selecting click only arms the card

    ASSERT_FALSE(bar->CardIconRects(liu).Left.isEmpty());
    Click(bar->CardIconRects(liu).Left.center());
    Click(bar->CardIconRects(liu).Right.center());
    Click(QPoint(Row(liu).right() - 5, Row(liu).center().y())); // elsewhere on the card
    EXPECT_EQ(icons, (QList<int>{2, 1}));

    // Another member: back to an ordinary row.
    Click(Row(zhang).center());
    EXPECT_EQ(liu->Height, RowHeight);
    EXPECT_EQ(liu->CardState, 0);
}

TEST_F(GroupViewTest, CardWithoutMobileHasNoIcons)
{
    int reported = 0;
    bar->OnCardIconClick = [&](TUCGroupBar*, TBarNode*, int) { ++reported; };
    Click(Row(wang).center());
    EXPECT_TRUE(bar->CardIconRects(wang).Left.isEmpty());
    EXPECT_TRUE(bar->CardIconRects(wang).Right.isEmpty());
    const QRect text =
        TGroupBarDelegate::TextRect(QRect(TUCRootTree::Indent, Row(wang).top(), 200, 60), wang);
    Click(TGroupBarDelegate::LeftIconRect(text).center());
    EXPECT_EQ(reported, 0);
}

TEST_F(GroupViewTest, MenusFollowTheClickedPlaceAndSelection)
{
    QMenu group, member, multi, empty;
    bar->SetMenus(&group, &member, &multi, &empty);
    bar->SelectNode(zhang);

    // Empty space below the last row: the selection goes, the empty-area menu shows.
    RightClick(QPoint(100, Viewport()->height() - 5));
    EXPECT_EQ(bar->SelectedCount(), 0);
    EXPECT_TRUE(empty.isVisible());
    empty.close();

    RightClick(Row(market).center());
    EXPECT_EQ(bar->GetNextSelected(nullptr), market); // the right-click selects
    EXPECT_TRUE(group.isVisible());
    group.close();
    RightClick(Row(wang).center());
    EXPECT_TRUE(member.isVisible());
    member.close();

    // Two selected: a right-click on either shows the multi-selection menu.
    bar->SelectNode(zhang);
    bar->SelectNode(zhao, true);
    RightClick(Row(zhao).center());
    EXPECT_EQ(bar->SelectedCount(), 2);
    EXPECT_TRUE(multi.isVisible());
    multi.close();

    // An unset menu shows nothing.
    bar->SetMenus(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(bar->ChoosePopupMenu(zhang), nullptr);
}

TEST_F(GroupViewTest, CollapsingAGroupReturnsTheCardTo25Pixels)
{
    Click(Row(zhang).center());
    ASSERT_EQ(zhang->Height, CardHeight);
    bar->Expand(dev, false);
    Settle();
    EXPECT_EQ(zhang->Height, RowHeight);
    EXPECT_EQ(
        bar->Tree()->itemDelegate()->sizeHint(QStyleOptionViewItem(), bar->Model()->IndexOf(zhang)).height(),
        RowHeight);
    // Open again: the still selected member is a card again.
    bar->Expand(dev, true);
    Settle();
    EXPECT_EQ(Row(zhang).height(), CardHeight);
}

TEST_F(GroupViewTest, FrameGeometryOfMemberAndGroup)
{
    EXPECT_EQ(TUCRootTree::FrameRect(QRect(0, 0, 200, 25), 1).left(), 12);
    EXPECT_EQ(TUCRootTree::FrameRect(QRect(0, 0, 200, 25), 0).left(), 2);
    EXPECT_EQ(TUCRootTree::FrameRect(QRect(0, 0, 200, 25), 0).right(), 197);
    EXPECT_EQ(TUCRootTree::FrameRect(QRect(0, 0, 200, 25), 0).bottom(), 23);

    Click(Row(zhang).center());
    bar->Tree()->setFocus();
    Settle();
    const QImage image = Viewport()->grab().toImage();
    const QColor border = BgrColor(0xD3D3D3);
    const QColor groupPen = BgrColor(0xE5E5E5);

    // The selected member: frame from x = 12, inner fill with the selection gradient.
    const QRect m = Row(zhang);
    const int my = m.top() + m.height() / 2;
    EXPECT_EQ(QColor(image.pixel(12, my)), border);
    EXPECT_EQ(QColor(image.pixel(11, my)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(m.right() - 2, my)), border);
    EXPECT_EQ(QColor(image.pixel(m.right() - 1, my)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(30, m.top())), border);
    EXPECT_EQ(QColor(image.pixel(30, m.bottom() - 1)), border);
    EXPECT_EQ(QColor(image.pixel(30, m.bottom())), QColor(Qt::white));
    const QColor innerTop(image.pixel(13, m.top() + 1));
    EXPECT_GT(innerTop.blue(), innerTop.red()); // the bluish top of the gradient
    EXPECT_EQ(QColor(image.pixel(13, m.bottom() - 2)), QColor(Qt::white));

    // The group of the selected member: frame from x = 2 in the hot colour.
    const QRect g = Row(dev);
    const int gy = g.top() + g.height() / 2;
    EXPECT_EQ(QColor(image.pixel(2, gy)), groupPen);
    EXPECT_EQ(QColor(image.pixel(1, gy)), QColor(Qt::white));
    // A row that is neither selected nor hot nor the selected member's group stays white.
    EXPECT_EQ(QColor(image.pixel(2, Row(market).center().y())), QColor(Qt::white));

    // The row under the mouse: hot frame and the warmer hot fill.
    MoveMouse(Row(market).center());
    Settle();
    const QImage hot = Viewport()->grab().toImage();
    const int hy = Row(market).center().y();
    EXPECT_EQ(QColor(hot.pixel(2, hy)), border);
    const QColor fill(hot.pixel(40, Row(market).top() + 1));
    EXPECT_GT(fill.blue(), fill.red());
    EXPECT_NE(fill, innerTop); // not the selection gradient
}

// The directories are changed on their models alone (the session's objects): a member's change
// repaints its group's row too, whose text counts the members.
TEST_F(GroupViewTest, AChangeOfTheModelRepaintsTheGroupRows)
{
    struct PaintRegions : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } filter;
    Viewport()->installEventFilter(&filter);
    bar->Model()->Changed(zhao);
    QApplication::processEvents();
    EXPECT_TRUE(filter.painted.contains(Row(market))) << "a member's change";
    // Only the changed row and the groups above it: another group's rows stay as they are.
    EXPECT_FALSE(filter.painted.intersects(Row(dev)));
    EXPECT_FALSE(filter.painted.intersects(Row(zhang)));
    filter.painted = {};
    bar->Model()->AddMember(market, QStringLiteral("新同事"));
    QApplication::processEvents();
    EXPECT_TRUE(filter.painted.contains(Row(market))) << "a member added";
    Viewport()->removeEventFilter(&filter);
}

TEST_F(GroupViewTest, FlashingJigglesMembersAndBlinksCollapsedGroups)
{
    bar->QueueMessage(zhao, std::make_unique<TTestMessage>());
    bar->Expand(market, false);
    Settle();
    bar->FlashTick();
    EXPECT_TRUE(bar->FlashFlag());
    EXPECT_EQ(zhao->Data.FlashState, 2);
    EXPECT_EQ(market->Data.FlashState, 2); // caption as usual
    bar->FlashTick();
    EXPECT_EQ(zhao->Data.FlashState, 1);
    EXPECT_EQ(market->Data.FlashState, 1); // caption in the waiting colour

    // Phase 1 paints the caption in another colour: the row differs from phase 2.
    const QRect r = Row(market);
    const QImage coloured = Viewport()->grab(r).toImage();
    bar->FlashTick();
    Settle();
    const QImage plain = Viewport()->grab(r).toImage();
    EXPECT_NE(coloured, plain);

    // Open: the group stops blinking, the member keeps jiggling.
    bar->Expand(market, true);
    EXPECT_EQ(market->Data.FlashState, 0);
    bar->FlashTick();
    EXPECT_EQ(market->Data.FlashState, 0);
    EXPECT_EQ(zhao->Data.FlashState, 1);
    EXPECT_EQ(bar->Model()->FlashingChildCount(market), 1);
}

TEST_F(GroupViewTest, DoubleClickTakesPendingMessages)
{
    TBarNode* opened = nullptr;
    bar->OnNodeDblClick = [&](TUCGroupBar*, TBarNode* n) { opened = n; };
    bar->QueueMessage(wang, std::make_unique<TTestMessage>());
    bar->QueueMessage(wang, std::make_unique<TTestMessage>());
    Click(Row(wang).center());
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, Row(wang).center());
    EXPECT_EQ(opened, wang);
    EXPECT_EQ(bar->Model()->PendingCount(), 0);
    EXPECT_EQ(wang->Data.FlashState, 0);
    EXPECT_EQ(bar->Model()->QueuedCount(wang), 2); // the conversation drains the queue
}

TEST_F(GroupViewTest, HoverOpensAfterTheTimerAndEndsWhenLeaving)
{
    QList<TBarNode*> hovered, ended;
    bar->OnMemberHover = [&](TUCGroupBar*, TBarNode* n) { hovered << n; };
    bar->OnHoverEnd = [&](TUCGroupBar*, TBarNode* n) { ended << n; };
    MoveMouse(Row(dev).center());
    EXPECT_EQ(bar->Tree()->HotNode(), dev);
    EXPECT_TRUE(bar->HoverTimerActive());
    bar->HoverTimerFired(); // over a group the timer keeps running
    EXPECT_TRUE(bar->HoverTimerActive());
    EXPECT_TRUE(hovered.isEmpty());

    MoveMouse(Row(wang).center());
    EXPECT_EQ(ended, (QList<TBarNode*>{dev}));
    bar->HoverTimerFired();
    EXPECT_EQ(hovered, (QList<TBarNode*>{wang}));
    EXPECT_FALSE(bar->HoverTimerActive());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Viewport(), &leave); // from a row: a hot change to none
    EXPECT_EQ(ended, (QList<TBarNode*>{dev, wang}));
    EXPECT_EQ(bar->Tree()->HotNode(), nullptr);
}

class DropTest : public GroupViewTest {
protected:
    void SetUp() override
    {
        GroupViewTest::SetUp();
        ConfigureDirectory(*bar, TDirectoryKind::Customer, &small, &states);
        third = bar->AddGroup(QStringLiteral("黑名单"));
        bar->FullExpand();
        Settle();
        bar->OnNodesDropped = [&](TUCGroupBar*, const TNodeList& nodes, TBarNode* target) {
            dropped = nodes;
            dropTarget = target;
        };
    }
    // A drag entering the tree, moving to the position and dropping there, as the
    // platform delivers it. True when the drop was accepted.
    bool Drop(const QPoint& pos, QObject* source)
    {
        QMimeData data;
        data.setData(QString::fromLatin1(TUCRootTree::MimeType),
                     QByteArray::number(qulonglong(HandleOf(source))));
        QDragEnterEvent enter(QPoint(pos.x(), 1), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &enter);
        QDragMoveEvent move(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &move);
        moveAccepted = move.isAccepted();
        QDropEvent drop(QPointF(pos), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &drop);
        Settle();
        EXPECT_EQ(moveAccepted, drop.isAccepted());
        return drop.isAccepted();
    }
    bool moveAccepted = false;
    TBarNode* third = nullptr;
    TNodeList dropped;
    TBarNode* dropTarget = nullptr;
};

TEST_F(DropTest, DropModesAboveOnAndBelowAGroup)
{
    bar->SelectNode(zhang);
    bar->SelectNode(liu, true);
    const QRect target = Row(market);
    ASSERT_TRUE(Drop(QPoint(50, target.top() + 2), bar->Tree())); // above: before the group
    EXPECT_EQ(Captions(bar->Root()), (QStringList{"研发部", "张伟", "刘洋", "市场部", "黑名单"}));
    EXPECT_EQ(dropped, (TNodeList{zhang, liu}));
    EXPECT_EQ(dropTarget, market);

    ASSERT_TRUE(Drop(Row(market).center(), bar->Tree())); // on: the group's last children
    EXPECT_EQ(Captions(market), (QStringList{"赵敏", "张伟", "刘洋"}));
    EXPECT_TRUE(bar->IsExpanded(market));

    bar->SelectNode(wang);
    ASSERT_TRUE(Drop(QPoint(50, Row(market).bottom() - 1), bar->Tree())); // below: after the group
    EXPECT_EQ(Captions(bar->Root()), (QStringList{"研发部", "市场部", "王芳", "黑名单"}));
}

TEST_F(DropTest, DropsOverMembersOrFromOtherDirectoriesAreRefused)
{
    bar->SelectNode(zhang);
    EXPECT_FALSE(Drop(Row(zhao).center(), bar->Tree()));
    TUCGroupBar other;
    EXPECT_FALSE(Drop(Row(market).center(), other.Tree()));
    EXPECT_EQ(zhang->Parent(), dev);
    EXPECT_TRUE(dropped.isEmpty());
    // A directory that accepts no drops refuses every one.
    bar->SetAcceptDrop(false);
    EXPECT_FALSE(Drop(Row(market).center(), bar->Tree()));
}

// A long directory scrolled part way, as a large company's is: presence pushes move rows within
// their groups, and the screen shows after each push what a whole repaint draws. Rows out of
// sight cost no painting, and a push repaints the rows it changed, not the whole tree.
class LongDirectoryView : public GroupBarTest {
protected:
    void SetUp() override
    {
        GroupBarTest::SetUp();
        ConfigureDirectory(*bar, TDirectoryKind::Colleague, &small, &states);
        host.resize(260, 300);
        bar->PlaceIn(&host);
        const int codes[] = {0, 1, 3, 5};
        for (int g = 0; g < 3; ++g) {
            TBarNode* group = bar->AddGroup(QStringLiteral("部门%1").arg(g + 1));
            group->Data.ItemKind = itemkind::Colleague;
            for (int i = 0; i < 60; ++i) {
                const int n = g * 100 + i;
                members.push_back(AddColleague(group, QString::number(1000 + n),
                                               QStringLiteral("同事%1").arg(n, 3, 10, QLatin1Char('0')),
                                               codes[n % 4]));
            }
        }
        bar->Model()->SortAll();
        bar->FullExpand();
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QApplication::processEvents();
    }
    void TearDown() override
    {
        host.hide();
        GroupBarTest::TearDown();
    }

    QWidget* Viewport() const { return bar->Tree()->viewport(); }
    QImage Screen()
    {
        QApplication::processEvents();
        return host.screen()->grabWindow(host.winId()).toImage();
    }
    void Push(const TBarNode* member, int status)
    {
        networkevent::TScope push;
        bar->Model()->UpdateMemberStatus(
            QStringLiteral(
                "<本人id>%1</本人id><zt>%2</zt><ip>10.0.0.9</ip><pt>9052</pt><gip>192.168.0.1:77x</gip>")
                .arg(member->Data.ID())
                .arg(status));
    }

    TDirectoryImages small = BuildSmallImageList();
    TDirectoryImages states = BuildStateImageList();
    QWidget host;
    std::vector<TBarNode*> members;
};

struct PaintedRegion : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

TEST_F(LongDirectoryView, TheScreenFollowsEveryPushWhereverTheTreeIsScrolled)
{
    QScrollBar* scroll = bar->Tree()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 1000);
    // At the top, a row cut at the top and at the bottom, the middle, the end.
    const int offsets[] = {0, 7, scroll->maximum() / 2 + 5, scroll->maximum() - 3, scroll->maximum()};
    QRandomGenerator rng(20261215);
    const int codes[] = {0, 1, 3, 5};
    for (const int offset : offsets) {
        scroll->setValue(offset);
        Screen();
        for (int i = 0; i < 40; ++i) {
            const TBarNode* member = members[rng.bounded(quint32(members.size()))];
            Push(member, codes[rng.bounded(4)]);
            const QImage shown = Screen();
            Viewport()->repaint();
            ASSERT_EQ(shown, Screen())
                << "offset " << offset << ", push " << i << " for " << member->Data.ID().toStdString();
        }
    }
}

TEST_F(LongDirectoryView, RowsOutOfSightCostNoPaintingAndRowsInSightOnlyTheirOwn)
{
    QTreeView* tree = bar->Tree();
    tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum() / 2);
    Screen();
    PaintedRegion filter;
    Viewport()->installEventFilter(&filter);
    TGroupBarModel* model = bar->Model();

    // A member of the first group, far above the screen, and its group row out of sight too.
    const QModelIndex above = model->IndexOf(members.front());
    ASSERT_TRUE(tree->visualRect(above).bottom() < 0);
    Q_EMIT model->dataChanged(above, above);
    Q_EMIT model->dataChanged(above, above.siblingAtRow(20));
    Screen();
    EXPECT_TRUE(filter.painted.isEmpty()) << "rows above the screen";

    // Rows on screen: only the rows of the change are repainted.
    const QModelIndex shown = tree->indexAt(QPoint(5, Viewport()->height() / 2));
    ASSERT_TRUE(shown.isValid() && shown.row() >= 3);
    filter.painted = {};
    Q_EMIT model->dataChanged(shown.siblingAtRow(shown.row() - 1), shown.siblingAtRow(shown.row() + 1));
    Screen();
    const QRect first = tree->visualRect(shown.siblingAtRow(shown.row() - 1));
    const QRect last = tree->visualRect(shown.siblingAtRow(shown.row() + 1));
    EXPECT_TRUE(
        filter.painted.contains(QRect(0, first.top(), Viewport()->width(), last.bottom() - first.top())));
    EXPECT_FALSE(filter.painted.intersects(tree->visualRect(shown.siblingAtRow(shown.row() - 3))));
    EXPECT_FALSE(filter.painted.intersects(tree->visualRect(shown.siblingAtRow(shown.row() + 3))));
    Viewport()->removeEventFilter(&filter);
}
