#pragma once
// Tform_main: the program's main window. While signed out it shows the login panel;
// after sign-in the directory pages with the colleague, meeting, recent-contact and
// address-book directories. It owns the session, whose handlers every packet passes.
#include "core/U_BaseClass.h"
#include "mainwindow/DirectoryBars.h"
#include "mainwindow/DirectoryIcons.h"
#include "mainwindow/DirectoryMenus.h"
#include "mainwindow/EdgeDock.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/QuickSearchBox.h"
#include "mainwindow/ReminderTick.h"
#include "platform/IdleTime.h"
#include "session/ActionCallbacks.h"
#include "session/Conversations.h"
#include "session/IncomingMessage.h"
#include "session/LoginProfile.h"
#include "session/OwnPresence.h"
#include "session/PushedChanges.h"
#include "session/ServerDispatch.h"
#include "session/Session.h"
#include "session/SignInFlow.h"
#include "session/UserSettings.h"
#include "session/directory/GroupBarNode.h"
#include "session/directory/PendingMessages.h"
#include "session/directory/RecentContacts.h"

#include <QDateTime>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QAbstractButton;
class QCheckBox;
class IArrivalPopup;
class QDBusConnection;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class IDirectoryActions;
class TChatOpener;
class TPendingView;
class TChatRouter;
class TNewMessageSound;
class TDirectoryCards;
class TEdgeDocking;
class TDirectoryCommands;
class TAddressBookPage;
struct TLoginPanelState;
class TMainPages;
class TOwnPicture;
class TSkinStrip;
class TReminderBar;
class TSessionCleanup;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class TLogindWatcher;
namespace placement {
class TPeerWindowKeeper;
}
class TWindowMessageEvent;
class QTextEdit;
struct TMemberEntry;

class Tform_main : public QWidget,
                   public IMainWindowSwitches,
                   public IUserSettingsWindow,
                   public ISignInView,
                   public IPresenceView {
    Q_OBJECT
public:
    explicit Tform_main(QWidget* parent = nullptr);
    ~Tform_main() override;

    // Ends the process; replaced by tests so that closing the window can be observed.
    std::function<void(int)> ExitProcess;

private:
    // Login panel controls (w_main.cpp). Scripted runs and tests find them by object name
    // (findChild<QComboBox*>("ComboBox_userid"), ...).
    QWidget* panel_login = nullptr;
    QLabel* Label_userid = nullptr;
    QComboBox* ComboBox_userid = nullptr;
    QLabel* Label_userpass = nullptr;
    QLineEdit* spSkinPasswordEdit1 = nullptr;
    QLabel* Label_compid = nullptr;
    QLineEdit* Edit_compid = nullptr;
    QLabel* Label_loginstatus = nullptr;
    QToolButton* Button_loginstatus = nullptr;
    QLabel* Png_login = nullptr;
    QLabel* Image_login = nullptr;
    QPushButton* Button_login = nullptr;
    QCheckBox* RememberPass = nullptr;
    QCheckBox* AutoLoginCheckRadioBox = nullptr;
    QLabel* Label_gate = nullptr;
    QMenu* PopupMenu8 = nullptr;
    QTimer* Timer7 = nullptr;
    // The login panel's fields as the saved-login helpers see them.
    TLoginPanelState LoginPanelState() const;

    // Main user interface (found by object name too).
    QWidget* Panel_top = nullptr;
    QWidget* Panel_left = nullptr;
    QWidget* Panel_bottom = nullptr;
    QLabel* Label_ShowLoginerName = nullptr;
    QLabel* buttonnotread = nullptr;
    QStackedWidget* Pages = nullptr;
    TDirectoryImages StateImages;
    std::unique_ptr<TDirectoryLists> DirectoryLists;
    QTimer* Timer_Server = nullptr;
    QTimer* Timer_AutoConnect = nullptr;
    QTimer* Timer6 = nullptr;
    QPointer<QWidget> VoipWindow;
    int LoginStatusImage = 0; // image index of the status button: 0 online, 1 away, 2 hidden
    int PageIndex = 0;

public:
    TDirectoryImages SmallImageList;
    TDirectoryBars Bars;

    // Sign-in: the flow keeps its state (FirstSignIn, ChosenStatus, LoginFailText,
    // LastAliveTime, the probe); the handlers below delegate to it.
    std::unique_ptr<TSignInFlow> SignIn;
    // The session: its dispatcher, the typed events of the server's and peers' packets and
    // the requests to the server (made and connected by the wiring).
    std::unique_ptr<TSession> Session;
    TServerDispatcher* Dispatcher = nullptr; // the session's

    // Feature launchers (w_main_launchers.cpp): the main menu ("PopupMainMenu") and the
    // buttons that open other features through the launcher table.
    void ShowMainMenu();

    // Sign-in.
    void ComboBox_useridChange();
    void Button_loginClick();
    void Timer7Timer();
    void Label_gateClick();
    void MenuItem1Click(int tag);
    void SetLoginControlsVisible(bool visible) override;
    void ShowLoginScreen() override;
    void ClientReconnected();
    void ChangePresence(int presence);
    void ShowPage(int index);

    // The session's replies to the directories, the client and the window (w_main_wiring.cpp).
    void WireSessionReplies();
    // What the session's replies do to the window (connected by the wiring).
    // Tform_main.LastAliveTime := now (keep-alive mark).
    void MarkAlive();
    bool MainUIEntered() const { return SignIn && SignIn->MainUIEntered; }
    void SetMainUIEntered(bool entered)
    {
        if (SignIn)
            SignIn->MainUIEntered = entered;
    }
    // The first organisation list after a sign-in enters the main user interface.
    void EnterMainUI();
    // Tform_main.ColleagueList := every colleague of ColleagueBar, all groups.
    void RefreshColleagueList();
    void LoadRecentContacts();
    // A new, non-modal, read-only details window per reply.
    void ShowColleagueDetails(const command::TColleagueDetails& details);
    void ShowInformation(const QString& text) override;
    void ShowInformationThen(const QString& text, std::function<void()> answered) override;

    // IMainWindowSwitches
    void DisableOfficeTools() override;
    void HidePaymentButton() override;
    void SetColleagueSortEnabled(bool enabled) override;

    // IUserSettingsWindow
    int ScreenWidth() const override;
    void SetMainGeometry(const TMainGeometry& geometry) override;
    bool LoadTitlePicture(const QString& path) override;
    void ApplySkin(const QString& colour) override;

    // --- Incoming messages, opening conversations, pending list and tray ---------------------
    // (w_main_incoming.cpp, w_main_open.cpp, w_main_pending.cpp; the objects TChatRouter
    // "ChatRouter", TChatOpener "ChatOpener" and TPendingView "PendingView")
    TPendingMessages PendingMessages;
    std::unique_ptr<TRecentContacts> RecentContacts;
    // Plays a sound file (asynchronously); replaced by tests.
    std::function<void(const QString& file)> PlaySoundFile;
    // Shows a toast (title, text, link target); replaced by tests.
    std::function<void(const QString& title, const QString& text, const QString& link)> ShowToast;

    void ColleaguesLoaded();
    void AddRecentContact(TBarNode* group, const QString& id, bool store);
    // Offers once a session to clear quiet multi-person chats (TSessionCleanup "SessionCleanup").
    void OfferSessionCleanup();

    void OpenFriendTalk(TUCGroupBar* tree, TBarNode* node);
    void OpenMeetingTalk(TUCGroupBar* tree, TBarNode* node) { OpenMeetingTalkEx(tree, node, nullptr); }
    // "发起投票" of the meeting directory's group menu: the vote window without participants.
    void N8Click();
    // "发起投票" of the colleague directory: the vote window with these colleagues.
    void N14Click(const TMemberList& colleagues);
    TUCGroupBar* CurrentMeetingTree() const;
    void SendFileToFriend(TBarNode* node);
    void ViewFriendDetails(TBarNode* node);
    void OpenTalkHistory(TUCGroupBar* tree, TBarNode* node);
    void CollectSelectedContacts(TUCGroupBar* tree, QList<TMemberEntry>& list);
    void DirectoryNodeDblClick(TUCGroupBar* tree, TBarNode* node);
    // Opens the conversation of a node of any directory (arrival pop-up, preview, tray).
    void OpenNodeConversation(TBarNode* node);

    void TrayDblClick();
    void TrayMouseMove();
    bool IsTransferRunning() override;
    // The arrival pop-up (made with the window; its hooks set by the wiring).
    IArrivalPopup* ArrivalPopupWindow() const;

private:
    QPointer<QWidget> ArrivalPopup;
    bool TransferRunningFlag = false;
    TSessionCleanup* m_cleanup = nullptr;
    void DeliverLine(const QString& key, TChatLine line, TBarNode* node, bool previewable,
                     bool autoOpen = true);
    void ReleaseHeldMeetingRecords();
    void ShowWindowShake(const QString& senderId);
    void PlayNewMessageSound();
    // With a target (the preview's display) the meeting's unread lines go there; returns the
    // lines shown there.
    int OpenMeetingTalkEx(TUCGroupBar* tree, TBarNode* node, QTextEdit* target);
    void OpenTicket(TUCGroupBar* tree, TBarNode* node);
    // The pending list (the pending view follows it).
    void AddPending(int imageIndex, TBarNode* node);
    void RemovePending(TBarNode* node);
    void RefreshTrayIcon();
    // File-transfer events of the transfer library (name=value lines; "Result" written for
    // "QUCInfo") and the colleagues tree's status-picture callback.
    void HandlePeerLinkEvent(QStringList& lines);
    void HandlePeerLinkFileRequest(const QString& groupId, const QString& ucid);
    void ShowPeerLinkStatus(const QString& groupId, const QString& ucid, const QString& text);
    void MirrorStatusImage(const QStringList& lines);
    void WireTransfers();
    // The main window's own window messages (WM_TRAY_BLINK, WM_OPEN_TALK, ...); true when handled.
    bool HandleMainWindowMessage(TWindowMessageEvent& message);

public:
    // --------------------------------------------------------------------------------------------

    // ISignInView (ShowInformation, SetLoginControlsVisible and ShowLoginScreen above)
    bool AskYesNo(const QString& question) override;
    void ShowFailure(const QString& text) override;
    void FocusField(TSignInField field) override;
    void SetLoginButtonEnabled(bool enabled) override;
    bool LoginPanelVisible() const override;
    int StatusButtonImage() const override;
    void ShowOwnPresence() override;
    void AccountAccepted() override;
    void ShowMainView() override;
    void StartReconnectDisplay() override;
    bool HasPendingMessages() const override { return !PendingMessages.IsEmpty(); }
    void SavedLoginForgotten() override;

    // Presence and session upkeep (w_main_presence.cpp).
    std::unique_ptr<TPresenceKeeper> Presence;
    std::unique_ptr<IIdleSource> IdleSource;
    TLogindWatcher* Logind = nullptr;
    QTimer* Timer_Leave = nullptr;
    QString TrayHint;
    void Mi_OnlineClick();
    void Mi_OfflineClick();
    void Mi_HideClick();
    void Mi_LeaveClick();
    void Label_ShowLoginerNameClick();
    // The four presence entries (online, offline, hidden, away) under these object names.
    void AddPresenceEntries(QMenu* menu, const std::array<const char*, 4>& names);
    void Timer_LeaveTimer();
    // The automatic-away tick looks again at once (a changed setting or presence), when it
    // is running.
    void RecheckLeave();
    void Timer_AutoConnectTimer();
    // Power events of the login manager: suspend, resume.
    void HandlePowerEvent(bool suspending);
    // Watches the login manager on a bus (the system bus unless a test gives another).
    void WatchLogind(const QDBusConnection& bus);

    // Skin colours (w_main_layout.cpp).
    void ChooseSkin(const QString& colour);
    const QString& SkinColor() const { return m_skinColor; }

    // Pages (w_main_layout_pages.cpp; TMainPages, object name "MainPages"); ShowPage above.
    void TabPictureClick(int tag);
    // The caption and icon of an arrival pop-up button for a contact.
    void FitContactButton(QAbstractButton* button, TBarNode* node);
    // Closing (w_main_presence.cpp): refused while a transfer runs; then the fixed order.
    bool FormCloseQuery();
    void FormClose();
    // The desktop session ends: the program ends too, even while a transfer runs.
    void HandleEndSessionQuery();

    // Directory menus (w_main_menus.cpp): the menus and their commands are
    // TDirectoryCommands' (object name "DirectoryCommands"); the handlers forward to it.
    void PopupMenu10Popup();
    void PopupMenu5Popup();
    void PopupMenumeetingtitlePopup();
    void PopupMenu6Popup();
    void N41Click();
    void N37Click();
    void N7Click();
    // IPresenceView (ShowInformation above)
    void SetAllOffline() override;
    void ShowPresence(int presence) override;
    void ShowReconnecting(bool reconnecting) override;
    int LinkBackShownMs = 10000; // how long "已重新连接到服务器" stays

    // The login fragment of a login request for a presence.
    QString LoginFragment(int status) const;
    // Ids of the colleague directory (each once, in directory order).
    QStringList ColleagueIds() const;

    // --- Outgoing delivery, action callbacks and pushed changes ---
    std::unique_ptr<TPushedChanges> PushedChanges;
    std::unique_ptr<TActionCallbacks> ActionCallbacks;
    // The common failure handler of posted actions: the session's.
    void ActionFailed(TQvAction* action);
    void ShowVoteView(const command::TVoteState& state); // 144
    void LeaveMeeting(TBarNode* node);
    void DeleteVote(TBarNode* node);

signals:
    void mainUIEntered();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool m_upgradeAccepted = false;     // the update question was answered "Yes" (AskYesNo)
    QStringList m_unreadableSignInTold; // files of the saved sign-in found damaged, told once
    void TellUnreadableSignIn(const QString& iniPath);
    void FormCreate();
    void BuildLoginPanel();
    void BuildMainPanels();
    void FormShow();
    void WireSession();
    void WireSubsystems();
    void WirePresence();
    void WireSearch();
    void WirePopups();
    void WireLaunchers();
    void WireIncoming();
    void WireChatRouter();
    void WireChatOpener();
    void WirePendingView();
    TPendingView* m_pendingView = nullptr;
    TChatOpener* m_opener = nullptr;
    TChatRouter* m_router = nullptr;
    TNewMessageSound* m_sound = nullptr;
    // The vote windows' road to the server.
    void UpdateWaitingTitle();
    // The key that names a directory entry to windows and window messages: which directory
    // ("1:" colleagues, "2:" meetings, chats and votes) and the entry's id, never its node.
    static QString EntryKey(const TBarNode* node);
    // The node that holds a key's id in its directory now; nullptr when none (a reloaded
    // directory without that id).
    TBarNode* NodeOfKey(const QString& key) const;
    void WireOutgoing();
    void ShowOwnName();

    bool m_shown = false;
    // Directory menus (w_main_menus.cpp).
    void BuildDirectoryMenus();
    std::unique_ptr<IDirectoryActions> m_directoryActions;
    TDirectoryCommands* m_directoryCommands = nullptr;
    // The address-book page (w_main_addressbook.cpp; object name "AddressBookPage").
    void BuildAddressBook();
    TAddressBookPage* m_addressBook = nullptr;

public:
    void LoadAddressBook();
    void ReloadAddressBook();
    TAddressBookPage* AddressBookPage() const { return m_addressBook; }

private:
    // Hover card and balance pop-up (w_main_popups.cpp).
    TDirectoryCards* m_cards = nullptr;
    QToolButton* spSkinSpeedButton2 = nullptr; // the balance button
    // Reminders bar (w_main_reminders.cpp; object name "ReminderBar").
    TReminderBar* m_reminders = nullptr;
    QToolButton* ButtonReminder = nullptr;
    void SetupReminders();
    void RemindVotes();
    void HideHoverCard();

    // Feature launchers (w_main_launchers.cpp).
    QMenu* PopupMainMenu = nullptr;
    QMenu* PopupMenu7 = nullptr; // the presence menu (w_main_presence.cpp)
    QToolButton* MenuButton = nullptr;
    void Launch(const QString& launcherId);

    // The search box (w_main_search.cpp): "Edit1" and its list "FindResultList".
    std::unique_ptr<TQuickSearchBox> SearchBox;
    void BuildSearchBox();
    void OpenSearchedContact(int kind, const QString& id);

    // Skin colours (w_main_layout.cpp; TSkinStrip).
    TSkinStrip* m_skinStrip = nullptr;
    QPixmap TitlePicture;
    void BuildSkinStrip();
    // A directory with nothing to show says so.
    void AddEmptyNotes();
    void ShowSkinList(bool show);
    // After a skin file was loaded: saved for the account, told to the chat windows, its
    // pictures shown.
    void SkinApplied(const QString& colour);

    // Pages, tab pictures, own picture, branding and edge docking (w_main_layout_pages.cpp).
    TMainPages* m_pages = nullptr;
    TOwnPicture* m_ownPicture = nullptr;
    QLabel* Image_self = nullptr;
    TEdgeDocking* m_docking = nullptr;
    // Keeps this window off the other running clients' main windows.
    placement::TPeerWindowKeeper* m_peerWindows = nullptr;
    QTimer* Timer_HideShow = nullptr; // the docking's
    void BuildPages();
    void BuildOwnPicture();
    // The top and bottom bars once every unit has put its controls there.
    void ArrangeBars();
    void SelectTab(int tag);
    void DrawTabPictures(const QString& colour, int tag);
    void TabPictureEnter(int tag);
    void TabPictureLeave(int tag);
    void ApplyBranding();
    void ShowOwnPicture(int presence);
    void Timer_HideShowTimer();

    QString m_skinColor;
};
