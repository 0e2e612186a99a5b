#pragma once
// The server command dispatcher: every packet that reaches the client (a push of the
// server, the reply to a request after the action's own handler ran, or a packet of a
// peer) is routed by its command code through one table to one handler, on the main
// thread. The whole handling runs inside one exception guard: a handler that fails ends
// its own packet only, and the dispatcher is ready for the next one.
//
// TSession (session/Session.h) owns one TServerDispatcher and plugs its decoders into the
// routed rows with Route (chat messages, pushed changes, the login reply …); the
// directory's loaders come with SetDirectory, the main window's side with IDispatchWindow.
#include "session/PeerSenderCheck.h"
#include "session/commands/Presence.h"
#include <QByteArray>

#include <QString>
#include <array>
#include <functional>

class TQvClient;
class IMainWindowSwitches;

// The last mark value of a contact-list check (reply 132); -1 until one was seen after the
// last sign-in (the re-login sets it back to -1).
extern int FriendListMark;

enum class TPacketOrigin { Server, Peer };

// Where a packet came from: the server link, or a peer's direct link with its source
// address (IPv4 text).
struct TPacketSource {
    TPacketOrigin Origin = TPacketOrigin::Server;
    QString PeerAddress;
    bool FromPeer() const { return Origin == TPacketOrigin::Peer; }
};

// The directory's side of the organisation and meeting lists and of presence updates. A
// list that cannot be loaded (false, with a reason in error) ends the handling of its
// packet like any failing handler.
class IDirectoryLists {
public:
    virtual ~IDirectoryLists() = default;
    // ColleagueBar: OwnGateway := ownGateway, then the body loaded as list kind 1.
    virtual bool LoadOrganisation(const QString& ownGateway, const QString& body, QString& error) = 0;
    // MeetingBar: one list document loaded as kind 2 (rooms), 3 (multi-person chats) or 6 (votes).
    virtual bool LoadMeetingList(const QString& document, int kind, QString& error) = 0;
    // ColleagueBar: a presence change. False when the change is unusable.
    virtual bool UpdateMemberStatus(const command::TPresence& change) = 0;
};

// The details of a colleague (reply 125), decoded.
struct TColleagueDetails {
    QString Id;
    QString Name;
    QString NickName;
    QString Department;
    QString Post; // trailing digits cut
    QString Email;
    QString Phone;
    QString Mobile;
    QString Fax;
    QString EmergencyPhone;
    bool Female = false; // 性别 "false"
};
TColleagueDetails ParseColleagueDetails(const QString& body);

// What the dispatcher's own handlers need of the main window.
class IDispatchWindow {
public:
    virtual ~IDispatchWindow() = default;
    // Tform_main.LastAliveTime := now (keep-alive mark).
    virtual void MarkAlive() = 0;
    virtual bool MainUIEntered() const = 0;
    virtual void SetMainUIEntered(bool entered) = 0;
    // The first organisation list after a sign-in enters the main user interface.
    virtual void EnterMainUI() = 0;
    // Tform_main.ColleagueList := every colleague of ColleagueBar, all groups.
    virtual void RefreshColleagueList() = 0;
    // The colleague list was applied: messages that came before it can find their senders.
    virtual void ColleaguesLoaded() {}
    virtual void LoadRecentContacts() = 0;
    // A new, non-modal, read-only details window per reply.
    virtual void ShowColleagueDetails(const TColleagueDetails& details) = 0;
    virtual void ShowInformation(const QString& text) = 0;
    // The switches of the server parameters (may be null).
    virtual IMainWindowSwitches* ParameterSwitches() = 0;
};

class TServerDispatcher {
public:
    using THandler = std::function<void(const QString& body)>;
    // A handler that also learns where its packet came from.
    using TSourceHandler = std::function<void(const QString& body, const TPacketSource& source)>;

    explicit TServerDispatcher(TQvClient& client, IDispatchWindow* window = nullptr);

    // Routes one packet. Bodies arrive in code page 936 from the session.
    void Dispatch(quint8 code, const QString& body, TPacketOrigin origin = TPacketOrigin::Server);
    void Dispatch(quint8 code, const QByteArray& body, TPacketOrigin origin = TPacketOrigin::Server);
    // A packet with its source. A peer's packet passes only the five peer rows and then
    // the sender check (PeerCheck); a refused one is dropped with a log line.
    void Dispatch(quint8 code, const QString& body, const TPacketSource& source);
    // A packet of the peer listener (TQvClient::OnPeerReceive).
    void DispatchPeer(quint8 code, const QByteArray& body, const QString& sourceAddress);

    // Plugs a handler into its row: 24, 26, 29, 30, 43, 106, 120, 134 or 144 (TSession decodes
    // them all but 106, which nobody reads yet). False for every other code (the table's rows
    // are fixed).
    bool Route(quint8 code, THandler handler);
    bool Route(quint8 code, TSourceHandler handler);
    // The sender check of peer packets; without an address lookup every peer is refused.
    TPeerSenderCheck& PeerCheck() { return m_peerCheck; }
    void SetDirectory(IDirectoryLists* directory) { m_directory = directory; }
    void SetWindow(IDispatchWindow* window) { m_window = window; }
    // Posts the colleague list request (21) for a changed contact-list mark; by default a
    // TQvGetFriendAction posted to the session.
    void SetColleagueListRequester(std::function<void()> requester)
    {
        m_requestColleagues = std::move(requester);
    }

    // The routing table, for inspection.
    enum class TRowKind { None, Handled, Routed, Ignored };
    TRowKind RowKind(quint8 code) const { return m_rows[code].kind; }
    bool PeerMayDeliver(quint8 code) const { return m_rows[code].peer; }

private:
    using TMember = void (TServerDispatcher::*)(const QString& body);
    struct TRow {
        TRowKind kind = TRowKind::None;
        bool peer = false;        // a peer may deliver this code
        TMember member = nullptr; // the dispatcher's own handler
        TSourceHandler routed;    // a handler plugged in by the main window
    };

    void handled(quint8 code, TMember member);
    void routed(quint8 code);
    void ignored(quint8 code);

    void onPresence(const QString& body);         // 23
    void onBalance(const QString& body);          // 105
    void onContentCheck(const QString& body);     // 108
    void onServerParameters(const QString& body); // 109
    void onOrganisation(const QString& body);     // 121
    void onMeetingLists(const QString& body);     // 122
    void onOwnPresence(const QString& body);      // 123
    void onDetails(const QString& body);          // 125
    void onVideoMeetings(const QString& body);    // 133
    void onListMark(const QString& body);         // 132

    void updateMemberStatus(const command::TPresence& change);

    TQvClient& m_client;
    IDispatchWindow* m_window = nullptr;
    IDirectoryLists* m_directory = nullptr;
    std::function<void()> m_requestColleagues;
    std::array<TRow, 256> m_rows;
    TPeerSenderCheck m_peerCheck;
};

// The balance fields of a reply 105 with status 0: MoneyBalance := 0, then each element
// present in the body, in order, until a value does not parse (those before it keep their
// new values). Returns the reply's status (1 when the body has no 状态); throws when the
// status is not a number.
int ApplyBalanceReply(TQvClient& client, const QString& body);
