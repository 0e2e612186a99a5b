#pragma once
// Transfers: one file or folder sent to one peer or received from one. The signalling (file
// request, receipt, acceptance, relay start, cancel notices) goes over the UDP link and is
// handled on the main thread; the data phase runs on a worker thread per transfer and on the
// link and listener threads, which call the transfer's data handler. Events reach the main
// thread through the transfer's synchroniser.
#include "filetransfer/FileXmlOperationUt.h"
#include "filetransfer/UMgrSync.h"
#include "filetransfer/UProtocol.h"
#include "filetransfer/USysConst.h"

#include <QFile>
#include <QMutex>
#include <QRecursiveMutex>
#include <QTimer>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

namespace transfer {

class TTransLibrary;
class TTransProxy;
class TReceiveFile;
class TSendFile;
class TTCPClientLink;
class TConnection;

constexpr int kMaxFolderInfo = 900;
constexpr int kDirectBlock = 2048;
constexpr int kRelayBlock = 1024;
constexpr int kNoPacketTicks = 60;
constexpr qint64 kReceiptWaitMs = 18000;
// How long a received offer waits for the user before it is closed (its sender may have
// ended without a word). The receiver decides and tells the sender at once, so that both
// items end together.
constexpr qint64 kOfferWaitMs = 10 * 60 * 1000;
// The status of an offer closed after that wait, on the receiver's item and on the sender's.
inline constexpr char16_t kOfferExpiredText[] = u"请求已过期，请让对方重新发送";
inline constexpr char16_t kOfferExpiredSenderText[] = u"请求已过期，请重新发送";
constexpr quint64 kMaxTransferSize = 0xFFFFFFFFull; // sizes travel as 32-bit counts

enum class TDirection { Send = 0, Receive = 1 };
enum class TRoute { Direct = 0, Relay = 2 };

struct TTransSyncData : TSyncPayload {
    enum Kind { OfferClosed = 0, Progress = 1, Status = 2, Finished = 3 };
    QString Text;
    quint64 A = 0;
    quint64 B = 0;
};

class TTransProxyThread {
public:
    explicit TTransProxyThread(TTransProxy& transfer);
    ~TTransProxyThread();

    void Start();
    bool Started() const { return m_started; }
    bool Running() const { return m_running; }
    bool Stopping() const { return m_stopping; }
    void Wake();
    void Stop();
    // Takes the transfer's data handlers off the listener and the links, after waiting for one
    // that is running: no packet reaches the transfer afterwards.
    void UnregisterData();
    void SendCancelNotice();

    void PostStatus(const QString& text);
    void PostOfferClosed();
    void PostProgress();
    void PostFinished();
    TDataSynchronizer& Synchronizer() { return *m_sync; }

    std::atomic<TRoute> Route{TRoute::Direct};
    std::atomic<quint64> Done{0};
    quint64 Position = 0; // in the current file, under the transfer's data lock
    TTCPClientLink* Link = nullptr;

private:
    void run();
    void runSender();
    void runReceiver();
    bool connectRelay(const TLinkTransHost& peer, TLinkTransHost& relay);
    void waitWoken();
    void post(int kind, std::unique_ptr<TTransSyncData> data, bool mustArrive);

    TTransProxy& m_transfer;
    std::unique_ptr<TDataSynchronizer> m_sync;
    std::thread m_thread;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopping{false};
    QMutex m_wakeLock;
    QWaitCondition m_wakeCond;
    quint64 m_wakeCount = 0;
};

class TTransProxy {
public:
    TTransProxy(TTransLibrary& lib, TDirection direction);
    ~TTransProxy();

    // ---- as the display and the API use it (main thread) ----
    void SetPeer(const QString& groupId, const QString& ucid, quint8 peerTag);
    void SetFile(const QString& path, quint64 size, const QString& folderInfo);
    // Receiver of a folder: the files to receive, in the sender's order, each with the folder
    // held for it since the tree was rebuilt.
    void SetReceiveFiles(std::vector<TLocalFile> files);
    void SendRequest();
    bool Accept();
    // Refuses an offer (names that may not be stored here): status, offer closed, the
    // sender told.
    void Refuse(const QString& text);
    void HandleSignal(const TTransPacket& packet);
    // A sent offer that the receiver has not yet answered with its tag.
    bool AwaitsReceipt() const;
    void CloseFile();
    void TimerTick();

    TLinkTransHost Peer() const;
    quint8 OwnTag() const { return m_ownTag; }
    TDirection Direction() const { return m_direction; }
    QString Path() const;
    quint64 Size() const { return m_size; }
    QString FolderInfo() const;
    // The files of a folder still to send ("path<TAB>size") or to receive (local paths).
    QStringList FileList() const;
    bool Stopped() const { return m_stopped; }
    // A received offer closed because the user did not answer it in time (kOfferWaitMs).
    bool OfferExpired() const { return m_direction == TDirection::Receive && m_state == 4; }
    int State() const { return m_state; }
    void SetState(int s) { m_state = s; }
    // Sender: when the request went out (0 after its receipt); receiver: when the offer came.
    qint64 RequestTime() const { return m_requestTime; }
    quint64 Done() const;
    TTransProxyThread& Thread() { return *m_thread; }
    TTransLibrary& Library() { return m_lib; }
    // The file name the transfer is known by (last component of the path).
    QString FileName() const;

    // Events, on the main thread.
    std::function<void(const QString&)> OnStatus;
    std::function<void()> OnOfferClosed;
    std::function<void(quint64 done, quint64 total)> OnProgress;
    std::function<void(const QString& path, quint64 size, quint64 done)> OnFinished;

    // ---- data phase (link and listener threads) ----
    void HandleData(const TTransPacket& packet, TConnection& connection, int flag);

private:
    friend class TTransProxyThread;
    friend class TTransProxyManager;
    void prepareSend();
    bool writeNextBlock(TConnection& connection);
    void handleSenderData(const TTransPacket& packet, TConnection& connection);
    void handleReceiverData(const TTransPacket& packet, TConnection& connection);
    // "写入文件失败" with the cause the file being received gives for it.
    QString writeFailure() const;
    // Stores the file being received and opens the next one of a folder; the failure text
    // when either fails, else empty.
    QString nextReceiveFile();
    // Stores the last file once all announced bytes came; the failure text, else empty.
    QString finishReceiving();
    // Ends a receiving transfer that failed: no more packets, the file dropped, the text shown.
    void failReceiving(const QString& failure);
    // A transfer that stopped: CloseFile, and the folders held for a folder's files let go.
    void dropFiles();
    void stopTimer() { m_timerOn = false; }
    // Watchdog: closes an offer still unanswered kOfferWaitMs after it came and tells its
    // sender. Returns the milliseconds left of its wait, -1 when it does not (or no longer)
    // wait.
    qint64 expireOffer(qint64 now);
    void sendUdp(quint8 command, quint8 tag, quint8 flag, const QByteArray& payload, bool reliable);
    void log(const QString& text);

    TTransLibrary& m_lib;
    const TDirection m_direction;
    quint8 m_ownTag;
    mutable QRecursiveMutex m_lock; // fields below and the file
    TLinkTransHost m_peer;
    QByteArray m_peerBytes; // the peer's account in code page 936
    QString m_path;
    std::atomic<quint64> m_size{0};
    quint64 m_fileSize = 0;
    std::unique_ptr<TSendFile> m_source;  // sender: the file being read
    QByteArray m_packet;                  // the last block or answer written (storage reused)
    std::unique_ptr<TReceiveFile> m_sink; // receiver: the file being written
    bool m_lastBlockSent = false;         // sender: the block flagged last went out
    bool m_cancelBlockSent = false;       // sender: a block flagged cancelled went out
    QString m_folderInfo;
    QStringList m_fileList;                 // sender of a folder: the files still to send
    std::vector<TLocalFile> m_receiveFiles; // receiver of a folder: the files still to receive
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_state{0};
    std::atomic<qint64> m_requestTime{0};
    std::atomic<int> m_ticks{0};
    std::atomic<bool> m_timerOn{false};
    std::atomic<quintptr> m_peerConnection{0};
    QTimer m_timer;
    std::unique_ptr<TTransProxyThread> m_thread;
};

class TTransProxyManager {
public:
    explicit TTransProxyManager(TTransLibrary& lib);
    ~TTransProxyManager();

    TTransProxy* NewTransfer(TDirection direction);
    void RemoveTransfer(TTransProxy* transfer);
    // A UDP packet for a transfer, from host: goes to the transfer whose tag it carries.
    void Dispatch(const TTransPacket& packet, const QString& host);
    std::vector<TTransProxy*> Transfers() const;
    // One watchdog pass over the sent requests and the received offers (kOfferWaitMs).
    // Returns the milliseconds until the next unanswered request or offer runs out,
    // -1 when none waits: the watchdog sleeps that long (or until Wake) on the real clock, and
    // passes every 200 ms on a clock that only moves when told.
    int CheckRequests();
    // A request went out: the watchdog looks at its deadline.
    void Wake();

private:
    void watchdog();

    TTransLibrary& m_lib;
    mutable QMutex m_lock;
    std::list<std::unique_ptr<TTransProxy>> m_transfers;
    QMutex m_wakeLock;
    QWaitCondition m_wake;
    bool m_woken = false; // guarded by m_wakeLock
    std::atomic<bool> m_stopped{false};
    std::thread m_watchdog;
    // Offers withdrawn before the receiver's receipt told its tag: kept (main thread only)
    // until the receipt comes, so the cancel reaches the receiver, or the wait ends.
    std::list<std::unique_ptr<TTransProxy>> m_withdrawn;
    void dropWithdrawn(qint64 now);
    void answerWithdrawn(const TTransPacket& packet);
};

} // namespace transfer
