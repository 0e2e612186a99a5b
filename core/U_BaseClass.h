#pragma once
// The session with the communication server: the packet format, the request objects
// (actions) and their send queue, the session object TQvClient with its receive and send
// threads and its peer listener, and the records of received chat messages.
//
// Threads and ownership in short:
// - An action is created and filled on one thread, then handed to TQvClient::PostAction.
//   From then on the client owns it. Exactly one of OnResponse / OnFail runs (or neither,
//   when SetActive(false) or the client's destruction drops the queue), always on the main
//   thread, and the action is freed after that event. Keep no pointer to it past the event.
// - Every event of the client (OnReceive, OnReconnect) and of an action runs on the main
//   thread. The network thread that fires it posts it with its own copy of the data (the
//   action is kept alive until its event has run) and goes on at once: a busy or waiting
//   main thread never holds up reading, writing or acknowledging. Events of one link run
//   in the order their packets arrived. A push is acknowledged once its handler has
//   returned, so what the handler stores is stored before the server forgets the push.
// - A request's body is built by PostAction on the posting thread; the send thread only
//   writes the bytes. The account fields below belong to the main thread.
// - All waiting of minutes (deadlines, resends, the read limit) is measured on AppClock(),
//   so a test can move a TManualClock instead of sleeping.
#include "core/U_Actions_results.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class TQvClient;
class TQvConnection;
class TQvPeerListener;
class TVideoMeetings;
namespace U_BaseClass {
class TTCPClientThread;
class TTCPClientSendThread;
} // namespace U_BaseClass

// The process-wide closing flag: once set, both network loops end and no event is handed
// to the main thread any more (it is mainthread::ShuttingDown()).
bool IsClosing();

// ---------------------------------------------------------------------------------------
// Packet format: a 15-byte little-endian header followed by the body.

struct TQvPacketHeader {
    static constexpr int Size = 15;
    static constexpr quint16 MagicValue = 0x3355;

    quint16 Magic = MagicValue;
    quint8 IsReply = 0;    // 1: a reply or an acknowledgement
    quint8 NeedAck = 0;    // 1: the receiver is asked to acknowledge
    quint8 Encrypted = 0;  // 1: the body is RC4 under the 15 header bytes
    quint8 Compressed = 0; // 1: the body is a zlib stream
    quint32 Sequence = 0;
    quint32 TotalLength = Size; // 15 + body bytes as sent
    quint8 Command = 0;         // low byte of the command code

    QByteArray ToBytes() const;
    // Reads 15 bytes; the magic is not tested.
    static TQvPacketHeader FromBytes(const char* bytes);
    quint32 BodyLength() const { return TotalLength >= quint32(Size) ? TotalLength - Size : 0; }
};

// Limits of a packet read from the server or a peer: a larger body, or one that inflates
// to more, is treated as a broken link (server) or dropped (peer).
constexpr quint32 MaxPacketBody = 32u * 1024 * 1024;
constexpr qsizetype MaxInflatedBody = 32 * 1024 * 1024;

// Deciphers and inflates a received body as the header's flags say (RC4 under the header
// bytes as received, then zlib). False with an error text when the body does not inflate
// or inflates past MaxInflatedBody.
bool DecodePacketBody(const QByteArray& headerBytes, const TQvPacketHeader& header, QByteArray& body,
                      QString* error = nullptr);

// The commands a peer may deliver directly (the requests that have a peer body).
bool IsPeerCommand(quint8 command);

// ---------------------------------------------------------------------------------------
// One request to the server or to a peer.

class TQvAction {
public:
    using TActionEvent = std::function<void(TQvAction* sender)>;

    // Draws a sequence number from the client (none when client is null), sets the
    // defaults and calls the base Init. C++ does not dispatch virtual calls from a base
    // constructor, so every subclass constructor ends with its own `Init();`.
    explicit TQvAction(TQvClient* client);
    virtual ~TQvAction();
    TQvAction(const TQvAction&) = delete;
    TQvAction& operator=(const TQvAction&) = delete;

    // Fields in their order.
    QString ActionName;          // "未命名操作" for the base class
    QByteArray RequestStream;    // body for the server (code page 936), rebuilt before every send
    QByteArray PeerStream;       // body for peers, appended to once by BuildPeerBody
    QString StatusText;          // "等待执行"
    qint32 ResultCode = 0;       // 0 before each send; 7777 after a failed write
    QString Description;         // "无描述" for the base class, empty for subclasses
    qint32 CommandCode = -1;     // its low byte goes into the header
    TQvClient* Client = nullptr; // the session that owns the sequence counter
    QString TargetIds;           // comma-separated recipient ids where a class uses them
    QByteArray PeerPacket;       // made by PackPeerPacket
    quint32 Sequence = 0;        // from TQvClient::NextSequence
    quint8 IsReply = 0;          // 1 only for acknowledgements
    quint8 NeedAck = 0;          // every request class sets 1 in Init
    quint8 Encrypted = 0;        // header enciphered flag
    quint8 Compressed = 0;       // header compressed flag
    quint8 Finished = 0;         // answered or given up; freed by the next send pass
    quint8 SendCount = 0;        // writes so far
    quint8 MaxSends = 2;         // fails when SendCount exceeds it
    QDateTime LastSendTime;      // time of the last write (AppClock)
    QDateTime Deadline;          // creation + 3 minutes (AppClock)
    QString FailText;            // shown by the common failure handler
    TActionEvent OnResponse;     // the reply arrived (main thread)
    TActionEvent OnFail;         // the action failed (main thread)
    // Acknowledgements: the link the push came on (TQvConnection::LinkId). An
    // acknowledgement is never written on a later link; 0 = not bound to a link.
    quint64 LinkId = 0;

    // Virtual operations, in slot order.
    // Sets CommandCode, ActionName, Description and the header flags of the class.
    virtual void Init();
    // Called by the destructor before the streams go; does nothing in the base.
    virtual void Done();
    // Writes the request body into RequestStream (the writer empties it first).
    virtual void BuildRequest();
    // Appends the peer body to PeerStream.
    virtual void BuildPeerBody();

    // The text the receive thread puts before the body of this action's reply before it
    // reaches TQvClient::OnReceive. Empty for every class except the presence change
    // (PresencePrefix), the mass send (MassSendPrefix) and the vote (VotePrefix).
    virtual QByteArray ReplyPrefix() const;
    // The three prefix forms: the presence digit ("3"); the sequence as 10 digits and the
    // send kind as 3 digits ("0000004711" "101"); the vote name padded with blanks to 20
    // bytes (a longer name whole).
    static QByteArray PresencePrefix(quint8 presence);
    static QByteArray MassSendPrefix(quint32 sequence, quint8 smsType);
    static QByteArray VotePrefix(const QByteArray& voteName);

    // What the action was, as a value (TActionResult); none for the classes whose answer
    // nobody reads.
    virtual TActionResult Result() const;

    // Direct delivery to colleagues (session/SendP2pClient). Whom the action concerns: every
    // colleague online (changes of the own profile and picture), or the ids it lists, in
    // order and each once (none for a class that is not delivered).
    virtual bool ForEveryOnlineColleague() const;
    virtual QStringList ColleagueIds() const;
    // Drops what colleagues must not learn (a new password); run before the peer body.
    virtual void ForColleagues();
    // The copy for the server, addressed to rest ("a,b,"), of what colleagues did not get
    // directly; none for a class without one. onFail goes to the copy of a chat or meeting
    // message only.
    virtual std::unique_ptr<TQvAction> ServerCopy(const QString& rest, const TActionEvent& onFail) const;

    // The body builders use only these. Text is written in code page 936.
    void AppendRequest(const QString& text);
    void AppendRequestBytes(const QByteArray& bytes);
    void AppendRequestByte(quint8 byte);
    void AppendPeer(const QString& text);
    void AppendPeerBytes(const QByteArray& bytes);

    // The server packet of this action as the send thread writes it: header only for an
    // acknowledgement; otherwise ResultCode := 0, RequestStream emptied and rebuilt by
    // BuildRequest, compressed and/or enciphered as the flags say.
    QByteArray PackServerPacket();
    // Builds PeerPacket from PeerStream (all four flag bytes 0, never compressed). Run
    // BuildPeerBody first, once.
    void PackPeerPacket();
    // Delivers PeerPacket on a fresh TCP connection to a peer's listener: connect within
    // 1 s, one write, close. False when the connect or the write fails. Any thread; the
    // packet is only read, so several threads may deliver one action at once. With a
    // sourceAddress the link leaves from that local address (the one the user announced,
    // which is what the peer checks the sender against).
    bool SendToPeer(const QString& host, quint16 port, const QString& sourceAddress = {}) const;

    static constexpr int DefaultLifetimeSecs = 180; // deadline = creation + 3 minutes
    static constexpr int PeerConnectLimitMs = 1000;

private:
    friend class TQvClient;
    friend class U_BaseClass::TTCPClientThread;
    friend class U_BaseClass::TTCPClientSendThread;
    // Set while the receive thread runs this action's reply; the send thread then neither
    // fails nor frees it. Guarded by the client's queue lock.
    bool m_answering = false;
    bool m_queued = false;
    // The link that was current when the action was queued: a loss fails only what was
    // queued up to the lost link, never what was posted for the link made after it.
    quint64 m_queuedLink = 0;
    // The packet as PostAction built it (empty for an acknowledgement, which is only a
    // header). Written before the action is queued, only read afterwards.
    QByteArray m_packet;
};

// The acknowledgement of a push: the push's sequence number and command code, reply flag
// 1, every other flag 0, header only on the wire.
class TQvSendBackPack : public TQvAction {
public:
    TQvSendBackPack(TQvClient* client, quint32 pushSequence, quint8 pushCommand);
};

// A received one-to-one message: made by the main window, shown and freed by the
// conversation window, or queued on a directory node meanwhile.
class TFriendTalkRecieve {
public:
    qint64 SenderId = 0;
    QString SenderName;
    QDateTime SendTime;
    quint8 MsgType = 0;
    QString Text;       // extra text of some message types (the group key of a file offer)
    QByteArray Content; // the message content, owned by the record

    // Content := the first count bytes of stream (count 0: all of it).
    void SetData(const QByteArray& stream, qint64 count);
};

// A received meeting-room or multi-person chat message.
class TMeetingTalkRecieve {
public:
    QString MeetingName;
    QString MeetingId;
    qint64 SenderId = 0;
    QString SenderName;
    QDateTime SendTime;
    quint8 MsgType = 0;
    QByteArray Content;

    void SetData(const QByteArray& stream, qint64 count);
};

// ---------------------------------------------------------------------------------------
// The one session with the communication server.

class TQvClient {
public:
    // (command code, body in code page 936). A reply's body may start with the prefix of
    // TQvAction::ReplyPrefix.
    using TReceiveEvent = std::function<void(quint8 command, const QByteArray& body)>;
    using TNotifyEvent = std::function<void(TQvClient* sender)>;
    // A packet of a peer's direct link: (command code, body, the link's source address as
    // IPv4 text). The receiver checks the sender against that address.
    using TPeerReceiveEvent =
        std::function<void(quint8 command, const QByteArray& body, const QString& sourceAddress)>;

    static constexpr quint16 DefaultFirstListenPort = 9051;
    static constexpr quint16 DefaultLastListenPort = 9100;
    static constexpr int DefaultPort = 9900;
    static constexpr int DefaultConnectTimeout = 3000;

    // Nothing connects and no thread runs yet. With listen, the peer listener takes the
    // first free port of firstListenPort..lastListenPort (tests pass their own range).
    explicit TQvClient(bool listen, quint16 firstListenPort = DefaultFirstListenPort,
                       quint16 lastListenPort = DefaultLastListenPort);
    ~TQvClient();
    TQvClient(const TQvClient&) = delete;
    TQvClient& operator=(const TQvClient&) = delete;

    // --- Session and link -------------------------------------------------------------
    quint32 SequenceCounter = 0;                // last sequence handed out (guarded by the sequence lock)
    QString Host;                               // the communication server; set with SetHost
    int Port = DefaultPort;                     // set with SetPort
    int ConnectTimeout = DefaultConnectTimeout; // ms, for the connects of the main window
    QChar UserType = u'C';
    std::atomic<quint8> Status{1}; // 0 online, 1 offline, 2 hidden, 3 away; 1 idles the receive thread
    QString LocalIP;               // this host's IPv4 address (see DetectLocalIP)
    int ListenPort = 0;            // peer listener port, 0 when none could be bound or none asked
    // The web-meeting list; made and hung here by its own unit. SetStatus pauses it while
    // offline through MeetingThreadSwitch (true = run), when set.
    std::shared_ptr<TVideoMeetings> MeetingThread;
    std::function<void(bool run)> MeetingThreadSwitch;
    TReceiveEvent OnReceive; // every push and reply; peer packets too unless OnPeerReceive is set
    // A pushed conversation message (29, 30) whose body could not be deciphered and inflated,
    // on the main thread with the body as far as it was decoded. It is not acknowledged (the
    // server writes it again) and a copy of it is decoded anew. Other pushes whose body cannot
    // be decoded are acknowledged and dropped (logged).
    TReceiveEvent OnUndecodedLine;
    // Packets of the peer listener with their source address; when unset they reach
    // OnReceive like a push. Set on the main thread before the listener may be reached.
    TPeerReceiveEvent OnPeerReceive;
    TNotifyEvent OnReconnect; // after every successful connect made by the receive thread
    TNotifyEvent OnLinkDown;  // the link is down and the receive thread is about to connect again
    // Main thread, while OnReceive handles a push: the link it came on (0 for other packets).
    // The push being handled is the one whose handler runs now: an event handled meanwhile (a
    // reply, a peer's packet, a timer, inside an event loop the handler runs) sees 0, and the
    // calls below do nothing for it.
    quint64 HandledPushLink = 0;
    quint32 HandledPushSequence = 0; // and its number on that link (a copy written again has it too)
    // Main thread, while OnReceive handles a push: what it carries could not be stored. The
    // push is then not acknowledged (the server delivers it again); a copy of it that comes
    // again is handed on again.
    void KeepPushUnacknowledged()
    {
        if (HandlingPush())
            m_pushUnstored = true;
    }
    // Main thread, while OnReceive handles a push: its handling ended before it was done (an
    // exception the dispatcher caught). The push is not acknowledged and a copy of it that
    // comes again is handed on again, as if the push had never come. A handler that throws
    // out of OnReceive ends its push the same way.
    void PushHandlingFailed()
    {
        if (HandlingPush())
            m_pushFailed = true;
    }
    // Main thread, while OnReceive handles a push: what it carries waits for something before
    // it is stored. The push is not acknowledged when its handler returns: the handler calls
    // what this returns once it has stored it (true; the acknowledgement follows the commit of
    // the rows stored so far) or given it up (false); never called, the push stays
    // unacknowledged too. Call it on the main thread; after the client is gone it does nothing.
    // Empty outside the handling of a push, and for what runs meanwhile (see HandledPushLink).
    std::function<void(bool stored)> DeferPushAcknowledgement()
    {
        if (!HandlingPush())
            return {};
        return std::exchange(m_pushDone, {});
    }
    TNotifyEvent OnStatusChanged; // fired by SetStatus on the caller's thread

    // --- Account (set by the sign-in) ------------------------------------------------
    QString UserName; // the account name as typed
    QString Password; // never logged
    QString CompanyCode;
    QString UserId; // own 64-bit user number as decimal text

    // --- Login profile (reply 120) ----------------------------------------------------
    QString DisplayName;
    QString NickName;
    QString PictureIndex = QStringLiteral("0");
    int Age = 0;
    int Sex = 0;
    QString Department;
    QString DepartmentId;
    QString Post;
    QString Email;
    QString Phone;
    QString Mobile;
    QString Fax;
    QString EmergencyPhone;
    QString OaUrl;
    QString GatewayIp;
    QString OaExtension;
    QString HeaderKey; // the file-transfer header key; never logged
    QString FeedbackPage;
    QString FileServerList;
    QString ServerListText;
    QString UpgradeUrl;

    // --- Server parameters (reply 109) ------------------------------------------------
    bool NetFaxEnabled = false;
    QString FaxHost;
    bool LongSmsEnabled = false;
    bool OaEnabled = false;
    bool VoiceSmsEnabled = false;
    bool PhoneEnabled = false;
    QString CompanyAccount;
    QString CompanyPassword;
    QString VoipPermit;
    QString VoipAccount1;
    QString VoipAccount2;
    QString VoipAccount3;
    bool VideoMeetingEnabled = false;
    QString VideoParams;
    int MobileSmsLength = 0; // characters per SMS part by carrier (0: default 60/70/45)
    int UnicomSmsLength = 0;
    int PhsSmsLength = 0;
    QString NoticeBoard;
    QString PaymentPage;
    bool MmsEnabled = false;
    int MmsSizeLimit = 0; // bytes
    int MmsFrameLimit = 0;
    QString SoundFormats;
    QString PictureFormats;
    QString SmsPluginParam;
    // Web-conferencing settings (from VideoParams).
    QString MeetingServer;
    QString MeetingSiteName;
    QString MeetingUserName;
    QString MeetingPassword;
    QString MeetingAccount;
    QString MeetingTicket;
    QString MeetingEmail;
    QString MeetingLimit;

    // --- Balance (reply 105) -----------------------------------------------------------
    int SmsBalance = 0;
    qint64 MoneyBalance = 0; // thousandths of a yuan
    int FaxBalance = 0;
    qint64 VoipBalance = 0;
    bool VoipOk = false;
    int VideoMeetingCount = 0;
    bool VideoMeetingOk = false;
    int VoiceSmsBalance = 0;

    // --- Operations ---------------------------------------------------------------------
    void SetHost(const QString& host);
    void SetPort(int port);
    // Off: direct. On: SOCKS 5 through ProxyHost:ProxyPort of the installation settings,
    // with user name and password exactly when ProxyPass is not empty.
    void SetUseProxy(bool on);
    // On: starts (or resumes) the receive and send threads. Off: pauses both at the start of
    // their next loop and frees every queued action without any event.
    void SetActive(bool on);
    bool Active() const { return m_active.load(); }
    // Builds the action's packet (BuildRequest runs here, on the caller's thread, so it may
    // read what belongs to that thread), hands the action to the send queue and returns at
    // once; the client owns it from now on. Any thread.
    void PostAction(std::unique_ptr<TQvAction> action);
    // Next sequence number (1, 2, ...); acknowledgements draw numbers too. Any thread.
    quint32 NextSequence();
    // Stores Status, pauses or resumes the web-meeting list, fires OnStatusChanged.
    void SetStatus(quint8 status);
    // Sets OnReceive (main thread).
    void SetOnReceive(TReceiveEvent handler);
    // Empties the list of sequence numbers awaiting a reply.
    void ClearAwaitedReplies();
    // RC4 of body in place under the 15 header bytes.
    static void CipherBody(const QByteArray& header, QByteArray& body);

    // Connects to Host:Port (through the proxy when on) within timeoutMs (-1:
    // ConnectTimeout). Blocks the caller. Disconnect() from another place cancels it.
    bool Connect(int timeoutMs = -1);
    // The same without blocking: done(connected) runs on the main thread once the attempt
    // has ended (also when a later connect or a disconnect replaced it). The caller makes
    // sure whatever done refers to still exists then.
    void ConnectAsync(int timeoutMs, std::function<void(bool connected)> done);
    // Closes the connection (the receive thread then treats it as a lost link).
    void Disconnect();
    bool Connected() const;

    // This host's IPv4 address (GetLocalIP of u_Utils: never a loopback address when the
    // host has a real interface, so colleagues can deliver directly).
    static QString DetectLocalIP();

    // --- SMS part operations (core/U_BaseClass_sms.cpp) --------------------------------
    struct TSmsCount {
        int Characters = 0;
        int MobileParts = 0;
        int UnicomParts = 0;
        int PhsParts = 0;
        QString DisplayText;
    };
    // Characters of text per part: segmentLength - 3.
    int PartCapacity(int segmentLength) const;
    // Parts of a text of the given characters at a segment length.
    int PartCount(int characters, int segmentLength) const;
    // Fills target with the Base64 lines of the tagged parts.
    void SplitLongSms(const QString& text, QStringList& target, int segmentLength, bool tagFirst);
    // Character and part counts per carrier and the display text; stores the defaults.
    TSmsCount SmsCountText(const QString& text, int sendKind);

    // --- For tests and diagnostics ------------------------------------------------------
    int QueuedActionCount() const;
    QList<quint32> AwaitedReplies() const;
    TQvConnection& Connection() { return *m_connection; }

private:
    friend class TQvAction;
    friend class TQvPeerListener;
    friend class U_BaseClass::TTCPClientThread;
    friend class U_BaseClass::TTCPClientSendThread;

    // Posts fn to the main thread and returns at once. fn owns what it uses (or refers to
    // this client or its threads, which outlive it: a client destroyed first makes fn a
    // no-op). Dropped when the program closes or this client is being destroyed. fn runs
    // as a network event (networkevent::TScope).
    void HandToMain(std::function<void()> fn);
    // Hands an action's failure event over; skipped when the queue was dropped since.
    void FireFail(std::shared_ptr<TQvAction> action, quint64 epoch);
    bool Stopping() const { return m_stopping.load(); }

    // Standard mutexes rather than QMutex: the thread sanitizer sees what they order.
    mutable std::mutex m_queueLock; // send queue and awaited replies
    std::mutex m_sequenceLock;
    std::unique_ptr<TQvConnection> m_connection;
    std::unique_ptr<U_BaseClass::TTCPClientThread> m_receiveThread;
    std::unique_ptr<U_BaseClass::TTCPClientSendThread> m_sendThread;
    std::unique_ptr<TQvPeerListener> m_listener;
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<quint64> m_queueEpoch{0}; // bumped when the queue is dropped without events
    // False once the destructor has begun; read and written on the main thread only, so a
    // posted event that runs later finds the client gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Main thread: the push whose handler runs now (see HandledPushLink), at the event loop
    // level its handler started in; a nested loop's events are not its handling.
    bool HandlingPush() const;
    int m_pushLoopLevel = -1;
    bool m_pushUnstored = false; // main thread: see KeepPushUnacknowledged
    bool m_pushFailed = false;   // main thread: see PushHandlingFailed
    // Main thread, while OnReceive handles a push: what acknowledges it (see DeferPushAcknowledgement).
    std::function<void(bool stored)> m_pushDone;
};
