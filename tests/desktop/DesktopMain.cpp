// The entry point of the desktop tests: the private X server and its window manager come up
// first, then the application on them (see Desktop.h).
#include "platform/ui/ModalGuard.h"
#include "tests/desktop/Desktop.h"
#include "tests/support/PrivateDisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <gtest/gtest.h>

namespace desktop {
// Whether a window manager has announced itself on the display (_NET_SUPPORTING_WM_CHECK).
bool WindowManagerRuns();
} // namespace desktop

namespace {

QString g_missing;

// Xvfb and openbox, ended (window manager first) when the program ends.
struct TPrivateDesktop {
    PrivateDisplay display;
    QProcess manager;

    QString Start()
    {
        display.screen = QStringLiteral("%1x%2x24").arg(desktop::ScreenWidth).arg(desktop::ScreenHeight);
        if (!display.start())
            return QStringLiteral("no Xvfb");
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty())
            return QStringLiteral("no window manager (openbox)");
        // Ready once it has taken the screen; on a busy machine that may take seconds, and a
        // window manager that could not reach the new server yet is started again.
        QElapsedTimer t;
        t.start();
        QString failed;
        while (!desktop::WindowManagerRuns()) {
            if (t.elapsed() > PrivateDisplay::StartMs)
                return QStringLiteral("openbox did not take the screen: ") + failed;
            if (manager.state() == QProcess::NotRunning) {
                if (manager.exitStatus() != QProcess::NormalExit || manager.exitCode() != 0)
                    failed = QString::fromLocal8Bit(manager.readAllStandardError());
                manager.start(openbox, {QStringLiteral("--sm-disable")});
                if (!manager.waitForStarted(PrivateDisplay::StartMs))
                    return QStringLiteral("openbox did not start");
            }
            manager.waitForFinished(50);
        }
        return {};
    }
    ~TPrivateDesktop()
    {
        manager.terminate();
        manager.waitForFinished(3000);
    }
};

} // namespace

QString desktop::Missing()
{
    return g_missing;
}

int main(int argc, char** argv)
{
    if (argc == 2 && qstrcmp(argv[1], desktop::AnotherProgramArgument) == 0)
        return desktop::RunAnotherProgram(); // started by a test, on its desktop
    TPrivateDesktop privateDesktop;          // outlives the application that draws on it
    g_missing = privateDesktop.Start();
    // The programs the tests start (the update wizard) inherit the display and the platform.
    qputenv("QT_QPA_PLATFORM", g_missing.isEmpty() ? "xcb" : "offscreen");
    QApplication app(argc, argv);
    TModalGuard::Install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
