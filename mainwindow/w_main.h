#pragma once
// Tform_main: the program's main window. While signed out it shows the login panel;
// after sign-in the directory pages with the colleague, meeting, recent-contact and
// address-book directories. It owns the session's handlers: every packet passes
// DispatchServerCommand.
#include "mainwindow/DirectoryBars.h"
#include "mainwindow/DirectoryIcons.h"
#include "mainwindow/DirectoryMenus.h"
#include "mainwindow/GroupBarNode.h"
#include "mainwindow/LoginProfile.h"
#include "mainwindow/Presence.h"
#include "mainwindow/QuickSearchBox.h"
#include "mainwindow/ServerDispatch.h"
#include "mainwindow/SignInFlow.h"
#include "mainwindow/UserSettings.h"
#include "platform/IdleTime.h"

#include <QDateTime>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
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
class TNetAutoCheck;
class TQvAction;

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

    // Presence and session upkeep (w_main_presence.cpp).
    std::unique_ptr<TPresenceKeeper> Presence;
    std::unique_ptr<IIdleSource> IdleSource;
    TLogindWatcher* Logind = nullptr;
    QTimer* Timer_Leave = nullptr;
    QMenu* PopupMenu7 = nullptr;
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
    QMenu* PopupMenu5 = nullptr;
    QMenu* PopupMenumeetingtitle = nullptr;
    QMenu* PopupMenu6 = nullptr;
    bool MeetingTabSelected = false; // the meeting tab, not the recent contacts, is shown
    void BuildDirectoryMenus();
    TUCGroupBar* CurrentMeetingTree() const;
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
    void N37Click();
    void N7Click();
    // The card of a meeting, multi-person chat or vote row: title and creator.
    void PaintMeetingCard(QPainter& painter, const QRect& rect, TBarNode* node);

    // IPresenceView (ShowInformation above)
    bool IsTransferRunning() const override;
    void SetAllOffline() override;
    void ShowPresence(int presence) override;
    void ShowReconnecting(bool reconnecting) override;

    // The login fragment of a login request for a presence.
    QString LoginFragment(int status) const;
    // Ids of the colleague directory (each once, in directory order).
    QStringList ColleagueIds() const;

signals:
    void mainUIEntered();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void BuildLoginPanel();
    void BuildMainPanels();
    void FormShow();
    void WireSession();
    void WireSubsystems();
    void WirePresence();
    void WireSearch();
    void WirePopups();
    void ShowOwnName();

    bool m_shown = false;
    QString m_skinColor;
};
