/*
 * Keeps the user's own presence in step with the client link. ChangePresence picks one of three
 * paths: going offline at once, sending a state change over a live link, or signing in again,
 * which connects without blocking first when the link is down. LeaveTick and NextLeaveCheckMs
 * drive the automatic away from the idle time. ReconnectDisplayTick switches the window to offline
 * and the reconnect hint while the link is lost. Suspend and Resume save a presence and restore it
 * through ChangePresence.
 */
#include "session/OwnPresence.h"

#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "core/WriteLog.h"
#include "session/SignInFlow.h"
#include <algorithm>

using namespace presence;

TPresenceKeeper::TPresenceKeeper(TQvClient& client, TSignInFlow& signIn, IPresenceView& view)
    : m_client(client), m_signIn(signIn), m_view(view)
{
}

// Connect callbacks still pending hold a copy of m_alive, so after this they return without
// touching the destroyed keeper.
TPresenceKeeper::~TPresenceKeeper()
{
    *m_alive = false;
}

void TPresenceKeeper::ChangePresence(int n)
{
    // Going offline is refused while a file transfer runs; otherwise the status is set, the link
    // dropped and the window shown offline.
    if (n == Offline) {
        if (m_view.IsTransferRunning()) {
            m_view.ShowInformation(QStringLiteral("您还有文件在传输请先停止。"));
            return;
        }
        m_client.SetStatus(Offline);
        if (m_client.Connected())
            m_client.Disconnect();
        m_view.SetAllOffline();
        m_view.ShowPresence(Offline);
        return;
    }
    // Codes of 4 or more, or any code while signed in over a live link, only send a state change;
    // anything else needs a new sign-in.
    if (n >= 4 || (m_client.Status.load() != Offline && m_client.Connected())) {
        sendPresenceChange(n);
        return;
    }
    signInAgain(n);
}

void TPresenceKeeper::sendPresenceChange(int n)
{
    auto change = std::make_unique<TQvChangeStateAction>(&m_client);
    change->Targets = QStringLiteral("0");
    change->OwnId = m_client.UserId;
    change->StateElement = QStringLiteral("<zt>%1</zt>").arg(n);
    change->NewState = quint8(n);
    // The local status is not set here; it changes only when the reply arrives.
    m_client.PostAction(std::move(change)); // reply 123 sets the status
}

void TPresenceKeeper::signInAgain(int n)
{
    if (m_client.Connected()) {
        postLogin(n);
        return;
    }
    // The connect runs without blocking; the login is posted once the link is up.
    const quint64 attempt = ++m_connectAttempt;
    // Each call raises the attempt number, so only the newest connect's answer posts a login.
    m_client.ConnectAsync(m_client.ConnectTimeout, [this, alive = m_alive, attempt, n](bool ok) {
        if (!*alive || attempt != m_connectAttempt)
            return; // gone, or a later choice replaced this one
        if (!ok) {
            m_view.ShowInformation(QStringLiteral("服务器服务停止"));
            return;
        }
        postLogin(n);
    });
}

void TPresenceKeeper::postLogin(int n)
{
    // The local address is read again because the network may have changed while the link was
    // down.
    m_client.LocalIP = TQvClient::DetectLocalIP();
    auto login = std::make_unique<TQvLoginAction>(&m_client);
    login->LoginFragment = m_signIn.LoginFragment(n, true);
    m_client.SetActive(true);
    login->OnFail = ActionFailed;
    m_signIn.FirstSignIn = false; // the reply resumes the session
    m_client.PostAction(std::move(login));
    m_signIn.ChosenStatus = n;
}

int TPresenceKeeper::ShownPresence() const
{
    // For example, status Online with the link down shows Offline, while the stored status stays
    // Online for the reconnect.
    const int status = m_client.Status.load();
    if (status != Offline && !m_client.Connected())
        return Offline;
    return status;
}

void TPresenceKeeper::LeaveTick(std::optional<qint64> idleMs)
{
    if (!AutoAwayEnabled)
        return;
    if (!idleMs) {
        // The missing idle time is logged once per keeper, not on every tick.
        if (!m_noIdleLogged)
            AppLog().Add(QStringLiteral("无法读取空闲时间，不自动切换离开状态"));
        m_noIdleLogged = true;
        return;
    }
    // Integer division rounds down: 299999 ms gives 4 minutes, so with AutoAwayMinutes 5 the user
    // stays online until 300000 ms.
    const qint64 idleMinutes = *idleMs / 60000;
    const int status = m_client.Status.load();
    if (status == Online && idleMinutes >= AutoAwayMinutes) {
        AutoAwayFlag = true;
        ChangePresence(Away);
    } else if (AutoAwayFlag && status == Away && idleMinutes == 0) {
        AutoAwayFlag = false;
        ChangePresence(Online);
    }
}

int TPresenceKeeper::NextLeaveCheckMs(std::optional<qint64> idleMs) const
{
    if (!AutoAwayEnabled || !idleMs)
        return LeaveRecheckMs;
    const int status = m_client.Status.load();
    if (AutoAwayFlag && status == Away)
        return LeaveWatchMs;
    if (status != Online)
        return LeaveRecheckMs;
    // A little past the minute the check counts in, so the tick does not land just short of it.
    const qint64 untilAway = qint64(std::max(AutoAwayMinutes, 0)) * 60000 - *idleMs + 100;
    return int(std::clamp<qint64>(untilAway, LeaveWatchMs, LeaveRecheckMs));
}

bool TPresenceKeeper::ReconnectDisplayTick()
{
    // The link is down although the user did not choose offline, and the program is not closing.
    if (m_client.Status.load() != Offline && !m_client.Connected() && !IsClosing()) {
        ++ReconnectTicks;
        m_view.SetAllOffline();
        m_view.ShowPresence(Offline);
        m_view.ShowReconnecting(true);
        return false;
    }
    // The first tick that finds the link up again after a loss clears the reconnect hint and the
    // counter.
    if (ReconnectTicks > 0 && m_client.Connected()) {
        ReconnectTicks = 0;
        m_view.ShowReconnecting(false);
    }
    return true;
}

void TPresenceKeeper::Suspend()
{
    StatusBeforeSuspend = m_client.Status.load();
    ChangePresence(Offline);
}

void TPresenceKeeper::Resume()
{
    // Only the low byte of the saved status is used as the presence code; the saved value then
    // goes back to Online.
    ChangePresence(StatusBeforeSuspend & 0xff);
    StatusBeforeSuspend = Online;
}
