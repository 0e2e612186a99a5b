// The data phase of a transfer: its worker thread, the blocks and their answers.
#include "filetransfer/ReceiveFile.h"
#include "filetransfer/SendFile.h"
#include "filetransfer/TransLibrary.h"
#include "filetransfer/ULibFun.h"
#include "filetransfer/UMgrLink.h"
#include "platform/Gbk.h"

#include <QDeadlineTimer>

namespace transfer {

namespace {
// After the worker thread is joined, Stop waits at most this long for a block or an answer to
// carry the cancel.
constexpr int kCancelWaitMs = 2000;
// The number of unreliable cancel notices that go out before the one reliable notice.
constexpr int kCancelNoticeSends = 5;
// Progress reaches OnProgress at most once in this many milliseconds.
constexpr int kProgressIntervalMs = 50;
} // namespace

// ---- worker thread ----

TTransProxyThread::TTransProxyThread(TTransProxy& transfer) : m_transfer(transfer)
{
    // The synchroniser belongs to the thread that constructs this object, so every callback below
    // runs on that thread, not on the worker.
    m_sync = std::make_unique<TDataSynchronizer>();
    // A newer progress item overwrites one still waiting (see PostProgress) instead of queueing
    // behind it.
    m_sync->SetCoalesced(TTransSyncData::Progress, kProgressIntervalMs);
    // Each delivered item goes to the transfer callback of its kind, and each callback is
    // optional. An exception is caught here, so the rest of the batch is still delivered.
    m_sync->OnSyncData = [this](TSyncPayload& payload, int kind) {
        // Every item posted by this class is a TTransSyncData, so the downcast holds.
        auto& d = static_cast<TTransSyncData&>(payload);
        TTransProxy& t = m_transfer;
        try {
            switch (kind) {
            case TTransSyncData::OfferClosed:
                if (t.OnOfferClosed)
                    t.OnOfferClosed();
                break;
            case TTransSyncData::Progress:
                if (t.OnProgress)
                    t.OnProgress(d.A, d.B);
                break;
            case TTransSyncData::Status:
                if (t.OnStatus)
                    t.OnStatus(d.Text);
                break;
            case TTransSyncData::Finished:
                if (t.OnFinished)
                    t.OnFinished(d.Text, d.A, d.B);
                break;
            }
        } catch (...) {
        }
    };
    // A receiver's first packets come on the listener's connections, so its handler is registered
    // there at once. A sender registers on its link only after connecting, in runSender or
    // connectRelay.
    if (transfer.Direction() == TDirection::Receive) {
        m_transfer.m_lib.Listener().Receiver().Register(
            transfer.OwnTag(),
            [this](const TTransPacket& p, TConnection& c, int flag) { m_transfer.HandleData(p, c, flag); });
    }
}

// The join comes first, so the worker no longer touches Link or the registrations when they are
// removed and the link is released.
TTransProxyThread::~TTransProxyThread()
{
    if (m_thread.joinable())
        m_thread.join();
    UnregisterData();
    TTransLibrary& lib = m_transfer.m_lib;
    if (Link)
        lib.Links().ReleaseLink(Link->Id());
    Link = nullptr;
}

void TTransProxyThread::UnregisterData()
{
    TTransLibrary& lib = m_transfer.m_lib;
    lib.Listener().Receiver().Unregister(m_transfer.OwnTag());
    lib.Links().Receiver().Unregister(m_transfer.OwnTag());
}

// Items posted with mustArrive are kept even when 5000 items already wait. Wakeup posts at most
// one event until it is handled.
void TTransProxyThread::post(int kind, std::unique_ptr<TTransSyncData> data, bool mustArrive)
{
    m_sync->AddData(std::move(data), kind, mustArrive);
    m_sync->Wakeup();
}

void TTransProxyThread::PostStatus(const QString& text)
{
    auto d = std::make_unique<TTransSyncData>();
    d->Text = text;
    post(TTransSyncData::Status, std::move(d), true);
}

void TTransProxyThread::PostOfferClosed()
{
    post(TTransSyncData::OfferClosed, std::make_unique<TTransSyncData>(), true);
}

// If the newest waiting item is already a progress item, its numbers are overwritten and nothing
// is added. For example, three block answers before one drain leave a single item holding the last
// Done. A new item may be dropped when the queue is full.
void TTransProxyThread::PostProgress()
{
    const quint64 done = Done;
    const quint64 size = m_transfer.Size();
    if (m_sync->UpdatePending(TTransSyncData::Progress, [&](TSyncPayload& p) {
            static_cast<TTransSyncData&>(p).A = done;
            static_cast<TTransSyncData&>(p).B = size;
        })) {
        return;
    }
    auto d = std::make_unique<TTransSyncData>();
    d->A = done;
    d->B = size;
    post(TTransSyncData::Progress, std::move(d), false);
}

// Text carries the path, A the announced size, and B the bytes actually done.
void TTransProxyThread::PostFinished()
{
    auto d = std::make_unique<TTransSyncData>();
    d->Text = m_transfer.Path();
    d->A = m_transfer.Size();
    d->B = Done;
    post(TTransSyncData::Finished, std::move(d), true);
}

// A second call returns without starting another thread; handleReceiverData calls Start on every
// CmdDirectStart.
void TTransProxyThread::Start()
{
    if (m_started.exchange(true))
        return;
    // This is set before the thread exists, so a Stop right after Start still sees the worker
    // running.
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

void TTransProxyThread::Wake()
{
    QMutexLocker lock(&m_wakeLock);
    ++m_wakeCount;
    m_wakeCond.wakeAll();
}

// The call returns only after a Wake made since entry, or once stopping is set. The loop also
// absorbs spurious wake-ups.
void TTransProxyThread::waitWoken()
{
    QMutexLocker lock(&m_wakeLock);
    const quint64 seen = m_wakeCount;
    while (m_wakeCount == seen && !m_stopping)
        m_wakeCond.wait(&m_wakeLock);
}

// Either direction ends blocked in waitWoken until the data handler or Stop wakes it. m_running is
// cleared only after the run ends, including after an exception.
void TTransProxyThread::run()
{
    try {
        if (m_transfer.Direction() == TDirection::Send)
            runSender();
        else
            runReceiver();
    } catch (...) {
        PostStatus(QStringLiteral("传输异常结束"));
    }
    m_running = false;
}

// Direct TCP to the peer comes first, and the relay is the fallback. On a direct link, the sender
// sends CmdDirectStart and waits; the receiver's CmdReady then starts the blocks in
// handleSenderData.
void TTransProxyThread::runSender()
{
    TTransLibrary& lib = m_transfer.m_lib;
    TSysParam& param = lib.Param();
    const quint8 tag = m_transfer.OwnTag();
    PostStatus(QStringLiteral("尝试TCP直连"));
    TLinkTransHost peer = m_transfer.Peer();
    Route = TRoute::Direct;
    Link = lib.Links().GetLink(peer);
    Link->SetRelay(false);
    // m_stopping is checked before the connect, so a Stop issued earlier skips it.
    if (!m_stopping && Link->Connect()) {
        // The connection id is set before the handler is registered, so the first packet on this
        // link already passes HandleData's connection check.
        m_transfer.m_peerConnection = Link->ConnectionId();
        lib.Links().Receiver().Register(tag, [this](const TTransPacket& p, TConnection& c, int flag) {
            m_transfer.HandleData(p, c, flag);
        });
        if (!m_transfer.Stopped())
            PostStatus(QStringLiteral("直连成功,等待对方应答"));
        TTransPacket b;
        b.Header = param.NewHeader();
        b.Header.Command = CmdDirectStart;
        b.Header.Tag = peer.PeerTag;
        b.Header.Marker = kMarker;
        lib.Links().Send(Link, EncodePacket(b, param.HeaderKey()), peer);
        lib.Log().WriteDebugLog(
            QStringLiteral("向接收方[%1:%2]直连成功，准备发送文件").arg(peer.Host).arg(peer.Port));
        waitWoken();
        return;
    }
    // The direct attempt's registration and link are undone before the relay is tried.
    PostStatus(QStringLiteral("尝试TCP转发"));
    Route = TRoute::Relay;
    lib.Links().Receiver().Unregister(tag);
    lib.Links().ReleaseLink(Link->Id());
    Link = nullptr;
    TLinkTransHost relay;
    if (!connectRelay(peer, relay))
        return;
    TTransPacket bare;
    bare.Header = param.NewHeader();
    lib.Links().Send(Link, EncodePacket(bare, param.HeaderKey()), relay);
    // Reliable UDP sends only queue on the retry thread, so this thread may send.
    m_transfer.sendUdp(CmdRelayStart, peer.PeerTag, 0, {}, true);
    m_transfer.log(QStringLiteral("连接服务器成功,告诉接收方[%1]连接服务器，准备转发").arg(peer.UCID));
    waitWoken();
}

// The link through the file server's relay, registered for this transfer's data; false
// (and no link) when the server cannot be reached.
bool TTransProxyThread::connectRelay(const TLinkTransHost& peer, TLinkTransHost& relay)
{
    TTransLibrary& lib = m_transfer.m_lib;
    const quint8 tag = m_transfer.OwnTag();
    // The relay target keeps the peer's group and tag but takes the file server's host and relay
    // port.
    relay.GroupID = peer.GroupID;
    relay.PeerTag = peer.PeerTag;
    relay.Host = lib.Param().ServerHost();
    relay.Port = lib.Param().RelayTCPPort();
    Link = lib.Links().GetLink(relay);
    Link->SetRelay(true);
    // On failure, no registration or link is left behind. The status is shown only if the transfer
    // has not already stopped.
    if (m_stopping || !Link->Connect()) {
        lib.Links().Receiver().Unregister(tag);
        lib.Links().ReleaseLink(Link->Id());
        Link = nullptr;
        if (!m_transfer.Stopped())
            PostStatus(QStringLiteral("无法连接文件服务器"));
        return false;
    }
    // As on the direct route, the expected connection is recorded before any packet can reach the
    // handler.
    m_transfer.m_peerConnection = Link->ConnectionId();
    lib.Links().Receiver().Register(
        tag, [this](const TTransPacket& p, TConnection& c, int flag) { m_transfer.HandleData(p, c, flag); });
    if (!m_transfer.Stopped())
        PostStatus(QStringLiteral("连接服务器成功,等待对方应答"));
    return true;
}

// On the direct route, the sender connects to the listener and the handler does all the work, so
// the thread only waits. On the relay route, the thread connects to the server and sends CmdReady
// with the peer's UCID in GBK.
void TTransProxyThread::runReceiver()
{
    if (Route == TRoute::Direct) {
        waitWoken();
        return;
    }
    TTransLibrary& lib = m_transfer.m_lib;
    TSysParam& param = lib.Param();
    const quint8 tag = m_transfer.OwnTag();
    const TLinkTransHost peer = m_transfer.Peer();
    PostStatus(QStringLiteral("尝试TCP转发"));
    // The listener registration is dropped, so from now on data is accepted only through the relay
    // link.
    lib.Listener().Receiver().Unregister(tag);
    TLinkTransHost relay;
    if (!connectRelay(peer, relay))
        return;
    TTransPacket c;
    c.Header = param.NewHeader();
    c.Header.Command = CmdReady;
    c.Header.Tag = peer.PeerTag;
    c.Header.Marker = kMarker;
    SetBody(c, gbk::encode(peer.UCID), {});
    lib.Links().Send(Link, EncodePacket(c, param.HeaderKey()), relay);
    lib.Log().WriteDebugLog(
        QStringLiteral("告诉发送方[%1]连接服务器成功，准备使用转发方式发送").arg(peer.UCID));
    // On the direct route, the handler posts this when CmdDirectStart arrives instead.
    PostOfferClosed();
    PostStatus(QStringLiteral("正在接收..."));
    waitWoken();
}

// Setting m_stopping and bumping the counter releases waitWoken. If the worker ran, Stop joins it
// and then, for an unfinished transfer, waits up to kCancelWaitMs for a later Wake. The handlers
// issue that Wake once a cancel block or cancel answer goes out. Stop then sends a UDP cancel
// notice to a known peer.
void TTransProxyThread::Stop()
{
    // This is read before waking, because the worker clears m_running as it ends.
    const bool wasRunning = m_running;
    quint64 seen = 0;
    {
        QMutexLocker lock(&m_wakeLock);
        m_stopping = true;
        // seen already includes this wake, so the wait below ends only on a later Wake.
        seen = ++m_wakeCount;
        m_wakeCond.wakeAll();
    }
    if (wasRunning) {
        PostStatus(QStringLiteral("正在取消传输..."));
        if (m_thread.joinable())
            m_thread.join();
        if (!m_transfer.Stopped() && Done < m_transfer.Size()) {
            // The next block or answer carries the cancel; wait for it to go out.
            QDeadlineTimer deadline(kCancelWaitMs);
            QMutexLocker lock(&m_wakeLock);
            while (m_wakeCount == seen && !m_transfer.Stopped() && !deadline.hasExpired())
                m_wakeCond.wait(&m_wakeLock, deadline);
        }
    }
    if (m_thread.joinable())
        m_thread.join();
    // Done below the size covers failed and cancelled transfers as well. Without a UCID there is
    // no peer to notify.
    if (Done < m_transfer.Size() && !m_transfer.Peer().UCID.isEmpty())
        SendCancelNotice();
}

void TTransProxyThread::SendCancelNotice()
{
    // The notice is addressed to the peer's tag: five unreliable sends, then one reliable send.
    const quint8 command = m_transfer.Direction() == TDirection::Send ? CmdSenderCancel : CmdReceiverCancel;
    const quint8 tag = m_transfer.Peer().PeerTag;
    for (int i = 0; i < kCancelNoticeSends; ++i)
        m_transfer.sendUdp(command, tag, 0, {}, false);
    m_transfer.sendUdp(command, tag, 0, {}, true);
}

// ---- data handler (link and listener threads) ----

void TTransProxy::HandleData(const TTransPacket& p, TConnection& connection, int)
{
    // These cheap checks run before the lock: a packet for another tag, or any packet after the
    // stop, is dropped.
    if (p.Header.Tag != m_ownTag || m_stopped)
        return;
    QMutexLocker lock(&m_lock);
    // Only the peer of this transfer moves it: its account, on its connection.
    if (!FieldHolds(p.Header.Account, m_peerBytes))
        return;
    const quintptr expected = m_peerConnection;
    // A direct receiver learns its connection only from the first CmdDirectStart, while
    // m_peerConnection is still 0. From then on, every packet must come on that connection, so a
    // second CmdDirectStart from elsewhere is rejected.
    if (m_direction == TDirection::Receive && p.Header.Command == CmdDirectStart && expected == 0 &&
        m_thread->Route == TRoute::Direct && m_state >= 1) {
        m_peerConnection = connection.ConnectionId();
    } else if (expected != connection.ConnectionId()) {
        return;
    }
    // The counter restarts only for packets that passed every check above.
    m_ticks = 0;
    if (m_direction == TDirection::Send)
        handleSenderData(p, connection);
    else
        handleReceiverData(p, connection);
}

void TTransProxy::handleSenderData(const TTransPacket& p, TConnection& connection)
{
    TTransProxyThread& th = *m_thread;
    // The source is rewound before the first block is built.
    if (p.Header.Command == CmdReady) {
        th.PostStatus(QStringLiteral("正在发送..."));
        if (m_source)
            m_source->Rewind();
        writeNextBlock(connection);
    } else if (p.Header.Command == CmdBlockAnswer) {
        if (m_cancelBlockSent)
            return; // nothing moves after a cancelled block
        // On a cancel from the receiver, the file is closed and the worker is woken so its run can
        // end.
        if (p.Header.Flag == kFlagCancel) {
            stopTimer();
            m_stopped = true;
            CloseFile();
            th.Wake();
            th.PostStatus(QStringLiteral("文件传输已被对方取消"));
        } else if (!m_lastBlockSent) {
            th.PostProgress();
            writeNextBlock(connection);
            if (th.Stopping())
                th.Wake();
        } else {
            CloseFile();
            stopTimer();
            th.Wake();
            th.PostFinished();
        }
    }
}

// Builds one block at the current position of the current file and writes it. Returns false when
// nothing may be sent or the write fails.
bool TTransProxy::writeNextBlock(TConnection& connection)
{
    TTransProxyThread& th = *m_thread;
    // Position equal to the file size still passes, which is what yields the zero-length block of
    // an empty file.
    if (m_lastBlockSent || m_cancelBlockSent || th.Position > m_fileSize)
        return false;
    const bool relay = th.Route == TRoute::Relay;
    const int blockSize = relay ? kRelayBlock : kDirectBlock;
    TTransHeader h = m_lib.Param().NewHeader();
    h.Tag = m_peer.PeerTag;
    h.Command = CmdBlock;
    h.Marker = kMarker;
    // Relay blocks carry the peer bytes as a prefix; direct blocks carry none.
    const QByteArrayView prefix = relay ? QByteArrayView(m_peerBytes) : QByteArrayView();
    // An empty file of a folder is one block without data: the receiver creates it all the same.
    const quint64 n = qMin<quint64>(quint64(blockSize), m_fileSize - th.Position);
    const bool fileEnds = th.Position + n >= m_fileSize;
    // The current file is the first entry of m_fileList, so a second entry means another file
    // follows.
    const bool moreFiles = m_fileList.size() > 1;
    h.Flag = !fileEnds ? kFlagOk : (moreFiles ? kFlagNextFile : kFlagLast);
    QByteArrayView data;
    // Stopping overrides the flag: the block carries the cancel without data, and neither Done nor
    // Position moves.
    if (th.Stopping()) {
        h.Flag = kFlagCancel;
    } else {
        data = m_source ? m_source->Take(qsizetype(n)) : QByteArrayView();
        if (!m_source || quint64(data.size()) != n) {
            // The file shrank or failed under us: end the transfer rather than send garbage.
            h.Flag = kFlagCancel;
            data = {};
            m_stopped = true;
            stopTimer();
            th.PostStatus(QStringLiteral("读取文件错误"));
        } else {
            // Done counts bytes over every file, while Position counts only within the current
            // one.
            th.Done += n;
            th.Position += n;
        }
    }
    // The block is built before the next file of a folder replaces the one its data is in.
    EncodePacketInto(h, m_lib.Param().HeaderKey(), prefix, data, m_packet);
    // These two flags make every later call return false before building anything.
    m_lastBlockSent = h.Flag == kFlagLast;
    m_cancelBlockSent = h.Flag == kFlagCancel;
    if (h.Flag == kFlagNextFile) {
        CloseFile();
        th.Position = 0;
        m_fileList.removeFirst();
        m_source = std::make_unique<TSendFile>();
        // An entry is the path and the size separated by the last tab. For example, "a/b\t42"
        // opens "a/b" with size 42. If opening fails, m_source stays null, so the next call sends
        // a cancel block.
        m_fileSize = m_fileList.first().section(u'\t', -1).toULongLong();
        if (!m_source->Open(m_fileList.first().section(u'\t', 0, -2)))
            m_source.reset();
    }
    const bool written = connection.Write(m_packet);
    // While the peer takes this block, the next one's bytes are read.
    if (written && m_source && !m_lastBlockSent && !m_cancelBlockSent)
        m_source->Prefetch(blockSize);
    return written;
}

QString TTransProxy::writeFailure() const
{
    // The sink's own cause, when it gives one, is appended to the general message.
    const QString cause = m_sink ? m_sink->FailureCause() : QString();
    return cause.isEmpty() ? QStringLiteral("写入文件失败") : QStringLiteral("写入文件失败: ") + cause;
}

// Commits the current file, drops its entry, and opens the next one at the front of
// m_receiveFiles. An empty result means success; otherwise the result is the failure message.
QString TTransProxy::nextReceiveFile()
{
    if (!m_sink || !m_sink->Commit())
        return writeFailure();
    m_sink.reset(); // the finished file stays
    if (!m_receiveFiles.empty())
        m_receiveFiles.erase(m_receiveFiles.begin());
    if (m_receiveFiles.empty())
        return QStringLiteral("传输异常结束"); // more files than the folder holds
    // The next file goes into the folder held for it, wherever its path leads by now.
    const TLocalFile& next = m_receiveFiles.front();
    m_path = next.Path;
    m_sink = std::make_unique<TReceiveFile>(next.Folder, next.Name);
    if (!m_sink->Open()) {
        m_sink.reset();
        return QStringLiteral("创建文件失败");
    }
    return {};
}

// For a folder, exactly one entry must remain: the file being finished. A single file is committed
// with the announced size, and a folder's file with -1.
QString TTransProxy::finishReceiving()
{
    // Every announced byte must have come: a sender that ends early leaves no file behind.
    if (m_thread->Done != m_size)
        return QStringLiteral("传输异常结束");
    const bool folder = !m_receiveFiles.empty();
    if (folder && m_receiveFiles.size() != 1)
        return QStringLiteral("传输异常结束"); // files of the folder are missing
    if (!m_sink || !m_sink->Commit(folder ? -1 : qint64(m_size)))
        return writeFailure();
    m_sink.reset();
    m_receiveFiles.clear(); // the last file is stored: its folder is let go
    return {};
}

// Stops the transfer, drops the received files, wakes the worker, and shows and logs the failure.
void TTransProxy::failReceiving(const QString& failure)
{
    stopTimer();
    m_stopped = true;
    dropFiles();
    m_thread->Wake();
    m_thread->PostStatus(failure);
    log(failure);
}

void TTransProxy::handleReceiverData(const TTransPacket& p, TConnection& connection)
{
    TTransProxyThread& th = *m_thread;
    const bool relay = th.Route == TRoute::Relay;
    // Each answer is a header-only packet written on the connection the block came on. On the
    // relay route it carries the peer prefix.
    auto answer = [&](quint8 command, quint8 flag) {
        TTransHeader h = m_lib.Param().NewHeader();
        h.Tag = m_peer.PeerTag;
        h.Command = command;
        h.Flag = flag;
        h.Marker = kMarker;
        EncodePacketInto(h, m_lib.Param().HeaderKey(), relay ? QByteArrayView(m_peerBytes) : QByteArrayView(),
                         {}, m_packet);
        connection.Write(m_packet);
    };
    // This answer starts the sender's blocks; on the direct route, Start then only runs a waiting
    // worker.
    if (p.Header.Command == CmdDirectStart) {
        answer(CmdReady, 0);
        th.PostOfferClosed();
        th.PostStatus(QStringLiteral("正在接收..."));
        th.Start();
        return;
    }
    if (p.Header.Command != CmdBlock)
        return;
    if (p.Header.Flag == kFlagCancel) {
        stopTimer();
        m_stopped = true;
        dropFiles();
        th.Wake();
        th.PostStatus(QStringLiteral("文件传输已被对方取消"));
        return;
    }
    m_state = 3;
    // While stopping, the block is not stored: the cancelling answer ends the sender, and the Wake
    // ends Stop's wait.
    if (th.Stopping()) {
        answer(CmdBlockAnswer, kFlagCancel);
        th.PostStatus(QStringLiteral("正在取消传输..."));
        th.Wake();
        return;
    }
    const QByteArrayView data = p.PayloadView();
    QString failure;
    // A block past the announced size fails. For example, with a size of 100, Done at 90 and a
    // 20-byte block, 110 exceeds 100.
    if (!m_sink || th.Done + quint64(data.size()) > m_size)
        failure = QStringLiteral("传输异常结束");
    if (failure.isEmpty() && p.Header.Flag == kFlagOk && m_sink->Holds(data.size())) {
        // The room is set aside: the answer goes first, and the sender builds its next block
        // while this one is written. A write that fails all the same (an I/O error) is told
        // at once in a cancelling answer, which the sender takes for its next block's.
        answer(CmdBlockAnswer, kFlagOk);
        if (!m_sink->Write(data)) {
            answer(CmdBlockAnswer, kFlagCancel);
            failReceiving(writeFailure());
            return;
        }
        th.Done += quint64(data.size());
        th.PostProgress();
        return;
    }
    // The path from here covers end-of-file blocks, and mid-file blocks without reserved room. The
    // data is written and the next file is opened or the transfer finished before answering, so a
    // failure can travel in the answer.
    if (failure.isEmpty() && !m_sink->Write(data))
        failure = writeFailure();
    else if (failure.isEmpty())
        th.Done += quint64(data.size());
    if (failure.isEmpty() && p.Header.Flag == kFlagNextFile)
        failure = nextReceiveFile();
    else if (failure.isEmpty() && p.Header.Flag == kFlagLast)
        failure = finishReceiving();
    // The answer tells the sender whether the block, and at the end the file, was stored.
    answer(CmdBlockAnswer, failure.isEmpty() ? kFlagOk : kFlagCancel);
    if (!failure.isEmpty()) {
        failReceiving(failure);
        return;
    }
    // The last block was stored and committed, so the worker is released and Finished is posted.
    if (p.Header.Flag == kFlagLast) {
        stopTimer();
        th.Wake();
        th.PostFinished();
    } else {
        th.PostProgress();
    }
}

} // namespace transfer
