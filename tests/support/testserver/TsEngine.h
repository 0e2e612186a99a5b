#pragma once
// The engine of the test communication server: lives on its own thread; owns the listener, the
// connections and the state. Only TestCommServer talks to it, always on the engine thread.
#include "tests/support/testserver/TestCommServer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <deque>
#include <map>
#include <mutex>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace testserver {

class Engine : public QObject {
    Q_OBJECT
public:
    explicit Engine(std::shared_ptr<EventLog> log);
    ~Engine() override;

    // Runs fn on the engine thread and waits for it; callers are served one at a time. The
    // call passes through standard mutexes, so that the thread sanitizer sees the caller's
    // writes before fn and fn's after the return (it does not see through Qt's event queue).
    void callOnThread(const std::function<void()>& fn);

    // Everything below runs on the engine thread.
    bool start(quint16 port, const QHostAddress& address);
    void stop();
    quint16 port() const;
    void setListening(bool on);

    CompanyData data;
    Policy policy;
    QMap<QString, QList<LoginScript>> loginScripts; // lower-case account ("" = any)
    QList<ReplyRule> replyRules;
    int acceptThenCloseCount = 0;
    QList<MassSend> massSends;
    // Answers of mass sends held back (Policy::massSendAnswerTogether): session id, request, body.
    struct HeldAnswer {
        int session = 0;
        Frame request;
        QString text;
    };
    QList<HeldAnswer> heldMassAnswers;
    QStringList contentChecks;

    void loadCompany(const CompanyData& d);
    QList<SessionInfo> sessionInfos() const;
    int sessionOf(qint64 user) const;
    int releaseHeld();
    bool cutLink(qint64 user, bool reset);
    bool stallLink(qint64 user, bool stalled);
    bool sendMalformed(qint64 user, Malformed kind);
    bool sendRaw(qint64 user, const QByteArray& bytes);
    void setPresence(qint64 user, int zt);
    void bumpMark(Company& c);

    // Push to a user's live session (or queue it). Returns the sequence, 0 when nothing happened.
    quint32 pushTo(qint64 user, int code, const QString& body, const PushOptions& options);

    // Bodies (TsEngine_bodies.cpp); all return the complete XML text.
    QString loginSuccessBody(const Company& c, const Account& a) const;
    QString organisationBody(const Company& c) const;
    QString meetingListBody(const Company& c, qint64 user) const;
    QString balanceBody(const Account& a) const;
    QString parametersBody(const Company& c) const;
    QString detailsBody(const Company& c, qint64 id) const;
    QString videoMeetingsBody(const Company& c, qint64 user) const;
    QString pictureBody(const Account* a) const;
    QString voteStateBody(const Vote* v) const;
    QString presenceBody(const Account& a) const;
    QString chatBody(qint64 from, const QString& to, const QString& content, const QString& extra,
                     int type) const;
    QString meetingChatBody(qint64 from, const QString& to, const QString& title, const QString& meetingId,
                            const QString& extra, int type) const;
    QString meetingChangeBody(const Meeting& m, int command, const QString& targets) const;
    QString videoMeetingChangeBody(const VideoMeeting& m, int command, const QString& targets) const;
    QString voteChangeBody(const Vote& v, int type, const QString& targets) const;
    QString profileBody(const Account& a, const QString& targets) const;
    QString gateway() const;
    QString publishedIp(const Account& a) const;
    int publishedPresence(const Account& a) const;

private:
    Q_INVOKABLE void runCall();
    std::mutex callerLock_; // one caller at a time
    std::mutex callLock_;   // orders the caller's and the engine thread's writes
    const std::function<void()>* call_ = nullptr;

    struct PendingPush {
        int code = 0;
        QString text;
        PushOptions options;
        QByteArray bytes;
        qint64 lastSent = 0;
        int resends = 0;
        bool givenUp = false; // no longer written on this connection; kept for the next sign-in
    };
    struct QueuedPush {
        int code = 0;
        QString text;
        PushOptions options;
    };
    struct Session {
        int id = 0;
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        QString peer;
        qint64 user = 0;
        QString companyCode;
        QString account;
        bool ready = false;
        bool stalled = false;
        bool closing = false;
        QByteArray stalledOut;
        quint32 pushCounter = 0;
        std::map<quint32, PendingPush> pending;
        struct Cached {
            int requestCode = 0;
            QList<QByteArray> copies;
            QString text;
        };
        QHash<quint32, Cached> replyCache;
        std::deque<quint32> replyOrder;
        QSet<quint32> inProgress;
        qint64 lastActivity = 0;
    };
    struct HeldReply {
        int session = 0;
        quint32 requestSeq = 0;
        QList<QByteArray> copies;
        QString text;
    };

    void onNewConnection();
    void onReadyRead(int sessionId);
    void onDisconnected(int sessionId);
    void onTick();
    void closeSession(Session& s, const QString& reason, bool reset = false);
    void dropAndClose(Session& s, const QString& reason);
    void handleFrame(Session& s, Frame& f);
    void handleAck(Session& s, const Frame& f);
    void handleRequest(Session& s, const Frame& f); // TsEngine_requests.cpp
    void handleLogin(Session& s, const Frame& f);
    void routeMessage(Session& s, const Frame& f, Company& c, const Account& sender);
    void relay(Session& s, const Frame& f, Company& c, const QList<qint64>& targets, bool queueOffline);
    void applyProfile(Session& s, const QString& body, Company& c, Account& a);
    void applyMeeting(Session& s, const QString& body, Company& c, Account& a);
    void applyVote(Session& s, const QString& body, Company& c, Account& a);
    using ApplyChange = void (Engine::*)(Session&, const QString&, Company&, Account&);
    // A 24/26/43 without targets is the user's own change (applied); one with targets is a
    // copy for them (relayed). Either way the request is answered.
    void applyOrRelay(Session& s, const Frame& f, const QString& body, Company& c, Account& a,
                      ApplyChange apply, bool queueOffline);
    QString handleBallot(Session& s, const QString& body, Company& c, Account& a);
    QString handleMassSend(Session& s, const QString& body, Account& a);
    void reply(Session& s, const Frame& request, const QString& text, bool compress = false);
    void writeReplyBytes(int sessionId, quint32 requestSeq, const QList<QByteArray>& copies,
                         const QString& text);
    void write(Session& s, const QByteArray& bytes);
    quint32 pushOn(Session& s, int code, const QString& text, const PushOptions& options);
    void answerAutomatically(Company& c, qint64 from, const QList<qint64>& targets, const QString& body);
    void answerInMeeting(Company& c, qint64 from, const QList<qint64>& targets, const QString& body);
    // True when `user` is a scripted answering account of `c` that nobody is signed in as:
    // a person signed in as that account answers for himself.
    bool answersByScript(Company& c, qint64 user);
    void queueFor(qint64 user, int code, const QString& text, const PushOptions& options);
    void flushQueue(Session& s);
    void presenceChanged(Company& c, const Account& a);
    void userLeft(qint64 user, int sessionId);
    void record(EventKind kind, const Session* s, int code = 0, quint32 seq = 0, const QString& note = {});
    void recordPacket(EventKind kind, const Session& s, const QByteArray& bytes, const QString& text);
    Session* sessionById(int id);
    Session* liveSessionOf(qint64 user);
    qint64 now() const;

    std::shared_ptr<EventLog> log_;
    QTcpServer* server_ = nullptr;
    QTimer* tick_ = nullptr;
    QHostAddress address_;
    quint16 port_ = 0;
    int nextSessionId_ = 1;
    std::map<int, std::unique_ptr<Session>> sessions_;
    QHash<qint64, int> current_; // user -> live session id
    QHash<qint64, QList<QueuedPush>> offline_;
    QList<HeldReply> held_;
    QElapsedTimer clock_;
};

} // namespace testserver
