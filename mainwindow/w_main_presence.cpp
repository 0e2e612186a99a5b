// Tform_main: the own presence while signed in: the presence menu, the caption and icon,
// the automatic away, the reconnect display and the login manager's power events.
#include "mainwindow/w_main.h"

#include "conversations/ConversationServices.h"
#include "conversations/LinkStateService.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/NetAutoCheck.h"
#include "core/U_BaseClass.h"
#include "core/WriteLog.h"
#include "filetransfer/UModDispatch.h"
#include "mainwindow/PendingView.h"
#include "mainwindow/TrayIcon.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/GlobalHotkey.h"
#include "platform/IdleTime.h"
#include "platform/IniFile.h"
#include "platform/Logind.h"
#include "platform/MainThread.h"
#include "platform/MessageBox.h"
#include "platform/ui/ClickFilter.h"
#include "session/UserSettings.h"

#include <QCursor>
#include <QDBusConnection>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

namespace {

const char* const kPresenceCaptions[] = {" [在线]", " [离线]", " [隐身]", " [离开]"};

} // namespace

void Tform_main::WirePresence()
{
    if (!SignIn || !CurrentAccount().Client)
        return;
    Presence = std::make_unique<TPresenceKeeper>(*CurrentAccount().Client, *SignIn, *this);
    Presence->ActionFailed = [this](TQvAction* action) { ActionFailed(action); };
    auto x11 = std::make_unique<TX11IdleSource>();
    if (!x11->Available())
        AppLog().Add(QStringLiteral("无法读取空闲时间，不自动切换离开状态"));
    IdleSource = std::move(x11);

    Timer_Leave = new QTimer(this);
    Timer_Leave->setInterval(5000);
    connect(Timer_Leave, &QTimer::timeout, this, [this] { Timer_LeaveTimer(); });
    connect(Timer_AutoConnect, &QTimer::timeout, this, [this] { Timer_AutoConnectTimer(); });

    // The presence menu: the tray's menu once signed in and the name button's; the main
    // menu's "我的状态" offers the same four presences.
    PopupMenu7 = new QMenu(this);
    PopupMenu7->setObjectName(QStringLiteral("PopupMenu7"));
    AddPresenceEntries(PopupMenu7, {"Mi_Online", "Mi_Offline", "Mi_Hide", "Mi_Leave"});
    PopupMenu7->addSeparator()->setObjectName(QStringLiteral("N_sep7"));
    QAction* settings = PopupMenu7->addAction(QStringLiteral("系统设置"));
    settings->setObjectName(QStringLiteral("Mi_SystemSet"));
    connect(settings, &QAction::triggered, this, [this] { Launch(QStringLiteral("Mi_SystemSetClick")); });
    QAction* help = PopupMenu7->addAction(QStringLiteral("帮助"));
    help->setObjectName(QStringLiteral("Mi_Help"));
    connect(help, &QAction::triggered, this, [this] { Launch(QStringLiteral("Mi_HelpClick")); });
    QAction* quit = PopupMenu7->addAction(QStringLiteral("退出"));
    quit->setObjectName(QStringLiteral("Mi_Close"));
    connect(quit, &QAction::triggered, this, [this] { close(); });
    // The name button hides the program entries for its own showing only.
    connect(PopupMenu7, &QMenu::aboutToHide, this, [this] {
        for (QAction* action : PopupMenu7->actions())
            action->setVisible(true);
    });
    if (PopupMainMenu) {
        auto* status = new QMenu(QStringLiteral("我的状态"), PopupMainMenu);
        status->setObjectName(QStringLiteral("N_MyStatus"));
        AddPresenceEntries(status, {"N12", "N31", "N33", "N32"});
        PopupMainMenu->insertMenu(PopupMainMenu->actions().value(0), status);
    }

    Label_ShowLoginerName->setCursor(Qt::PointingHandCursor);
    TClickFilter::Install(Label_ShowLoginerName, [this] { Label_ShowLoginerNameClick(); });

    WatchLogind(QDBusConnection::systemBus());
}

void Tform_main::AddPresenceEntries(QMenu* menu, const std::array<const char*, 4>& names)
{
    // Online, offline, hidden, away: the names of the menu's entries in that order.
    const struct {
        const char* caption;
        void (Tform_main::*handler)();
    } items[] = {
        {"在线", &Tform_main::Mi_OnlineClick},
        {"下线", &Tform_main::Mi_OfflineClick},
        {"隐身", &Tform_main::Mi_HideClick},
        {"离开", &Tform_main::Mi_LeaveClick},
    };
    for (size_t i = 0; i < names.size(); ++i) {
        QAction* action = menu->addAction(QString::fromUtf8(items[i].caption));
        action->setObjectName(QString::fromLatin1(names[i]));
        connect(action, &QAction::triggered, this, items[i].handler);
    }
}

void Tform_main::WatchLogind(const QDBusConnection& bus)
{
    delete Logind;
    Logind = new TLogindWatcher(bus, this);
    if (!Logind->Watching())
        AppLog().Add(QStringLiteral("无法连接登录管理器，不处理休眠事件"));
    connect(Logind, &TLogindWatcher::suspending, this, [this] { HandlePowerEvent(true); });
    connect(Logind, &TLogindWatcher::resumed, this, [this] { HandlePowerEvent(false); });
    connect(Logind, &TLogindWatcher::sessionEnding, this, [this] { HandleEndSessionQuery(); });
}

void Tform_main::Mi_OnlineClick()
{
    ChangePresence(presence::Online);
}

void Tform_main::Mi_OfflineClick()
{
    ChangePresence(presence::Offline);
}

void Tform_main::Mi_HideClick()
{
    ChangePresence(presence::Hidden);
}

void Tform_main::Mi_LeaveClick()
{
    ChangePresence(presence::Away);
}

void Tform_main::Label_ShowLoginerNameClick()
{
    // The name button's menu is the tray menu without its program entries.
    for (const char* name : {"N_sep7", "Mi_SystemSet", "Mi_Help", "Mi_Close"})
        if (auto* action = PopupMenu7->findChild<QAction*>(QString::fromLatin1(name)))
            action->setVisible(false);
    PopupMenu7->popup(QCursor::pos());
}

void Tform_main::Timer_LeaveTimer()
{
    if (!Presence)
        return;
    Timer_Leave->stop();
    Presence->AutoAwayEnabled = CurrentAccount().Prefs.EnableAutoChangeLeave;
    Presence->AutoAwayMinutes = CurrentAccount().Prefs.AutoChangeLeaveMinute;
    // The desktop is asked for the idle time only when it can matter, and the next look
    // is taken when the presence can next change (see NextLeaveCheckMs), not every tick.
    const std::optional<qint64> idleMs =
        Presence->AutoAwayEnabled && IdleSource ? IdleSource->IdleMs() : std::nullopt;
    Presence->LeaveTick(idleMs);
    Timer_Leave->start(Presence->NextLeaveCheckMs(idleMs));
}

void Tform_main::RecheckLeave()
{
    if (Timer_Leave && Timer_Leave->isActive())
        Timer_Leave->start(0);
}

void Tform_main::Timer_AutoConnectTimer()
{
    // While the link is up there is nothing to show: the timer stays off until the receive
    // thread reports the link down, a reconnect or a login reply turns it on again.
    Timer_AutoConnect->stop();
    if (Presence)
        Presence->ReconnectDisplayTick();
}

void Tform_main::HandlePowerEvent(bool suspending)
{
    if (!Presence)
        return;
    if (suspending)
        Presence->Suspend();
    else
        Presence->Resume();
}

void Tform_main::SetAllOffline()
{
    if (Bars.ColleagueBar)
        Bars.ColleagueBar->Model()->SetAllOffline();
    if (DirectoryLists)
        DirectoryLists->PresenceChanged();
}

void Tform_main::ShowPresence(int presence)
{
    if (!CurrentAccount().Client || presence < 0 || presence > 3)
        return;
    RecheckLeave();
    const QString name = CurrentAccount().Client->DisplayName.isEmpty()
                             ? CurrentAccount().Client->UserName
                             : CurrentAccount().Client->DisplayName;
    Label_ShowLoginerName->setText(name + QString::fromUtf8(kPresenceCaptions[presence]));
    ShowOwnPicture(presence);
    const QPixmap icon = SmallImageList.Pixmap(smallimages::StatusOnline + presence);
    if (!icon.isNull()) {
        setWindowIcon(QIcon(icon));
        if (TQvTrayIcon* tray = m_pendingView ? m_pendingView->Tray() : nullptr) {
            tray->SetIcon(QIcon(icon));
            tray->Refresh();
        }
    }
}

void Tform_main::ShowReconnecting(bool reconnecting)
{
    TrayHint = reconnecting ? QStringLiteral("正在重连服务器，请稍等...")
                            : (CurrentAccount().Client ? CurrentAccount().Client->UserName : QString());
    Label_ShowLoginerName->setToolTip(TrayHint);
    if (TQvTrayIcon* tray = m_pendingView ? m_pendingView->Tray() : nullptr) {
        tray->SetHint(TrayHint);
        tray->Refresh();
    }
    // The title and the open chat windows say it: lost and reconnecting, then back a while.
    if (reconnecting) {
        SetLinkState(linkstate::Lost);
    } else if (CurrentLinkState() == linkstate::Lost) {
        SetLinkState(linkstate::Back);
        QTimer::singleShot(LinkBackShownMs, this, [this] {
            if (CurrentLinkState() == linkstate::Back) {
                SetLinkState(linkstate::Up);
                UpdateWaitingTitle();
            }
        });
    }
    UpdateWaitingTitle();
}

bool Tform_main::FormCloseQuery()
{
    if (!IsTransferRunning())
        return true;
    TSkinMessage::Show(this, QStringLiteral("您还有文件在传输请先停止。"));
    return false;
}

void Tform_main::HandleEndSessionQuery()
{
    // The desktop session ends: a running transfer is mentioned, never waited for.
    if (IsTransferRunning())
        TSkinMessage::Notify(this, QStringLiteral("您还有文件在传输请先停止。"));
    FormClose();
}

void Tform_main::FormClose()
{
    delete VoipWindow.data();
    if (CurrentAccount().Client) {
        CurrentAccount().Client->SetStatus(quint8(presence::Offline));
        CurrentAccount().Client->Disconnect();
    }
    mainthread::SetShuttingDown(true); // both network loops end
    if (CurrentAccount().Client && !CurrentAccount().Client->UserName.isEmpty() &&
        !CurrentAccount().UserDir.isEmpty()) {
        TIniFile ini(usercfg::PathIn(CurrentAccount().UserDir));
        WriteMainGeometry(ini, {x(), y(), width(), height()});
    }
    for (QTimer* timer : {Timer_Server, Timer_Leave, Timer_HideShow, Timer_AutoConnect, Timer6, Timer7})
        if (timer)
            timer->stop();
    if (SignIn)
        SignIn->Probe.reset();
    if (SearchBox)
        SearchBox->StopAndHide();
    if (m_pendingView)
        m_pendingView->DropTrayIcon();
    if (auto* hotkey = findChild<TGlobalHotkey*>(QStringLiteral("MainHotkey")))
        hotkey->Unregister();
    ShutdownTransModule(); // logout from the file server, TransServer.dat written
    ExitProcess(1);
}
