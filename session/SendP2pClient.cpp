/*
 * Sends one action to colleagues over direct peer links and hands the colleagues it could not
 * reach to the server. The constructor prepares the peer packet and fixes the recipient list:
 * every online colleague once, or the listed ids found in the directory. The user's own id is
 * always left out. Deliver tries every reachable recipient, several links at once, then posts one
 * server copy addressed to the rest. Start queues each delivery on a single worker thread, so
 * deliveries run one after another in the order they were started. Running and WaitIdle let
 * callers see or wait for that queue to empty.
 */
#include "session/SendP2pClient.h"

#include "core/IdList.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QSet>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

std::mutex g_runningLock;
std::condition_variable g_runningDone;
// Counts deliveries that are queued or running; it is guarded by g_runningLock, like the queue and
// the thread flag.
int g_running = 0;
// Started deliveries not yet taken by the delivery thread, and whether that thread runs.
std::deque<std::unique_ptr<TSendP2pClient>> g_queue;
bool g_deliveryThreadRuns = false;

// An address of one of this host's interfaces that is not a loopback one.
bool IsOwnAddress(const QString& address)
{
    const QHostAddress wanted(address);
    // A null or loopback address is never taken as the host's own.
    if (wanted.isNull() || wanted.isLoopback())
        return false;
    const auto all = QNetworkInterface::allAddresses();
    return all.contains(wanted);
}

QString Rest(const QStringList& ids)
{
    return idlist::Join(ids);
}

} // namespace

// --- recipients ---------------------------------------------------------------------------

TPeerRecipient TPeerRecipient::From(const TFriendUser& user)
{
    return {QString::number(user.ID), user.Status, user.SameLan, user.IP, user.Port};
}

bool TPeerRecipient::Reachable() const
{
    // Reachable means not offline, on the same LAN, with a non-empty IP that does not start with
    // "127", and a port from 1 to 65535.
    return Status != presence::Offline && SameLan && !IP.startsWith(QLatin1String("127")) && !IP.isEmpty() &&
           Port > 0 && Port <= 65535;
}

TSendP2pClient::TSendP2pClient(std::unique_ptr<TQvAction> action, TQvClient& client, const QString& ownId,
                               const TColleagueLookup& find,
                               const std::function<QList<TPeerRecipient>()>& online)
    : m_action(std::move(action)), m_client(client)
{
    // The peer packet is built once here, before any recipient is chosen, and every link then
    // sends the same packet.
    m_action->ForColleagues();
    m_action->PeerStream.clear();
    m_action->BuildPeerBody();
    m_action->PackPeerPacket();

    const QString own = ownId.trimmed();
    if (m_action->ForEveryOnlineColleague()) {
        QSet<QString> seen; // a colleague listed in two departments is told once
        if (online) {
            for (const TPeerRecipient& r : online()) {
                if (r.Status == presence::Offline || r.Id == own || seen.contains(r.Id))
                    continue;
                seen.insert(r.Id);
                m_recipients.append(r);
            }
        }
    } else {
        for (const QString& id : m_action->ColleagueIds()) {
            // The user's own id is skipped, and so is every id when no lookup is given; ids the
            // lookup does not find are dropped.
            if (id == own || !find)
                continue;
            if (std::optional<TPeerRecipient> r = find(id)) {
                // The listed id is kept as given, so it matches what ColleagueIds returned.
                r->Id = id;
                m_recipients.append(*r);
            }
        }
    }

    // The link's source address is set only when LocalIP is one of this host's own non-loopback
    // addresses.
    if (IsOwnAddress(client.LocalIP))
        SourceAddress = client.LocalIP;
    // SendToPeer and Post are public callables, so they can be replaced before Deliver runs.
    SendToPeer = [this](const TQvAction& a, const TPeerRecipient& to) {
        return a.SendToPeer(to.IP, quint16(to.Port), SourceAddress);
    };
    Post = [&client](std::unique_ptr<TQvAction> copy) { client.PostAction(std::move(copy)); };
}

std::unique_ptr<TSendP2pClient> TSendP2pClient::ForDirectory(std::unique_ptr<TQvAction> action,
                                                             const IDirectoryLookup& directory,
                                                             TQvClient& client)
{
    auto find = [&directory](const QString& id) -> std::optional<TPeerRecipient> {
        const std::shared_ptr<TFriendUser> user = directory.FindColleague(id);
        if (!user)
            return std::nullopt;
        return TPeerRecipient::From(*user);
    };
    auto online = [&directory] {
        QList<TPeerRecipient> list;
        for (const TFriendUser& user : directory.OnlineColleagues())
            list.append(TPeerRecipient::From(user));
        return list;
    };
    return std::make_unique<TSendP2pClient>(std::move(action), client, client.UserId, find, online);
}

// --- delivery ---------------------------------------------------------------------------------------

TSendP2pClient::TOutcome TSendP2pClient::Deliver()
{
    const int n = int(m_recipients.size());
    std::vector<char> reached(size_t(n), 0);

    // Direct links in parallel: each waits up to the connect limit, all at once.
    QList<int> direct;
    for (int i = 0; i < n; ++i) {
        if (m_recipients[i].Reachable())
            direct.append(i);
    }
    // Links start in batches of up to MaxParallelLinks threads, and each batch is waited for
    // before the next one starts.
    for (int from = 0; from < direct.size(); from += MaxParallelLinks) {
        std::vector<std::unique_ptr<QThread>> links;
        for (int k = from; k < direct.size() && k < from + MaxParallelLinks; ++k) {
            const int i = direct[k];
            // With only one reachable peer, the send runs on the calling thread.
            if (direct.size() == 1) { // one peer: no thread needed
                reached[size_t(i)] = SendToPeer(*m_action, m_recipients[i]) ? 1 : 0;
                break;
            }
            links.emplace_back(QThread::create([this, i, &reached] {
                // Each thread writes only its own slot; reached holds chars rather than bools so
                // that no two slots share a byte.
                reached[size_t(i)] = SendToPeer(*m_action, m_recipients[i]) ? 1 : 0;
            }));
            links.back()->start();
        }
        for (auto& link : links)
            link->wait();
    }

    TOutcome outcome;
    QStringList rest;
    for (int i = 0; i < n; ++i) {
        if (reached[size_t(i)])
            outcome.Direct.append(m_recipients[i].Id);
        else
            rest.append(m_recipients[i].Id);
    }
    // When every recipient was reached, no server copy is made.
    if (rest.isEmpty())
        return outcome;
    outcome.Rest = Rest(rest);
    // Posted is true only when ServerCopy returned an action and a Post callable is set.
    if (std::unique_ptr<TQvAction> copy = m_action->ServerCopy(outcome.Rest, OnFail)) {
        if (Post) {
            Post(std::move(copy));
            outcome.Posted = true;
        }
    }
    return outcome;
}

void TSendP2pClient::Start(std::unique_ptr<TSendP2pClient> delivery)
{
    if (!delivery)
        return;
    {
        std::lock_guard lock(g_runningLock);
        g_queue.push_back(std::move(delivery));
        ++g_running;
        // When a worker is already running it will take this delivery, so no new thread is
        // started.
        if (g_deliveryThreadRuns)
            return;
        g_deliveryThreadRuns = true;
    }
    // One delivery after another, so that lines reach the server and the peers in the order
    // they were sent; the thread ends when nothing is left.
    QThread* thread = QThread::create([] {
        for (;;) {
            std::unique_ptr<TSendP2pClient> next;
            {
                std::lock_guard lock(g_runningLock);
                // The flag is cleared under the same lock that Start pushes under, so a delivery
                // queued at that moment either finds the flag still set before this check sees it,
                // or starts a new thread.
                if (g_queue.empty()) {
                    g_deliveryThreadRuns = false;
                    return;
                }
                next = std::move(g_queue.front());
                g_queue.pop_front();
            }
            next->Deliver();
            // The delivery is destroyed before the count drops, so WaitIdle returns only after it
            // is gone.
            next.reset();
            std::lock_guard lock(g_runningLock);
            --g_running;
            g_runningDone.notify_all();
        }
    });
    // The thread deletes itself once it has finished.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

int TSendP2pClient::Running()
{
    std::lock_guard lock(g_runningLock);
    return g_running;
}

bool TSendP2pClient::WaitIdle(int ms)
{
    std::unique_lock lock(g_runningLock);
    // Returns false when the time runs out before every queued and running delivery is done.
    return g_runningDone.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_running == 0; });
}
