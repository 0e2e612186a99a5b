#pragma once
// TestCommServer: the project's own loopback communication server, for tests (in-process) and for people
// (tools/tavimo-testserver). It speaks the client's 15-byte packet protocol with its own codec
// (TsCodec.h), keeps companies, accounts, presence, meetings, votes and balances (TsCompany.h), answers
// every client request, routes chats, relays changes, pushes presence, and can be scripted by a test.
//
// Files: TsCodec.h (packet codec, text helpers), TsCompany.h (state, JSON company files),
// TsRawClient.h (a scripted raw-socket client), TsControl.h (line commands of the program's control
// port), TsEngine*.cpp / TsEventLog.* (internals). tools/tavimo-testserver runs it as a program.
//
// ---------------------------------------------------------------------------------------------------
// Quick start (GoogleTest; a QApplication exists)
//
//   testserver::TestCommServer srv(testserver::DemoCompany());   // or CompanyData::fromJsonFile(...)
//   ASSERT_TRUE(srv.start());                                      // 127.0.0.1, free port
//   ... point the client at 127.0.0.1:srv.port() ...
//   auto ev = srv.waitFor(testserver::isLogin(10000001), 30000);   // pumps this thread's event loop
//   srv.pushChat(10000002, 10000001, "你好");
//   srv.waitFor(testserver::isAck(29));
//
// Threads. The engine runs on its own thread with its own event loop; every method below may be called
// from any other thread (it is marshalled onto the engine thread and waits for it), never from inside a
// handler hook (there are none exposed). waitFor()/waitUntil() pump the calling thread's event loop while
// they wait, so a client living on the test thread keeps running.
//
// Recording. Every connection, packet in and out (raw bytes and decoded text), sign-in, refusal, drop,
// acknowledgement, resend, queueing and flush is an Event in one log (events(), waitFor()). Event::index
// grows by one per event; mark() returns the index the next event will get, so
// `auto m = srv.mark(); ...; srv.waitFor(pred, 30000, m)` only looks at what came after.
//
// Demo company (DemoCompany(), the same as tools/demo-company.json):
//   company code "8001" (塔维摩科技), account "demo" / password "123456" = user 10000001 张三 (研发部);
//   colleagues 10000002..10000012 (accounts "lisi", "wangwu", ... password "123456"), meeting rooms
//   "10000001240520100000" (第一会议室, fixed) and "10000001240520100100" (项目例会), multi-person chat
//   "10000001240520100500" (午餐群), vote "10000001240520101000" (周五团建去哪里), balances.
//
// ---------------------------------------------------------------------------------------------------
// Behaviour, including the choices the client leaves to its server:
//
//  * Replies. Exactly one reply per request, code + 100, same sequence, reply flag 1, ack flag 0, plain
//    (106 compressed). The reply is the acknowledgement: no bare acknowledgements of requests.
//    Requests are answered in arrival order (unless a ReplyRule delays one).
//  * Reply cache. Per connection the last 256 replies are kept by sequence. A request arriving again
//    with a sequence already answered gets the same reply bytes again and its side effects are not
//    repeated (Event Note "answered from the reply cache"); one that arrives while its first copy is
//    still held or delayed is ignored.
//  * Pushes. Numbered per connection from 1. Ack requested by default (Policy::pushAck). An unacked
//    push is written again with the same number every Policy::resendIntervalMs (default 10 s) up to
//    Policy::maxResends times (default 3), then no longer written on that connection (Event Note).
//    Pushes still unacked when the connection ends (given up or not) are kept for the account and
//    delivered again (new numbers) after its next sign-in's 31 (Policy::redeliverAfterReconnect); a
//    lost ack may thus give one duplicate.
//  * Store and forward. A 29/30 (and a relayed 26/43) for a target that is offline or signed in but
//    not yet ready (no 31 since its sign-in) is queued and flushed, in order, right after the target's
//    next 31 (Policy::offlineQueue, default on). A relayed 24 only goes to online targets.
//  * Authoritative vs relay. A 24/26/43 with an empty 目标好友id is the user's own change: the server
//    applies it and pushes nothing (the client passes it on itself). One with targets is a relay copy:
//    the server pushes the body to each target of the sender's company and changes no state.
//    A relayed 24 loses its <密码> element.
//  * Presence (23 pushes to every signed-in colleague of the company): on sign-in (状态 of the login), on
//    a 23 request, on link loss (zt 1; after Policy::presenceGraceMs, default 0 = at once, skipped when
//    the account signed in again meanwhile). Hidden (2) is published as Policy::hiddenPublishedAs
//    (default 2; 1 also empties the published ip). ip = the reported 本机ip (Policy::ipPublication:
//    Reported, Observed = the address the server saw, Fixed = Policy::fixedIp); pt = the reported
//    监听端口; gip = the gateway text + ";" (one trailing character), the same for everyone, so
//    "same LAN" holds between all signed-in users; 网关ip in the login reply is that gateway text
//    (ServerSettings::gateway, default "127.0.0.1:<port>").
//  * Same account signing in twice: the old connection gets a system 29 type 248 and is closed shortly
//    after; the new one proceeds. Presence is not set offline by the old connection's end.
//  * Login checks, in order: scripted outcome (scriptLogin) > company code unknown or account unknown
//    (1) > wrong password (2) > account disabled (4) > restricted (6) > build below
//    ServerSettings::minBuild (8 + ServerSettings::updateUrl). Reply 120 is plain; 状态描述 on success
//    holds the profile nested raw (Base64 fields as the client expects) and the server values.
//  * Security checks the client cannot make: a 29/30 whose <id> is not the session's user is not routed
//    (logged drop; the reply is still sent, the client has no refusal channel); a 30 to a known meeting
//    from a non-member is not routed; targets outside the sender's company are skipped; only the
//    creator may delete a meeting or vote; fixed rooms are not changed; a ballot counts for the
//    session's user whatever <id> says; a 24 changes the session's own account only; a password
//    change needs no old password (the client never sends one).
//  * Contact-list mark (132): bumped when an account's directory data changes through a 24 (not for a
//    password-only change), a picture upload (34 kind 0), loadCompany() or bumpContactMark(); never
//    for presence.
//  * Votes: an empty 投票内容 in a 44 is a query whatever the id; a new ballot replaces the voter's
//    previous one. 122 gives nopassed "false" to a participant who has not voted (the client reminds
//    them), "true" otherwise. 144 carries "voterId TAB option CR LF ... NUL" per ballot.
//  * Video meetings: stored from 26 with 会议类型 2 (会议名称 = confID, 会议视图 = title, members from
//    最终参加会议的人员 or added/removed); 133 lists those with the user as member, host first.
//  * Mass send (6): every number succeeds unless Policy::massSendFailures maps it to a failure code;
//    one compressed 106 per request; uploaded files are kept in the MassSend record (and written to
//    Policy::uploadsFolder when set, under a sanitised name); a kind-75 send's MMS description is read
//    into MassSend::mms (TsMms.h); a fax (kind 72) is decoded into MassSend::fax (the "[网络传真]"
//    block and the pages of the TIFF it names). Content check (8): 108 with
//    Policy::contentVerdict.
//  * Replies nobody reads (123, 124, 126, 129, 130, 131, 143) carry <状态>0</状态>.
//  * Requests on a connection that has not signed in, unknown request codes and reply-flag values
//    other than 0/1 from a client: logged drop, no reply, connection kept.
//  * Hostile input: a total length below 15 or above Policy::maxPacketBytes (default 16 MiB), a body
//    that does not inflate (or inflates beyond 64 MiB), an undecodable login: logged drop (Event
//    Dropped) and the connection is closed. The engine never crashes on input.
//  * Connect-and-close probes are recorded as Connected/Disconnected with no session state.
//  * Idle limit: a connection with no packet for Policy::idleLimitMs (default 180 s) is closed.
//  * Listens on 127.0.0.1 unless start() is given another address. Sockets use TCP_NODELAY, so small
//    packets (replies, acknowledgements) are not held back by Nagle's algorithm.
//  * The event log keeps the newest Policy::maxEvents events (indices stay absolute); packet events can
//    be switched off with Policy::recordPackets (benchmarks).
// ---------------------------------------------------------------------------------------------------
#include "tests/support/testserver/TsCodec.h"
#include "tests/support/testserver/TsCompany.h"
#include "tests/support/testserver/TsFax.h"
#include "tests/support/testserver/TsMms.h"

#include <QHostAddress>
#include <QMap>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace testserver {

class Engine;
class EventLog;

enum class EventKind {
    Listening,    // note = "address:port"
    Connected,    // session = new connection id; note = peer address
    Disconnected, // session, user (0 when never signed in); note = reason
    PacketIn,     // a packet from a client: header, raw bytes, decoded text
    PacketOut,    // a packet written to a client (also each copy of a duplicated reply)
    LoggedIn,     // user signed in on session; note = account
    LoginRefused, // code = status sent (or -1 for missing/non-numeric, -2 silent); note = account
    Dropped,      // input refused or not routed; note = why
    AckReceived,  // code = the push's code, seq = its number
    PushResent,   // code, seq of the push written again
    Queued,       // user = the offline target, code of the queued push
    Flushed,      // user = target, code of a queued push now written
    Note,         // anything else worth knowing (note)
};

struct Event {
    qint64 index = 0;
    qint64 msecs = 0; // since the server object was made
    EventKind kind = EventKind::Note;
    int session = 0;
    qint64 user = 0;
    int code = 0;
    quint32 seq = 0;
    Header header;
    QByteArray raw; // packets: the whole wire bytes
    QString text;   // packets: the decoded body
    QString note;

    // The text of element `name` in the decoded body (client's substring rule).
    QString field(const QString& name) const { return codec::tag(text, name); }
};

using EventPredicate = std::function<bool(const Event&)>;

// Ready-made predicates (-1 = any).
EventPredicate isKind(EventKind kind, int code = -1, qint64 user = -1);
EventPredicate isPacketIn(int code, qint64 user = -1);  // a request (reply flag 0) from the client
EventPredicate isPacketOut(int code, qint64 user = -1); // anything the server wrote with that code
EventPredicate isLogin(qint64 user);
EventPredicate isAck(int pushCode, qint64 user = -1);

// Outcome forced on a login (scriptLogin). times: how many logins it applies to (-1 = until cleared).
struct LoginScript {
    enum class Kind {
        Status,     // reply 状态 = status (0 = success without the password check, 7/8 need description)
        Missing,    // reply without <状态>
        NonNumeric, // <状态> holds `description` (default "abc")
        Silent,     // never answer
    };
    Kind kind = Kind::Status;
    int status = 0;
    QString description; // 状态描述 (host:port for 7, URL for 8); empty = the usual text
    int times = -1;

    static LoginScript withStatus(int status, const QString& description = {}, int times = -1);
    static LoginScript redirect(const QString& hostPort, int times = 1);
    static LoginScript versionRefused(const QString& updateUrl, int times = -1);
    static LoginScript missingStatus(int times = -1);
    static LoginScript nonNumeric(const QString& text = QStringLiteral("abc"), int times = -1);
    static LoginScript silent(int times = -1);
};

// What to do with the next replies to one request code (20 for the login, 5 for 105, ...). Rules are
// tried in the order added; the first whose code matches and whose times is not used up applies.
struct ReplyRule {
    int requestCode = 0;
    int times = -1;                  // -1 = until cleared
    int delayMs = 0;                 // write after this long
    bool hold = false;               // keep until releaseHeld()
    bool drop = false;               // never write (the reply cache still answers a resend)
    int copies = 1;                  // 2 = answer twice
    std::optional<quint32> sequence; // write with this sequence instead of the request's
    std::optional<QString> body;     // this body text instead of the computed one
    int replyFlag = 1;               // e.g. 2 to see the client ignore it
    enum class Form { Default, Plain, Compressed, Enciphered } form = Form::Default;

    static ReplyRule dropNext(int requestCode, int times = 1);
    static ReplyRule holdNext(int requestCode, int times = 1);
    static ReplyRule delayNext(int requestCode, int delayMs, int times = 1);
    static ReplyRule duplicateNext(int requestCode, int times = 1);
};

// Options of an injected push.
struct PushOptions {
    std::optional<bool> ack; // default: Policy::pushAck
    bool compress = false;
    bool encipher = false;
    quint8 replyFlag = 0;
    std::optional<quint32> sequence; // default: the connection's next number (a reused one tests
                                     // the client's duplicate filter)
    bool queueIfOffline = false;     // not signed in (or not ready): queue until its next 31
    // These bytes as the body, as they are (flags as given: a body flagged compressed that does
    // not inflate).
    std::optional<QByteArray> rawBody;
};

enum class Malformed {
    ShortLength,   // header with total length 10, then nothing
    TruncatedBody, // header announcing 100 body bytes, 10 sent, then the link is closed
    BadZlib,       // a 29 push flagged compressed whose body does not inflate
    BadMagic,      // a valid 105 push with magic 0x0000
    HeaderOnly,    // a 15-byte 29 push without body
    BadReplyFlag,  // a 105 with reply flag 2
};

enum class IpPublication { Reported, Observed, Fixed };

struct Policy {
    bool pushAck = true;
    int resendIntervalMs = 10000;
    int maxResends = 3;
    bool redeliverAfterReconnect = true;
    bool offlineQueue = true;
    int hiddenPublishedAs = 2; // 2 or 1
    IpPublication ipPublication = IpPublication::Reported;
    QString fixedIp;
    int presenceGraceMs = 0;
    int idleLimitMs = 180000;
    quint32 maxPacketBytes = 16 * 1024 * 1024;
    QMap<QString, int> massSendFailures; // number -> failure code in 失败列表
    // Mass sends (6) whose answers are held until this many are waiting, then all go out in
    // reverse order (0 or 1: each answered at once).
    int massSendAnswerTogether = 0;
    // The mass send with this number (1 = the first of the run) is never answered (0: none).
    int massSendUnanswered = 0;
    QString contentVerdict = QStringLiteral("内容审核通过");
    QString uploadsFolder;     // where 6 uploads are written; empty = kept in memory only
    bool recordPackets = true; // false: PacketIn/PacketOut events are not recorded (benchmarks)
    int maxEvents = 200000;    // the log keeps the newest this many events
    // Accounts that answer every chat line (29, type 0) relayed to them while nobody is signed in
    // as them: after autoReplyDelayMs the sender gets a 29 from that account with the text
    // "收到：" + the plain form of the line. A line whose plain form is "自动回复" is not answered
    // (so two answering sides never loop).
    QList<qint64> autoAnswerUsers;
    int autoAnswerDelayMs = 1500;
};

struct SessionInfo {
    int id = 0;
    qint64 user = 0; // 0 = not signed in
    QString account;
    QString peer;
    bool ready = false; // 31 seen since the sign-in
    bool stalled = false;
    int unackedPushes = 0;
};

struct MassSend {
    qint64 user = 0;
    int kind = 0; // 短信类型
    struct Item {
        bool parse = false; // 解析="是"
        QStringList numbers;
        QString content; // decoded
    };
    QList<Item> items;
    QMap<QString, QByteArray> files; // name -> bytes
    QString schedule;
    MmsUpload mms; // kind 75: the uploaded MMS description
    FaxSend fax;   // kind 72: the block and the TIFF it names
};

class TestCommServer {
public:
    explicit TestCommServer(const CompanyData& data = {});
    ~TestCommServer();
    TestCommServer(const TestCommServer&) = delete;
    TestCommServer& operator=(const TestCommServer&) = delete;

    // --- set-up -------------------------------------------------------------------------------------
    void loadCompany(const CompanyData& data); // replaces all state (connections stay; marks bumped)
    bool loadCompanyFile(const QString& jsonPath, QString* error = nullptr);
    bool start(quint16 port = 0, const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    void stop(); // closes every connection and the listener
    quint16 port() const;
    QString hostPort() const;        // "127.0.0.1:port"
    void setListening(bool on);      // stop accepting / listen again on the same port
    void acceptThenClose(int count); // the next count connections are closed right after accept

    Policy policy() const;
    void setPolicy(const Policy& policy);
    void updatePolicy(const std::function<void(Policy&)>& change);

    // --- state --------------------------------------------------------------------------------------
    CompanyData snapshot() const;
    // Runs change on the engine thread with the live state (no pushes are sent for it).
    void withState(const std::function<void(CompanyData&)>& change);
    // Server-side presence change of a user: stored and pushed (23) to signed-in colleagues.
    void setPresence(qint64 user, int zt);
    void bumpContactMark(const QString& companyCode);
    QList<SessionInfo> sessions() const;
    int sessionOf(qint64 user) const; // live session of the user, or 0
    // Waits (pumping) until the user is signed in and ready on a session other than old.
    bool waitReadyAgain(qint64 user, int old, int timeoutMs = 5000);
    QList<MassSend> massSends() const;
    QStringList contentChecks() const;

    // --- login scripting ----------------------------------------------------------------------------
    void scriptLogin(const QString& account, const LoginScript& script); // "" = any account
    void clearLoginScripts();

    // --- reply control ------------------------------------------------------------------------------
    void addReplyRule(const ReplyRule& rule);
    void clearReplyRules();
    int releaseHeld(); // writes every held reply now; returns how many

    // --- link faults --------------------------------------------------------------------------------
    bool cutLink(qint64 user, bool reset = false);    // FIN (or RST with reset)
    bool stallLink(qint64 user, bool stalled = true); // stop reading and writing (true) / resume
    bool sendMalformed(qint64 user, Malformed kind);
    bool sendRaw(qint64 user, const QByteArray& bytes);

    // --- pushes (return the push's sequence number, 0 when not written nor queued) -------------------
    quint32 push(qint64 user, int code, const QString& body, const PushOptions& options = {});
    // 23 about `about` with its current published values.
    quint32 pushPresence(qint64 to, qint64 about);
    quint32 pushPresence(qint64 to, qint64 about, int zt, const QString& ip, int pt, const QString& gip);
    // 29 from a colleague: 消息内容 empty, 扩展内容 = Base64 of text.
    quint32 pushChat(qint64 from, qint64 to, const QString& text, int type = 0);
    // 30 into a meeting (唯一标识 = meetingId).
    quint32 pushMeetingMessage(qint64 from, qint64 to, const QString& meetingId, const QString& text,
                               int type = 100);
    // 29 system message (id 0): 消息内容 = escaped text, 扩展内容 = Base64 of extra.
    quint32 pushSystemNotice(qint64 to, int type, const QString& text, const QString& extra = {});
    quint32 pushKick(qint64 to); // system 248
    quint32 pushMeetingChange(qint64 to, const Meeting& meeting,
                              int command); // 26: 0 create 1 members 2 delete
    quint32 pushVideoMeetingChange(qint64 to, const VideoMeeting& meeting, int command);
    quint32 pushVoteChange(qint64 to, const Vote& vote, int type); // 43: 0 create 2 delete
    quint32 pushProfile(qint64 to, qint64 about);                  // 24 with the profile fields
    quint32 pushPictureNumber(qint64 to, qint64 about);            // 24 with 头像序号
    quint32 pushPicture(qint64 to, qint64 about);                  // 134
    quint32 pushBalance(qint64 to);                                // 105
    quint32 pushContactMark(qint64 to);                            // 132 with the current mark

    // --- observation --------------------------------------------------------------------------------
    QList<Event> events(qint64 from = 0) const;
    // How many events of a kind about a command code there are from index `from` on.
    int countEvents(EventKind kind, int code, qint64 from = 0) const;
    // The codes of the requests the clients sent (packets in that are no replies), in order,
    // from event index `from` on.
    QList<int> requestsSince(qint64 from) const;
    qint64 mark() const;
    // Whether an event from index `from` on matches (no waiting).
    bool seen(const EventPredicate& pred, qint64 from = 0) const;
    // Waits (pumping this thread's events) for the first event from index `from` on that matches.
    std::optional<Event> waitFor(const EventPredicate& pred, int timeoutMs = 30000, qint64 from = 0);
    // Waits (pumping) until cond() is true.
    bool waitUntil(const std::function<bool()>& cond, int timeoutMs = 30000);
    // Events' one-line descriptions, for a failing test's output.
    QString dump(qint64 from = 0) const;

private:
    template <class F> void run(F&& f) const;

    std::unique_ptr<QThread> thread_;
    std::unique_ptr<Engine> engine_;
    std::shared_ptr<EventLog> log_;
};

// The demo company in code (identical to tools/demo-company.json).
CompanyData DemoCompany();

} // namespace testserver
