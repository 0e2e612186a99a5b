// tavimouc: the Tavimo UC client.
//
// Start-up order: fix the folders and the log, set the title, apply branding, create the
// data module (which stops the start when the skin is missing), then the main window (which makes the arrival
// pop-up), then run the message loop.
#include "conversations/w_ShowSimpleArriveMessage.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/WriteLog.h"
#include "core/u_Resource.h"
#include "mainwindow/w_main.h"
#include "platform/ClientLock.h"
#include "platform/MainThread.h"
#include "platform/ui/DisplayHooks.h"
#include "platform/ui/QtTranslations.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InstallDisplayHooks();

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
    QApplication::setApplicationDisplayName(QStringLiteral("Tavimo"));
    Branding.LoadOem(DataDir);
    QApplication::setApplicationDisplayName(ApplyBranding(Branding, VersionInfo));

    TDataModule1 dataModule;
    if (!dataModule.DataModuleCreate())
        return 1;

    Tform_main formMain;
    formMain.show();

    // The update program asks the client to quit before it replaces the program files; the
    // request is served on the listener's own thread and ends the process at once.
    TClientQuitListener quitListener;
    if (!quitListener.Start(ProgramDir, [&formMain] {
            mainthread::SetShuttingDown(true);
            formMain.ExitProcess(4);
        }))
        AppLog().Add(QStringLiteral("quit listener not started"));
    return app.exec();
}
