/*
 * Gives tests and tools a facade over an Engine that lives on its own QThread: every state, policy
 * or push call is wrapped in a lambda and sent through run(), which hands it to the engine thread
 * and copies any result out through locals captured by reference. The EventLog is shared with the
 * engine through a shared_ptr and is read directly from the calling thread, so events(), mark(),
 * seen(), waitFor() and dump() bypass run(). The predicate helpers build std::function filters
 * over Event. The LoginScript and ReplyRule factories each set one behaviour and leave the other
 * fields at their declared defaults.
 */
#include "tests/support/testserver/TestCommServer.h"

#include "tests/support/testserver/TsEngine.h"
#include "tests/support/testserver/TsEventLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

namespace testserver {

// ---- predicates -------------------------------------------------------------------------------------

EventPredicate isKind(EventKind kind, int code, qint64 user)
{
    // A negative code or user acts as a wildcard. For example, isKind(EventKind::AckReceived, 29)
    // matches an acknowledgement of a 29 push from any user.
    return [=](const Event& e) {
        return e.kind == kind && (code < 0 || e.code == code) && (user < 0 || e.user == user);
    };
}

EventPredicate isPacketIn(int code, qint64 user)
{
    return [=](const Event& e) {
        // Requiring header.reply == 0 excludes the client's acknowledgements and replies. The code
        // has no wildcard here, so -1 matches only an event whose code is -1.
        return e.kind == EventKind::PacketIn && e.header.reply == 0 && e.code == code &&
               (user < 0 || e.user == user);
    };
}

EventPredicate isPacketOut(int code, qint64 user)
{
    return [=](const Event& e) {
        // The reply flag is not checked, so both a reply and a push with this code match.
        return e.kind == EventKind::PacketOut && e.code == code && (user < 0 || e.user == user);
    };
}

EventPredicate isLogin(qint64 user)
{
    // Passing -1 as the code accepts a LoggedIn event whatever its code.
    return isKind(EventKind::LoggedIn, -1, user);
}

EventPredicate isAck(int pushCode, qint64 user)
{
    // The event's code is the code of the acknowledged push, not of a request.
    return isKind(EventKind::AckReceived, pushCode, user);
}

// ---- login scripts ----------------------------------------------------------------------------------

LoginScript LoginScript::withStatus(int status, const QString& description, int times)
{
    // Status is left at 0 by the other factories, so only this one and its wrappers set a status.
    LoginScript s;
    s.kind = Kind::Status;
    s.status = status;
    s.description = description;
    s.times = times;
    return s;
}

LoginScript LoginScript::redirect(const QString& hostPort, int times)
{
    // Status 7 needs a host:port description; versionRefused uses 8 with an update URL in the same
    // field.
    return withStatus(7, hostPort, times);
}

LoginScript LoginScript::versionRefused(const QString& updateUrl, int times)
{
    return withStatus(8, updateUrl, times);
}

LoginScript LoginScript::missingStatus(int times)
{
    LoginScript s;
    // Only kind and times are set; status and description keep their defaults.
    s.kind = Kind::Missing;
    s.times = times;
    return s;
}

LoginScript LoginScript::nonNumeric(const QString& text, int times)
{
    LoginScript s;
    s.kind = Kind::NonNumeric;
    s.description = text;
    s.times = times;
    return s;
}

LoginScript LoginScript::silent(int times)
{
    LoginScript s;
    s.kind = Kind::Silent;
    s.times = times;
    return s;
}

ReplyRule ReplyRule::dropNext(int requestCode, int times)
{
    // Each factory sets one behaviour field. replyFlag stays 1, copies stays 1 and form stays
    // Default, so only the chosen effect applies.
    ReplyRule r;
    r.requestCode = requestCode;
    r.times = times;
    r.drop = true;
    return r;
}

ReplyRule ReplyRule::holdNext(int requestCode, int times)
{
    ReplyRule r;
    r.requestCode = requestCode;
    r.times = times;
    r.hold = true;
    return r;
}

ReplyRule ReplyRule::delayNext(int requestCode, int delayMs, int times)
{
    ReplyRule r;
    r.requestCode = requestCode;
    r.times = times;
    r.delayMs = delayMs;
    return r;
}

ReplyRule ReplyRule::duplicateNext(int requestCode, int times)
{
    ReplyRule r;
    r.requestCode = requestCode;
    r.times = times;
    // Two copies means the same reply is written twice, and each copy is logged as its own
    // PacketOut.
    r.copies = 2;
    return r;
}

// ---- the server -------------------------------------------------------------------------------------

TestCommServer::TestCommServer(const CompanyData& data)
    : thread_(std::make_unique<QThread>()), log_(std::make_shared<EventLog>())
{
    // The engine is built in the body, not the initializer list, because members initialise in
    // declaration order (thread_, engine_, log_). Creating it in the list would hand it a log_
    // that is not yet made. Data is set before moveToThread, while the engine still belongs to
    // this thread.
    engine_ = std::make_unique<Engine>(log_);
    engine_->data = data;
    thread_->setObjectName(QStringLiteral("testcommserver"));
    engine_->moveToThread(thread_.get());
    thread_->start();
}

TestCommServer::~TestCommServer()
{
    // The engine is stopped and moved back to the destroying thread from inside its own thread,
    // since moveToThread must be called from the object's current thread.
    QThread* caller = QThread::currentThread();
    run([caller](Engine& e) {
        e.stop();
        e.moveToThread(caller);
    });
    // Quit and wait come before reset, so the engine is destroyed on the caller's thread after its
    // old thread has ended.
    thread_->quit();
    thread_->wait();
    engine_.reset();
}

template <class F> void TestCommServer::run(F&& f) const
{
    Engine* e = engine_.get();
    // Calling directly when already on the engine thread avoids waiting on a thread that is busy
    // running this very call.
    if (QThread::currentThread() == thread_.get()) {
        f(*e);
        return;
    }
    // f and the locals its lambda captures live on the caller's stack, so this relies on
    // callOnThread having run f before it returns.
    e->callOnThread([&f, e] { f(*e); });
}

void TestCommServer::loadCompany(const CompanyData& data)
{
    run([&](Engine& e) { e.loadCompany(data); });
}

bool TestCommServer::loadCompanyFile(const QString& jsonPath, QString* error)
{
    // On a parse failure the state is left untouched, and any message is left in error by
    // fromJsonFile.
    auto data = CompanyData::fromJsonFile(jsonPath, error);
    if (!data)
        return false;
    loadCompany(*data);
    return true;
}

bool TestCommServer::start(quint16 port, const QHostAddress& address)
{
    bool ok = false;
    // Port 0 lets the system choose a free port; port() reports the one actually bound.
    run([&](Engine& e) { ok = e.start(port, address); });
    return ok;
}

void TestCommServer::stop()
{
    run([&](Engine& e) { e.stop(); });
}

quint16 TestCommServer::port() const
{
    quint16 p = 0;
    run([&](Engine& e) { p = e.port(); });
    return p;
}

QString TestCommServer::hostPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

void TestCommServer::setListening(bool on)
{
    run([&](Engine& e) { e.setListening(on); });
}

void TestCommServer::acceptThenClose(int count)
{
    run([&](Engine& e) { e.acceptThenCloseCount = count; });
}

Policy TestCommServer::policy() const
{
    Policy p;
    run([&](Engine& e) { p = e.policy; });
    return p;
}

void TestCommServer::setPolicy(const Policy& policy)
{
    run([&](Engine& e) { e.policy = policy; });
    // The log cap is clamped to at least 1, so maxEvents 0 or -5 gives a cap of 1.
    log_->setCap(size_t(std::max(1, policy.maxEvents)));
}

void TestCommServer::updatePolicy(const std::function<void(Policy&)>& change)
{
    int cap = 0;
    run([&](Engine& e) {
        change(e.policy);
        // maxEvents is read after change on the engine thread, so the cap follows whatever the
        // callback left.
        cap = e.policy.maxEvents;
    });
    log_->setCap(size_t(std::max(1, cap)));
}

CompanyData TestCommServer::snapshot() const
{
    CompanyData d;
    // Assigning to d copies the live data, so the caller gets a snapshot that later engine changes
    // do not affect.
    run([&](Engine& e) { d = e.data; });
    return d;
}

void TestCommServer::withState(const std::function<void(CompanyData&)>& change)
{
    run([&](Engine& e) { change(e.data); });
}

void TestCommServer::setPresence(qint64 user, int zt)
{
    run([&](Engine& e) { e.setPresence(user, zt); });
}

void TestCommServer::bumpContactMark(const QString& companyCode)
{
    run([&](Engine& e) {
        // An unknown company code does nothing and reports nothing.
        if (Company* c = e.data.findCompany(companyCode))
            e.bumpMark(*c);
    });
}

QList<SessionInfo> TestCommServer::sessions() const
{
    QList<SessionInfo> out;
    run([&](Engine& e) { out = e.sessionInfos(); });
    return out;
}

int TestCommServer::sessionOf(qint64 user) const
{
    int id = 0;
    run([&](Engine& e) { id = e.sessionOf(user); });
    return id;
}

bool TestCommServer::waitReadyAgain(qint64 user, int old, int timeoutMs)
{
    return waitUntil(
        [&] {
            // Each poll calls sessions(), a marshalled copy of the current sessions. Pass the id
            // that sessionOf(user) returned before a cutLink, so the old session cannot satisfy
            // the wait.
            for (const SessionInfo& s : sessions())
                if (s.user == user && s.ready && s.id != old)
                    return true;
            return false;
        },
        timeoutMs);
}

QList<MassSend> TestCommServer::massSends() const
{
    QList<MassSend> out;
    run([&](Engine& e) { out = e.massSends; });
    return out;
}

QStringList TestCommServer::contentChecks() const
{
    QStringList out;
    run([&](Engine& e) { out = e.contentChecks; });
    return out;
}

void TestCommServer::scriptLogin(const QString& account, const LoginScript& script)
{
    // The key is lowercased, so "Demo" and "demo" share one list. A new script is appended after
    // earlier ones for the same account.
    run([&](Engine& e) { e.loginScripts[account.toLower()].append(script); });
}

void TestCommServer::clearLoginScripts()
{
    run([&](Engine& e) { e.loginScripts.clear(); });
}

void TestCommServer::addReplyRule(const ReplyRule& rule)
{
    run([&](Engine& e) { e.replyRules.append(rule); });
}

void TestCommServer::clearReplyRules()
{
    run([&](Engine& e) { e.replyRules.clear(); });
}

int TestCommServer::releaseHeld()
{
    int n = 0;
    run([&](Engine& e) { n = e.releaseHeld(); });
    return n;
}

bool TestCommServer::cutLink(qint64 user, bool reset)
{
    bool ok = false;
    run([&](Engine& e) { ok = e.cutLink(user, reset); });
    return ok;
}

bool TestCommServer::stallLink(qint64 user, bool stalled)
{
    bool ok = false;
    run([&](Engine& e) { ok = e.stallLink(user, stalled); });
    return ok;
}

bool TestCommServer::sendMalformed(qint64 user, Malformed kind)
{
    bool ok = false;
    run([&](Engine& e) { ok = e.sendMalformed(user, kind); });
    return ok;
}

bool TestCommServer::sendRaw(qint64 user, const QByteArray& bytes)
{
    bool ok = false;
    run([&](Engine& e) { ok = e.sendRaw(user, bytes); });
    return ok;
}

quint32 TestCommServer::push(qint64 user, int code, const QString& body, const PushOptions& options)
{
    quint32 seq = 0;
    // The result is 0 when the push was neither written nor queued.
    run([&](Engine& e) { seq = e.pushTo(user, code, body, options); });
    return seq;
}

quint32 TestCommServer::pushPresence(qint64 to, qint64 about)
{
    quint32 seq = 0;
    run([&](Engine& e) {
        // When about is unknown nothing is pushed and 0 is returned.
        if (const Account* a = e.data.findUser(about))
            seq = e.pushTo(to, 23, e.presenceBody(*a), {});
    });
    return seq;
}

quint32 TestCommServer::pushPresence(qint64 to, qint64 about, int zt, const QString& ip, int pt,
                                     const QString& gip)
{
    using codec::element;
    // The body is built from the given values rather than stored presence, and it goes out through
    // push() with default options.
    const QString body =
        codec::wrap(element(QStringLiteral("本人id"), QString::number(about)) +
                    element(QStringLiteral("zt"), QString::number(zt)) + element(QStringLiteral("ip"), ip) +
                    element(QStringLiteral("pt"), QString::number(pt)) + element(QStringLiteral("gip"), gip));
    return push(to, 23, body);
}

quint32 TestCommServer::pushChat(qint64 from, qint64 to, const QString& text, int type)
{
    quint32 seq = 0;
    run([&](Engine& e) {
        // The target list is "to," with a trailing comma, the main content is empty, and the text
        // travels as Base64 in the extension field.
        const QString body =
            e.chatBody(from, QString::number(to) + QLatin1Char(','), {}, codec::base64Text(text), type);
        PushOptions o;
        o.compress = true;
        seq = e.pushTo(to, 29, body, o);
    });
    return seq;
}

quint32 TestCommServer::pushMeetingMessage(qint64 from, qint64 to, const QString& meetingId,
                                           const QString& text, int type)
{
    quint32 seq = 0;
    run([&](Engine& e) {
        // The title stays empty when the recipient has no company or the meeting is unknown; the
        // push is still sent.
        QString title;
        if (Company* c = e.data.companyOfUser(to))
            if (const Meeting* m = c->findMeeting(meetingId))
                title = m->title;
        using codec::element;
        // The send time is the current local time in yyyy-MM-dd hh:mm:ss form.
        const QString body = codec::wrap(
            element(QStringLiteral("消息类型"), QString::number(type)) +
            element(QStringLiteral("id"), QString::number(from)) +
            element(QStringLiteral("发送时间"),
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))) +
            element(QStringLiteral("目标好友id"), QString::number(to) + QLatin1Char(',')) +
            element(QStringLiteral("会议名称"), title) + element(QStringLiteral("唯一标识"), meetingId) +
            element(QStringLiteral("消息内容"), QString()) +
            element(QStringLiteral("扩展内容"), codec::base64Text(text)));
        PushOptions o;
        o.compress = true;
        seq = e.pushTo(to, 30, body, o);
    });
    return seq;
}

quint32 TestCommServer::pushSystemNotice(qint64 to, int type, const QString& text, const QString& extra)
{
    quint32 seq = 0;
    run([&](Engine& e) {
        // Sender id 0 marks a system message. An empty extra gives an empty extension rather than
        // the Base64 of an empty string.
        const QString body = e.chatBody(0, QString::number(to) + QLatin1Char(','), codec::escape(text),
                                        extra.isEmpty() ? QString() : codec::base64Text(extra), type);
        seq = e.pushTo(to, 29, body, {});
    });
    return seq;
}

quint32 TestCommServer::pushKick(qint64 to)
{
    // A kick is system notice type 248 with empty text.
    return pushSystemNotice(to, 248, {});
}

quint32 TestCommServer::pushMeetingChange(qint64 to, const Meeting& meeting, int command)
{
    quint32 seq = 0;
    run([&](Engine& e) {
        // The body comes from meetingChangeBody; the command values are documented on the
        // declaration.
        seq = e.pushTo(to, 26, e.meetingChangeBody(meeting, command, QString::number(to) + QLatin1Char(',')),
                       {});
    });
    return seq;
}

quint32 TestCommServer::pushVideoMeetingChange(qint64 to, const VideoMeeting& meeting, int command)
{
    quint32 seq = 0;
    run([&](Engine& e) {
        seq = e.pushTo(
            to, 26, e.videoMeetingChangeBody(meeting, command, QString::number(to) + QLatin1Char(',')), {});
    });
    return seq;
}

quint32 TestCommServer::pushVoteChange(qint64 to, const Vote& vote, int type)
{
    quint32 seq = 0;
    run([&](Engine& e) {
        seq = e.pushTo(to, 43, e.voteChangeBody(vote, type, QString::number(to) + QLatin1Char(',')), {});
    });
    return seq;
}

quint32 TestCommServer::pushProfile(qint64 to, qint64 about)
{
    quint32 seq = 0;
    run([&](Engine& e) {
        // When about is unknown nothing is pushed and 0 is returned.
        if (const Account* a = e.data.findUser(about))
            seq = e.pushTo(to, 24, e.profileBody(*a, QString::number(to) + QLatin1Char(',')), {});
    });
    return seq;
}

quint32 TestCommServer::pushPictureNumber(qint64 to, qint64 about)
{
    quint32 seq = 0;
    run([&](Engine& e) {
        if (const Account* a = e.data.findUser(about)) {
            using codec::element;
            const QString body =
                codec::wrap(element(QStringLiteral("目标好友id"), QString::number(to) + ",") +
                            element(QStringLiteral("id"), QString::number(a->id)) +
                            element(QStringLiteral("头像序号"), a->pictureNumber));
            seq = e.pushTo(to, 24, body, {});
        }
    });
    return seq;
}

quint32 TestCommServer::pushPicture(qint64 to, qint64 about)
{
    quint32 seq = 0;
    // Unlike the other pushes, this one pushes without checking the lookup and passes the findUser
    // result to pictureBody as it is.
    run([&](Engine& e) { seq = e.pushTo(to, 134, e.pictureBody(e.data.findUser(about)), {}); });
    return seq;
}

quint32 TestCommServer::pushBalance(qint64 to)
{
    quint32 seq = 0;
    run([&](Engine& e) {
        // The balance pushed is that of the recipient itself; an unknown user gets no push.
        if (const Account* a = e.data.findUser(to))
            seq = e.pushTo(to, 105, e.balanceBody(*a), {});
    });
    return seq;
}

quint32 TestCommServer::pushContactMark(qint64 to)
{
    quint32 seq = 0;
    run([&](Engine& e) {
        // The mark pushed is the one of the recipient's own company; a user with no company gets
        // nothing.
        if (const Company* c = e.data.companyOfUser(to))
            seq = e.pushTo(
                to, 132,
                codec::wrap(codec::element(QStringLiteral("标记值"), QString::number(c->contactMark))), {});
    });
    return seq;
}

QList<Event> TestCommServer::events(qint64 from) const
{
    // This reads the shared log directly on the calling thread, without going through run().
    return log_->since(from);
}

int TestCommServer::countEvents(EventKind kind, int code, qint64 from) const
{
    int n = 0;
    for (const Event& e : events(from))
        n += e.kind == kind && e.code == code;
    return n;
}

QList<int> TestCommServer::requestsSince(qint64 from) const
{
    QList<int> codes;
    for (const Event& e : events(from))
        if (e.kind == EventKind::PacketIn && e.header.reply == 0)
            codes << e.code;
    return codes;
}

qint64 TestCommServer::mark() const
{
    return log_->size();
}

bool TestCommServer::seen(const EventPredicate& pred, qint64 from) const
{
    return log_->find(pred, from).has_value();
}

std::optional<Event> TestCommServer::waitFor(const EventPredicate& pred, int timeoutMs, qint64 from)
{
    // A match is checked before expiry, so timeoutMs 0 still returns an event that is already
    // logged, after exactly one find.
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (auto e = log_->find(pred, from))
            return e;
        if (deadline.hasExpired())
            return std::nullopt;
        // The size is taken before pumping, so events logged while this thread's events run count
        // as new to waitNew.
        const qint64 known = log_->size();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        log_->waitNew(known, 2);
    }
}

bool TestCommServer::waitUntil(const std::function<bool()>& cond, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // cond may depend on anything, but between checks this only wakes on log growth or the 5
        // ms and 2 ms bounds.
        if (cond())
            return true;
        if (deadline.hasExpired())
            return false;
        const qint64 known = log_->size();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        log_->waitNew(known, 2);
    }
}

QString TestCommServer::dump(qint64 from) const
{
    QString out;
    // Each event gets one line, oldest first, starting at index from.
    for (const Event& e : log_->since(from))
        out += EventLog::describe(e) + QLatin1Char('\n');
    return out;
}

} // namespace testserver
