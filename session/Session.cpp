/*
 * Connects the client's events to the dispatcher and turns decoded rows into Qt signals. The
 * constructor registers the session in g_alive and plugs every routed row. Attach then installs
 * the client callbacks, and the destructor clears them only if Attach ran. Outgoing work goes
 * through Post (a test poster or the client's queue), PostReported (which wires OnResponse and
 * OnFail to Succeeded and Failed) and Deliver (a tap, or a TSendP2pClient over the directory). The
 * free helpers find the newest live session through g_alive and fall back to CurrentAccount's
 * client.
 */
#include "session/Session.h"

#include "core/CommandCodes.h"
#include "core/DataModule.h"
#include "core/U_Actions.h"
#include "core/WriteLog.h"
#include "platform/Clock.h"
#include "session/SendP2pClient.h"
#include "session/SignInRules.h"

#include <utility>

namespace {
// The constructor appends and the destructor removes, so the last entry is always the newest
// session alive.
QList<TSession*> g_alive; // oldest first (main thread)
} // namespace

TSession::TSession(TQvClient& client, QObject* parent) : QObject(parent), m_client(client)
{
    g_alive.append(this);
    using namespace qvcmd;
    // The route helper emits only when the decoder returns a value; a body it cannot decode is
    // dropped with no signal.
    route(ChangeState, &command::DecodePresence, &TSession::presenceReceived);
    route(ModifyProfile, &command::DecodeProfileChange, &TSession::profileChanged);
    route(CreateMeeting, &command::DecodeMeetingChange, &TSession::meetingChanged);
    route(CreateVote, &command::DecodeVoteChange, &TSession::voteChanged);
    route(MassSendReply, &command::DecodeSendResult, &TSession::sendResultReceived);
    route(CheckContentReply, &command::DecodeContentCheck, &TSession::contentChecked);
    route(ServerParametersReply, &command::DecodeServerParameters, &TSession::serverParametersReceived);
    route(MeetingListsReply, &command::DecodeMeetingLists, &TSession::meetingListsReceived);
    route(DetailsReply, &command::DecodeColleagueDetails, &TSession::colleagueDetailsReceived);
    route(VideoMeetingsReply, &command::DecodeVideoMeetingGroups, &TSession::videoMeetingGroupsReceived);
    route(PictureReply, &command::DecodePicture, &TSession::pictureReceived);
    route(VoteStateReply, &command::DecodeVoteState, &TSession::voteStateReceived);
    m_dispatcher.Route(BalanceReply, [this](const QString& body) {
        emit serverAlive(); // any balance reply is a sign of life
        if (const auto balance = command::DecodeBalance(body))
            emit balanceReceived(*balance);
    });
    m_dispatcher.Route(LoginReply, [this](const QString& body) { onLoginReply(body); });
    m_dispatcher.Route(OrganisationReply, [this](const QString& body) { onOrganisation(body); });
    m_dispatcher.Route(OwnPresenceReply, [this](const QString& body) { onOwnPresence(body); });
    m_dispatcher.Route(ListMarkReply, [this](const QString& body) { onListMark(body); });
    // Each lambda captures its own code by value, so messageReceived tells which of the two
    // message kinds came; the clock stamps the moment it arrived.
    for (const quint8 code : {qvcmd::SendMessage, SendMeetingMessage}) {
        m_dispatcher.Route(code, [this, code](const QString& body) {
            emit messageReceived(code, ParseIncomingMessage(body, AppClock().now()));
        });
    }
}

TSession::~TSession()
{
    g_alive.removeOne(this);
    // A session that never attached leaves the client's callbacks untouched, since they may belong
    // to another session.
    if (!m_attached)
        return;
    // These are cleared so that the client can no longer call into this destroyed object through
    // the lambdas Attach stored.
    m_client.SetOnReceive({});
    m_client.OnUndecodedLine = {};
    m_client.OnPeerReceive = {};
    m_client.OnReconnect = {};
    m_client.OnLinkDown = {};
}

template <typename T, typename Signal>
void TSession::route(quint8 code, std::optional<T> (*decode)(const QString&), Signal signal)
{
    // The decoder and the member-signal pointer are captured by value, and the signal is emitted
    // through this->*signal.
    m_dispatcher.Route(code, [this, decode, signal](const QString& body) {
        if (const std::optional<T> decoded = decode(body))
            emit(this->*signal)(*decoded);
    });
}

void TSession::onLoginReply(const QString& body)
{
    emit serverAlive(); // a reply that says nothing usable is still a sign of life
    const auto reply = command::DecodeLoginReply(body);
    if (!reply)
        return;
    if (signin::ReplyKind(reply->Status) == signin::TReplyKind::Success)
        m_listMark = -1; // the first contact-list check after a login is only kept
    emit loginReply(*reply);
}

void TSession::onOrganisation(const QString& body)
{
    QString refusal;
    const auto organisation = command::DecodeOrganisation(body, &refusal);
    if (!organisation) {
        AppLog().Add(QStringLiteral("丢弃组织结构: ") + refusal);
        return;
    }
    emit organisationReceived(*organisation);
}

void TSession::onOwnPresence(const QString& body)
{
    // A body that fails to decode still sets the status, using the default TOwnPresence values.
    const command::TOwnPresence presence = command::DecodeOwnPresence(body).value_or(command::TOwnPresence{});
    if (m_client.Status.load() == 1) {
        // The answer to a change asked for before the user went offline: it must not bring
        // the presence (and with it the receive thread's reconnecting) back.
        AppLog().Add(QStringLiteral("离线时收到的状态回复已忽略: %1").arg(presence.Status));
        return;
    }
    m_client.SetStatus(quint8(presence.Status));
    emit ownPresenceReceived(presence);
}

void TSession::onListMark(const QString& body)
{
    const auto mark = command::DecodeListMark(body);
    if (!mark)
        return;
    // std::exchange stores the new mark and returns the old one. Starting from -1, a mark of 12 is
    // only stored; a second 12 is silent; a 13 emits.
    const int last = std::exchange(m_listMark, mark->Mark);
    if (last != -1 && last != mark->Mark)
        emit colleagueListChanged(*mark);
}

void TSession::Attach()
{
    m_attached = true;
    // Each lambda captures this; the destructor clears all five when the session goes.
    m_client.OnReconnect = [this](TQvClient*) { emit reconnected(); };
    m_client.OnLinkDown = [this](TQvClient*) { emit linkDown(); };
    m_client.SetOnReceive([this](quint8 code, const QByteArray& body) { Receive(code, body); });
    m_client.OnUndecodedLine = [this](quint8 code, const QByteArray& body) { ReceiveUndecoded(code, body); };
    m_client.OnPeerReceive = [this](quint8 code, const QByteArray& body, const QString& source) {
        ReceivePeer(code, body, source);
    };
}

void TSession::Receive(quint8 code, const QByteArray& body)
{
    // A push whose handling ended early is not acknowledged: the server's copy is handled again.
    if (m_dispatcher.Dispatch(code, body))
        return;
    m_client.PushHandlingFailed();
    // A message whose handling failed before the chat router took it in (while its body was
    // read into a message) is counted there all the same; the router counts the failures of
    // what it took in itself and lets no exception out.
    if (qvcmd::IsConversationMessage(code))
        emit messageUnhandled(code, body, QStringLiteral("消息内容无法读取"));
}

void TSession::ReceiveUndecoded(quint8 code, const QByteArray& body)
{
    emit messageUnhandled(code, body, QStringLiteral("消息内容无法解开"));
}

void TSession::ReceivePeer(quint8 code, const QByteArray& body, const QString& sourceAddress)
{
    // The dispatcher's result is not passed on, so nothing is told to the client for a peer
    // packet.
    m_dispatcher.DispatchPeer(code, body, sourceAddress);
}

void TSession::Post(std::unique_ptr<TQvAction> action)
{
    if (!action)
        return;
    // A test poster, when set, takes the action instead of the client's queue.
    if (m_poster)
        m_poster(std::move(action));
    else
        m_client.PostAction(std::move(action));
}

void TSession::PostReported(std::unique_ptr<TQvAction> action, TReport report)
{
    if (!action)
        return;
    // Success installs only OnResponse, Failure only OnFail, and Both installs both; each callback
    // captures this.
    if (report != TReport::Failure)
        action->OnResponse = [this](TQvAction* done) { Succeeded(done); };
    if (report != TReport::Success)
        action->OnFail = [this](TQvAction* failed) { Failed(failed); };
    Post(std::move(action));
}

void TSession::Succeeded(const TQvAction* action)
{
    if (!action)
        return;
    // The visitor emits one signal for each listed result kind. Any other alternative of the
    // variant falls through the if-constexpr chain and emits nothing.
    std::visit(
        [this](const auto& result) {
            using R = std::decay_t<decltype(result)>;
            if constexpr (std::is_same_v<R, actionresult::TProfile>)
                emit profileAccepted(result);
            else if constexpr (std::is_same_v<R, actionresult::TMeeting>)
                emit meetingAccepted(result);
            else if constexpr (std::is_same_v<R, actionresult::TChat>)
                emit chatAccepted(result);
            else if constexpr (std::is_same_v<R, actionresult::TPicture>)
                emit pictureAccepted(result);
            else if constexpr (std::is_same_v<R, actionresult::TVote>)
                emit voteAccepted(result);
            else if constexpr (std::is_same_v<R, actionresult::TMassSend>)
                emit massSendAccepted(result);
        },
        action->Result());
}

void TSession::Failed(const TQvAction* action)
{
    if (!action)
        return;
    emit actionFailed(action->FailText);
    // The result is held in a local so that get_if has an object to point into.
    const TActionResult result = action->Result();
    if (const auto* send = std::get_if<actionresult::TMassSend>(&result))
        emit massSendFailed(*send);
}

void TSession::SetDirectory(std::unique_ptr<IDirectoryLookup> directory)
{
    m_directory = std::move(directory);
    // The lookup reads m_directory each time it runs, so a later SetDirectory takes effect at
    // once. A missing directory or an unknown colleague gives no address.
    m_dispatcher.PeerCheck().SetAddressLookup([this](const QString& id) -> std::optional<QString> {
        const std::shared_ptr<TFriendUser> user = m_directory ? m_directory->FindColleague(id) : nullptr;
        if (!user)
            return std::nullopt;
        return user->IP;
    });
}

void TSession::Deliver(std::unique_ptr<TQvAction> action, TQvAction::TActionEvent onFail)
{
    if (!action)
        return;
    // A tap takes precedence over everything else, so tests work even without a directory.
    if (m_tap) {
        m_tap(std::move(action), std::move(onFail));
        return;
    }
    // Without a directory the action is discarded and onFail never runs.
    if (!m_directory)
        return;
    // ForDirectory copies the recipients here on the main thread; Start then hands ownership to
    // the delivery thread.
    auto delivery = TSendP2pClient::ForDirectory(std::move(action), *m_directory, m_client);
    delivery->OnFail = std::move(onFail);
    TSendP2pClient::Start(std::move(delivery));
}

void TSession::RequestHeadImage(const QString& colleagueId)
{
    auto action = std::make_unique<TQvSendHeadImageAction>(&m_client);
    // An id that is not numeric becomes 0 through toLongLong.
    action->PictureUserId = colleagueId.toLongLong();
    action->Kind = 1;
    Post(std::move(action));
}

TSession* CurrentSession()
{
    // The last entry is the newest session, per the order that g_alive keeps.
    return g_alive.isEmpty() ? nullptr : g_alive.last();
}

const IDirectoryLookup* DirectoryLookup()
{
    TSession* session = CurrentSession();
    return session ? session->Directory() : nullptr;
}

namespace {
TQvClient* OwnClient()
{
    TSession* session = CurrentSession();
    // Without a session, the account's client is used, and it may be null; the helpers below then
    // give their empty or online defaults.
    return session ? &session->Client() : CurrentAccount().Client;
}
} // namespace

QString OwnUserId()
{
    TQvClient* client = OwnClient();
    return client ? client->UserId : QString();
}

QString OwnDisplayName()
{
    TQvClient* client = OwnClient();
    return client ? client->DisplayName : QString();
}

int OwnStatus()
{
    // Without a client nothing leaves anyway; only a session that is offline refuses a send.
    TQvClient* client = OwnClient();
    return client ? int(client->Status.load()) : int(presence::Online);
}
