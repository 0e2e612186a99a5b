// The main window's pages, skin strip and own picture without the main window: which page
// and tree come forward, where the grid buttons go, what a button launches, which colour
// a click on the strip chooses and which picture and badge a presence shows.
#include "core/ContactRecords.h"
#include "mainwindow/DirectoryIcons.h"
#include "mainwindow/EdgeDocking.h"
#include "mainwindow/MainPages.h"
#include "mainwindow/OwnPicture.h"
#include "mainwindow/SkinStrip.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/ui/ImageEx.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class MainPagesTest : public ::testing::Test {
protected:
    QWidget owner;
    QStackedWidget* pages = new QStackedWidget(&owner);
    TDirectoryBars bars = CreateDirectoryBars(&owner, nullptr, nullptr);
    QStringList launched;
    TMainPages page{pages, bars, [this](const QString& id) { launched << id; }};

    template <class T> T* child(const QString& name) const { return owner.findChild<T*>(name); }
    QToolButton* gridButton(int number) const
    {
        return child<QToolButton>(QStringLiteral("spSkinSpeedButton%1").arg(number));
    }
};

} // namespace

TEST_F(MainPagesTest, PagesAndTheirGridButtons)
{
    pages->resize(300, 400);
    page.ShowPage(4, 999);
    EXPECT_EQ(pages->currentWidget(), child<QWidget>(QStringLiteral("Panel_tools")));
    const QList<QPoint> grid = mainlayout::ButtonGrid(300, gridButton(5)->size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(gridButton(5 + i)->pos(), grid[i]) << i;
    page.ShowPage(2, 999);
    EXPECT_EQ(pages->currentWidget(), child<QWidget>(QStringLiteral("Panel_oa")));
    page.ShowPage(3, 999); // no page of its own
    page.ShowPage(7, 999);
    EXPECT_EQ(pages->currentWidget(), child<QWidget>(QStringLiteral("Panel_oa")));

    // Without a width of their own the pages lay out for the window's.
    pages->resize(0, 0);
    page.LayoutPanels(500);
    EXPECT_EQ(gridButton(15)->pos(), mainlayout::ButtonGrid(500, gridButton(15)->size(), 7)[0]);

    // Each button runs its launcher.
    gridButton(19)->click();
    gridButton(7)->click();
    gridButton(21)->click();
    EXPECT_EQ(launched,
              (QStringList{"Action_oa4Execute", "Action_tools3Execute", "spSkinSpeedButton21Click"}));
}

TEST_F(MainPagesTest, DirectoryTabsBringTheirTreeForward)
{
    auto* trees = child<QStackedWidget>(QStringLiteral("ImBars"));
    ASSERT_TRUE(trees);
    struct Case {
        int tag;
        TUCGroupBar* tree;
    };
    for (const Case& c : {Case{5, bars.MeetingBar}, Case{9, bars.RecentBar}, Case{1, bars.ColleagueBar},
                          Case{4, bars.MeetingBar}}) {
        EXPECT_TRUE(page.ShowDirectoryOf(c.tag)) << c.tag;
        EXPECT_EQ(trees->currentWidget(), c.tree) << c.tag;
    }
    EXPECT_FALSE(page.ShowDirectoryOf(10));
    EXPECT_FALSE(page.ShowDirectoryOf(0));
    EXPECT_EQ(trees->currentWidget(), bars.MeetingBar);

    // The selected tab is down, the others up; address-book tags select nothing here.
    const auto state = [&](int tag) {
        return child<TImageEx>(QStringLiteral("TabPicture%1").arg(tag))->whatsThis();
    };
    page.SelectTab(QString(), 5);
    EXPECT_EQ(state(5), QStringLiteral("down"));
    EXPECT_EQ(state(2), QStringLiteral("up"));
    page.SelectTab(QString(), 11);
    EXPECT_EQ(state(5), QStringLiteral("down"));

    // A click on a tab picture is reported with its tag.
    QSignalSpy clicked(&page, &TMainPages::tabClicked);
    auto* eight = child<TImageEx>(QStringLiteral("TabPicture8"));
    owner.show();
    QTest::mouseClick(eight, Qt::LeftButton);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.first().first().toInt(), 8);
}

TEST(SkinStrip, AClickChoosesTheColourUnderTheCursor)
{
    QWidget window;
    window.resize(300, 200);
    auto* top = new QWidget(&window);
    new QHBoxLayout(top);
    TSkinStrip strip(&window, top);
    auto* list = window.findChild<QLabel*>(QStringLiteral("Panel_SkinList"));
    auto* button = window.findChild<QToolButton*>(QStringLiteral("Button_ChangeSkin"));
    ASSERT_TRUE(list && button);
    window.show();
    button->click();
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->x(), 300 - list->width() - 10);

    QSignalSpy chosen(&strip, &TSkinStrip::colourChosen);
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(60, 5)); // third quarter of 96
    QTest::mouseClick(list, Qt::RightButton, {}, QPoint(10, 5));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().toString(), QStringLiteral("绿色"));
    strip.Show(false);
    EXPECT_FALSE(list->isVisible());

    // The strip's four parts; outside it, blue.
    EXPECT_EQ(SkinColourAt(0, 96), QStringLiteral("蓝色"));
    EXPECT_EQ(SkinColourAt(30, 96), QStringLiteral("灰色"));
    EXPECT_EQ(SkinColourAt(95, 96), QStringLiteral("红色"));
    EXPECT_EQ(SkinColourAt(96, 96), QStringLiteral("蓝色"));
    EXPECT_EQ(SkinColourAt(10, 0), QStringLiteral("蓝色"));
}

TEST(OwnPicture, PresenceChoosesPictureAndBadge)
{
    QWidget top;
    new QHBoxLayout(&top);
    int clicks = 0;
    TOwnPicture own(&top, [&] { ++clicks; });
    QLabel* self = own.Label();
    auto* badge = top.findChild<QLabel*>(QStringLiteral("Image_smallstatus"));
    ASSERT_TRUE(badge);
    const TDirectoryImages icons(
        {QPixmap(14, 14), QPixmap(14, 14), QPixmap(14, 14), QPixmap(14, 14)}); // one per presence

    QTemporaryDir dir;
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString file = dir.filePath(QStringLiteral("self"));
    ASSERT_TRUE(red.save(file, "PNG"));
    const auto centre = [&] { return self->pixmap().toImage().pixel(8, 8); };

    own.Show(presence::Away, file, icons);
    EXPECT_EQ(centre(), qRgb(255, 0, 0));
    EXPECT_FALSE(badge->isHidden());
    own.Show(presence::Online, file, icons);
    EXPECT_TRUE(badge->isHidden());
    own.Show(presence::Offline, QString(), icons); // greys what is shown
    const QRgb grey = centre();
    EXPECT_TRUE(qRed(grey) == qGreen(grey) && qGreen(grey) == qBlue(grey));
    EXPECT_TRUE(badge->isHidden());

    // No account picture (or a broken one): the default, which branding may replace.
    own.Show(presence::Hidden, dir.filePath(QStringLiteral("missing")), icons);
    EXPECT_NE(centre(), qRgb(255, 0, 0));
    EXPECT_FALSE(badge->isHidden());
    QPixmap green(16, 16);
    green.fill(Qt::green);
    own.SetDefault(green);
    own.Show(presence::Online, QString(), icons);
    EXPECT_EQ(centre(), qRgb(0, 255, 0));

    top.show();
    QTest::mouseClick(self, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

// What counts as the window for the docking: the window, a pop-up parented into it, any
// place while a button is held; menus and scroll bars keep a docked window out.
TEST(EdgeDocking, WhatCountsAsTheWindow)
{
    QWidget window;
    auto* inside = new QWidget(&window);
    auto* bar = new QScrollBar(&window);
    QWidget popup(inside, Qt::Popup); // its own top level, parented into the window
    QMenu menu(&window);
    QWidget stranger;
    struct Case {
        const QWidget* under;
        bool held;
        bool over;
        bool exempt;
    };
    const Case cases[] = {
        {inside, false, true, false},   {&popup, false, true, false},     {bar, false, true, true},
        {&menu, false, true, true},     {&stranger, false, false, false}, {nullptr, false, false, false},
        {&stranger, true, true, false},
    };
    for (const Case& c : cases) {
        const TCursorPlace place = CursorPlaceFor(c.under, &window, c.held);
        EXPECT_EQ(place.over, c.over) << (c.under ? c.under->metaObject()->className() : "none") << c.held;
        EXPECT_EQ(place.exempt, c.exempt) << (c.under ? c.under->metaObject()->className() : "none");
    }
}

// The docking's timer runs only while there is something to watch: a window away from the
// edges (or hidden) stops it, and moving it to an edge starts it again.
TEST(EdgeDocking, WatchesOnlyAWindowAtAnEdge)
{
    QWidget window;
    window.resize(200, 300);
    window.show();
    const QRect screen = window.screen()->geometry();
    window.move(screen.left() + 100, screen.top() + 100);
    TEdgeDocking docking(&window);
    docking.Timer()->start();
    docking.Tick();
    EXPECT_FALSE(docking.Timer()->isActive());

    window.move(screen.right() - window.frameGeometry().width() + 1, screen.top() + 100);
    ASSERT_TRUE(docking.Timer()->isActive());
    docking.Tick();
    EXPECT_TRUE(docking.Timer()->isActive());

    window.hide();
    docking.Tick();
    EXPECT_FALSE(docking.Timer()->isActive());
    window.show();
    EXPECT_TRUE(docking.Timer()->isActive());
}
