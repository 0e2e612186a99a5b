// The receive thread and the send thread of TQvClient.
#include "core/U_BaseClass_threads.h"

#include "core/CommandCodes.h"
#include "core/TurnBatch.h"
#include "core/U_BaseClass_link.h"
#include "core/WriteLog.h"
#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <algorithm>
#include <utility>

namespace U_BaseClass {

// --- TStoppableWait -------------------------------------------------------------------------

bool TStoppableWait::Sleep(int ms)
{
    return SleepFor(std::chrono::milliseconds(ms));
}

bool TStoppableWait::SleepFor(std::chrono::steady_clock::duration span)
{
    std::unique_lock lock(m_lock);
    m_wake.wait_for(lock, span, [this] { return m_stop.load(); });
    return !m_stop.load();
}

bool TStoppableWait::SleepClock(int ms)
{
    const qint64 until = AppClock().msecs() + ms;
    QElapsedTimer real;
    real.start();
    while (!m_stop.load() && AppClock().msecs() < until && real.elapsed() < ms)
        Sleep(10);
    return !m_stop.load();
}

bool TStoppableWait::SleepUnlessWoken(int ms)
{
    std::unique_lock lock(m_lock);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load() || m_woken; });
    m_woken = false;
    return !m_stop.load();
}

bool TStoppableWait::WaitUntilWoken()
{
    std::unique_lock lock(m_lock);
    m_wake.wait(lock, [this] { return m_stop.load() || m_woken; });
    m_woken = false;
    return !m_stop.load();
}

void TStoppableWait::Wake()
{
    {
        std::lock_guard lock(m_lock);
        m_woken = true;
    }
    m_wake.notify_all();
}

void TStoppableWait::Touch()
{
    std::lock_guard lock(m_lock);
}

void TStoppableWait::Stop()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
}

// --- TTCPClientThread ---------------------------------------------------------------------

TTCPClientThread::TTCPClientThread(TQvClient& client, TQvConnection& connection)
    : m_client(client), m_connection(connection)
{
    setObjectName(QStringLiteral("qv-receive"));
}

TTCPClientThread::~TTCPClientThread()
{
    Stop();
}

void TTCPClientThread::Stop()
{
    m_wait.Stop();
    if (isRunning())
        m_connection.Disconnect();
    wait();
    m_wait.Touch(); // orders what the thread did before this (seen by the thread sanitizer)
}

void TTCPClientThread::run()
{
    TQvConnection::TLoopTurns& turns = m_connection.Turns();
    auto leaving = qScopeGuard([this, &turns] {
        ++turns.ThreadsLeft;
        m_wait.Touch();
    });
    int attempt = 0;
    while (!m_wait.Stopped() && !IsClosing()) {
        ++turns.Receive;
        if (m_paused.load()) {
            m_wait.Sleep(10);
            continue;
        }
        if (m_connection.Readable()) {
            ReadOnePacket();
            attempt = 0;
            continue;
        }
        if (m_readLink != 0) {
            LinkLost(m_readLink);
            continue;
        }
        if (m_client.Status.load() == 1) {
            m_wait.Sleep(OfflinePollMs);
            continue;
        }
        AppLog().Add(QStringLiteral("第%1次重连").arg(attempt));
        m_client.HandToMain([this] {
            if (m_client.OnLinkDown)
                m_client.OnLinkDown(&m_client);
        });
        Reconnect();
        ++attempt;
    }
}

void TTCPClientThread::Reconnect()
{
    if (m_connection.Connected())
        return;
    switch (m_connection.ConnectUnlessBusy(ConnectLimitMs)) {
    case TQvConnection::ConnectResult::Busy:
        // The main window is connecting itself (a sign-in again); that link is its own to
        // make and to use. The loop reads it once it is up.
        m_wait.Sleep(OfflinePollMs);
        return;
    case TQvConnection::ConnectResult::Failed:
        AppLog().Add(QStringLiteral("直连失败"));
        m_wait.SleepClock(ReconnectPauseMs);
        return;
    case TQvConnection::ConnectResult::Connected:
        break;
    }
    AppLog().Add(QStringLiteral("成功重连"));
    m_client.HandToMain([this] {
        if (m_client.OnReconnect)
            m_client.OnReconnect(&m_client);
    });
}

void TTCPClientThread::LinkLost(quint64 link)
{
    m_readLink = 0;
    // The link may have been replaced while this thread waited on it (a sign-in again after
    // a suspend): the newer connection and the replies it awaits are not this read's to end.
    if (!m_connection.DropLink(link))
        return;
    if (IsClosing() || m_wait.Stopped())
        return;
    AppLog().Add(QStringLiteral("监听链路已断开"));
    m_client.ClearAwaitedReplies();
    m_client.m_sendThread->FailForLostLink(link);
}

void TTCPClientThread::ReadOnePacket()
{
    const quint64 link = m_connection.LinkId();
    m_readLink = link;
    QByteArray headerBytes;
    auto status = m_connection.Read(TQvPacketHeader::Size, headerBytes, AppClock().msecs() + ReadLimitMs,
                                    m_wait.Flag());
    if (status == TQvConnection::ReadStatus::Stopped)
        return;
    if (status != TQvConnection::ReadStatus::Ok) {
        LinkLost(link);
        return;
    }
    const TQvPacketHeader header = TQvPacketHeader::FromBytes(headerBytes.constData());
    if (TraceEnabled)
        AppLog().Add(QStringLiteral("accept: %1 %2").arg(header.Command).arg(header.Sequence));
    if (header.TotalLength < quint32(TQvPacketHeader::Size)) {
        LinkLost(link);
        return;
    }
    if (header.BodyLength() > MaxPacketBody) {
        AppLog().Add(QStringLiteral("包长度超出限制: %1 %2").arg(header.Command).arg(header.TotalLength));
        LinkLost(link);
        return;
    }
    QByteArray body;
    if (header.BodyLength() > 0) {
        status =
            m_connection.Read(header.BodyLength(), body, AppClock().msecs() + ReadLimitMs, m_wait.Flag());
        if (status == TQvConnection::ReadStatus::Stopped)
            return;
        if (status != TQvConnection::ReadStatus::Ok) {
            LinkLost(link);
            return;
        }
    }
    if (header.IsReply == 0)
        HandPush(header, headerBytes, std::move(body));
    else if (header.IsReply == 1)
        HandReply(header, headerBytes, std::move(body));
    // any other value of the reply flag: read and ignored
}

void TTCPClientThread::HandPush(const TQvPacketHeader& header, const QByteArray& headerBytes, QByteArray body)
{
    std::shared_ptr<TQvAction> ack;
    if (header.NeedAck == 1) {
        ack = std::make_shared<TQvSendBackPack>(&m_client, header.Sequence, header.Command);
        ack->LinkId = m_connection.LinkId();
    }
    // Push numbers count from 1 again on every connection, whoever made it (this thread's
    // reconnect, or a sign-in again after the user chose offline): only those of the link
    // the push came on tell a copy written again.
    if (m_readLink != m_deliveredLink) {
        m_delivered.clear();
        m_deliveredLink = m_readLink;
    }
    const auto known = m_delivered.find(header.Sequence);
    if (known != m_delivered.end()) {
        // A copy written again: not handed on again. It is acknowledged when the push is
        // (what it carries is stored): at once when that has happened, else with the push.
        // A push whose handling ended without storing it is as if it had never come: its
        // copy is handed on.
        std::atomic<int>& state = *known->second;
        int copies = state.load();
        while (copies >= 0 && !state.compare_exchange_weak(copies, copies + 1)) {
        }
        if (copies == Acknowledged) {
            QueueAck(ack);
            return;
        }
        if (copies != Unhandled) {
            AppLog().Add(QStringLiteral("推送尚未保存，重发的副本暂不回应: %1 %2")
                             .arg(header.Command)
                             .arg(header.Sequence));
            return;
        }
        AppLog().Add(QStringLiteral("推送未曾处理完，重发的副本再次处理: %1 %2")
                         .arg(header.Command)
                         .arg(header.Sequence));
        m_delivered.erase(known);
    }
    auto state = std::make_shared<std::atomic<int>>(0);
    m_delivered.emplace(header.Sequence, state);
    if (!DecodePacketBody(headerBytes, header, body)) {
        if (!qvcmd::IsConversationMessage(header.Command)) {
            AppLog().Add(
                QStringLiteral("包体无法解开，已丢弃: %1 %2").arg(header.Command).arg(header.Sequence));
            state->store(Acknowledged);
            QueueAck(ack);
            return;
        }
        // A line is not given up unread: the server keeps it and writes it again, and the user
        // hears of one that keeps coming so.
        AppLog().Add(QStringLiteral("包体无法解开，不回应: %1 %2").arg(header.Command).arg(header.Sequence));
        state->store(Unhandled);
        m_client.HandToMain([this, command = header.Command, body = std::move(body)] {
            if (m_client.OnUndecodedLine)
                m_client.OnUndecodedLine(command, body);
        });
        return;
    }
    // The push is acknowledged once its handler has returned (or, when the handler keeps it for
    // later, once it is stored) and what it stored is committed (the rows of one turn of the
    // main thread commit together); not when its handler could not store it, its handling
    // ended early (an exception), or the commit failed: the server delivers it again.
    const quint8 command = header.Command;
    const quint32 sequence = header.Sequence;
    m_client.HandToMain([this, command, sequence, link = m_connection.LinkId(), body = std::move(body),
                         ack = std::move(ack), state = std::move(state)] {
        // HandToMain has set aside the handling of a push this one runs inside of (in an event
        // loop of its handler) and gives it back afterwards: what is kept here is this push's.
        m_client.HandledPushLink = link;
        m_client.HandledPushSequence = sequence;
        m_client.m_pushLoopLevel = QThread::currentThread()->loopLevel();
        m_client.m_pushDone = [this, alive = m_client.m_alive, command, ack, state](bool stored) {
            if (*alive)
                AcknowledgeWhenCommitted(command, ack, state, stored);
        };
        try {
            if (m_client.OnReceive)
                m_client.OnReceive(command, body);
        } catch (...) {
            EndPushHandling(command, sequence, state, true);
            throw;
        }
        EndPushHandling(command, sequence, state, false);
    });
}

void TTCPClientThread::EndPushHandling(quint8 command, quint32 sequence,
                                       const std::shared_ptr<std::atomic<int>>& state, bool threw)
{
    const bool failed = threw || m_client.m_pushFailed;
    const bool unstored = m_client.m_pushUnstored;
    const auto done = std::exchange(m_client.m_pushDone, {});
    m_client.HandledPushLink = 0;
    m_client.HandledPushSequence = 0;
    m_client.m_pushLoopLevel = -1;
    m_client.m_pushUnstored = false;
    m_client.m_pushFailed = false;
    if (!done)
        return; // its handler keeps it for later, and acknowledges it then
    if (failed) {
        AppLog().Add(QStringLiteral("推送处理未完成，不回应: %1 %2").arg(command).arg(sequence));
        state->store(Unhandled);
        return;
    }
    done(!unstored);
}

void TTCPClientThread::AcknowledgeWhenCommitted(quint8 command, const std::shared_ptr<TQvAction>& ack,
                                                const std::shared_ptr<std::atomic<int>>& state, bool stored)
{
    if (!stored) {
        if (ack)
            AppLog().Add(QStringLiteral("推送未能保存，不回应: %1 %2").arg(command).arg(ack->Sequence));
        state->store(Unhandled);
        return;
    }
    if (!ack) {
        state->store(Acknowledged);
        return;
    }
    const QString unacknowledged =
        QStringLiteral("推送未能保存，不回应: %1 %2").arg(command).arg(ack->Sequence);
    turnbatch::AfterCommit([this, alive = m_client.m_alive, unacknowledged, ack, state](bool committed) {
        if (!*alive)
            return;
        if (!committed) {
            AppLog().Add(unacknowledged);
            state->store(Unhandled);
            return;
        }
        QueueAck(ack);
        // The copies that came meanwhile are acknowledged as well, each by its own packet.
        for (int copies = state->exchange(Acknowledged); copies > 0; --copies)
            QueueAck(AckLike(*ack));
    });
}

std::shared_ptr<TQvAction> TTCPClientThread::AckLike(const TQvAction& ack)
{
    auto again = std::make_shared<TQvSendBackPack>(&m_client, ack.Sequence, quint8(ack.CommandCode & 0xFF));
    again->LinkId = ack.LinkId;
    return again;
}

void TTCPClientThread::QueueAck(const std::shared_ptr<TQvAction>& ack)
{
    // Logged by the send thread when it takes the acknowledgement (with the others it writes
    // together): a burst's acknowledgements follow its commit without a log line each here.
    if (ack)
        m_client.m_sendThread->Append(ack);
}

void TTCPClientThread::HandReply(const TQvPacketHeader& header, const QByteArray& headerBytes,
                                 QByteArray body)
{
    if (!DecodePacketBody(headerBytes, header, body)) {
        // The action keeps waiting and fails at its deadline.
        AppLog().Add(QStringLiteral("包体无法解开，已丢弃: %1 %2").arg(header.Command).arg(header.Sequence));
        return;
    }
    TTCPClientSendThread& queue = *m_client.m_sendThread;
    std::shared_ptr<TQvAction> action;
    {
        std::unique_lock lock(m_client.m_queueLock);
        action = queue.FindLocked(header.Sequence);
        if (!queue.IsAwaitedLocked(header.Sequence)) {
            // A second reply, a reply to an action that asked for none, or a reply that
            // came after its action failed: it only finishes a queued action.
            if (action) {
                action->Finished = 1;
                return;
            }
            lock.unlock();
            AppLog().Add(
                QStringLiteral("未等待的回复已丢弃: %1 %2").arg(header.Command).arg(header.Sequence));
            return;
        }
        if (action)
            action->m_answering = true; // the send thread neither fails nor frees it now
        // Answered: a second reply only finishes the action.
        queue.RemoveAwaitedLocked(header.Sequence);
    }
    QByteArray message = action ? action->ReplyPrefix() : QByteArray();
    message += body;
    const quint8 command = header.Command;
    m_client.HandToMain([this, action = std::move(action), command, message = std::move(message)] {
        if (action && action->OnResponse)
            action->OnResponse(action.get());
        if (m_client.OnReceive)
            m_client.OnReceive(command, message);
        if (action) {
            std::unique_lock lock(m_client.m_queueLock);
            action->m_answering = false;
            action->Finished = 1; // freed by the next send pass
        }
    });
}

// --- TTCPClientSendThread -----------------------------------------------------------------

TTCPClientSendThread::TTCPClientSendThread(TQvClient& client, TQvConnection& connection)
    : m_client(client), m_connection(connection)
{
    setObjectName(QStringLiteral("qv-send"));
}

TTCPClientSendThread::~TTCPClientSendThread()
{
    Stop();
    std::deque<std::shared_ptr<TQvAction>> queue;
    {
        std::unique_lock lock(m_client.m_queueLock);
        queue.swap(m_queue);
        m_awaited.clear();
    }
}

void TTCPClientSendThread::Stop()
{
    m_wait.Stop();
    wait();
    m_wait.Touch(); // orders what the thread did before this (seen by the thread sanitizer)
}

void TTCPClientSendThread::Append(std::shared_ptr<TQvAction> action)
{
    // Built here, on the posting thread: the send thread only writes the bytes.
    QByteArray packet = action->PackServerPacket();
    const bool ack = action->IsReply == 1;
    bool first = false;
    {
        std::unique_lock lock(m_client.m_queueLock);
        action->m_packet = std::move(packet);
        action->m_queued = true;
        action->m_queuedLink = m_connection.LinkId();
        first = m_queue.empty();
        m_queue.push_back(std::move(action));
    }
    // Acknowledgements go out at once, not at the next pass; the first action of an empty
    // queue wakes a thread that waits for work.
    if (ack || first)
        m_wait.Wake();
}

void TTCPClientSendThread::ClearQueue()
{
    std::vector<std::shared_ptr<TQvAction>> dropped;
    {
        std::unique_lock lock(m_client.m_queueLock);
        dropped = TakeAllLocked();
    }
    // freed here, outside the lock, without events
}

void TTCPClientSendThread::ClearAwaited()
{
    std::unique_lock lock(m_client.m_queueLock);
    m_awaited.clear();
}

int TTCPClientSendThread::Count() const
{
    std::unique_lock lock(m_client.m_queueLock);
    return int(m_queue.size());
}

QList<quint32> TTCPClientSendThread::Awaited() const
{
    std::unique_lock lock(m_client.m_queueLock);
    return QList<quint32>(m_awaited.begin(), m_awaited.end());
}

std::shared_ptr<TQvAction> TTCPClientSendThread::FindLocked(quint32 sequence) const
{
    for (auto it = m_queue.rbegin(); it != m_queue.rend(); ++it) {
        if ((*it)->Sequence == sequence && (*it)->IsReply == 0)
            return *it;
    }
    return nullptr;
}

bool TTCPClientSendThread::IsAwaitedLocked(quint32 sequence) const
{
    return std::find(m_awaited.begin(), m_awaited.end(), sequence) != m_awaited.end();
}

void TTCPClientSendThread::RemoveAwaitedLocked(quint32 sequence)
{
    auto it = std::find(m_awaited.begin(), m_awaited.end(), sequence);
    if (it != m_awaited.end())
        m_awaited.erase(it);
}

void TTCPClientSendThread::RemoveLocked(const std::shared_ptr<TQvAction>& action)
{
    if (!action->m_queued)
        return;
    action->m_queued = false;
    auto it = std::find(m_queue.begin(), m_queue.end(), action);
    if (it != m_queue.end())
        m_queue.erase(it);
    if (action->IsReply == 0)
        RemoveAwaitedLocked(action->Sequence);
}

std::vector<std::shared_ptr<TQvAction>> TTCPClientSendThread::TakeAllLocked(quint64 upToLink)
{
    std::vector<std::shared_ptr<TQvAction>> taken;
    std::deque<std::shared_ptr<TQvAction>> kept;
    for (auto& a : m_queue) {
        if (a->m_answering || a->m_queuedLink > upToLink) {
            kept.push_back(a);
            continue;
        }
        a->m_queued = false;
        if (a->IsReply == 0)
            RemoveAwaitedLocked(a->Sequence);
        taken.push_back(a);
    }
    m_queue.swap(kept);
    return taken;
}

void TTCPClientSendThread::FailAll(bool newestFirst, quint64 upToLink)
{
    std::vector<std::shared_ptr<TQvAction>> taken;
    quint64 epoch = 0;
    {
        std::unique_lock lock(m_client.m_queueLock);
        taken = TakeAllLocked(upToLink);
        epoch = m_client.m_queueEpoch.load();
    }
    if (newestFirst)
        std::reverse(taken.begin(), taken.end());
    for (auto& a : taken) {
        if (a->Finished == 0)
            m_client.FireFail(a, epoch);
        a->Finished = 1;
    }
}

QString TTCPClientSendThread::AckQueuedLine(const TQvAction& ack)
{
    return QStringLiteral("生成回应包%1 %2 1").arg(ack.Sequence).arg(ack.CommandCode & 0xFF);
}

QString TTCPClientSendThread::AckDroppedLine(const TQvAction& ack)
{
    return QStringLiteral("回应包所属链路已断开，已丢弃: %1 %2")
        .arg(ack.CommandCode & 0xFF)
        .arg(ack.Sequence);
}

bool TTCPClientSendThread::WritePacket(TQvAction& action, const QByteArray& packet, quint64* link,
                                       bool* dropped, int packets)
{
    const int command = action.CommandCode & 0xFF;
    // Packets leave at most one per AfterWriteMs. The pause is kept before the next write
    // rather than slept after each one, so the write, the logging and the look at the queue
    // count towards it, the last packet of a burst waits for none, and a pause that ran long
    // (a late wake-up on a busy machine) is made up by the next one: a burst keeps the pace
    // of AfterWriteMs per packet instead of drifting behind it.
    // Acknowledgements take no part in the pace: a push stays unacknowledged, and is delivered
    // again after a crash, until its acknowledgement is out, so a burst's acknowledgements
    // follow its stored rows at once instead of one per pause.
    if (action.IsReply != 1) {
        const auto now = std::chrono::steady_clock::now();
        auto planned = now;
        if (now < m_nextWrite) {
            m_wait.SleepFor(m_nextWrite - now);
            planned = m_nextWrite;
        }
        m_nextWrite = planned + std::chrono::milliseconds(AfterWriteMs);
    }
    bool stale = false;
    const bool written = m_connection.Write(packet, action.IsReply == 1 ? action.LinkId : 0, &stale, link);
    if (stale) {
        if (dropped)
            *dropped = true;
        return true;
    }
    if (!written) {
        {
            std::unique_lock lock(m_client.m_queueLock);
            action.ResultCode = 7777;
        }
        AppLog().Add(QStringLiteral("%1sock错误").arg(command));
        // Only the link the write failed on ends: the receive thread may have made the next
        // one meanwhile, or be making it.
        m_connection.DropLink(*link);
        return false;
    }
    if (TraceEnabled) {
        const QString line = QStringLiteral("send: %1Socket:%2:%3")
                                 .arg(command)
                                 .arg(m_connection.TargetHost())
                                 .arg(m_connection.TargetPort());
        AppLog().AddLines(QStringList(qsizetype(packets), line));
    }
    return true;
}

void TTCPClientSendThread::run()
{
    TQvConnection::TLoopTurns& turns = m_connection.Turns();
    auto leaving = qScopeGuard([this, &turns] {
        ++turns.ThreadsLeft;
        m_wait.Touch();
    });
    while (!m_wait.Stopped() && !IsClosing()) {
        ++turns.Send;
        if (m_paused.load()) {
            m_wait.Sleep(10);
            continue;
        }
        // The link's number is read before its state: a link made after this look has a
        // higher number, and what was posted for it (its login) is not failed here.
        const quint64 link = m_connection.LinkId();
        if (!m_connection.Connected()) {
            // Said once while the link stays down (a login panel may stay for hours).
            if (!std::exchange(m_linkDownTold, true))
                AppLog().Add(QStringLiteral("链接中断"));
            FailAll(true, link);
            m_wait.SleepClock(LinkDownPollMs);
            continue;
        }
        m_linkDownTold = false;
        try {
            Pass();
        } catch (...) {
            AppLog().Add(QStringLiteral("处理有异常"));
        }
        // Passes run while something is queued (deadlines, resends and replies to look at);
        // with nothing queued the thread sleeps until an action comes, the link breaks or it
        // is stopped.
        if (Count() > 0) {
            m_wait.SleepUnlessWoken(PassIntervalMs);
            continue;
        }
        turns.SendIdle = true;
        m_wait.WaitUntilWoken();
        turns.SendIdle = false;
    }
}

void TTCPClientSendThread::Pass()
{
    std::vector<std::shared_ptr<TQvAction>> snapshot;
    {
        std::unique_lock lock(m_client.m_queueLock);
        snapshot.assign(m_queue.begin(), m_queue.end());
    }
    for (const auto& action : snapshot) {
        if (m_wait.Stopped() || IsClosing() || m_paused.load())
            return;
        std::unique_lock lock(m_client.m_queueLock);
        if (!action->m_queued || action->m_answering)
            continue;
        if (action->Finished) {
            RemoveLocked(action);
            continue;
        }
        if (action->IsReply == 1 && action->LinkId != 0 && action->LinkId != m_connection.LinkId()) {
            // The push came on a link that is gone; its server has forgotten it.
            RemoveLocked(action);
            lock.unlock();
            AppLog().AddLines({AckQueuedLine(*action), AckDroppedLine(*action)});
            continue;
        }
        if (action->IsReply == 1) {
            // Every acknowledgement queued for the same link goes out in this one write. Each
            // write is handed to the link's thread and waited for; while a burst of pushes
            // keeps that thread reading, one hand-over per acknowledgement left the last
            // acknowledgement of a burst hundreds of milliseconds behind its stored row.
            std::vector<std::shared_ptr<TQvAction>> acks;
            QByteArray packets;
            QStringList lines;
            for (const auto& other : snapshot) {
                if (other->IsReply != 1 || other->LinkId != action->LinkId || !other->m_queued ||
                    other->m_answering || other->Finished)
                    continue;
                packets += other->m_packet;
                lines << AckQueuedLine(*other) << QStringLiteral("准备发送回应包");
                acks.push_back(other);
            }
            lock.unlock();
            AppLog().AddLines(lines);
            quint64 link = 0;
            bool dropped = false;
            if (!WritePacket(*action, packets, &link, &dropped, int(acks.size()))) {
                FailAll(false, link);
                return;
            }
            lines.clear();
            for (const auto& ack : acks)
                lines << (dropped ? AckDroppedLine(*ack) : QStringLiteral("发送回应包完成"));
            AppLog().AddLines(lines);
            lock.lock();
            for (const auto& ack : acks)
                RemoveLocked(ack);
            continue;
        }
        const QDateTime now = AppClock().now();
        if (now > action->Deadline || action->SendCount > action->MaxSends) {
            RemoveLocked(action);
            const quint64 epoch = m_client.m_queueEpoch.load();
            lock.unlock();
            m_client.FireFail(action, epoch);
            continue;
        }
        if (action->SendCount != 0 && action->LastSendTime.msecsTo(now) < qint64(ResendSecs) * 1000)
            continue;
        action->SendCount = quint8(action->SendCount + 1);
        action->LastSendTime = now;
        if (action->SendCount == 1 && action->NeedAck == 1)
            m_awaited.push_back(action->Sequence);
        action->ResultCode = 0;
        const QByteArray packet = action->m_packet;
        lock.unlock();
        quint64 link = 0;
        if (!WritePacket(*action, packet, &link)) {
            FailAll(false, link);
            return;
        }
    }
}

} // namespace U_BaseClass
