// The signed-in main window as the user sees its skin: which picture each tab shows while
// hovered and after a click, the search box's frame pictures of each colour, and the window
// hiding while minimised and coming back on restore.
#include "mainwindow/TrayIcon.h"
#include "mainwindow/w_main.h"
#include "platform/ui/ImageEx.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace testserver;
using clienttest::WaitFor;

namespace {

constexpr qint64 kDemoUser = 10000001;

class MainSkinTest : public ::testing::Test {
protected:
    TestCommServer server{DemoCompany()};
    clienttest::TMainSession session;
    Tform_main* form = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(session.Prepare(server.port(), {QStringLiteral("蓝色"), QStringLiteral("红色")}));
        const qint64 from = server.mark();
        ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port(), [] { return true; }))
            << server.dump(from).toStdString();
        form = session.form.get();
        ASSERT_TRUE(server.waitFor(isPacketIn(31, kDemoUser), 30000, from))
            << server.dump(from).toStdString();
    }

    template <class T> T* widget(const QString& name) const { return form->findChild<T*>(name); }
    TImageEx* tab(int tag) const { return widget<TImageEx>(QStringLiteral("TabPicture%1").arg(tag)); }

    // The picture a label shows against a picture file of a colour's folder.
    ::testing::AssertionResult Shows(const QLabel* label, const QString& colour, const QString& file) const
    {
        const QImage shown = label->pixmap().toImage();
        const QImage expected =
            QImage(session.home.filePath(QStringLiteral("skins/%1/%2.png").arg(colour, file)));
        if (expected.isNull())
            return ::testing::AssertionFailure() << "no picture " << file.toStdString();
        if (shown.isNull() || shown != expected.convertToFormat(shown.format()))
            return ::testing::AssertionFailure() << label->objectName().toStdString() << " does not show "
                                                 << colour.toStdString() << "/" << file.toStdString();
        return ::testing::AssertionSuccess();
    }

    static void Hover(QWidget* target, bool enter)
    {
        if (enter) {
            QEnterEvent event(QPointF(2, 2), QPointF(2, 2), target->mapToGlobal(QPointF(2, 2)));
            QApplication::sendEvent(target, &event);
        } else {
            QEvent event(QEvent::Leave);
            QApplication::sendEvent(target, &event);
        }
    }
};

} // namespace

TEST_F(MainSkinTest, TabPicturesFollowHoverAndSelectionInEachColour)
{
    struct Picture {
        int tag;
        const char* file;
    };
    const auto expect = [&](const QString& colour, std::initializer_list<Picture> pictures,
                            const char* when) {
        for (const Picture& p : pictures)
            EXPECT_TRUE(Shows(tab(p.tag), colour, QString::fromLatin1(p.file))) << when << ", tab " << p.tag;
    };
    for (const QString& colour : {QStringLiteral("蓝色"), QStringLiteral("红色")}) {
        form->ChooseSkin(colour);
        form->TabPictureClick(1);
        expect(colour, {{1, "space_down"}, {2, "friend_down"}, {3, "space_down"}, {5, "meeting_default"}},
               "organisation selected");

        // Hovering a tab that is up shows its three "move" pictures, leaving restores them.
        Hover(tab(5), true);
        expect(colour, {{4, "space_move"}, {5, "meeting_move"}, {6, "space_move"}, {2, "friend_down"}},
               "applications hovered");
        Hover(tab(5), false);
        expect(colour, {{4, "space_default"}, {5, "meeting_default"}, {6, "space_default"}}, "left");

        // The selected tab keeps its "down" pictures under the mouse.
        Hover(tab(2), true);
        expect(colour, {{1, "space_down"}, {2, "friend_down"}}, "selected tab hovered");
        Hover(tab(2), false);

        // A click moves the selection: the old tab goes up, the new one down.
        Hover(tab(8), true);
        QTest::mouseClick(tab(8), Qt::LeftButton);
        expect(colour,
               {{8, "Communicater_down"}, {7, "space_down"}, {2, "friend_default"}, {1, "space_default"}},
               "recent contacts clicked");
        Hover(tab(8), false);
        expect(colour, {{8, "Communicater_down"}}, "clicked tab left");

        // The address-book tabs are never down: they hover and come back every time.
        form->ShowPage(1);
        Hover(tab(11), true);
        expect(colour, {{10, "space_move"}, {11, "addcustomer_move"}, {12, "space_move"}},
               "add customer hovered");
        Hover(tab(11), false);
        expect(colour, {{11, "addcustomer_default"}, {14, "addgroup_default"}}, "add customer left");
        form->ShowPage(0);
    }
}

TEST_F(MainSkinTest, NavigationIconsShowHoverAndSelection)
{
    const auto icon = [&](int tag) {
        return widget<QToolButton>(QStringLiteral("spPngImageView%1").arg(tag + 1));
    };
    const auto pictures = [&] {
        QList<int> shown;
        for (int tag = 0; tag < 5; ++tag)
            shown << icon(tag)->property("picture").toInt();
        return shown;
    };
    for (int tag = 0; tag < 5; ++tag)
        ASSERT_TRUE(icon(tag)) << tag;
    ASSERT_EQ(widget<QStackedWidget>(QStringLiteral("Pages"))->currentIndex(), 0);
    struct Step {
        const char* what;
        std::function<void()> act;
        QList<int> shown; // 3 x tag normal, + 1 hovered, + 2 selected
    };
    const Step steps[] = {
        {"signed in", [] {}, {2, 3, 6, 9, 12}},
        {"hover address book", [&] { Hover(icon(1), true); }, {2, 4, 6, 9, 12}},
        {"leave it", [&] { Hover(icon(1), false); }, {2, 3, 6, 9, 12}},
        {"hover the page shown", [&] { Hover(icon(0), true); }, {2, 3, 6, 9, 12}},
        {"click office tools", [&] { QTest::mouseClick(icon(4), Qt::LeftButton); }, {0, 3, 6, 9, 14}},
        {"click it again", [&] { QTest::mouseClick(icon(4), Qt::LeftButton); }, {0, 3, 6, 9, 14}},
        {"hover and leave it",
         [&] {
             Hover(icon(4), true);
             Hover(icon(4), false);
         },
         {0, 3, 6, 9, 14}},
        {"hover directories", [&] { Hover(icon(0), true); }, {1, 3, 6, 9, 14}},
        {"click directories", [&] { QTest::mouseClick(icon(0), Qt::LeftButton); }, {2, 3, 6, 9, 12}},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(pictures(), step.shown) << step.what;
    }
    EXPECT_EQ(widget<QStackedWidget>(QStringLiteral("Pages"))->currentIndex(), 0);
    EXPECT_EQ(icon(0)->property("state").toString(), QStringLiteral("selected"));
    EXPECT_EQ(icon(4)->property("state").toString(), QStringLiteral("normal"));
}

TEST_F(MainSkinTest, SearchBoxFrameFollowsTheColourAndHidesTheStrip)
{
    auto* left = widget<QLabel>(QStringLiteral("Image_FindLeft"));
    auto* centre = widget<QLabel>(QStringLiteral("Image_FindCenter"));
    auto* right = widget<QLabel>(QStringLiteral("Image_FindRight"));
    ASSERT_TRUE(left && centre && right);
    for (const QString& colour : {QStringLiteral("红色"), QStringLiteral("蓝色")}) {
        form->ChooseSkin(colour);
        EXPECT_TRUE(Shows(left, colour, QStringLiteral("ImageFindLeft")));
        EXPECT_TRUE(Shows(centre, colour, QStringLiteral("ImageFindCenter")));
        EXPECT_TRUE(Shows(right, colour, QStringLiteral("ImageFindRight")));
    }
    // The box lies on the centre picture, no wider than it, and is still typed into.
    QApplication::processEvents();
    auto* edit = widget<QLineEdit>(QStringLiteral("Edit1"));
    EXPECT_TRUE(centre->isAncestorOf(edit));
    EXPECT_LE(centre->width(), centre->pixmap().width());
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(right->size(), right->pixmap().size());

    // A click on the frame closes the colour strip.
    QWidget* strip = widget<QWidget>(QStringLiteral("Panel_SkinList"));
    for (QLabel* picture : {left, right}) {
        widget<QToolButton>(QStringLiteral("Button_ChangeSkin"))->click();
        ASSERT_TRUE(strip->isVisible());
        QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_FALSE(strip->isVisible()) << picture->objectName().toStdString();
    }
}

TEST_F(MainSkinTest, MinimisedWindowHidesOnlyWithATrayAndTheTrayOrHotkeyRestoresIt)
{
    ASSERT_TRUE(form->isVisible());
    // With a tray the minimised window leaves the task bar; without one it stays there, the
    // only way back a user can see.
    const bool hides = TQvTrayIcon::Available();
    auto minimised = [&] { return form->isMinimized() && form->isVisible() != hides; };
    for (int round = 0; round < 2; ++round) {
        form->showMinimized();
        ASSERT_TRUE(WaitFor(minimised)) << round;
        clienttest::RunPostedEvents();
        EXPECT_EQ(form->isVisible(), !hides) << round;
        // The way back the tray and the hotkey take.
        form->TrayDblClick();
        ASSERT_TRUE(WaitFor([&] { return form->isVisible() && !form->isMinimized(); })) << round;
        // Hiding was for the minimised state only: the restored window stays.
        clienttest::RunPostedEvents();
        EXPECT_TRUE(form->isVisible()) << round;
    }
    // A restore of the state alone (as a window manager does) shows the window as well.
    form->showMinimized();
    ASSERT_TRUE(WaitFor(minimised));
    form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    EXPECT_TRUE(WaitFor([&] { return form->isVisible() && !form->isMinimized(); }));
}
