// How the other subsystems reach the enterprise-SMS workbench.
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_BaseClass.h"
#include "platform/WindowMessages.h"
#include "platform/WindowRegistry.h"
#include "platform/ui/WindowPlacement.h"
#include "services/sms/SmsPlugin.h"
#include "services/sms/SmsServices.h"
#include "services/sms/w_pelgram.h"
#include "services/sms/w_sendmobilesms.h"

#include <QComboBox>

namespace {

TForm_pelgram* OpenWorkbench()
{
    TWindowRegistry* open = OpenWindowsRegistry();
    const HWND handle = open ? open->Find(QStringLiteral("企业短信")) : 0;
    return handle ? qobject_cast<TForm_pelgram*>(WindowOf(handle)) : nullptr;
}

} // namespace

QWidget* OpenSmsWorkbench(QWidget* owner, int kindIndex)
{
    if (kindIndex == 0 && CurrentAccount().Client && !CurrentAccount().Client->SmsPluginParam.isEmpty() &&
        !sms::ConfiguredPluginLibrary(AppPaths().GlobalConfigPath, AppPaths().AddinsDir).isEmpty())
        return OpenSendSms(owner, QStringLiteral("2"), {}, true);
    if (TForm_pelgram* window = OpenWorkbench()) {
        SendMessage(HandleOf(window), WM_SMS_WINDOW_COMMAND, 0, kindIndex == 1 ? 6 : 5);
        FocusOpenWindow(QStringLiteral("企业短信"));
        return window;
    }
    // The workbench is a window of its own on the desktop, not one of the main window's.
    Q_UNUSED(owner);
    auto* window = new TForm_pelgram(nullptr);
    window->ComboBox1->setCurrentIndex(kindIndex == 1 ? 1 : 0);
    window->show();
    return window;
}

namespace sms {

QWidget* ResendToWorkbench(const QStringList& numbers)
{
    if (TForm_pelgram* window = OpenWorkbench()) {
        const HWND handle = HandleOf(window);
        SendMessage(handle, WM_SMS_WINDOW_COMMAND, 0, 5);
        SendRecord(handle, WM_ADD_RECEIVERS, std::make_unique<QString>(numbers.join(QStringLiteral("\r\n"))));
        // In front, also when it was minimised: the user sees where the numbers went.
        placement::BringForward(window);
        return window;
    }
    auto* window = new TForm_pelgram(nullptr);
    window->ComboBox1->setCurrentIndex(0);
    window->show();
    window->AddReceivers(numbers);
    return window;
}

} // namespace sms
