/*
 * Runs the transfers and their manager. A sender's SetFile opens its file, or lists its folder,
 * and SendRequest offers it through the UDP link. A receiver's Accept opens the file to write and
 * answers with the listener's address, port and its own tag. HandleSignal then moves either side
 * through its states on the main thread, under the recursive m_lock that guards peer, path and
 * files. The manager owns the transfers and routes each server packet to one by its tag. A
 * watchdog thread runs CheckRequests to fail requests with no receipt after kReceiptWaitMs and to
 * close offers left unanswered after kOfferWaitMs.
 */
#include "filetransfer/UMgrLink.h"

#include "filetransfer/FileXmlOperationUt.h"
#include "filetransfer/ReceiveFile.h"
#include "filetransfer/SendFile.h"
#include "filetransfer/TransLibrary.h"
#include "filetransfer/ULibFun.h"
#include "platform/Clock.h"
#include "platform/Gbk.h"

#include <QFileInfo>

namespace transfer {

// ---- transfer: setup and signalling (main thread) ----

TTransProxy::TTransProxy(TTransLibrary& lib, TDirection direction)
    : m_lib(lib), m_direction(direction), m_ownTag(lib.Tags().GetValidTag(kTagTransfer))
{
    // Ticks once a second while m_timerOn is set; TimerTick fails the transfer after
    // kNoPacketTicks ticks with no signal between them.
    m_timer.setInterval(1000);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { TimerTick(); });
    m_thread = std::make_unique<TTransProxyThread>(*this);
    // A receiving transfer is made when the offer comes: its wait for the user starts now.
    if (direction == TDirection::Receive)
        m_requestTime = AppClock().msecs();
}

TTransProxy::~TTransProxy()
{
    // The timer stops first so no tick runs on a half-destroyed transfer. The tag goes back to the
    // pool last, once the thread and the file are gone.
    m_timer.stop();
    m_thread->Stop();
    // A link thread may be handing this transfer a packet: its handler uses the thread object,
    // so the handlers go before it does.
    m_thread->UnregisterData();
    m_thread.reset();
    CloseFile();
    m_lib.Tags().ReleaseTag(kTagTransfer, m_ownTag);
}

void TTransProxy::log(const QString& text)
{
    m_lib.Log().WriteDebugLog(text);
}

TLinkTransHost TTransProxy::Peer() const
{
    QMutexLocker lock(&m_lock);
    return m_peer;
}

QString TTransProxy::Path() const
{
    QMutexLocker lock(&m_lock);
    return m_path;
}

QString TTransProxy::FolderInfo() const
{
    QMutexLocker lock(&m_lock);
    return m_folderInfo;
}

QStringList TTransProxy::FileList() const
{
    QMutexLocker lock(&m_lock);
    if (m_direction == TDirection::Send)
        return m_fileList;
    QStringList paths;
    for (const TLocalFile& file : m_receiveFiles)
        paths << file.Path;
    return paths;
}

quint64 TTransProxy::Done() const
{
    // An atomic on the thread object, so it is read without m_lock.
    return m_thread->Done;
}

QString TTransProxy::FileName() const
{
    return LastComponent(Path());
}

void TTransProxy::SetPeer(const QString& groupId, const QString& ucid, quint8 peerTag)
{
    QMutexLocker lock(&m_lock);
    m_peer.GroupID = groupId;
    m_peer.UCID = ucid;
    // Keeps at most kAccountSize bytes of the GBK encoding; a longer account is cut to that many
    // bytes.
    m_peerBytes = gbk::encode(ucid).left(kAccountSize);
    m_peer.PeerTag = peerTag;
}

void TTransProxy::SetReceiveFiles(std::vector<TLocalFile> files)
{
    QMutexLocker lock(&m_lock);
    m_receiveFiles = std::move(files);
}

void TTransProxy::CloseFile()
{
    // m_lock is recursive, so dropFiles and SetFile may call this while they already hold it.
    QMutexLocker lock(&m_lock);
    m_source.reset();
    m_sink.reset(); // an unfinished file does not survive a cancel or failure; an older one stays
}

void TTransProxy::dropFiles()
{
    QMutexLocker lock(&m_lock);
    CloseFile();
    m_receiveFiles.clear(); // the folders held for them are let go
}

void TTransProxy::SetFile(const QString& path, quint64 size, const QString& folderInfo)
{
    QMutexLocker lock(&m_lock);
    CloseFile();
    m_path = path;
    // A size of 0 keeps the size already known; a sender's prepareSend sets it again from the
    // files.
    if (size != 0)
        m_size = size;
    m_folderInfo = folderInfo;
    if (m_direction == TDirection::Send)
        prepareSend();
}

// Each line of a folder's list is "path<TAB>size". For "C:\d\a.txt\t120" the size is 120 and the
// path opened is "C:\d\a.txt" (section 0 to -2). The total is the sum of these sizes. Only the
// first file is opened here. A path that is neither a folder nor a file leaves m_source empty, so
// the read error is posted.
void TTransProxy::prepareSend()
{
    const QFileInfo info(m_path);
    if (info.isDir()) {
        TFhXmlOperation xml;
        xml.CreateDescription(IncludeBackslash(m_path));
        QStringList list;
        xml.ScanFolder({}, IncludeBackslash(m_path), list);
        const QString description = xml.AsText();
        m_folderInfo = description;
        // m_folderInfo already holds the description, but the size and list are not set and no
        // file is opened.
        if (description.size() > kMaxFolderInfo) {
            m_thread->PostStatus(QStringLiteral("文件目录太复杂，不允许发送"));
            return;
        }
        quint64 total = 0;
        for (const QString& line : list)
            total += line.section(u'\t', -1).toULongLong();
        m_size = total;
        m_fileList = list;
        if (list.isEmpty()) {
            m_thread->PostStatus(QStringLiteral("没有要发的文件"));
            return;
        }
        m_source = std::make_unique<TSendFile>();
        m_fileSize = list.first().section(u'\t', -1).toULongLong();
        if (!m_source->Open(list.first().section(u'\t', 0, -2)))
            m_source.reset();
    } else if (info.isFile()) {
        m_source = std::make_unique<TSendFile>();
        if (m_source->Open(m_path)) {
            m_size = quint64(m_source->Size());
            m_fileSize = m_size;
        } else {
            m_source.reset();
            m_size = 0;
        }
    }
    if (!m_source)
        m_thread->PostStatus(QStringLiteral("读取文件错误"));
}

void TTransProxy::sendUdp(quint8 command, quint8 tag, quint8 flag, const QByteArray& payload, bool reliable)
{
    const TLinkTransHost peer = Peer();
    TTransPacket p;
    p.Header = FillHeader(m_lib.Param().LocalId(), m_lib.Param().UCID());
    p.Header.Command = command;
    p.Header.Tag = tag;
    p.Header.Flag = flag;
    // The body starts with the peer's account in GBK, then the payload. The account also serves as
    // the key of a reliable send.
    SetBody(p, gbk::encode(peer.UCID), payload);
    m_lib.Udp().SendToServer(reliable, peer.UCID, p);
}

void TTransProxy::SendRequest()
{
    m_thread->PostStatus(QStringLiteral("文件已发送,等待对方接收"));
    const TLinkTransHost peer = Peer();
    // Four lines: group, file name, total size and folder info, e.g. "g1\na.txt\n120\n" for a
    // single file with no folder info.
    const QString payload =
        peer.GroupID + u'\n' + LastComponent(Path()) + u'\n' + QString::number(m_size) + u'\n' + FolderInfo();
    // The header carries this transfer's own tag, so the receipt and the answer come back
    // addressed to it.
    sendUdp(CmdFileRequest, m_ownTag, 0, gbk::encode(payload), true);
    // Starts the kReceiptWaitMs wait that CheckRequests checks while the state is 1; Wake makes
    // the watchdog count it now.
    m_requestTime = AppClock().msecs();
    m_state = 1;
    m_lib.Transfers().Wake();
    log(QStringLiteral("向[%1]发送文件请求").arg(peer.UCID));
}

bool TTransProxy::Accept()
{
    // Sizes travel as 32-bit counts, so anything above 0xFFFFFFFF is refused before any file is
    // made.
    if (m_size > kMaxTransferSize) {
        Refuse(QStringLiteral("文件超过4GB,拒绝接收"));
        return false;
    }
    {
        QMutexLocker lock(&m_lock);
        CloseFile();
        // The data goes to a temporary file; a file of the same name is replaced only when
        // the new one is whole.
        if (m_receiveFiles.empty())
            m_sink = std::make_unique<TReceiveFile>(m_path);
        else
            m_sink =
                std::make_unique<TReceiveFile>(m_receiveFiles.front().Folder, m_receiveFiles.front().Name);
        if (!m_sink->Open()) {
            m_sink.reset();
            m_thread->PostStatus(QStringLiteral("创建文件失败"));
            return false;
        }
        // Room for the whole file set aside at once lets the blocks be answered before they
        // are written (a full disk cannot meet them then); without it each block is written
        // before its answer.
        if (m_receiveFiles.empty())
            m_sink->Reserve(qint64(m_size.load()));
    }
    m_thread->PostStatus(QStringLiteral("请求已回复,等待响应"));
    m_state = 1;
    const TLinkTransHost peer = Peer();
    // AnsweredTag on the sender reads these three lines: address, port, tag.
    const QString payload = m_lib.Listener().LocalAddress() + u'\n' +
                            QString::number(m_lib.Listener().Port()) + u'\n' + QString::number(m_ownTag);
    sendUdp(CmdFileAnswer, peer.PeerTag, kFlagOk, gbk::encode(payload), true);
    log(QStringLiteral("准备接收[%1]发送过来的文件!").arg(peer.UCID));
    // From here on, 60 seconds with no signal from the sender fails the transfer.
    m_ticks = 0;
    m_timerOn = true;
    m_timer.start();
    return true;
}

void TTransProxy::Refuse(const QString& text)
{
    // Set first, so HandleSignal ignores any signal that comes after.
    m_stopped = true;
    stopTimer();
    dropFiles();
    m_thread->PostOfferClosed();
    m_thread->PostStatus(text);
    log(text);
}

qint64 TTransProxy::expireOffer(qint64 now)
{
    if (m_stopped || m_state != 0 || m_requestTime == 0)
        return -1;
    // For example, an offer that came at 1000 leaves 1000 ms when now is 600000.
    const qint64 left = m_requestTime + kOfferWaitMs - now;
    if (left >= 0)
        return left;
    // A sender that was ended never withdraws its offer: after the wait the offer is closed
    // as if it had. Only an offer the user has not answered (state 0) is taken. A sender
    // that still waits is told now (a reliable send only queues, so this thread may send),
    // and its item ends with this one.
    int unanswered = 0;
    // Fails when the user answered between the check above and here (state no longer 0): that
    // answer wins and nothing is closed.
    if (!m_state.compare_exchange_strong(unanswered, 4))
        return -1;
    m_stopped = true;
    m_thread->PostOfferClosed();
    m_thread->PostStatus(QString::fromUtf16(kOfferExpiredText));
    sendUdp(CmdReceiverCancel, Peer().PeerTag, kFlagExpired, {}, true);
    log(QStringLiteral("[%1]的文件请求已过期").arg(Peer().UCID));
    return -1;
}

void TTransProxy::TimerTick()
{
    if (!m_timerOn)
        return;
    // m_ticks is reset by every signal in HandleSignal and by Accept, so only a silent minute ends
    // the transfer.
    if (++m_ticks >= kNoPacketTicks) {
        stopTimer();
        m_stopped = true;
        dropFiles(); // a received part is not left behind as if it were the file
        m_thread->PostOfferClosed();
        m_thread->PostStatus(QStringLiteral("文件传输失败(网络断开)"));
    }
}

namespace {

// The receiver's tag an answer carries: alone in a receipt, third line of an acceptance.
quint8 AnsweredTag(const TTransPacket& p, QStringList* fields)
{
    const QString rest = gbk::decode(p.Payload());
    QString tagText = rest;
    if (p.Header.Flag == kFlagOk) {
        if (!SplitFields(rest, *fields, 3, u'\n'))
            return 0;
        tagText = (*fields)[2];
    }
    bool ok = false;
    const int tag = tagText.toInt(&ok);
    // 0 means no tag known, for text that is not a number or lies outside 1 to 255.
    return quint8(ok && tag > 0 && tag < 256 ? tag : 0);
}

} // namespace

bool TTransProxy::AwaitsReceipt() const
{
    // Done() < m_size keeps a transfer whose bytes all went out from being held back as withdrawn.
    return m_direction == TDirection::Send && m_requestTime != 0 && Peer().PeerTag == 0 && Done() < m_size;
}

void TTransProxy::HandleSignal(const TTransPacket& p)
{
    if (m_stopped)
        return;
    // Any signal, of whatever command, counts as life for the silence timer.
    m_ticks = 0;
    const QString peerId = Peer().UCID;
    const quint8 command = p.Header.Command;
    if (m_direction == TDirection::Send) {
        if (command == CmdReceiverCancel) {
            m_stopped = true;
            stopTimer();
            CloseFile();
            m_thread->PostStatus(p.Header.Flag == kFlagExpired ? QString::fromUtf16(kOfferExpiredSenderText)
                                                               : QStringLiteral("接收方已取消传输"));
        } else if (command == CmdPeerInfo) {
            QStringList fields;
            // Of its seven fields, 0 is the peer's account and 2 its host; fewer fields drop the
            // packet.
            if (!SplitFields(gbk::decode(p.Body), fields, 7))
                return;
            {
                QMutexLocker lock(&m_lock);
                m_peer.UCID = fields[0];
                m_peerBytes = gbk::encode(fields[0]).left(kAccountSize);
                m_peer.Host = fields[2];
            }
            SendRequest();
        } else if (command == CmdFileAnswer) {
            // Leaving state 1 and clearing m_requestTime ends the receipt wait, so CheckRequests
            // no longer fails this request.
            m_state = 2;
            m_requestTime = 0;
            QStringList fields;
            const quint8 tag = AnsweredTag(p, &fields);
            // A flag other than kFlagOk is the receipt: only the receiver's tag is recorded, and
            // the offer waits for the user's answer.
            if (p.Header.Flag != kFlagOk) {
                QMutexLocker lock(&m_lock);
                m_peer.PeerTag = tag;
                log(QStringLiteral("收到接收方[%1]的应答!").arg(peerId));
                return;
            }
            if (fields.size() < 3)
                return;
            {
                QMutexLocker lock(&m_lock);
                m_peer.Host = fields[0];
                bool ok = false;
                const int port = fields[1].toInt(&ok);
                // A port that does not parse or lies outside 1 to 65535 is stored as 0.
                m_peer.Port = ok && port > 0 && port < 65536 ? port : 0;
                m_peer.PeerTag = tag;
            }
            m_thread->Start();
            m_ticks = 0;
            m_timerOn = true;
            m_timer.start();
            m_state = 3;
        }
    } else {
        if (command == CmdSenderCancel) {
            stopTimer();
            m_thread->PostStatus(QStringLiteral("发送方已取消传输"));
            m_thread->PostOfferClosed();
            m_stopped = true;
            dropFiles();
        } else if (command == CmdRelayStart) {
            // Before Accept the state is 0, so a relay start would find no file opened.
            if (m_state < 1)
                return; // no relay before the offer was accepted
            m_thread->Route = TRoute::Relay;
            log(QStringLiteral("接收方开始连服务器，准备接收[%1]转发过来的文件").arg(peerId));
            m_thread->Start();
        }
    }
}

// ---- manager ----

TTransProxyManager::TTransProxyManager(TTransLibrary& lib) : m_lib(lib)
{
    // Runs until the destructor sets m_stopped and wakes it.
    m_watchdog = std::thread([this] { watchdog(); });
}

TTransProxyManager::~TTransProxyManager()
{
    // The watchdog is joined before the transfers go, since CheckRequests walks the list.
    m_stopped = true;
    {
        QMutexLocker lock(&m_wakeLock);
        m_wake.wakeAll();
    }
    m_watchdog.join();
    std::list<std::unique_ptr<TTransProxy>> all;
    {
        QMutexLocker lock(&m_lock);
        all.swap(m_transfers);
    }
    // Transfers are destroyed outside m_lock, each stopping its thread.
    all.clear();
    m_withdrawn.clear();
}

TTransProxy* TTransProxyManager::NewTransfer(TDirection direction)
{
    auto t = std::make_unique<TTransProxy>(m_lib, direction); // throws when no tag is free
    TTransProxy* made = t.get();
    {
        QMutexLocker lock(&m_lock);
        m_transfers.push_back(std::move(t));
    }
    if (direction == TDirection::Receive)
        Wake(); // the watchdog looks at the offer's deadline
    return made;
}

void TTransProxyManager::RemoveTransfer(TTransProxy* transfer)
{
    std::unique_ptr<TTransProxy> gone;
    {
        QMutexLocker lock(&m_lock);
        for (auto it = m_transfers.begin(); it != m_transfers.end(); ++it) {
            if (it->get() == transfer) {
                gone = std::move(*it);
                m_transfers.erase(it);
                break;
            }
        }
    }
    dropWithdrawn(AppClock().msecs());
    // Dropping the transfer now would leave the receiver's offer open with no cancel notice. State
    // 5 keeps it apart from states 0 to 4.
    if (gone && gone->AwaitsReceipt()) {
        // Its cancel notice needs the receiver's tag, which the receipt still on its way carries.
        gone->SetState(5);
        m_withdrawn.push_back(std::move(gone));
        return;
    }
    gone.reset(); // stops its thread outside the list lock
}

void TTransProxyManager::dropWithdrawn(qint64 now)
{
    // Kept kReceiptWaitMs past its request: one sent at 10000 is dropped once now passes 28000.
    std::erase_if(m_withdrawn, [now](const auto& t) { return now - t->RequestTime() > kReceiptWaitMs; });
}

std::vector<TTransProxy*> TTransProxyManager::Transfers() const
{
    QMutexLocker lock(&m_lock);
    std::vector<TTransProxy*> out;
    for (const auto& t : m_transfers)
        out.push_back(t.get());
    return out;
}

void TTransProxyManager::Dispatch(const TTransPacket& packet, const QString& host)
{
    // Signalling comes through the file server; command 18 is the server's own, every other
    // packet must come from the transfer's peer.
    if (host != m_lib.Param().ServerHost())
        return;
    TTransProxy* target = nullptr;
    {
        QMutexLocker lock(&m_lock);
        for (const auto& t : m_transfers) {
            if (t->OwnTag() == packet.Header.Tag) {
                target = t.get();
                break;
            }
        }
    }
    // A tag no live transfer holds may answer a withdrawn offer.
    if (!target) {
        answerWithdrawn(packet);
        return;
    }
    // CmdPeerInfo is exempt from the account check. Every other packet must carry the transfer
    // peer's account.
    if (packet.Header.Command != CmdPeerInfo && packet.AccountText() != target->Peer().UCID)
        return;
    target->HandleSignal(packet);
}

void TTransProxyManager::answerWithdrawn(const TTransPacket& packet)
{
    dropWithdrawn(AppClock().msecs());
    if (packet.Header.Command != CmdFileAnswer)
        return;
    for (auto it = m_withdrawn.begin(); it != m_withdrawn.end(); ++it) {
        TTransProxy& t = **it;
        if (t.OwnTag() != packet.Header.Tag || packet.AccountText() != t.Peer().UCID)
            continue;
        QStringList fields;
        const quint8 tag = AnsweredTag(packet, &fields);
        // With no valid tag the peer is left as it was, and the item is still erased.
        if (tag != 0) {
            const TLinkTransHost peer = t.Peer();
            t.SetPeer(peer.GroupID, peer.UCID, tag);
        }
        m_withdrawn.erase(it); // the cancel notice goes out as it stops
        return;
    }
}

int TTransProxyManager::CheckRequests()
{
    const qint64 now = AppClock().msecs();
    qint64 next = -1;
    QMutexLocker lock(&m_lock);
    for (const auto& t : m_transfers) {
        if (t->Direction() == TDirection::Receive) {
            const qint64 left = t->expireOffer(now);
            if (left >= 0)
                next = next < 0 ? left + 1 : std::min(next, left + 1);
            continue;
        }
        // Only senders in state 1 with a request out are waiting for a receipt.
        if (t->State() != 1 || t->RequestTime() == 0)
            continue;
        const qint64 left = t->RequestTime() + kReceiptWaitMs - now;
        if (left < 0) {
            // State 4 stops the check from posting the failure again on later passes.
            t->SetState(4);
            t->Thread().PostStatus(QStringLiteral("发送失败，请重发"));
            continue;
        }
        next = next < 0 ? left + 1 : std::min(next, left + 1);
    }
    return int(next);
}

void TTransProxyManager::Wake()
{
    QMutexLocker lock(&m_wakeLock);
    // Set under the wake lock, so a Wake that comes during a pass is seen before the watchdog
    // sleeps.
    m_woken = true;
    m_wake.wakeAll();
}

void TTransProxyManager::watchdog()
{
    while (!m_stopped) {
        {
            QMutexLocker lock(&m_wakeLock);
            // Cleared before the pass: a Wake after this line makes the loop pass again instead of
            // sleeping.
            m_woken = false;
        }
        int wait = 200;
        try {
            const int due = CheckRequests();
            if (AppClock().MovesByItself())
                wait = due; // -1: until a request goes out
        } catch (...) {
            // A pass that threw is retried after a second.
            wait = 1000;
        }
        QMutexLocker lock(&m_wakeLock);
        if (m_stopped || m_woken)
            continue;
        if (wait < 0)
            m_wake.wait(&m_wakeLock);
        else
            m_wake.wait(&m_wakeLock, ulong(wait));
    }
}

} // namespace transfer
