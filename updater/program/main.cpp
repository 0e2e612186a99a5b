// update / addin: the update wizard and its add-in download build, from one source.
// TAVIMO_ADDIN_BUILD selects the add-in build.
//
// Scripted runs: with TAVIMO_AUTO_START=1 in the environment the wizard presses "开始"
// itself and the program ends when the run has ended (its closing message is answered
// as TAVIMO_AUTO_ANSWER says).
#include "core/WriteLog.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "platform/Skin.h"
#include "platform/ui/DisplayHooks.h"
#include "platform/ui/QtTranslations.h"
#include "updater/Umain.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdlib>

namespace {

#ifdef TAVIMO_ADDIN_BUILD
constexpr TUpdateMode Mode = TUpdateMode::Addin;
#else
constexpr TUpdateMode Mode = TUpdateMode::Update;
#endif

// The add-in server of this deployment; TAVIMO_ADDIN_BASE_URL overrides it for a run.
QString addinBaseUrl()
{
    QString url = qEnvironmentVariable("TAVIMO_ADDIN_BASE_URL", QStringLiteral(TAVIMO_ADDIN_BASE_URL));
    if (!url.endsWith(u'/'))
        url += u'/';
    return url;
}

} // namespace

int main(int argc, char** argv)
{
    qttranslations::UseChineseLocale(); // before the application is made
    QApplication app(argc, argv);
    InstallDisplayHooks(); // the wizard's boxes (a failed run, the end) are drawn
    // The standard buttons and dialogs in Chinese, as in the client.
    if (QString missing; !qttranslations::InstallChinese(app, {}, &missing))
        AppLog().Add(QStringLiteral("Qt's Chinese translations not found: ") + missing);
    QString listAddress;
    if constexpr (Mode == TUpdateMode::Update) {
        const QStringList args = QCoreApplication::arguments();
        if (args.size() < 2) {
            TSkinMessage::Show(nullptr, QStringLiteral("该程序无法单独运行"));
            return 1;
        }
        listAddress = args.at(1);
    } else {
        listAddress = addinBaseUrl(); // archives are unpacked into the updater's own folder
    }

    TSkinData skin;
    const QString skinFile = programfolder::Path() + QStringLiteral("skin0000.skn");
    if (QFileInfo::exists(skinFile) && skin.LoadFromFile(skinFile))
        skin.Apply();

    TForm_update form(Mode, listAddress);
    form.show();
    form.raise();
    form.activateWindow();
    if (qEnvironmentVariableIntValue("TAVIMO_AUTO_START") == 1) {
        form.OnRunEnded = [&form] { form.close(); };
        QTimer::singleShot(0, &form, [&form] { form.Button_startClick(); });
    }
    const int code = QApplication::exec();
    if (Mode == TUpdateMode::Update && form.Running()) {
        // Closing the update wizard ends a run where it stands.
        AppLog().Add(QStringLiteral("update closed during a run"));
        std::_Exit(code);
    }
    form.WaitForWorker();
    return code;
}
