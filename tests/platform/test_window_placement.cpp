// Windows open whole on the screen and never exactly on top of one another.
#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

using namespace placement;

namespace {

const QRect Screen(0, 0, 1280, 800);

TEST(WindowPlacement, FitInsideMovesAndShrinksOnlyWhatSticksOut)
{
    struct Case {
        QRect frame, expected;
    };
    const Case cases[] = {
        {{100, 100, 400, 300}, {100, 100, 400, 300}},   // inside: unchanged
        {{1100, 100, 400, 300}, {880, 100, 400, 300}},  // past the right edge
        {{100, 700, 400, 300}, {100, 500, 400, 300}},   // past the bottom (history viewer)
        {{-50, -20, 400, 300}, {0, 0, 400, 300}},       // above and left
        {{10, 10, 2000, 900}, {0, 0, 1280, 800}},       // larger than the screen
        {{1270, 790, 200, 100}, {1080, 700, 200, 100}}, // corner
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitInside(c.frame, Screen), c.expected) << c.frame.x() << ',' << c.frame.y();
    EXPECT_EQ(FitInside(QRect(5, 5, 10, 10), QRect()), QRect(5, 5, 10, 10));
}

TEST(WindowPlacement, AWindowThatWouldCoverAnotherExactlyIsCascaded)
{
    const QRect frame(200, 150, 400, 300);
    EXPECT_EQ(AvoidExactCover(frame, {}, Screen), frame);
    EXPECT_EQ(AvoidExactCover(frame, {frame}, Screen).topLeft(), QPoint(224, 174));
    EXPECT_EQ(AvoidExactCover(frame, {frame, frame.translated(24, 24)}, Screen).topLeft(), QPoint(248, 198));
    // At the screen's corner the next step would leave the screen: the window stays whole and
    // still does not cover the other.
    const QRect corner(880, 500, 400, 300);
    const QRect placed = AvoidExactCover(corner, {corner}, Screen);
    EXPECT_TRUE(Screen.contains(placed));
    EXPECT_NE(placed.topLeft(), corner.topLeft());
}

TEST(WindowPlacement, ShownWindowsAreWholeOnTheScreenAndApart)
{
    TWindowPlacer::Install();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();

    QWidget offScreen;
    offScreen.setGeometry(area.right() - 100, area.bottom() - 50, 300, 200);
    offScreen.show();
    EXPECT_TRUE(area.contains(offScreen.geometry().marginsAdded(FrameMarginsOf(&offScreen))))
        << offScreen.geometry().x() << ',' << offScreen.geometry().y();

    QDialog first, second;
    first.setGeometry(100, 100, 200, 150);
    second.setGeometry(100, 100, 200, 150);
    first.show();
    second.show();
    EXPECT_EQ(first.geometry().topLeft(), QPoint(100, 100));
    EXPECT_EQ(second.geometry().topLeft(), QPoint(100 + CascadeStep, 100 + CascadeStep));

    // A pop-up that moves itself below the screen's bottom is kept on it; the main window's
    // own moves (sliding out of sight at an edge) are left alone.
    QWidget popup(nullptr, Qt::Tool);
    popup.resize(200, 100);
    popup.show();
    popup.move(area.right() - 200, area.bottom() - 90);
    EXPECT_TRUE(area.contains(popup.geometry().marginsAdded(FrameMarginsOf(&popup))));
    QWidget mainWindow;
    mainWindow.setGeometry(300, 200, 200, 300);
    mainWindow.show();
    const QPoint docked(300, -298);
    mainWindow.move(docked);
    EXPECT_EQ(mainWindow.pos(), docked);
}

} // namespace
