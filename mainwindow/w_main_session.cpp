// Tform_main: the entry into the main user interface and what the dispatcher asks of the
// main window.
#include "mainwindow/w_main.h"

#include "conversations/ConversationServices.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "core/VideoMeetings.h"
#include "core/WriteLog.h"
#include "core/u_Resource.h"
#include "filetransfer/UModDispatch.h"
#include "mainwindow/OwnPicture.h"
#include "mainwindow/PendingView.h"
#include "mainwindow/TrayIcon.h"
#include "mainwindow/w_viewfriend.h"
#include "platform/GlobalHotkey.h"
#include "platform/MessageBox.h"
#include "platform/ui/PeerWindows.h"
#include "services/WorkbenchServices.h"
#include "session/SignInRules.h"
#include "session/directory/RecentContacts.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

void Tform_main::MarkAlive()
{
    if (SignIn)
        SignIn->MarkAlive();
}

void Tform_main::ShowOwnName()
{
    if (!CurrentAccount().Client)
        return;
    ShowPresence(Presence ? Presence->ShownPresence() : int(CurrentAccount().Client->Status));
}

void Tform_main::EnterMainUI()
{
    if (SignIn)
        SignIn->EnterMainUI();
}

void Tform_main::ShowMainView()
{
    setUpdatesEnabled(false);
    Button_login->setEnabled(false);

    CreateEmoticonPicker(this);

    // Unread messages of the inbox.
    int unread = 0;
    if (CurrentAccount().Database && !CurrentAccount().Database->LogConnection.isEmpty()) {
        bool ok = false;
        unread = CurrentAccount().Database->LookupValue(
            CurrentAccount().Database->LogConnection, QStringLiteral("收件表"), 0,
            QStringLiteral("阅读标志=0"), QStringLiteral("count(*)"), {}, &ok);
        if (!ok)
            unread = 0;
    }
    buttonnotread->setText(QString::number(unread));
    // The tray offers the presence menu and names the account.
    if (TQvTrayIcon* tray = m_pendingView ? m_pendingView->Tray() : nullptr) {
        TrayHint = CurrentAccount().Client->UserName;
        tray->SetHint(TrayHint);
        tray->SetMenu(PopupMenu7);
    }
    // An OEM build shows the feedback button only where its branding allows it.
    if (auto* feedback = findChild<QToolButton*>(QStringLiteral("spSkinSpeedButton23")))
        feedback->setVisible(!Branding().OemMode || Branding().EnableShow800);
    CurrentAccount().Client->OnStatusChanged = [this](TQvClient*) { ShowOwnName(); };
    // The own picture: asked for when it is missing or older than the account's.
    if (CurrentAccount().Client->PictureIndex.isEmpty())
        CurrentAccount().Client->PictureIndex = QStringLiteral("0");
    const QString faceFolder = QDir(CurrentAccount().UserDir).filePath(QStringLiteral("face"));
    QDir().mkpath(faceFolder);
    if (Session &&
        OwnPictureStale(CurrentAccount().Client->PictureIndex, faceFolder + QStringLiteral("/self")))
        Session->RequestHeadImage(CurrentAccount().Client->UserId);

    Timer_Server->start();
    Timer_AutoConnect->start();
    Timer_Leave->start();
    Timer6->start();

    LoadUserSettings(CurrentAccount().UserDir, *this,
                     findChild<TGlobalHotkey*>(QStringLiteral("MainHotkey")));

    panel_login->hide();
    Panel_top->show();
    Panel_left->show();
    Pages->show();
    Panel_bottom->show();
    ShowPage(0);
    ShowOwnName();
    setUpdatesEnabled(true);

    if (!VoipWindow)
        VoipWindow = CreateVoipWindow(this);
    emit mainUIEntered();
}

void Tform_main::LoadRecentContacts()
{
    if (RecentContacts)
        RecentContacts->Load(CurrentAccount().Database);
    ReleaseHeldMeetingRecords(); // the meeting lists have just come
}

void Tform_main::ShowColleagueDetails(const command::TColleagueDetails& details)
{
    // Never modal: the receive thread waits until this handler returns.
    auto* view = new TForm_viewfriend(details, this);
    view->show();
}

void Tform_main::ShowInformation(const QString& text)
{
    // Reached from network events (a content check, the sign-in): never waits for the user.
    TSkinMessage::Notify(this, text);
}

void Tform_main::ShowInformationThen(const QString& text, std::function<void()> answered)
{
    TSkinMessage::Notify(this, text, TMessageKind::Information, QStringLiteral("提示"),
                         [answered = std::move(answered)](int) { answered(); });
}

QStringList Tform_main::ColleagueIds() const
{
    TMemberList list;
    Bars.ColleagueBar->GetMemberList(list, nullptr, true);
    QStringList ids;
    for (const TMemberEntry& entry : list)
        if (!ids.contains(entry.ID))
            ids << entry.ID;
    return ids;
}

void Tform_main::DisableOfficeTools()
{
    // 办公OA and 工作日志: their grid buttons and their main-menu entries.
    for (const char* name : {"spSkinSpeedButton5", "spSkinSpeedButton9"})
        if (auto* button = findChild<QToolButton*>(QString::fromLatin1(name)))
            button->setEnabled(false);
    for (const char* name : {"Mi_Tools1", "Mi_Tools5"})
        if (QAction* entry =
                PopupMainMenu ? PopupMainMenu->findChild<QAction*>(QString::fromLatin1(name)) : nullptr)
            entry->setEnabled(false);
}

void Tform_main::HidePaymentButton()
{
    if (auto* payment = findChild<QToolButton*>(QStringLiteral("spSkinSpeedButton27")))
        payment->hide();
}

void Tform_main::SetColleagueSortEnabled(bool enabled)
{
    Bars.ColleagueBar->SetSortEnabled(enabled);
}

int Tform_main::ScreenWidth() const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 1024;
}

void Tform_main::SetMainGeometry(const TMainGeometry& geometry)
{
    // The stored client size may be narrower than this window's controls need; the window
    // then keeps its whole width on the screen.
    resize(qMax(geometry.ClientWidth, minimumSizeHint().width()), geometry.ClientHeight);
    const int left = qMin(geometry.Left, ScreenWidth() - width() - 10);
    move(qMax(0, left), geometry.Top);
    // Another client's main window may stand at the stored place (a second and a third
    // account of one desk): this one then opens beside it.
    if (m_peerWindows)
        m_peerWindows->Place();
}

void Tform_main::ApplySkin(const QString& colour)
{
    if (colour == m_skinColor || !CurrentAccount().Data)
        return;
    const QString file = AppPaths().SkinsDir + colour + u'/' + colour + QStringLiteral(".skn");
    if (CurrentAccount().Data->spSkinData1.LoadFromFile(file)) {
        CurrentAccount().Data->spSkinData1.Apply();
        m_skinColor = colour;
        SkinApplied(colour);
    }
}
