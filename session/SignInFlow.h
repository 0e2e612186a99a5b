#pragma once
#include "filetransfer/UModDispatch.h"
#include "session/commands/LoginReply.h"
#include <functional>
// The road from the login panel to the signed-in session and back, without a window: the
// connection probe, the connect with its fallback over the server list, the login request
// and its reply, the first and the resumed session, the re-login after a reconnect and
// the keep-alive. The main window's handlers delegate here; the flow reaches the window
// only through ISignInView, so a test drives it with a recording view.
//
// Main thread only. Every step that waits (the probe, the fallback connects, the reply)
// returns to the event loop; a cancel between two steps ends the flow there.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>

class TNetAutoCheck;
class TQvAction;
class TQvClient;
class TSeverInfo;

enum class TSignInState {
    Idle,          // login panel, nothing running
    Probing,       // the probe looks for a reachable server
    Connecting,    // connecting to the chosen server or the fallbacks
    AwaitingReply, // the login request is queued; waiting for reply 120
    SignedIn,      // a login reply accepted the account
};

enum class TSignInField { Account, Password, CompanyCode };

// What the sign-in needs of the main window.
class ISignInView {
public:
    virtual ~ISignInView() = default;
    // An information box.
    virtual void ShowInformation(const QString& text) = 0;
    // Shows text as ShowInformation does and calls answered once the user has answered it.
    virtual void ShowInformationThen(const QString& text, std::function<void()> answered)
    {
        ShowInformation(text);
        answered();
    }
    // A failure's message (a warning box in the window).
    virtual void ShowFailure(const QString& text) { ShowInformation(text); }
    // A Yes/No question; true for Yes.
    virtual bool AskYesNo(const QString& question) = 0;
    virtual void FocusField(TSignInField field) = 0;
    // true: the inputs shown and the button "登录"; false: the animation and "取消".
    virtual void SetLoginControlsVisible(bool visible) = 0;
    virtual void SetLoginButtonEnabled(bool enabled) = 0;
    virtual bool LoginPanelVisible() const = 0;
    // The status button's image: 0 online, 1 away, 2 hidden.
    virtual int StatusButtonImage() const = 0;
    // Back to the login panel (a refused version after the main user interface).
    virtual void ShowLoginScreen() = 0;
    // The own name and presence changed.
    virtual void ShowOwnPresence() = 0;
    // The first login reply of a sign-in accepted the account: save the login panel's
    // settings and bring the window forward.
    virtual void AccountAccepted() = 0;
    // The window's half of entering the main user interface: pages, timers, settings.
    virtual void ShowMainView() = 0;
    // The reconnect display's timer is switched on (when it is off).
    virtual void StartReconnectDisplay() = 0;
    // Whether received messages still wait to be read (asked before an update ends the program).
    virtual bool HasPendingMessages() const { return false; }
    // The server refused the account or its password: the saved password and the automatic
    // sign-in were dropped; the login panel unticks "保存密码" and "自动登录".
    virtual void SavedLoginForgotten() {}
};

// The sign-in inputs as typed.
struct TSignInInputs {
    QString Account;
    QString Password;
    QString CompanyCode;
};

class TSignInFlow : public QObject {
    Q_OBJECT
public:
    TSignInFlow(TQvClient& client, TSeverInfo& servers, ISignInView& view, QObject* parent = nullptr);
    ~TSignInFlow() override;

    TSignInState State() const { return m_state; }
    bool Running() const { return m_state != TSignInState::Idle; }

    // Sign-in state shared with the session upkeep.
    bool FirstSignIn = false;
    int ChosenStatus = 0; // presence sent in every login: 0 online, 2 hidden, 3 away
    QString LoginFailText;
    QDateTime LastAliveTime; // last login or balance reply (AppClock)
    bool MainUIEntered = false;
    std::unique_ptr<TNetAutoCheck> Probe;
    // The file-transfer library's folders; empty skips its set-up (tests of the flow alone).
    QString TransferProgramDir;
    // The file-transfer library's callback handed over at every file-server login.
    TPeerLinkCallback PeerLinkCallback;

    // The login button: starts a sign-in, or cancels the one that runs.
    void LoginClicked(const TSignInInputs& inputs);
    // Probe completion: connect (with fallback) and post the login.
    void ConnectAndLogin();
    // The login reply (120): the decoded one, or a body that is decoded first.
    void HandleLoginReply(const command::TLoginReply& reply);
    void HandleLoginReply(const QString& body);
    void LoginActionFailed();
    void HandleLoginFailure();
    // The first successful reply of a sign-in: the account's databases are checked (on a
    // worker when a file must be read whole, while the window goes on), then the first
    // requests are posted and the databases opened.
    void StartFirstSession();
    void ResumeSession();
    // The first organisation list after a sign-in.
    void EnterMainUI();
    // The receive thread has a new link: sign in again with the same account.
    void ClientReconnected();
    // The server timer: queries and the keep-alive rule (2 minutes without a sign of life
    // drop the link; the receive thread reconnects).
    void ServerTick();
    void MarkAlive();
    void ChangePresence(int presence);
    // The login fragment of a login request for a presence; a presence change while
    // signed out also names the own picture.
    QString LoginFragment(int status, bool withPicture = false) const;

signals:
    void stateChanged(TSignInState state);

private:
    void setState(TSignInState state);
    void cancel();
    void tryFallback(int index);
    // Connects without blocking; then(connected) runs for the newest attempt only.
    void connectThen(std::function<void(bool connected)> then);
    void connected();
    void postLogin();
    void postWithLoginFailure(std::unique_ptr<TQvAction> action);
    // The check of the account's databases for this sign-in came to its end.
    void accountChecked(quint64 attempt);
    // The first requests, the account's databases opened, the account accepted.
    void continueFirstSession();

    TQvClient& m_client;
    TSeverInfo& m_servers;
    ISignInView& m_view;
    TSignInState m_state = TSignInState::Idle;
    quint64 m_connectAttempt = 0; // the newest connectThen; older answers are stale
    struct TAccountCheck;
    std::unique_ptr<TAccountCheck> m_check; // the account's databases read on a worker
    quint64 m_checkAttempt = 0;             // the newest check; older verdicts are stale
};
