/*
 * Exercises TGlobalHotkey. Registering fails with an error text when no X display is reachable,
 * and atoms count up per name. On a private Xvfb display a grab is taken, refused for a
 * combination already held, delivers Activated with its id for faked key presses, and ends when
 * the display dies. Tests needing Xvfb skip without it, and the key-press part builds only with
 * XTest.
 */
#include "platform/GlobalHotkey.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/client/Capabilities.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <gtest/gtest.h>

#ifdef TAVIMO_HAVE_XTEST
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

TEST(GlobalHotkey, UnavailableWithoutADisplay)
{
    // DISPLAY is put back at the end only if it was set and not empty.
    const QByteArray saved = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    TGlobalHotkey hotkey;
    EXPECT_FALSE(hotkey.Register(1, u'S', TGlobalHotkey::ModCtrl | TGlobalHotkey::ModAlt));
    EXPECT_FALSE(hotkey.IsRegistered());
    EXPECT_FALSE(hotkey.ErrorText().isEmpty());
    if (!saved.isEmpty())
        qputenv("DISPLAY", saved);
}

TEST(GlobalHotkey, AtomsCountUpPerName)
{
    // Names match in any case: adding the same name again returns one more, while a name not seen
    // before starts at 1.
    const int first = TGlobalHotkey::AddAtom("TestAtomName");
    EXPECT_EQ(TGlobalHotkey::AddAtom("testatomname"), first + 1);
    EXPECT_EQ(TGlobalHotkey::AddAtom("OtherAtomName"), 1);
}

TEST(GlobalHotkey, GrabsOnARealDisplayAndRefusesATakenCombination)
{
    PrivateDisplay display;
    if (!display.start())
        TAVIMO_SKIP_WITHOUT("no Xvfb");
    const int mods = TGlobalHotkey::ModCtrl | TGlobalHotkey::ModAlt;
    {
        TGlobalHotkey first;
        ASSERT_TRUE(first.Register(7, u's', mods)) << first.ErrorText().toStdString();
        EXPECT_EQ(first.Id(), 7);

        TGlobalHotkey second;
        // Letter case does not matter here: S is the s grabbed above.
        EXPECT_FALSE(second.Register(8, u'S', mods)); // held by the first grab
        // Adding Shift makes it another combination, which is still free.
        EXPECT_TRUE(second.Register(8, u'S', mods | TGlobalHotkey::ModShift));
        EXPECT_FALSE(first.Register(9, u'!', mods)); // not a letter or digit

#ifdef TAVIMO_HAVE_XTEST
        ASSERT_TRUE(first.Register(7, u'S', mods));
        QSignalSpy spy(&first, &TGlobalHotkey::Activated);
        Display* d = XOpenDisplay(display.name.toLatin1().constData());
        ASSERT_NE(d, nullptr);
        const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
        const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
        const KeyCode s = XKeysymToKeycode(d, XK_s);
        // Keys go down in order and up in reverse. XSync makes the server take the events before
        // the wait.
        for (KeyCode k : {ctrl, alt, s})
            XTestFakeKeyEvent(d, k, True, 0);
        for (KeyCode k : {s, alt, ctrl})
            XTestFakeKeyEvent(d, k, False, 0);
        XSync(d, False);
        EXPECT_TRUE(spy.wait(3000));
        ASSERT_EQ(spy.count(), 1);
        // The signal's first argument is the id given to Register.
        EXPECT_EQ(spy[0][0].toInt(), 7);

        // released: the key no longer reaches the object
        first.Unregister();
        for (KeyCode k : {ctrl, alt, s})
            XTestFakeKeyEvent(d, k, True, 0);
        for (KeyCode k : {s, alt, ctrl})
            XTestFakeKeyEvent(d, k, False, 0);
        XSync(d, False);
        // 300 ms with no signal counts as no delivery.
        EXPECT_FALSE(spy.wait(300));
        XCloseDisplay(d);
#endif
    }
}

TEST(GlobalHotkey, ADisplayThatGoesAwayOnlyEndsTheHotkey)
{
    PrivateDisplay display;
    if (!display.start())
        TAVIMO_SKIP_WITHOUT("no Xvfb");
    TGlobalHotkey hotkey;
    ASSERT_TRUE(hotkey.Register(3, u'Q', TGlobalHotkey::ModCtrl));
    display.xvfb.kill(); // the process must survive the broken connection
    display.xvfb.waitForFinished(3000);
    QElapsedTimer t;
    t.start();
    // Polls for up to 3 seconds in 20 ms slices, so the event loop can see the broken connection.
    while (hotkey.IsRegistered() && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(hotkey.IsRegistered());
    // The object is not spent: it grabs again on a display that is there. (The freed display
    // number is not asked again: another program's X server may have taken it meanwhile.)
    PrivateDisplay next;
    if (!next.start())
        GTEST_SKIP() << "no second Xvfb";
    EXPECT_TRUE(hotkey.Register(3, u'Q', TGlobalHotkey::ModCtrl)) << hotkey.ErrorText().toStdString();
    EXPECT_TRUE(hotkey.IsRegistered());
}
