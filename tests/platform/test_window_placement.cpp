// Windows open centred unless placed, whole on the screen and never exactly on top of one
// another; a dialog stands above the window that opened it, an ordinary window free of it; the
// main window leaves the top layer while another window of the program is active.
#include "platform/ui/TopLayer.h"
#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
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

TEST(WindowPlacement, CentredInTheAreaOfTheScreen)
{
    const struct {
        QRect area;
        QSize frame;
        QPoint expected;
    } cases[] = {
        {Screen, QSize(293, 152), QPoint((1280 - 293) / 2, (800 - 152) / 2)},
        // A task bar at the top, a second screen to the right: the working area counts.
        {QRect(0, 30, 1280, 770), QSize(400, 300), QPoint(440, 30 + 235)},
        {QRect(1920, 0, 1024, 768), QSize(460, 400), QPoint(1920 + 282, 184)},
        // Odd sizes round toward the top left.
        {QRect(0, 0, 801, 601), QSize(100, 100), QPoint(350, 250)},
        // Larger than the area: from its edge, never above or left of it.
        {Screen, QSize(1400, 900), QPoint(0, 0)},
        {QRect(100, 50, 800, 600), QSize(900, 300), QPoint(100, 200)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CentredIn(c.area, c.frame), c.expected) << c.frame.width() << 'x' << c.frame.height();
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

namespace {
QPoint FrameCentre(const QWidget& window)
{
    return window.geometry().marginsAdded(FrameMarginsOf(&window)).center();
}
} // namespace

TEST(WindowPlacement, WindowsPutNowhereOpenCentredOnTheScreen)
{
    TWindowPlacer::Install();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The opener stands in the top-left corner: a dialog still comes up in the screen's centre.
    QWidget opener;
    opener.setGeometry(0, 0, 200, 500);
    opener.show();

    QWidget window;
    window.resize(500, 400);
    QDialog dialog(&opener);
    dialog.resize(300, 150);
    QWidget tool(&opener, Qt::Tool);
    tool.resize(460, 400);
    for (QWidget* w : {&window, static_cast<QWidget*>(&dialog), &tool}) {
        w->show();
        const QPoint off = FrameCentre(*w) - area.center();
        EXPECT_LE(off.manhattanLength(), 2)
            << w->metaObject()->className() << ' ' << off.x() << ',' << off.y();
        w->hide();
    }
    // Shown again, a window stays where the user left it.
    window.move(area.topLeft() + QPoint(40, 40));
    window.show();
    EXPECT_EQ(window.pos(), area.topLeft() + QPoint(40, 40));
}

TEST(WindowPlacement, ADialogStandsAboveTheWindowThatOpenedIt)
{
    TWindowPlacer::Install();
    QWidget onTop(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    onTop.resize(400, 300);
    onTop.show();
    onTop.activateWindow();
    QWidget plain;
    plain.resize(300, 200);
    plain.show();

    struct Seen {
        QWindow* transientParent = nullptr;
        bool staysOnTop = false;
    };
    // A modal box, as the program asks one: looked at while it waits for its answer.
    const auto ask = [](QWidget* parent) {
        Seen seen;
        QMessageBox box(parent);
        box.setText(QStringLiteral("提示"));
        QTimer::singleShot(0, &box, [&] {
            seen.transientParent = box.windowHandle()->transientParent();
            seen.staysOnTop = box.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint) &&
                              box.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            box.reject();
        });
        box.exec();
        return seen;
    };

    const Seen fromOnTop = ask(&onTop);
    EXPECT_EQ(fromOnTop.transientParent, onTop.windowHandle());
    EXPECT_TRUE(fromOnTop.staysOnTop);
    // Without a parent, the box belongs to the window the user is in.
    QApplication::setActiveWindow(&onTop);
    const Seen orphan = ask(nullptr);
    EXPECT_EQ(orphan.transientParent, onTop.windowHandle());
    EXPECT_TRUE(orphan.staysOnTop);
    // An ordinary window's box does not stay on top of everything while the user works in one.
    QApplication::setActiveWindow(&plain);
    const Seen fromPlain = ask(&plain);
    EXPECT_EQ(fromPlain.transientParent, plain.windowHandle());
    EXPECT_FALSE(fromPlain.staysOnTop);
}

// A window (a chat, the settings, and a dialog such as 关于 or 查看日程 shown without waiting)
// opened from the main window, which stays on top, or while it is active, neither stays on top
// nor is transient for it: it would share its layer above other programs, and be blocked by its
// boxes. A dialog shown without waiting is a plain window: the window manager keeps a dialog with
// the program's other windows.
TEST(WindowPlacement, AnOrdinaryWindowStandsFreeOfTheWindowThatOpenedIt)
{
    TWindowPlacer::Install();
    QWidget onTop(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    onTop.resize(300, 500);
    onTop.show();
    QApplication::setActiveWindow(&onTop);
    QWidget owned(&onTop, Qt::Window);
    QWidget free;
    QDialog dialog(&onTop);
    QWidget dialogWidget(&onTop, Qt::Dialog);
    const std::pair<QWidget*, const char*> windows[] = {{&owned, "owned"},
                                                        {&free, "free"},
                                                        {&dialog, "a dialog"},
                                                        {&dialogWidget, "a widget of the dialog type"}};
    for (const auto& [window, name] : windows) {
        window->resize(500, 400);
        window->show();
        EXPECT_EQ(window->windowHandle()->transientParent(), nullptr) << name;
        EXPECT_EQ(window->windowType(), Qt::Window) << name;
        EXPECT_EQ(window->windowHandle()->type(), Qt::Window) << name;
        EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << name;
        EXPECT_FALSE(window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint)) << name;
    }
}

TEST(TopLayer, TheKeptWindowLeavesItWhileAnotherWindowOfTheProgramIsActive)
{
    QWidget main(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    QWidget chat;
    for (QWidget* window : {&main, &chat}) {
        window->resize(300, 300);
        window->show();
    }
    KeepAboveOtherPrograms(&main);
    const auto inTopLayer = [&] { return main.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint); };
    const auto activate = [](QWidget* window) {
        window->activateWindow();
        QCoreApplication::processEvents();
        return QApplication::activeWindow();
    };
    ASSERT_EQ(activate(&chat), &chat);
    EXPECT_FALSE(inTopLayer());
    EXPECT_TRUE(main.windowFlags().testFlag(Qt::WindowStaysOnTopHint)); // what the program asked
    ASSERT_EQ(activate(&main), &main);
    EXPECT_TRUE(inTopLayer());
    ASSERT_EQ(activate(&chat), &chat);
    EXPECT_FALSE(inTopLayer());
    // (Another program becoming active is seen on a desktop: tests/desktop.)
    EXPECT_TRUE(StandsInTopLayer(&main, nullptr));
    EXPECT_TRUE(StandsInTopLayer(&main, &main));
    EXPECT_FALSE(StandsInTopLayer(&main, &chat));
}
