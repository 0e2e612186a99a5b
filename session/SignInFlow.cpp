#include "session/SignInFlow.h"

#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/NetAutoCheck.h"
#include "core/QvDb.h"
#include "core/QvDb_check.h"
#include "core/SeverInfo.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "core/VideoMeetings.h"
#include "core/WriteLog.h"
#include "core/u_Resource.h"
#include "core/u_Utils.h"
#include "filetransfer/UModDispatch.h"
#include "platform/Clock.h"
#include "session/ChatLog.h"
#include "session/LoginProfile.h"
#include "session/ServerDispatch.h"
#include "session/SignInRules.h"
#include "session/UpdatePrograms.h"
#include "session/UserSettingsLogin.h"

#include <QDir>
#include <QPointer>
#include <QTimer>
#include <thread>

namespace {
constexpr qint64 KeepAliveLimitSecs = 2 * 60;

// A refusal that says the account or its password is wrong (无此用户, 密码错误, 无效用户),
// as opposed to the server's state (busy, restricted, unspecified).
bool refusesCredentials(int status)
{
    return status == 1 || status == 2 || status == 4;
}
} // namespace

// The account's databases read whole on a worker thread; ending it stops the check.
struct TSignInFlow::TAccountCheck {
    qvdb::TCheckStop stop;
    std::thread worker;
    ~TAccountCheck()
    {
        stop.Stop();
        if (worker.joinable())
            worker.join();
    }
};

TSignInFlow::TSignInFlow(TQvClient& client, TSeverInfo& servers, ISignInView& view, QObject* parent)
    : QObject(parent), m_client(client), m_servers(servers), m_view(view)
{
}

TSignInFlow::~TSignInFlow()
{
    m_check.reset();
}

void TSignInFlow::setState(TSignInState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void TSignInFlow::LoginClicked(const TSignInInputs& inputs)
{
    if (Running()) {
        cancel();
        return;
    }
    struct Check {
        bool failed;
        const char* text;
        TSignInField field;
    };
    const Check checks[] = {
        {inputs.Account.trimmed().isEmpty(), "请输入用户名", TSignInField::Account},
        {inputs.Password.isEmpty(), "请输入用户密码", TSignInField::Password},
        {inputs.CompanyCode.trimmed().isEmpty(), "请输入登录企业代码", TSignInField::CompanyCode},
        // The account names a folder of the program: one that could leave it is refused.
        {!IsSafeAccountName(inputs.Account), "无效用户", TSignInField::Account},
    };
    for (const Check& c : checks) {
        if (c.failed) {
            m_view.ShowInformation(QString::fromUtf8(c.text));
            m_view.FocusField(c.field);
            return;
        }
    }
    if (!TransferProgramDir.isEmpty()) {
        const TTransResult transfer =
            InitTransModule(TransferProgramDir, TransferProgramDir + QStringLiteral("temp"));
        if (!transfer.ok) {
            AppLog().Add(transfer.error);
            m_view.ShowInformation(transfer.error);
            return;
        }
    }

    m_client.UserName = inputs.Account;
    m_client.Password = inputs.Password;
    m_client.CompanyCode = inputs.CompanyCode;

    FillSignInServerList(m_servers, CurrentAccount().Server.UseGate, CurrentAccount().Server.GateIp,
                         CurrentAccount().Server.GatePort);
    m_view.SetLoginControlsVisible(false);

    if (!Probe)
        Probe = std::make_unique<TNetAutoCheck>();
    Probe->SetProxyFromSettings();
    Probe->Cancelled = false;
    Probe->Servers = &m_servers;
    Probe->OnDone = [this](TNetAutoCheck&) { ConnectAndLogin(); };
    MainUIEntered = false;
    FirstSignIn = true;
    setState(TSignInState::Probing);
    Probe->Start();
}

void TSignInFlow::cancel()
{
    m_view.SetLoginButtonEnabled(false);
    setState(TSignInState::Idle); // a step under way sees this and stops
    m_check.reset();
    m_client.SetActive(false);
    m_client.Disconnect();
    if (m_view.LoginPanelVisible() && Probe) {
        Probe->Cancelled = true;
        Probe->Cancel();
    }
    m_view.SetLoginButtonEnabled(true);
    m_view.SetLoginControlsVisible(true);
}

QString TSignInFlow::LoginFragment(int status, bool withPicture) const
{
    QString fragment = QStringLiteral("<软件版本号>%1</软件版本号><本机ip>%2</本机ip><监听端口>%3</监听端口>")
                           .arg(VersionInfo().Build)
                           .arg(m_client.LocalIP)
                           .arg(m_client.ListenPort);
    if (withPicture)
        fragment += QStringLiteral("<头像序号>%1</头像序号>").arg(m_client.PictureIndex);
    return fragment + QStringLiteral("<状态>%1</状态>").arg(status);
}

void TSignInFlow::postLogin()
{
    auto login = std::make_unique<TQvLoginAction>(&m_client);
    login->LoginFragment = LoginFragment(ChosenStatus);
    postWithLoginFailure(std::move(login));
}

void TSignInFlow::postWithLoginFailure(std::unique_ptr<TQvAction> action)
{
    QPointer<TSignInFlow> self(this);
    action->OnFail = [self](TQvAction*) {
        if (self)
            self->LoginActionFailed();
    };
    m_client.PostAction(std::move(action));
}

void TSignInFlow::ConnectAndLogin()
{
    if (m_state != TSignInState::Probing)
        return;
    switch (m_view.StatusButtonImage()) {
    case 0:
        ChosenStatus = 0;
        break;
    case 1:
        ChosenStatus = 3;
        break;
    case 2:
        ChosenStatus = 2;
        break;
    default:
        break;
    }
    setState(TSignInState::Connecting);
    const int winner = Probe ? Probe->WinnerIndex : -1;
    if (winner >= 0 && winner < m_servers.Count) {
        m_client.SetHost(m_servers.Hosts[winner]);
        m_client.SetPort(m_servers.Ports[winner].toInt());
    }
    if (CurrentAccount().Server.ProxyClass != 0)
        m_client.SetUseProxy(true);
    if (m_client.Connected()) {
        connected();
        return;
    }
    // On failure every listed server in order, each attempt a step of its own so that a
    // cancel between two attempts is served.
    connectThen([this](bool ok) {
        if (ok)
            connected();
        else
            tryFallback(0);
    });
}

void TSignInFlow::connectThen(std::function<void(bool connected)> then)
{
    const quint64 attempt = ++m_connectAttempt;
    QPointer<TSignInFlow> self(this);
    m_client.ConnectAsync(m_client.ConnectTimeout, [self, attempt, then = std::move(then)](bool ok) {
        const TSignInFlow* flow = self.data();
        if (flow != nullptr && flow->m_connectAttempt == attempt)
            then(ok);
    });
}

void TSignInFlow::tryFallback(int index)
{
    if (m_state != TSignInState::Connecting)
        return; // cancelled meanwhile
    if (index >= m_servers.Count) {
        LoginFailText = signin::NetworkFailureText;
        HandleLoginFailure();
        return;
    }
    m_client.SetHost(m_servers.Hosts[index]);
    m_client.SetPort(m_servers.Ports[index].toInt());
    connectThen([this, index](bool ok) {
        if (ok)
            connected();
        else
            tryFallback(index + 1);
    });
}

void TSignInFlow::connected()
{
    if (m_state != TSignInState::Connecting)
        return; // cancelled while connecting
    m_client.SetActive(true);
    m_client.LocalIP = TQvClient::DetectLocalIP();
    setState(TSignInState::AwaitingReply);
    postLogin();
}

void TSignInFlow::HandleLoginReply(const QString& body)
{
    LastAliveTime = AppClock().now();
    if (const auto reply = command::DecodeLoginReply(body))
        HandleLoginReply(*reply);
}

void TSignInFlow::HandleLoginReply(const command::TLoginReply& reply)
{
    LastAliveTime = AppClock().now();
    switch (signin::ReplyKind(reply.Status)) {
    case signin::TReplyKind::Success: {
        m_client.UserId = QString::number(reply.UserNumber);
        ApplyLoginProfile(m_client, reply.Description);
        setState(TSignInState::SignedIn);
        if (FirstSignIn)
            StartFirstSession();
        else
            ResumeSession();
        return;
    }
    case signin::TReplyKind::Redirect: {
        QString host;
        int port = 0;
        if (m_client.Connected())
            m_client.Disconnect();
        if (signin::ParseRedirect(reply.Description, host, port)) {
            m_client.SetHost(host);
            m_client.SetPort(port);
            // Posted once the attempt has ended: on a link that did not come up it fails.
            connectThen([this](bool) { postLogin(); });
            return;
        }
        postLogin();
        return;
    }
    case signin::TReplyKind::VersionRefused:
        LoginFailText = signin::VersionRefusedText + reply.Description;
        HandleLoginFailure();
        return;
    case signin::TReplyKind::Refused:
        LoginFailText = signin::RefusalText(reply.Status);
        if (refusesCredentials(reply.Status) && ForgetRefusedLogin(m_client.UserName))
            m_view.SavedLoginForgotten();
        if (FirstSignIn)
            HandleLoginFailure();
        else
            m_view.ShowFailure(LoginFailText);
        return;
    }
}

void TSignInFlow::LoginActionFailed()
{
    LoginFailText = signin::NetworkFailureText;
    HandleLoginFailure();
}

void TSignInFlow::HandleLoginFailure()
{
    if (m_client.Connected())
        m_client.Disconnect();
    ChangePresence(1);
    if (!LoginFailText.contains(signin::VersionRefusedText)) {
        m_view.ShowFailure(LoginFailText);
    } else {
        const QString address = LoginFailText.mid(signin::VersionRefusedText.size());
        const bool pending = m_view.HasPendingMessages();
        if (pending &&
            !m_view.AskYesNo(QStringLiteral("您的版本已经过期需要升级，您还有未读消息，确定升级吗？")))
            return; // inputs stay hidden; the next click on "取消" restores the panel
        // The update wizard comes in front of the login window: without the question above, it
        // starts once the refusal is answered, or it would open over it.
        if (pending)
            StartUpdateProgram(address);
        else
            m_view.ShowInformationThen(QStringLiteral("您的版本已经过期，请升级"),
                                       [address] { StartUpdateProgram(address); });
        MainUIEntered = false;
        m_view.ShowLoginScreen();
    }
    LoginFailText.clear();
    setState(TSignInState::Idle);
    m_view.SetLoginControlsVisible(true);
    Probe.reset();
}

void TSignInFlow::StartFirstSession()
{
    CurrentAccount().UserDir = AccountFolder(m_client.UserName);
    QStringList files;
    if (TQvDatabase* db = CurrentAccount().Database) {
        db->Account = m_client.UserName;
        db->UserType = QString(m_client.UserType);
        files = db->UserFiles();
    }
    m_check.reset(); // the check of an earlier sign-in ends first
    const quint64 attempt = ++m_checkAttempt;
    // Files this program closed normally are settled by their headers here. A file a run left
    // behind (ended by a signal, changed outside) is read whole on a worker while the window
    // goes on; the first requests wait for its verdict, so that no reply meets a database that
    // is not open yet (lines pushed meanwhile wait for the colleague list).
    if (TQvDatabase::CheckFiles(files, true)) {
        continueFirstSession();
        return;
    }
    AppLog().Add(QStringLiteral("检查本地数据库: ") + files.join(QStringLiteral(", ")));
    m_check = std::make_unique<TAccountCheck>();
    TAccountCheck* check = m_check.get();
    check->worker = std::thread([this, check, files, attempt] {
        TQvDatabase::CheckFiles(files, false, &check->stop);
        QMetaObject::invokeMethod(
            this, [this, attempt] { accountChecked(attempt); }, Qt::QueuedConnection);
    });
}

void TSignInFlow::accountChecked(quint64 attempt)
{
    if (attempt != m_checkAttempt)
        return;
    m_check.reset(); // its thread has ended or is ending
    if (m_state != TSignInState::SignedIn || !FirstSignIn)
        return; // cancelled meanwhile
    continueFirstSession();
}

void TSignInFlow::continueFirstSession()
{
    m_client.PostAction(std::make_unique<TQvSwapUserInfoAction>(&m_client));
    m_client.PostAction(std::make_unique<TQvGetFriendAction>(&m_client));
    postWithLoginFailure(std::make_unique<TQvGetMeetingAction>(&m_client));
    m_client.PostAction(std::make_unique<TQvQueryAccuAction>(&m_client));

    if (TQvDatabase* db = CurrentAccount().Database) {
        QString error;
        if (!db->OpenUser(&error))
            AppLog().Add(QStringLiteral("打开数据库失败: ") + error);
        else if (ConvertInboxTimes(db) >= 0)
            EnsureInboxIndex(db);
    }
    m_view.AccountAccepted();
}

void TSignInFlow::ResumeSession()
{
    m_client.SetStatus(quint8(ChosenStatus));
    m_client.PostAction(std::make_unique<TQvGetFriendAction>(&m_client));
    m_client.PostAction(std::make_unique<TQvGetMeetingAction>(&m_client));
    m_client.PostAction(std::make_unique<TQvBeginWorkAction>(&m_client));
    LoginTransServer(m_client.UserId.toLongLong(), m_client.UserName, m_client.HeaderKey, PeerLinkCallback);
    m_view.StartReconnectDisplay();
}

void TSignInFlow::EnterMainUI()
{
    FirstSignIn = false;
    m_client.SetStatus(quint8(ChosenStatus));
    if (m_client.PictureIndex.isEmpty())
        m_client.PictureIndex = QStringLiteral("0");
    if (!CurrentAccount().UserDir.isEmpty())
        QDir().mkpath(CurrentAccount().UserDir + QStringLiteral("face"));
    if (m_client.MeetingThread)
        m_client.MeetingThread->DaysAhead = 7;
    const TTransResult list = SetTransServerList(m_client.FileServerList);
    if (list.ok)
        LoginTransServer(m_client.UserId.toLongLong(), m_client.UserName, m_client.HeaderKey,
                         PeerLinkCallback);

    m_view.ShowMainView();

    m_client.PostAction(std::make_unique<TQvBeginWorkAction>(&m_client));
    LastAliveTime = AppClock().now();
    m_view.SetLoginButtonEnabled(true);
}

void TSignInFlow::ClientReconnected()
{
    if (!MainUIEntered)
        return;
    FirstSignIn = false;
    m_client.LocalIP = TQvClient::DetectLocalIP();
    m_view.StartReconnectDisplay();
    // No failure handler: a login lost with the link is retried by the receive thread on
    // its next reconnect, and one the server never answers by the keep-alive, so the
    // session never ends offline on its own.
    auto login = std::make_unique<TQvLoginAction>(&m_client);
    ChosenStatus = m_client.Status.load();
    login->LoginFragment = LoginFragment(ChosenStatus);
    m_client.PostAction(std::move(login));
}

void TSignInFlow::ServerTick()
{
    if (m_client.Status != 1) {
        m_client.PostAction(std::make_unique<TQvCheckFriendListAction>(&m_client));
        m_client.PostAction(std::make_unique<TQvQueryAccuAction>(&m_client));
        m_client.PostAction(std::make_unique<TQvGetVideoMeetingAction>(&m_client));
    }
    if (LastAliveTime.isValid() && LastAliveTime.secsTo(AppClock().now()) >= KeepAliveLimitSecs) {
        if (m_client.Status != 1)
            ChosenStatus = m_client.Status;
        m_client.Disconnect(); // the receive thread reconnects and signs in again
    }
}

void TSignInFlow::MarkAlive()
{
    LastAliveTime = AppClock().now();
}

void TSignInFlow::ChangePresence(int presence)
{
    // Presence changes on the user's behalf come with the session upkeep; the sign-in only
    // ever drops to offline here.
    m_client.SetStatus(quint8(presence));
    m_view.ShowOwnPresence();
}
