// tavimouc: the Tavimo UC client.
//
// Start-up order: fix the folders and the log, set the title, apply branding, create the
// data module (which stops the start when the skin is missing), then the main window (which makes the arrival
// pop-up), then run the message loop. The program ends by returning from here: the main window
// stops the file-transfer library, the data module the session's threads.
#include "conversations/w_ShowSimpleArriveMessage.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/WriteLog.h"
#include "core/u_Resource.h"
#include "mainwindow/w_main.h"
#include "platform/ClientLock.h"
#include "platform/MainThread.h"
#include "platform/ui/DisplayHooks.h"
#include "platform/ui/ModalGuard.h"
#include "platform/ui/QtTranslations.h"
#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    qttranslations::UseChineseLocale(); // before the application is made
    QApplication app(argc, argv);
    InstallDisplayHooks();
    // Started again by the update program, not by the person: the windows leave the keys with
    // the update program's box until the person comes to the client.
    if (qEnvironmentVariable(clientlock::StartedAgainVariable) == QLatin1String("1"))
        placement::StartedByAnotherProgram();
    qunsetenv(clientlock::StartedAgainVariable);
#ifndef NDEBUG
    TModalGuard::Install(); // a box that waits inside a network event's handler is a fault
#endif

    QString error;
    if (!InitAppFolders(&error)) {
        std::fprintf(stderr, "tavimouc: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    LoadVersionInfo();
    AppLog();
    // The standard dialogs (files, colours, fonts, their buttons) in Chinese.
    if (QString missing; !qttranslations::InstallChinese(app, {}, &missing))
        AppLog().Add(QStringLiteral("Qt's Chinese translations not found: ") + missing);

    QApplication::setApplicationName(QStringLiteral("tavimouc"));
    // No application display name: Qt would write it after every window's caption.
    LoadBranding(AppPaths().DataDir);

    // Declared first so that it goes last: the update program takes the released lock as
    // the sign that this client has ended, so it is released once everything else is done.
    TClientQuitListener quitListener;

    TDataModule1 dataModule;
    if (!dataModule.DataModuleCreate())
        return 1;

    // The program ends only through the main window (closing it, its menu, a quit request),
    // never because the last visible window closed while the main window sits in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    Tform_main formMain;
    formMain.show();

    // The update program asks the client to quit before it replaces the program files; the
    // request is served on the listener's own thread, which asks the message loop to end
    // (through a copy of the window's exit: the listener outlives the window).
    if (!quitListener.Start(AppPaths().ProgramDir, [exitProcess = formMain.ExitProcess] {
            mainthread::SetShuttingDown(true);
            exitProcess(4);
        }))
        AppLog().Add(QStringLiteral("quit listener not started"));
    // The message loop ends with the code the main window gave; then the window, the data
    // module (the session's threads) and the listener are freed in that order, and main
    // returns normally.
    return app.exec();
}
