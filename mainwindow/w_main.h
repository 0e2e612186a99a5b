#pragma once
// Tform_main: the program's main window. While signed out it shows the login panel;
// after sign-in the directory pages with the colleague, meeting, recent-contact and
// address-book directories. It owns the session's handlers: every packet passes
// DispatchServerCommand.
#include "mainwindow/DirectoryBars.h"
#include "mainwindow/DirectoryIcons.h"
#include "mainwindow/LoginProfile.h"
#include "mainwindow/ServerDispatch.h"
#include "mainwindow/SignInFlow.h"
#include "mainwindow/UserSettings.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class TNetAutoCheck;
class TQvAction;

class Tform_main : public QWidget,
                   public IDispatchWindow,
                   public IMainWindowSwitches,
                   public IUserSettingsWindow,
                   public ISignInView {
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

    // ISignInView (ShowInformation, SetLoginControlsVisible and ShowLoginScreen above)
    bool AskYesNo(const QString& question) override;
    void FocusField(TSignInField field) override;
    void SetLoginButtonEnabled(bool enabled) override;
    bool LoginPanelVisible() const override;
    int StatusButtonImage() const override;
    void ShowOwnPresence() override;
    void AccountAccepted() override;
    void ShowMainView() override;
    void StartReconnectDisplay() override;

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
    void WireLaunchers();
    void ShowOwnName();

    bool m_shown = false;
    QString m_skinColor;
};
