#pragma once
// TSession: the signed-in session as the rest of the program sees it, on the main thread.
// It owns the dispatcher, takes the client's receive, peer and reconnect events, decodes
// the bodies of the rows the windows listen to (session/commands/) and tells them as typed
// signals. Requests go the other way through its methods: posting an action, direct
// delivery to colleagues (TSendP2pClient, with the recipients of the directory it is given),
// the picture of a colleague, and the results of posted actions.
//
// One object per main window (made by Tform_main::WireSubsystems); connecting its signals
// is the wiring's job (mainwindow/w_main_wiring.cpp). The chat windows reach the newest
// one through CurrentSession() and the helpers below it.
#include "core/U_BaseClass.h"
#include "session/DirectoryLookup.h"
#include "session/IncomingMessage.h"
#include "session/ServerDispatch.h"
#include "session/commands/Balance.h"
#include "session/commands/ColleagueDetails.h"
#include "session/commands/ContentCheck.h"
#include "session/commands/ListMark.h"
#include "session/commands/LoginReply.h"
#include "session/commands/MeetingChange.h"
#include "session/commands/MeetingList.h"
#include "session/commands/Organisation.h"
#include "session/commands/OwnPresenceReply.h"
#include "session/commands/Picture.h"
#include "session/commands/Presence.h"
#include "session/commands/ProfileChange.h"
#include "session/commands/SendResult.h"
#include "session/commands/ServerParameters.h"
#include "session/commands/VideoMeetingMembers.h"
#include "session/commands/VoteChange.h"
#include "session/commands/VoteState.h"

#include <QObject>
#include <functional>
#include <memory>

class TSession : public QObject {
    Q_OBJECT
public:
    // Takes a delivery instead of the sender (tests); onFail as for Deliver.
    using TDelivery = std::function<void(std::unique_ptr<TQvAction> action, TQvAction::TActionEvent onFail)>;
    // Where posted actions go: the client's queue unless replaced (tests take them here).
    using TPoster = std::function<void(std::unique_ptr<TQvAction> action)>;
    // Which results of a posted action come back as the accepted / failed signals.
    enum class TReport { Success, Failure, Both };

    explicit TSession(TQvClient& client, QObject* parent = nullptr);
    ~TSession() override;

    TQvClient& Client() const { return m_client; }
    TServerDispatcher& Dispatcher() { return m_dispatcher; }

    // The directory the session looks colleagues and meetings up in: the recipients of a
    // direct delivery, the address a peer's packet must come from. None until set.
    void SetDirectory(std::unique_ptr<IDirectoryLookup> directory);
    const IDirectoryLookup* Directory() const { return m_directory.get(); }

    // Takes the client's receive, peer and reconnect events (until this object goes).
    void Attach();
    // One packet of the server link / of a peer's direct link (what the events deliver).
    void Receive(quint8 code, const QByteArray& body);
    // A pushed message (29, 30) of the server link whose body could not be decoded (the
    // client's OnUndecodedLine): it stays unacknowledged and is told as messageUnhandled.
    void ReceiveUndecoded(quint8 code, const QByteArray& body);
    void ReceivePeer(quint8 code, const QByteArray& body, const QString& sourceAddress);

    void SetPoster(TPoster poster) { m_poster = std::move(poster); }
    // Posts an action to the server as it is.
    void Post(std::unique_ptr<TQvAction> action);
    // Posts an action whose reply and/or failure come back as the accepted / failed signals.
    void PostReported(std::unique_ptr<TQvAction> action, TReport report = TReport::Both);
    // Delivers a chat or meeting message, a meeting or vote change or a change of the own
    // profile or picture to the colleagues of the directory it names: directly to those
    // online behind the same gateway, one server copy for the rest (TSendP2pClient, on a
    // thread of its own). onFail runs (main thread) when the server copy of a chat or
    // meeting message fails. Nothing is sent without a directory.
    void Deliver(std::unique_ptr<TQvAction> action, TQvAction::TActionEvent onFail = {});
    void TapDeliveries(TDelivery tap) { m_tap = std::move(tap); }
    // Asks the server for a colleague's picture; it comes back as pictureReceived.
    void RequestHeadImage(const QString& colleagueId);
    // The results of posted actions (TQvAction::OnResponse / OnFail), told as the signals of
    // their kinds below, with the value the action makes of itself (TQvAction::Result).
    void Succeeded(const TQvAction* action);
    void Failed(const TQvAction* action);

    // The mark of the last contact-list check (reply 132); -1 until one came after the last
    // accepted login reply.
    int ListMark() const { return m_listMark; }

signals:
    // A balance or login reply came: a sign of life of the server, whatever it says.
    void serverAlive();
    void loginReply(const command::TLoginReply& reply);                          // 120
    void messageReceived(int command, const TIncomingMessage& message);          // 29, 30
    void profileChanged(const command::TProfileChange& change);                  // 24
    void meetingChanged(const command::TMeetingChange& change);                  // 26
    void voteChanged(const command::TVoteChange& change);                        // 43
    void pictureReceived(const command::TPicture& picture);                      // 134
    void voteStateReceived(const command::TVoteState& state);                    // 144
    void sendResultReceived(const command::TSendResult& result);                 // 106
    void presenceReceived(const command::TPresence& change);                     // 23
    void balanceReceived(const command::TBalance& balance);                      // 105
    void contentChecked(const command::TContentCheck& check);                    // 108
    void serverParametersReceived(const command::TServerParameters& parameters); // 109
    void organisationReceived(const command::TOrganisation& organisation);       // 121
    void meetingListsReceived(const command::TMeetingLists& lists);              // 122
    // A pushed message (29, 30) whose handling ended before messageReceived: its body (as it
    // came) could not be decoded or read (why: for the user). Its push is not acknowledged.
    void messageUnhandled(int command, const QByteArray& body, const QString& why);
    // 123: the client took the presence; not sent while the user is offline by choice.
    void ownPresenceReceived(const command::TOwnPresence& presence);
    void colleagueDetailsReceived(const command::TColleagueDetails& details); // 125
    // 132: a mark other than the last one (the first after a login is only kept): the
    // colleague list changed on the server.
    void colleagueListChanged(const command::TListMark& mark);
    void videoMeetingGroupsReceived(const command::TVideoMeetingGroups& groups); // 133
    void reconnected();
    // The link is down; the client is about to connect again.
    void linkDown();
    // A reported action was accepted, one signal per kind (the others are not told).
    void profileAccepted(const actionresult::TProfile& profile); // 24
    void meetingAccepted(const actionresult::TMeeting& meeting); // 26
    void chatAccepted(const actionresult::TChat& chat);          // 29
    void pictureAccepted(const actionresult::TPicture& picture); // 34
    void voteAccepted(const actionresult::TVote& vote);          // 43
    void massSendAccepted(const actionresult::TMassSend& send);  // 6
    // A reported action failed: its failure text (empty when it has none); a mass send is
    // told by its value as well.
    void actionFailed(const QString& failText);
    void massSendFailed(const actionresult::TMassSend& send);

private:
    template <typename T, typename Signal>
    void route(quint8 code, std::optional<T> (*decode)(const QString&), Signal signal);
    void onLoginReply(const QString& body);
    void onOrganisation(const QString& body);
    void onOwnPresence(const QString& body);
    void onListMark(const QString& body);

    TQvClient& m_client;
    TServerDispatcher m_dispatcher;
    int m_listMark = -1;
    std::unique_ptr<IDirectoryLookup> m_directory;
    TDelivery m_tap;
    TPoster m_poster;
    bool m_attached = false;
};

// The session of the signed-in user (the newest TSession alive), or none.
TSession* CurrentSession();

// The signed-in user as the current session's client knows it (the client of the process
// without a session): the id as decimal text and the display name, empty when nobody is
// signed in; the presence, online without a client.
QString OwnUserId();
QString OwnDisplayName();
int OwnStatus();
