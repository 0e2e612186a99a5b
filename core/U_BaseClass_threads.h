#pragma once
// The two network threads of TQvClient: the receive thread keeps the link up and reads
// every packet; the send thread walks the queue of posted actions.
#include "core/U_BaseClass.h"

#include <QThread>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace U_BaseClass {

// Sleeps that end early when the thread is told to stop.
class TStoppableWait {
public:
    // Waits ms of real time; false when stopped meanwhile.
    bool Sleep(int ms);
    bool SleepFor(std::chrono::steady_clock::duration span);
    // Waits until ms have passed on AppClock() or on the real clock, whichever first.
    bool SleepClock(int ms);
    // Waits ms of real time, less when Wake() was called since the last such wait.
    bool SleepUnlessWoken(int ms);
    // Waits until Wake() (or a stop); at once when woken since the last such wait.
    bool WaitUntilWoken();
    void Wake();
    // Takes and releases the lock: a thread that ends with it and the one that waited for
    // that end are ordered for the thread sanitizer, which does not see QThread::wait.
    void Touch();
    void Stop();
    bool Stopped() const { return m_stop.load(); }
    const std::atomic<bool>* Flag() const { return &m_stop; }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::atomic<bool> m_stop{false};
    bool m_woken = false; // guarded by m_lock
};

class TTCPClientThread : public QThread {
public:
    static constexpr qint64 ReadLimitMs = 150000;
    static constexpr int ConnectLimitMs = 2000;
    static constexpr int ReconnectPauseMs = 1000;
    static constexpr int OfflinePollMs = 100;

    TTCPClientThread(TQvClient& client, TQvConnection& connection);
    ~TTCPClientThread() override;
    void SetPaused(bool paused) { m_paused = paused; }
    // Terminate, close the connection so a blocking read ends, wait for the end.
    void Stop();

protected:
    void run() override;

private:
    void ReadOnePacket();
    void LinkLost(quint64 link);
    void Reconnect();
    void HandPush(const TQvPacketHeader& header, const QByteArray& headerBytes, QByteArray body);
    void HandReply(const TQvPacketHeader& header, const QByteArray& headerBytes, QByteArray body);
    // Main thread: the push is handled; stored, its acknowledgement (none: nothing) follows the
    // commit of the rows stored so far, together with one for each copy counted in state.
    void AcknowledgeWhenCommitted(quint8 command, const std::shared_ptr<TQvAction>& ack,
                                  const std::shared_ptr<std::atomic<int>>& state, bool stored);
    // Main thread: the handler of a push has returned (threw: it ended by an exception).
    void EndPushHandling(quint8 command, quint32 sequence, const std::shared_ptr<std::atomic<int>>& state,
                         bool threw);
    // Queues a push's acknowledgement (none: nothing) and wakes the send thread.
    void QueueAck(const std::shared_ptr<TQvAction>& ack);
    // Another acknowledgement of the same push (each queued packet is its own action).
    std::shared_ptr<TQvAction> AckLike(const TQvAction& ack);

    TQvClient& m_client;
    TQvConnection& m_connection;
    // The pushes handed on from m_deliveredLink, by number, each with its acknowledgement
    // state: Acknowledged once what it carries is stored (set on the main thread), Unhandled
    // once its handling ended without storing it (a copy that comes again is handed on as
    // if the push had never come), before that the number of copies that came again
    // meanwhile (acknowledged with it).
    static constexpr int Acknowledged = -1;
    static constexpr int Unhandled = -2;
    std::unordered_map<quint32, std::shared_ptr<std::atomic<int>>> m_delivered;
    quint64 m_deliveredLink = 0;
    // The link this thread reads, until its loss has been handled. A link that closes while
    // the thread is between two reads is seen only as "not readable"; its loss is handled
    // then, as if a read had failed.
    quint64 m_readLink = 0;
    TStoppableWait m_wait;
    std::atomic<bool> m_paused{false};
};

class TTCPClientSendThread : public QThread {
public:
    static constexpr int PassIntervalMs = 100;
    static constexpr int AfterWriteMs = 10;
    static constexpr int LinkDownPollMs = 500;
    static constexpr int ResendSecs = 180;

    TTCPClientSendThread(TQvClient& client, TQvConnection& connection);
    ~TTCPClientSendThread() override;
    void SetPaused(bool paused)
    {
        m_paused = paused;
        m_wait.Wake();
    }
    void Stop();

    // All of these take the client's queue lock.
    // Builds the packet on the calling thread and queues it; an acknowledgement wakes the
    // send thread, which writes it without waiting for its next pass, and so does any action
    // queued while the thread waits with nothing queued (it makes no passes then).
    void Append(std::shared_ptr<TQvAction> action);
    // Frees every queued action without events (actions whose reply is being handled stay
    // until their handler has run).
    void ClearQueue();
    void ClearAwaited();
    // The link broke: every action queued up to that link that is not finished fails now
    // (newest first), so that a reconnect made before the next pass cannot hide the loss;
    // what was already posted for a newer link (its login) stays. A thread waiting with
    // nothing queued wakes to follow the link.
    void FailForLostLink(quint64 link)
    {
        FailAll(true, link);
        m_wait.Wake();
    }
    int Count() const;
    QList<quint32> Awaited() const;

    // With the queue lock held.
    std::shared_ptr<TQvAction> FindLocked(quint32 sequence) const; // newest first
    bool IsAwaitedLocked(quint32 sequence) const;
    void RemoveAwaitedLocked(quint32 sequence);

protected:
    void run() override;

private:
    void Pass();
    static constexpr quint64 AnyLink = ~quint64(0);
    // Takes every action queued up to the given link out (except those being answered) for
    // failure events.
    std::vector<std::shared_ptr<TQvAction>> TakeAllLocked(quint64 upToLink = AnyLink);
    void RemoveLocked(const std::shared_ptr<TQvAction>& action);
    void FailAll(bool newestFirst, quint64 upToLink);
    // False after a failed write (its link is ended). An acknowledgement whose link has gone
    // is not written (*dropped := true) and counts as done. *link := the link written on or
    // failed on.
    // `packet` may hold several packets of the same command (acknowledgements written together):
    // each has its trace line.
    bool WritePacket(TQvAction& action, const QByteArray& packet, quint64* link, bool* dropped = nullptr,
                     int packets = 1);
    // The log lines of an acknowledgement taken from the queue, and of one whose link has gone.
    static QString AckQueuedLine(const TQvAction& ack);
    static QString AckDroppedLine(const TQvAction& ack);

    TQvClient& m_client;
    TQvConnection& m_connection;
    std::deque<std::shared_ptr<TQvAction>> m_queue; // guarded by the client's queue lock
    std::vector<quint32> m_awaited;                 // guarded by the client's queue lock
    TStoppableWait m_wait;
    std::atomic<bool> m_paused{false};
    std::chrono::steady_clock::time_point m_nextWrite; // send thread only: earliest next write
    bool m_linkDownTold = false; // send thread only: the link is down and the log says so
};

} // namespace U_BaseClass
