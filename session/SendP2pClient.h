#pragma once
// TSendP2pClient: delivers one action (a chat or meeting message, a change of the own
// profile or picture, a meeting or vote change) to the colleagues it concerns. Its peer
// packet goes straight to every recipient who is online behind the same gateway (and
// whose address does not begin with "127"); one copy of the action, addressed to every
// recipient not reached that way, goes to the server with a new sequence number. When
// everyone was reached nothing goes to the server. Recipients that are not colleagues of
// the directory get nothing.
//
// Use (main thread):
//   auto delivery = TSendP2pClient::ForDirectory(std::move(action), directory, client);
//   delivery->OnFail = ...;            // chat and meeting messages only: the server copy failed
//   TSendP2pClient::Start(std::move(delivery));
// TSession::Deliver does this with the session's directory. The recipients are copied from
// the directory here, on the main thread; the delivery thread never reads the live tree. Direct links are
// tried in parallel, so silent peers cost one connect time-out in total, not one each.
#include "core/ContactRecords.h"
#include "core/U_BaseClass.h"
#include "session/DirectoryLookup.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// A colleague as the delivery sees it, copied on the main thread.
struct TPeerRecipient {
    QString Id;
    int Status = presence::Offline;
    bool SameLan = false;
    QString IP;
    int Port = 0;

    static TPeerRecipient From(const TFriendUser& user);
    // Online behind the same gateway, with an address that is not a loopback one.
    bool Reachable() const;
};

class TSendP2pClient {
public:
    using TColleagueLookup = std::function<std::optional<TPeerRecipient>(const QString& id)>;
    using TPeerSender = std::function<bool(const TQvAction& action, const TPeerRecipient& to)>;
    using TPoster = std::function<void(std::unique_ptr<TQvAction> copy)>;

    // What one delivery did.
    struct TOutcome {
        QStringList Direct; // reached directly, in recipient order
        QString Rest;       // the server copy's recipients, each followed by ","
        bool Posted = false;
    };

    // Takes the action, makes its peer packet (a profile fragment loses its password
    // first) and resolves its recipients: find gives the colleague of an id, online every
    // colleague who is not offline (for profile and picture changes), ownId is skipped.
    TSendP2pClient(std::unique_ptr<TQvAction> action, TQvClient& client, const QString& ownId,
                   const TColleagueLookup& find, const std::function<QList<TPeerRecipient>()>& online);
    // The same with the colleagues of a directory (main thread), for the client's own user.
    static std::unique_ptr<TSendP2pClient> ForDirectory(std::unique_ptr<TQvAction> action,
                                                        const IDirectoryLookup& directory, TQvClient& client);

    // Set by the creator before the start: given to the server copy of a chat or meeting
    // message (runs on the main thread when that copy fails). Never called otherwise.
    TQvAction::TActionEvent OnFail;
    // Replaceable for tests; by default the peer packet over TCP and the account client's queue.
    TPeerSender SendToPeer;
    TPoster Post;
    // Local address the direct links leave from: the announced LocalIP when it is an
    // address of this host (peers check the sender against it), else the system's choice.
    QString SourceAddress;

    // Delivers on the delivery thread, after the deliveries started before it (so lines keep
    // their order), and frees the delivery when done.
    static void Start(std::unique_ptr<TSendP2pClient> delivery);
    // Delivers on the calling thread.
    TOutcome Deliver();

    const QList<TPeerRecipient>& Recipients() const { return m_recipients; }
    const TQvAction& Action() const { return *m_action; }

    // Deliveries started with Start that have not finished; WaitIdle waits up to ms for none.
    static int Running();
    static bool WaitIdle(int ms);

    // Parallel direct links at most (more recipients wait for a free slot).
    static constexpr int MaxParallelLinks = 64;

private:
    std::unique_ptr<TQvAction> m_action;
    TQvClient& m_client;
    QList<TPeerRecipient> m_recipients;
};
