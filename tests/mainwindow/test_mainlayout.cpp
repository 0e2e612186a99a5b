// The main window's arrangement without a window: tab picture states and files, the button
// grids, spacer widths, the grey own picture, the caption fitting and the edge docking on
// the program's clock.
#include "core/GlobalParameter.h"
#include "mainwindow/EdgeDock.h"
#include "mainwindow/MainLayout.h"
#include "platform/Clock.h"
#include "tests/support/client/ProgramFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mainlayout;

namespace {

QStringList files(const TTabPictures& tabs, int first, int last)
{
    QStringList names;
    for (int t = first; t <= last; ++t)
        names << tabs.FileFor(t);
    return names;
}

} // namespace

TEST(MainLayout, TabPicturesFollowTheSelectedTab)
{
    TTabPictures tabs;
    tabs.Select(1);
    EXPECT_EQ(files(tabs, 1, 9),
              (QStringList{"space_down", "friend_down", "space_down", "space_default", "meeting_default",
                           "space_default", "space_default", "Communicater_default", "space_default"}));
    // Any picture of a tab selects the whole tab; the others go up.
    tabs.Select(9);
    EXPECT_FALSE(tabs.IsDown(2));
    EXPECT_TRUE(tabs.IsDown(7) && tabs.IsDown(8) && tabs.IsDown(9));
    EXPECT_EQ(tabs.FileFor(8), QStringLiteral("Communicater_down"));
    // The colour strip passes -1: nothing changes state.
    tabs.Select(-1);
    EXPECT_TRUE(tabs.IsDown(8));
    // The address-book tabs go down together but always show their plain pictures.
    tabs.Select(11);
    EXPECT_TRUE(tabs.IsDown(10) && tabs.IsDown(15));
    EXPECT_TRUE(tabs.IsDown(8)); // the directory page keeps its own selection
    EXPECT_EQ(files(tabs, 10, 15), (QStringList{"space_default", "addcustomer_default", "space_default",
                                                "space_default", "addgroup_default", "space_default"}));
}

TEST(MainLayout, HoverChangesOnlyTabsThatAreUp)
{
    TTabPictures tabs;
    tabs.Select(2);
    EXPECT_TRUE(tabs.Hover(1, true).isEmpty()); // the selected tab keeps its pictures
    using Pictures = QList<std::pair<int, QString>>;
    EXPECT_EQ(tabs.Hover(6, true), (Pictures{{4, "space_move"}, {5, "meeting_move"}, {6, "space_move"}}));
    EXPECT_EQ(tabs.Hover(5, false),
              (Pictures{{4, "space_default"}, {5, "meeting_default"}, {6, "space_default"}}));
    tabs.Select(10);
    EXPECT_EQ(tabs.Hover(14, true),
              (Pictures{{13, "space_move"}, {14, "addgroup_move"}, {15, "space_move"}}));
    EXPECT_TRUE(tabs.Hover(0, true).isEmpty());
    EXPECT_TRUE(tabs.Hover(16, true).isEmpty());
}

TEST(MainLayout, ButtonGridsWrapByColumnsOrMakeOneRow)
{
    const QSize button(60, 40);
    // 2 columns (width 180 / 90): ten tools make five rows.
    const QList<QPoint> two = ButtonGrid(180, button, 10);
    ASSERT_EQ(two.size(), 10);
    EXPECT_EQ(two[0], QPoint(30, 15));
    EXPECT_EQ(two[1], QPoint(120, 15));
    EXPECT_EQ(two[2], QPoint(30, 70));
    EXPECT_EQ(two[9], QPoint(120, 15 + 4 * 55));
    // Narrower than two buttons with margins, or wider than nine: one row.
    for (const int width : {170, 90 * 10}) {
        const QList<QPoint> row = ButtonGrid(width, button, 7);
        EXPECT_EQ(row[6], QPoint(30 + 6 * 90, 15)) << width;
    }
    EXPECT_TRUE(ButtonGrid(300, button, 0).isEmpty());
}

TEST(MainLayout, SpacersShareWhatTheIconsLeave)
{
    EXPECT_EQ(DirectorySpacerWidth(240, 25), (240 - 75 + 6) / 6);
    EXPECT_EQ(AddressSpacerWidth(240, 25), (240 - 50 + 4) / 4);
    EXPECT_EQ(DirectorySpacerWidth(10, 25), 0); // never negative on a page not laid out yet
}

TEST(MainLayout, SkinPicturesAreFoundInAnyCaseAndOnlyInsideTheSkinsFolder)
{
    QTemporaryDir home;
    const QString saved = AppPaths().SkinsDir;
    clienttest::SetAppPath(&TAppPaths::SkinsDir, home.path() + QStringLiteral("/skins/"));
    QDir().mkpath(AppPaths().SkinsDir + QStringLiteral("蓝色"));
    QFile(AppPaths().SkinsDir + QStringLiteral("蓝色/meeting_move.png")).open(QIODevice::WriteOnly);
    QFile(home.path() + QStringLiteral("/secret.png")).open(QIODevice::WriteOnly);
    EXPECT_TRUE(
        SkinPictureFile(QStringLiteral("蓝色"), QStringLiteral("Meeting_move")).endsWith("meeting_move.png"));
    EXPECT_TRUE(SkinPictureFile(QStringLiteral("蓝色"), QStringLiteral("friend_down")).isEmpty());
    EXPECT_TRUE(SkinPictureFile(QStringLiteral(".."), QStringLiteral("secret")).isEmpty());
    EXPECT_TRUE(SkinPictureFile(QString(), QStringLiteral("meeting_move")).isEmpty());
    clienttest::SetAppPath(&TAppPaths::SkinsDir, saved);
}

TEST(MainLayout, OfflinePictureIsGrey)
{
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgb(200, 100, 50));
    picture.setPixel(1, 0, qRgb(255, 255, 255));
    const QImage grey = GreyPicture(picture);
    const int expected = qRound(0.3 * 200 + 0.59 * 100 + 0.11 * 50);
    EXPECT_EQ(grey.pixel(0, 0), qRgb(expected, expected, expected));
    EXPECT_EQ(grey.pixel(1, 0), qRgb(255, 255, 255));
}

TEST(MainLayout, ContactCaptionsFitTheReferenceWidth)
{
    const QFontMetrics metrics(QApplication::font());
    const int reference = metrics.horizontalAdvance(QStringLiteral("测试允许长度测试允许长  "));
    const QString shortName = FitContactCaption(QStringLiteral("张三"), QStringLiteral("3"), metrics);
    EXPECT_TRUE(shortName.startsWith(QStringLiteral("张三 ")));
    EXPECT_TRUE(shortName.endsWith(QStringLiteral("(3)")));
    EXPECT_GE(metrics.horizontalAdvance(shortName), reference - metrics.horizontalAdvance(u' '));
    const QString longName = FitContactCaption(QStringLiteral("一个非常非常长的部门名称和同事名字"),
                                               QStringLiteral("12"), metrics);
    EXPECT_LE(metrics.horizontalAdvance(longName), reference);
    EXPECT_TRUE(longName.startsWith(QStringLiteral("一个")));
    EXPECT_TRUE(longName.endsWith(QStringLiteral("(12)")));
    // A hint wider than the reference alone: the caption goes, the hint stays, no endless loop.
    const QString wide = FitContactCaption(QStringLiteral("张三"), QString(40, u'W'), metrics);
    EXPECT_EQ(wide, u'(' + QString(40, u'W') + u')');
}

TEST(EdgeDock, HidesAtEachEdgeAfterTheCursorLeftAndShowsOnHover)
{
    TManualClock clock;
    SetAppClock(&clock);
    const QRect screen(0, 0, 1280, 800);
    const QSize size(240, 567);
    struct Case {
        const char* edge;
        QPoint at;
        QPoint hidden;
        QPoint shown;
    };
    const Case cases[] = {
        {"top", {500, 1}, {500, 2 - 567}, {500, 0}},
        {"top wins over right", {1280 - 240, 1}, {1280 - 240, 2 - 567}, {1280 - 240, 0}},
        {"right", {1280 - 240, 100}, {1280 - 2, 100}, {1280 - 240, 100}},
        {"right beyond", {1200, 100}, {1280 - 2, 100}, {1280 - 240, 100}},
        {"left", {-5, 100}, {2 - 240, 100}, {0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        TEdgeDock dock;
        QRect frame(c.at, size);
        // The cursor has just left: nothing yet; after the delay the window slides away.
        EXPECT_FALSE(dock.Tick(frame, screen, false, false));
        clock.advance(TEdgeDock::TickMs);
        const auto hidden = dock.Tick(frame, screen, false, false);
        ASSERT_TRUE(hidden);
        EXPECT_EQ(*hidden, c.hidden);
        frame.moveTopLeft(*hidden);
        EXPECT_FALSE(dock.Tick(frame, screen, false, false)); // stays hidden
        // The cursor touches the visible pixels: back at once.
        const auto shown = dock.Tick(frame, screen, true, false);
        ASSERT_TRUE(shown);
        EXPECT_EQ(*shown, c.shown);
    }

    // Away from every edge nothing moves; a pop-up menu over a top-docked window keeps it,
    // and the delay starts again once the cursor came back.
    TEdgeDock dock;
    EXPECT_FALSE(dock.Tick(QRect(QPoint(500, 100), size), screen, false, false));
    const QRect top(QPoint(500, 0), size);
    clock.advance(1000);
    EXPECT_FALSE(dock.Tick(top, screen, false, true));
    EXPECT_FALSE(dock.Tick(top, screen, false, false));
    clock.advance(TEdgeDock::TickMs - 1);
    EXPECT_FALSE(dock.Tick(top, screen, false, false));
    clock.advance(1);
    EXPECT_TRUE(dock.Tick(top, screen, false, false));

    // A second screen to the right: its own edges count.
    TEdgeDock second;
    const QRect right(1280, 0, 1920, 1080);
    const QRect frame(QPoint(1280 + 1920 - 240, 300), size);
    EXPECT_FALSE(second.Tick(frame, right, false, false));
    clock.advance(TEdgeDock::TickMs);
    EXPECT_EQ(second.Tick(frame, right, false, false), QPoint(1280 + 1920 - 2, 300));
    SetAppClock(nullptr);
}
