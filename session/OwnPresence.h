#pragma once
// The own presence while signed in, without a window: changes on the user's or the
// program's behalf (menus, idle time, suspend and resume), the automatic away, and the
// presence the window shows, which follows the link: while the link is down (and the user
// did not choose offline) the window shows offline and the reconnect display.
//
// Main thread only. Every decision that depends on time reads absolute values (the idle
// time, the last sign of life), so a tick after a long suspend acts once on the missed
// minutes instead of replaying every tick it missed.
#include "core/ContactRecords.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class TQvAction;
class TQvClient;
class TSignInFlow;

// What the presence needs of the main window.
class IPresenceView {
public:
    virtual ~IPresenceView() = default;
    virtual bool IsTransferRunning() = 0;
    virtual void ShowInformation(const QString& text) = 0;
    // Every colleague of the directory shown offline.
    virtual void SetAllOffline() = 0;
    // Caption, application and tray icons and the own picture for a presence code.
    virtual void ShowPresence(int presence) = 0;
    // The tray hint: the reconnect text while reconnecting, else the account.
    virtual void ShowReconnecting(bool reconnecting) = 0;
};

class TPresenceKeeper {
public:
    TPresenceKeeper(TQvClient& client, TSignInFlow& signIn, IPresenceView& view);
    ~TPresenceKeeper();
    TPresenceKeeper(const TPresenceKeeper&) = delete;
    TPresenceKeeper& operator=(const TPresenceKeeper&) = delete;

    // Settings (EnableAutoChangeLeave, AutoChangeLeaveMinute).
    bool AutoAwayEnabled = false;
    int AutoAwayMinutes = 5;

    // The idle timer switched to away (also set by failed actions).
    bool AutoAwayFlag = false;
    // The common failure handler of posted actions: a sign-in made by a presence choice
    // reports its failure there (the login's own failure ends only the first sign-in).
    std::function<void(TQvAction*)> ActionFailed;
    int StatusBeforeSuspend = presence::Online;
    // Reconnect display ticks that found the link down since it was last up.
    int ReconnectTicks = 0;

    void ChangePresence(int presence);
    // The presence the window shows: offline while the link is down.
    int ShownPresence() const;

    // The automatic-away tick with the milliseconds since the last user input; no value
    // when the desktop gives no idle time (the user's choice is then kept).
    void LeaveTick(std::optional<qint64> idleMs);
    // When the automatic-away tick should look again, in ms, given the idle time it just
    // read: while the user is away by the tick, every LeaveWatchMs (the first input returns
    // online); online, when the idle time reaches the away-after minutes (at least
    // LeaveWatchMs, at most LeaveRecheckMs away); otherwise every LeaveRecheckMs. A changed
    // setting or presence makes the window look again at once.
    static constexpr int LeaveWatchMs = 5000;
    static constexpr int LeaveRecheckMs = 60000;
    int NextLeaveCheckMs(std::optional<qint64> idleMs) const;
    // The reconnect display tick; false when the display took over (the timer stays off
    // until the next reconnect or login reply).
    bool ReconnectDisplayTick();

    // Power events: the suspend takes the user offline, the resume restores the presence.
    void Suspend();
    void Resume();

private:
    void sendPresenceChange(int presence);
    void signInAgain(int presence);
    void postLogin(int presence);

    TQvClient& m_client;
    TSignInFlow& m_signIn;
    IPresenceView& m_view;
    bool m_noIdleLogged = false;
    quint64 m_connectAttempt = 0; // the newest sign-in connect; older answers are stale
    // False once the keeper is gone, for connect answers that arrive later.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
