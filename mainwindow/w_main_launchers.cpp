// The main window's menus and buttons that open other features. Every command goes through
// the launcher table (mainwindow/Launchers.h); TLauncherControls makes the controls, this
// file lets the main window answer the table's windows and actions.
#include "mainwindow/DateCnCalendar.h"
#include "mainwindow/LauncherControls.h"
#include "mainwindow/Launchers.h"
#include "mainwindow/w_AboutDlg.h"
#include "mainwindow/w_main.h"
#include "mainwindow/w_systemset.h"
#include "mainwindow/w_web_showoa.h"

#include "conversations/ConversationServices.h"
#include "core/DataModule.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "core/u_Resource.h"
#include "platform/FileSearch.h"
#include "platform/ui/ClickFilter.h"
#include "services/fax/FaxServices.h"
#include "services/mms/MmsServices.h"
#include "services/sms/SmsServices.h"
#include "services/video/VideoServices.h"
#include "session/Session.h"
#include <QLabel>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QToolButton>

namespace {

// Gives the launcher table the main window as the owner of its windows and runs its named actions;
// it holds a reference to the window, so it must not outlive the call that created it.
class TMainLauncherHost final : public ILauncherHost {
public:
    explicit TMainLauncherHost(Tform_main& main) : m_main(main) {}
    QWidget* Owner() override { return &m_main; }
    void OpenWindow(const QString& key, const QString& argument) override
    {
        OpenLauncherWindow(&m_main, key, argument);
    }
    // Action names are compared in turn against the launch constants; a name that matches none
    // does nothing.
    void RunAction(const QString& action) override
    {
        if (action == launch::ActionBalance) {
            // The balance query is posted only while a session exists, and it uses that session's
            // client.
            if (m_main.Session)
                m_main.Session->Post(std::make_unique<TQvQueryAccuAction>(&m_main.Session->Client()));
        } else if (action == launch::ActionHistory) {
            m_main.OpenTalkHistory(m_main.Bars.ColleagueBar, nullptr);
        } else if (action == launch::ActionMainMenu) {
            m_main.ShowMainMenu();
        } else if (action == launch::ActionClose) {
            m_main.close();
        } else if (action == launch::ActionFileSearch) {
            // The file-search tool is looked for from the home folder; if it is missing, or found
            // but fails to start, a refusal message is shown instead.
            const auto tool = filesearch::Find(QDir::homePath());
            if (!tool)
                ShowRefusal(filesearch::MissingText());
            else if (!filesearch::Start(*tool))
                ShowRefusal(QStringLiteral("无法启动%1").arg(tool->Name));
        } else if (action == launch::ActionNewMeeting) {
            OpenNewMeetingChooser(&m_main);
        } else if (action == launch::ActionRemovePelgram) {
            // The plug-in file is removed only after the user confirms; a failed removal is not
            // reported.
            if (Ask(QStringLiteral("是否真的删除插件？")))
                QFile::remove(TLauncherContext::Current().ProgramDir + launch::PelgramProgram);
        }
    }

private:
    Tform_main& m_main;
};

} // namespace

// The key is compared against each known window in turn; an unknown key opens nothing, and a null
// owner leaves the inbox without an unread counter.
void OpenLauncherWindow(QWidget* owner, const QString& key, const QString& argument)
{
    if (key == launch::Settings)
        OpenSettingsDialog(owner);
    else if (key == launch::About)
        (new TForm_AboutDlg(owner))->show();
    else if (key == launch::OfficeViewer)
        OpenOfficeViewer(owner, argument);
    else if (key == launch::Schedule)
        OpenReminderCalendar(owner);
    else if (key == launch::SmsWorkbench)
        OpenSmsWorkbench(owner, argument.toInt());
    else if (key == u"视频会议列表")
        OpenVideoMeetingList(owner);
    else if (key == u"创建修改视频会议")
        OpenNewVideoMeeting(owner, {});
    else if (key == launch::Inbox) {
        // The unread counter follows the rows the inbox reads or deletes.
        QPointer<QLabel> counter =
            owner ? owner->findChild<QLabel*>(QStringLiteral("buttonnotread")) : nullptr;
        // The counter is held as a QPointer, so an unread count that arrives after the label is
        // destroyed is dropped.
        OpenInbox(owner, [counter](int unread) {
            if (counter)
                counter->setText(QString::number(unread));
        });
    } else if (key == launch::Mms)
        OpenMmsWindow(owner, QStringLiteral("0"), {});
    else if (key == u"发送传真")
        OpenSendFax(owner);
}

void Tform_main::Launch(const QString& launcherId)
{
    // The host lives on the stack only for this one RunLauncher call.
    TMainLauncherHost host(*this);
    RunLauncher(launcherId, host);
}

void Tform_main::ShowMainMenu()
{
    // Does nothing until WireLaunchers has set the menu and its button.
    if (!PopupMainMenu || !MenuButton)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, the window's own height stands in for the screen height.
    const int screenHeight = screen ? screen->geometry().height() : height();
    PopupMainMenu->popup(MainMenuPosition(frameGeometry(), MenuButton->mapTo(this, QPoint(0, 0)).x(),
                                          screenHeight, Branding().OemMode));
}

void Tform_main::WireLaunchers()
{
    // A second call finds the main menu already set and returns, so the controls are never created
    // twice.
    if (PopupMainMenu)
        return;
    auto* controls =
        new TLauncherControls(this, Panel_top, Panel_bottom, [this](const QString& id) { Launch(id); });
    controls->setObjectName(QStringLiteral("LauncherControls"));
    PopupMainMenu = controls->MainMenu();
    MenuButton = controls->MenuButton();
    // The unread count opens the inbox.
    buttonnotread->setCursor(Qt::PointingHandCursor);
    // A click on the unread count goes through the same launcher table as the other controls.
    TClickFilter::Install(buttonnotread, [this] { Launch(QStringLiteral("buttonnotreadClick")); });
}
