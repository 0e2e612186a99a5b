#pragma once
// Tform_main: the program's main window. While signed out it shows the login panel;
// after sign-in the directory pages with the colleague, meeting, recent-contact and
// address-book directories. It owns the session's handlers: every packet passes
// DispatchServerCommand.
#include "conversations/w_ShowSimpleArriveMessage.h"
#include "core/U_BaseClass.h"
#include "mainwindow/ActionCallbacks.h"
#include "mainwindow/ChatRecords.h"
#include "mainwindow/DirectoryBars.h"
#include "mainwindow/DirectoryIcons.h"
#include "mainwindow/DirectoryMenus.h"
#include "mainwindow/EdgeDock.h"
#include "mainwindow/GroupBarNode.h"
#include "session/IncomingMessage.h"
#include "session/LoginProfile.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/PendingMessages.h"
#include "session/Presence.h"
#include "mainwindow/PushedChanges.h"
#include "mainwindow/QuickSearchBox.h"
#include "mainwindow/ReminderTick.h"
#include "session/Conversations.h"
#include "session/ServerDispatch.h"
#include "session/SignInFlow.h"
#include "session/UserSettings.h"
#include "platform/IdleTime.h"

#include <QDateTime>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QAbstractButton;
class QCheckBox;
class TImageEx;
class QDBusConnection;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class TForm_hint;
class TForm_showfreemoney;
class QPainter;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class TLogindWatcher;
class TForm_othertalk;
class TForm_voip;
class TQvTrayIcon;
class TWindowMessageEvent;
class QTextEdit;
struct TMemberEntry;
class TNetAutoCheck;

// The colour of the strip at x: four equal parts, blue, grey, green, red; blue outside.
QString SkinColourAt(int x, int stripWidth);

class Tform_main : public QWidget,
                   public IDispatchWindow,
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

    // Login panel controls (public so that scripted runs and tests can drive them).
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

    // Main user interface.
    QWidget* Panel_top = nullptr;
    QWidget* Panel_left = nullptr;
    QWidget* Panel_bottom = nullptr;
    QLabel* Label_ShowLoginerName = nullptr;
    QLabel* buttonnotread = nullptr;
    QStackedWidget* Pages = nullptr;
    QWidget* ImPage = nullptr;
    QWidget* AddressPage = nullptr;
    TDirectoryImages SmallImageList;
    TDirectoryImages StateImages;
    TDirectoryBars Bars;
    std::unique_ptr<TDirectoryListsAdapter> DirectoryLists;
    QTimer* Timer_Server = nullptr;
    QTimer* Timer_AutoConnect = nullptr;
    QTimer* Timer6 = nullptr;
    QPointer<QWidget> VoipWindow;
    int LoginStatusImage = 0; // image index of the status button: 0 online, 1 away, 2 hidden
    int PageIndex = 0;

    // Sign-in: the flow keeps its state (FirstSignIn, ChosenStatus, LoginFailText,
    // LastAliveTime, the probe); the handlers below delegate to it.
    std::unique_ptr<TSignInFlow> SignIn;
    std::unique_ptr<TServerDispatcher> Dispatcher;

    // Feature launchers (w_main_launchers.cpp): the main menu, the presence menu and the
    // buttons that open other features through the launcher table.
    QMenu* PopupMainMenu = nullptr;
    QMenu* PopupMenu7 = nullptr;
    QToolButton* MenuButton = nullptr;
    void Launch(const QString& launcherId);
    void ShowMainMenu();

    // Sign-in.
    void ComboBox_useridChange();
    void Button_loginClick();
    void Timer7Timer();
    void Label_gateClick();
    void MenuItem1Click(int tag);
    void SetLoginControlsVisible(bool visible) override;
    void ShowLoginScreen() override;
    void ConnectAndLogin();
    void LoginActionFailed();
    void HandleLoginFailure();
    void StartFirstSession();
    void ResumeSession();
    void HandleLoginReply(const QString& body);
    void ClientReconnected();
    void ChangePresence(int presence);
    void ShowPage(int index);

    // The session's receive handler: every push, reply and peer packet.
    void DispatchServerCommand(quint8 code, const QByteArray& body);

    // IDispatchWindow
    void MarkAlive() override;
    bool MainUIEntered() const override { return SignIn && SignIn->MainUIEntered; }
    void SetMainUIEntered(bool entered) override
    {
        if (SignIn)
            SignIn->MainUIEntered = entered;
    }
    void EnterMainUI() override;
    void RefreshColleagueList() override;
    void LoadRecentContacts() override;
    void ShowColleagueDetails(const TColleagueDetails& details) override;
    void ShowInformation(const QString& text) override;
    IMainWindowSwitches* ParameterSwitches() override { return this; }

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
    // (w_main_incoming.cpp, w_main_open.cpp, w_main_pending.cpp)
    TPendingMessages PendingMessages;
    TIncomingDuplicates IncomingDuplicates;
    std::unique_ptr<TRecentContacts> RecentContacts;
    QPointer<TForm_ShowSimpleArriveMessage> ArrivalPopup;
    TQvTrayIcon* TrayIcon = nullptr;
    QMenu* PopupMenu5 = nullptr; // colleague member menu
    QMenu* PopupMenu6 = nullptr; // item menu of the meeting and recent-contacts directories
    int HistoryCounter = 0;      // texts received from telephone numbers this run
    bool TransferRunningFlag = false;
    // Plays a sound file (asynchronously); replaced by tests.
    std::function<void(const QString& file)> PlaySoundFile;
    // Shows a toast (title, text, link target); replaced by tests.
    std::function<void(const QString& title, const QString& text, const QString& link)> ShowToast;
    // The candidates of the session clean-up: multi-person chat ids, each followed by ",".
    QString InactiveSessions;

    void ReceiveFriendMessage(const QString& body);
    void ReceiveMeetingMessage(const QString& body);
    // The delivery identity of a received message, empty for one delivered before.
    QString AdmitIncoming(int command, const TIncomingMessage& message);
    // A colleague may write as soon as the link is up, before the colleague list has come:
    // such messages wait for the list instead of being dropped for an unknown sender.
    bool HoldUntilColleaguesLoaded(int command, const QString& body);
    void ColleaguesLoaded() override;
    QList<QPair<int, QString>> HeldMessages;
    static constexpr int MaxHeldMessages = 500;
    // Meeting messages routed as DeliverLine says; those of a meeting without a node wait in
    // HeldMeetingRecords until ApplyMeetingChange makes it.
    void RouteMeetingRecord(std::unique_ptr<TMeetingTalkRecieve> record);
    static TChatLine LineOf(const TMeetingTalkRecieve& record);
    // A received line of a chat (key of session/Conversations) goes to the conversations for
    // the chat's open window, else (previewable) the open preview, else it is unread: the
    // node flashes and the chat opens by itself (autoOpen and AutoOpenTalkOther) or joins
    // the pending list.
    void DeliverLine(const QString& key, TChatLine line, TBarNode* node, bool previewable,
                     bool autoOpen = true);
    void ReleaseHeldMeetingRecords();
    THeldMeetingRecords HeldMeetingRecords;
    void ShowWindowShake(const QString& senderId);
    void SendAutoReply(qint64 senderId);
    void PlayNewMessageSound();
    void AddRecentContact(TBarNode* group, const QString& id, bool store);
    // Offers once a session (SessionCleanupAskedFor: the account asked) to clear quiet
    // multi-person chats; while another dialog is shown it waits SessionCleanupRetryMs.
    void OfferSessionCleanup();
    QString SessionCleanupAskedFor;
    int SessionCleanupRetryMs = 20000;
    void DeleteInactiveSessions();

    bool FocusTalkWindow(const QString& key);
    void OpenFriendTalk(TUCGroupBar* tree, TBarNode* node);
    void OpenMeetingTalk(TUCGroupBar* tree, TBarNode* node) { OpenMeetingTalkEx(tree, node, nullptr); }
    // With a target (the preview's display) the meeting's unread lines go there; returns the
    // lines shown there.
    int OpenMeetingTalkEx(TUCGroupBar* tree, TBarNode* node, QTextEdit* target);
    // The node's unread lines into the target display; returns how many it shows.
    int ReplayPendingMessages(TBarNode* node, QTextEdit* target);
    void OpenTicket(TUCGroupBar* tree, TBarNode* node);
    // "发起投票" of the meeting directory's group menu: the vote window without participants.
    void N8Click();
    // "发起投票" of the colleague directory: the vote window with these colleagues.
    void N14Click(const TMemberList& colleagues);
    TUCGroupBar* CurrentMeetingTree() const;
    void RequestHeadImage(qint64 colleagueId);
    void SendFileToFriend(TBarNode* node);
    void ViewFriendDetails(TBarNode* node);
    void OpenTalkHistory(TUCGroupBar* tree, TBarNode* node);
    void CollectSelectedContacts(TUCGroupBar* tree, QList<TMemberEntry>& list);
    void DirectoryNodeDblClick(TUCGroupBar* tree, TBarNode* node);
    // Opens the conversation of a node of any directory (arrival pop-up, preview, tray).
    void OpenNodeConversation(TBarNode* node);

    void AddPending(int imageIndex, TBarNode* node);
    void RemovePending(TBarNode* node);
    void RefreshTrayIcon();
    void CreateTrayIcon();
    void TrayDblClick();
    void TrayMouseMove();
    void TrayMouseExit();
    bool IsTransferRunning() override;
    // File-transfer events of the transfer library (name=value lines; "Result" written for
    // "QUCInfo") and the colleagues tree's status-picture callback.
    void HandlePeerLinkEvent(QStringList& lines);
    void HandlePeerLinkFileRequest(const QString& groupId, const QString& ucid);
    void ShowPeerLinkStatus(const QString& groupId, const QString& ucid, const QString& text);
    void MirrorStatusImage(const QStringList& lines);
    void WireTransfers();
    // The main window's own window messages (WM_TRAY_BLINK, WM_OPEN_TALK, ...); true when handled.
    bool HandleMainWindowMessage(TWindowMessageEvent& message);
    // The arrival pop-up (made with the window; its hooks set by the wiring).
    TForm_ShowSimpleArriveMessage* ArrivalPopupWindow() const { return ArrivalPopup.data(); }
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

    // Reminders (w_main_reminders.cpp): the reminder button names the next reminder and
    // opens the reminder calendar; the tick fires due reminders as toasts.
    QToolButton* ButtonReminder = nullptr;
    QTimer* TimerReminder = nullptr;
    std::unique_ptr<TReminderTick> ReminderTick;
    void SetupReminders();
    void LoadTodayReminders();
    void CheckReminders();
    void RemindVotes();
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
    void Timer_LeaveTimer();
    void Timer_AutoConnectTimer();
    // Power events of the login manager: suspend, resume.
    void HandlePowerEvent(bool suspending);
    // Watches the login manager on a bus (the system bus unless a test gives another).
    void WatchLogind(const QDBusConnection& bus);

    // The search box (w_main_search.cpp).
    QLineEdit* Edit1 = nullptr;
    QListWidget* FindResultList = nullptr;
    std::unique_ptr<TQuickSearchBox> SearchBox;
    void BuildSearchBox();
    void OpenSearchedContact(int kind, const QString& id);

    // Skin colours (w_main_layout.cpp).
    QToolButton* Button_ChangeSkin = nullptr;
    QLabel* Panel_SkinList = nullptr;
    QPixmap TitlePicture;
    void BuildSkinStrip();
    // A directory with nothing to show says so.
    void AddEmptyNotes();
    void ShowSkinList(bool show);
    void ChooseSkin(const QString& colour);
    // After a skin file was loaded: saved for the account, told to the chat windows, its
    // pictures shown.
    void SkinApplied(const QString& colour);
    const QString& SkinColor() const { return m_skinColor; }

    // Pages, tab pictures, button grids, own picture, branding and edge docking
    // (w_main_layout_pages.cpp).
    QWidget* Panel_oa = nullptr;    // page 2: the unified-communication buttons
    QWidget* Panel_tools = nullptr; // page 4: the office tools
    QStackedWidget* ImBars = nullptr;
    std::array<TImageEx*, mainlayout::TabPictureCount + 1> TabPictures{}; // 1-15
    mainlayout::TTabPictures TabStates;
    QList<QToolButton*> OaButtons;   // spSkinSpeedButton15-21
    QList<QToolButton*> ToolButtons; // spSkinSpeedButton5-14
    QLabel* Image_self = nullptr;
    QLabel* Image_smallstatus = nullptr;
    QPixmap Image_application; // the default own picture
    QTimer* Timer_HideShow = nullptr;
    TEdgeDock EdgeDock;
    void BuildPages();
    void BuildOwnPicture();
    // The top and bottom bars once every unit has put its controls there.
    void ArrangeBars();
    void SelectTab(int tag);
    void DrawTabPictures(const QString& colour, int tag);
    void TabPictureClick(int tag);
    void TabPictureEnter(int tag);
    void TabPictureLeave(int tag);
    void SizeTabPictures();
    void LayoutPanels();
    void ApplyBranding();
    void ShowOwnPicture(int presence);
    void FitContactButton(QAbstractButton* button, TBarNode* node);
    void Timer_HideShowTimer();
    // Closing (w_main_presence.cpp): refused while a transfer runs; then the fixed order.
    bool FormCloseQuery();
    void FormClose();

    // Hover card and balance pop-up (w_main_popups.cpp).
    TForm_hint* Form_hint = nullptr;
    TForm_showfreemoney* Form_showfreemoney = nullptr;
    QToolButton* spSkinSpeedButton2 = nullptr;
    void ShowColleagueCard(TBarNode* node);
    void ShowMeetingCard(TBarNode* node);
    void DirectoryNodeHover(TUCGroupBar* bar, TBarNode* node);
    void HideHoverCard();

    // Directory menus (w_main_menus.cpp).
    QMenu* PopupMenu10 = nullptr;
    QMenu* PopupMenumeetingtitle = nullptr;
    void BuildDirectoryMenus();
    void PopupMenu10Popup();
    void PopupMenu5Popup();
    void PopupMenumeetingtitlePopup();
    void PopupMenu6Popup();
    bool CheckFeature(const QString& feature);
    // The colleagues a group command addresses; asks first when nothing is selected and
    // they are many (confirmed false when the user declines).
    TMemberList SelectedColleagues(bool* confirmed);
    dirmenu::TColleagueFacts SelectedColleagueFacts() const;
    void ColleagueGroupCommand(const QString& name);
    void ColleagueMemberCommand(const QString& name);
    void MeetingGroupCommand(const QString& name);
    void MeetingItemCommand(const QString& name);
    void N41Click();
    void N37Click();
    void N7Click();
    // The card of a meeting, multi-person chat or vote row: title and creator.
    void PaintMeetingCard(QPainter& painter, const QRect& rect, TBarNode* node);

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
    // The common handlers of posted actions.
    void ActionSucceeded(TQvAction* action);
    void ActionFailed(TQvAction* action);
    // Hands an action to direct delivery (TSendP2pClient) with the colleague directory's
    // recipients; onFail only for chat and meeting messages (their server copy failed).
    void SendToColleagues(std::unique_ptr<TQvAction> action, TQvAction::TActionEvent onFail = {});
    void ApplyProfileChange(const QString& body); // 24
    void ReceivePicture(const QString& body);     // 134
    void ApplyMeetingChange(const QString& body); // 26
    void ApplyVoteChange(const QString& body);    // 43
    void ShowVoteView(const QString& body);       // 144
    void LeaveMeeting(TBarNode* node);
    void DeleteVote(TBarNode* node);
    void NotifyMeetingLeft(TBarNode* node);
    void RemoveMeetingNode(TBarNode* node);
    void FlagNewVote(TBarNode* node);

signals:
    void mainUIEntered();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool m_upgradeAccepted = false; // the update question was answered "Yes" (AskYesNo)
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
    // The vote windows' road to the server.
    void WireVotes();
    void ShowArrivalPopup();
    void UpdateWaitingTitle();
    // The colleague node standing for a node of any directory (recent entries name a colleague).
    TBarNode* ColleagueNodeOf(TUCGroupBar* tree, TBarNode* node) const;
    // Every node of the colleague directory listing this colleague (a colleague may be in
    // several departments); the given node first.
    QList<TBarNode*> ColleagueNodes(TBarNode* node) const;
    void FinishOpening(TUCGroupBar* tree, TBarNode* node);
    // The key that names a directory entry to windows and window messages: which directory
    // ("1:" colleagues, "2:" meetings, chats and votes) and the entry's id, never its node.
    static QString EntryKey(const TBarNode* node);
    // The node that holds a key's id in its directory now; nullptr when none (a reloaded
    // directory without that id).
    TBarNode* NodeOfKey(const QString& key) const;
    void WireOutgoing();
    void ShowOwnName();

    bool m_shown = false;
    QString m_skinColor;
    QString m_baseTitle;
};
