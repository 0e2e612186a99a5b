/*
 * Runs a scriptable TCP test server on a single engine thread: it accepts connections, keeps one
 * Session per socket under an increasing id, cuts each socket's byte stream into frames with
 * codec::read, and routes each frame either to acknowledgement tracking or to handleRequest.
 * Pushes that ask for an acknowledgement stay in the session's pending map, and the 20 ms tick
 * resends them until they are acknowledged or given up. Pushes for users who are not signed in
 * wait in offline_ until flushQueue runs. Closing is two-step: closeSession marks the session and
 * starts the socket's close, and onDisconnected later removes it, so every handler looks sessions
 * up by id again instead of keeping pointers.
 */
#include "tests/support/testserver/TsEngine.h"

#include "tests/support/testserver/TsEventLog.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace testserver {

namespace {
// Used both as the listener's pending-connection limit and as the session count above which a
// newly accepted connection is closed at once.
constexpr int kMaxConnections = 2000;
} // namespace

Engine::Engine(std::shared_ptr<EventLog> log) : log_(std::move(log))
{
    // now() counts from here, so every lastActivity and lastSent value is in milliseconds since
    // the engine was built.
    clock_.start();
}

Engine::~Engine() = default;

void Engine::callOnThread(const std::function<void()>& fn)
{
    // The outer lock admits one caller at a time; the inner lock guards call_, which runCall reads
    // on the engine thread while this caller is blocked. fn is kept only by address, which holds
    // because this call does not return until runCall has finished. Calling this from the engine
    // thread itself would block on its own queue.
    std::lock_guard caller(callerLock_);
    {
        std::lock_guard guard(callLock_);
        call_ = &fn;
    }
    // Called by name: the queued call is built inside Qt and holds nothing of ours.
    QMetaObject::invokeMethod(this, "runCall", Qt::BlockingQueuedConnection);
    // Clearing call_ under the lock means that a later runCall with no caller waiting finds
    // nothing to run.
    std::lock_guard guard(callLock_);
    call_ = nullptr;
}

void Engine::runCall()
{
    // The lock is held across fn, so fn's writes happen before the caller can take the lock again
    // and return.
    std::lock_guard guard(callLock_);
    if (call_)
        (*call_)();
}

qint64 Engine::now() const
{
    return clock_.elapsed();
}

bool Engine::start(quint16 port, const QHostAddress& address)
{
    // Start always begins from nothing, tearing down any earlier listener and its sessions, so it
    // may be called more than once.
    stop();
    server_ = new QTcpServer(this);
    server_->setMaxPendingConnections(kMaxConnections);
    connect(server_, &QTcpServer::newConnection, this, &Engine::onNewConnection);
    // On failure the server is deleted and set to null, which makes setListening do nothing until
    // a later start succeeds.
    if (!server_->listen(address, port)) {
        record(EventKind::Note, nullptr, 0, 0, QStringLiteral("listen failed: ") + server_->errorString());
        delete server_;
        server_ = nullptr;
        return false;
    }
    address_ = address;
    // Read back from the server, so a requested port of 0 yields the port actually bound; record,
    // gateway() and the login body all use this value.
    port_ = server_->serverPort();
    // The timer is made once and reused across restarts, so its timeout is connected only once.
    if (!tick_) {
        tick_ = new QTimer(this);
        connect(tick_, &QTimer::timeout, this, &Engine::onTick);
    }
    // A 20 ms tick drives resends and idle checks, so resend and idle timings are only as fine as
    // that.
    tick_->start(20);
    record(EventKind::Listening, nullptr, 0, 0, QStringLiteral("%1:%2").arg(address.toString()).arg(port_));
    return true;
}

void Engine::stop()
{
    if (tick_)
        tick_->stop();
    for (auto& [id, s] : sessions_)
        if (s->socket) {
            // Cutting the engine's connections first keeps a disconnected signal raised by abort
            // from reaching onDisconnected for a session that is being dropped here.
            s->socket->disconnect(this);
            s->socket->abort();
            s->socket->deleteLater();
        }
    // offline_ is kept, so pushes queued before a restart are still delivered at the user's next
    // sign-in.
    sessions_.clear();
    current_.clear();
    held_.clear();
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
}

quint16 Engine::port() const
{
    return port_;
}

void Engine::setListening(bool on)
{
    if (!server_)
        return;
    // Closing only stops new connections; sessions already open keep running.
    if (!on) {
        server_->close();
        record(EventKind::Note, nullptr, 0, 0, QStringLiteral("listening stopped"));
    } else if (!server_->isListening()) {
        // Reuses the address and the bound port saved by start, so a server first started on port
        // 0 reopens on the same number.
        const bool ok = server_->listen(address_, port_);
        record(EventKind::Note, nullptr, 0, 0,
               ok ? QStringLiteral("listening again") : QStringLiteral("listen failed"));
    }
}

void Engine::record(EventKind kind, const Session* s, int code, quint32 seq, const QString& note)
{
    Event e;
    e.kind = kind;
    // Without a session, the event's session and user fields keep their defaults.
    if (s) {
        e.session = s->id;
        e.user = s->user;
    }
    e.code = code;
    e.seq = seq;
    e.note = note;
    log_->add(std::move(e));
}

void Engine::recordPacket(EventKind kind, const Session& s, const QByteArray& bytes, const QString& text)
{
    if (!policy.recordPackets)
        return;
    Event e;
    e.kind = kind;
    e.session = s.id;
    e.user = s.user;
    // The header is parsed only when the bytes hold a whole header, so short or raw writes are
    // logged without a code or sequence.
    if (bytes.size() >= kHeaderSize) {
        e.header = codec::readHeader(bytes.constData());
        e.code = e.header.code;
        e.seq = e.header.sequence;
    }
    e.raw = bytes;
    e.text = text;
    log_->add(std::move(e));
}

Engine::Session* Engine::sessionById(int id)
{
    auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : it->second.get();
}

Engine::Session* Engine::liveSessionOf(qint64 user)
{
    auto it = current_.find(user);
    if (it == current_.end())
        return nullptr;
    Session* s = sessionById(it.value());
    // A session that is closing or whose socket is gone counts as not signed in, so pushes and the
    // scripted link actions skip it.
    return (s && !s->closing && s->socket) ? s : nullptr;
}

int Engine::sessionOf(qint64 user) const
{
    // Unlike liveSessionOf, this also returns a session that is already closing; 0 means none,
    // since session ids start at 1.
    return current_.value(user, 0);
}

QList<SessionInfo> Engine::sessionInfos() const
{
    QList<SessionInfo> out;
    for (const auto& [id, s] : sessions_) {
        SessionInfo i;
        i.id = id;
        i.user = s->user;
        i.account = s->account;
        i.peer = s->peer;
        i.ready = s->ready;
        i.stalled = s->stalled;
        // Given-up pushes are still in pending, so they are counted here as well.
        i.unackedPushes = int(s->pending.size());
        out.append(i);
    }
    return out;
}

void Engine::onNewConnection()
{
    // Drains every waiting connection, since one newConnection signal can stand for several.
    while (QTcpSocket* sock = server_->nextPendingConnection()) {
        auto s = std::make_unique<Session>();
        // nextSessionId_ is never reset, not even by stop, so an id is never given to two sessions
        // of one engine.
        s->id = nextSessionId_++;
        s->socket = sock;
        sock->setParent(this);
        sock->setSocketOption(QAbstractSocket::LowDelayOption, 1); // small packets must not wait (Nagle)
        s->peer = QStringLiteral("%1:%2").arg(sock->peerAddress().toString()).arg(sock->peerPort());
        s->lastActivity = now();
        const int id = s->id;
        // The reference is taken before the move; the unique_ptr keeps the Session at the same
        // address inside the map.
        Session& ref = *s;
        sessions_[id] = std::move(s);
        record(EventKind::Connected, &ref, 0, 0, ref.peer);
        // The handlers capture the id rather than the Session, so a signal arriving after removal
        // finds nothing and returns.
        connect(sock, &QTcpSocket::readyRead, this, [this, id] { onReadyRead(id); });
        connect(sock, &QTcpSocket::disconnected, this, [this, id] { onDisconnected(id); });
        // Each scripted close uses up one accepted connection; the session stays in the map until
        // its deferred onDisconnected.
        if (acceptThenCloseCount > 0) {
            --acceptThenCloseCount;
            closeSession(ref, QStringLiteral("accepted then closed as scripted"));
            continue;
        }
        if (int(sessions_.size()) > kMaxConnections) {
            closeSession(ref, QStringLiteral("too many connections"));
            continue;
        }
        // Bytes may have arrived before readyRead was connected, and no further signal would
        // report them.
        if (sock->bytesAvailable() > 0)
            onReadyRead(id);
    }
}

void Engine::onReadyRead(int sessionId)
{
    Session* s = sessionById(sessionId);
    // A stalled session leaves its data unread in the socket; stallLink schedules a read when it
    // resumes.
    if (!s || !s->socket || s->closing || s->stalled)
        return;
    s->buffer.append(s->socket->readAll());
    while (true) {
        // Looked up again on every frame because handling the previous frame may have closed,
        // stalled or removed the session.
        s = sessionById(sessionId);
        if (!s || s->closing || s->stalled)
            return;
        Frame f;
        QString error;
        const auto r = codec::read(s->buffer, &f, &error, policy.maxPacketBytes);
        // A partial frame stays in the buffer until more bytes arrive.
        if (r == codec::ReadResult::NeedMore)
            return;
        if (r == codec::ReadResult::Bad) {
            // Only the first header-sized bytes of the bad buffer are logged before the connection
            // is reset.
            recordPacket(EventKind::PacketIn, *s, s->buffer.left(kHeaderSize), {});
            dropAndClose(*s, error);
            return;
        }
        // Activity is counted only for a whole frame, so a trickle of partial data does not hold
        // off the idle limit.
        s->lastActivity = now();
        const bool ok = codec::decodeBody(&f);
        // The packet is logged before a decode failure is acted on, so the log shows the frame
        // that ended the session.
        recordPacket(EventKind::PacketIn, *s, f.headerBytes + f.body, f.text);
        if (!ok) {
            dropAndClose(*s, f.error);
            return;
        }
        handleFrame(*s, f);
    }
}

void Engine::dropAndClose(Session& s, const QString& reason)
{
    record(EventKind::Dropped, &s, 0, 0, reason);
    // Always a reset (abort), never a graceful close.
    closeSession(s, reason, true);
}

void Engine::closeSession(Session& s, const QString& reason, bool reset)
{
    // The closing flag makes a second close a no-op, and clearing the buffer stops onReadyRead
    // from parsing any more frames.
    if (s.closing)
        return;
    s.closing = true;
    s.buffer.clear();
    const int id = s.id;
    if (QTcpSocket* socket = s.socket.data()) {
        if (reset)
            socket->abort();
        else
            socket->disconnectFromHost();
    }
    Q_UNUSED(reason);
    // The disconnected signal may not come for an aborted socket; make the end explicit.
    QTimer::singleShot(0, this, [this, id] {
        // If disconnected already removed the session before this runs, the lookup fails and
        // nothing happens.
        Session* s2 = sessionById(id);
        if (s2 && s2->socket && s2->socket->state() != QAbstractSocket::UnconnectedState) {
            // a graceful close still flushing: wait for disconnected, but not forever
            QTimer::singleShot(2000, this, [this, id] {
                // If disconnected arrived within the two seconds, the session is already gone and
                // this does nothing.
                if (Session* s3 = sessionById(id)) {
                    if (s3->socket)
                        s3->socket->abort();
                    onDisconnected(id);
                }
            });
            return;
        }
        onDisconnected(id);
    });
}

void Engine::onDisconnected(int sessionId)
{
    // Reached from the disconnected signal and from the close timers; only the first call finds
    // the session, the rest return here.
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end())
        return;
    std::unique_ptr<Session> s = std::move(it->second);
    sessions_.erase(it);
    record(EventKind::Disconnected, s.get());
    if (s->socket) {
        s->socket->disconnect(this);
        s->socket->deleteLater();
    }
    // Acts only when this session is still the user's current one, so an old session of a user who
    // has signed in again leaves the newer mapping and presence alone.
    if (s->user && current_.value(s->user) == s->id) {
        current_.remove(s->user);
        if (policy.redeliverAfterReconnect) {
            // Every pending push, given up or not, is queued again with its options; its stored
            // sequence was already cleared, so flushQueue numbers it afresh.
            for (auto& [seq, p] : s->pending)
                offline_[s->user].append({p.code, p.text, p.options});
        }
        userLeft(s->user, s->id);
    }
    // Walking backwards keeps removeAt from skipping the entry after each one it removes.
    for (int i = held_.size() - 1; i >= 0; --i)
        if (held_[i].session == sessionId)
            held_.removeAt(i);
}

void Engine::userLeft(qint64 user, int sessionId)
{
    Q_UNUSED(sessionId);
    // After the grace period the account's presence becomes 1 and the company's other live users
    // are told, unless the user has signed in again by then.
    auto goOffline = [this, user] {
        if (current_.contains(user))
            return; // signed in again meanwhile
        Company* c = data.companyOfUser(user);
        Account* a = c ? c->findUser(user) : nullptr;
        if (!a)
            return;
        a->presence = 1;
        presenceChanged(*c, *a);
    };
    if (policy.presenceGraceMs > 0)
        QTimer::singleShot(policy.presenceGraceMs, this, goOffline);
    else
        goOffline();
}

void Engine::write(Session& s, const QByteArray& bytes)
{
    // Writes to a closing or socketless session are dropped; a stalled one collects them in
    // stalledOut, which stallLink writes in order on resume.
    if (!s.socket || s.closing)
        return;
    if (s.stalled) {
        s.stalledOut.append(bytes);
        return;
    }
    s.socket->write(bytes);
}

void Engine::handleFrame(Session& s, Frame& f)
{
    // Reply flag 1 is an acknowledgement and 0 a request; any other value is logged and ignored
    // without closing the link.
    if (f.header.reply == 1) {
        handleAck(s, f);
        return;
    }
    if (f.header.reply != 0) {
        record(EventKind::Dropped, &s, f.code(), f.seq(),
               QStringLiteral("reply flag %1 ignored").arg(f.header.reply));
        return;
    }
    handleRequest(s, f);
}

void Engine::handleAck(Session& s, const Frame& f)
{
    // Matched only by sequence; the code in the acknowledgement is not checked, and the event
    // carries the code stored with the push.
    auto it = s.pending.find(f.seq());
    if (it == s.pending.end()) {
        record(EventKind::Note, &s, f.code(), f.seq(), QStringLiteral("acknowledgement of no waiting push"));
        return;
    }
    const int code = it->second.code;
    s.pending.erase(it);
    record(EventKind::AckReceived, &s, code, f.seq());
}

quint32 Engine::pushOn(Session& s, int code, const QString& text, const PushOptions& options)
{
    // A fixed sequence from options is used as given and leaves the counter alone; otherwise the
    // counter advances, so a session's first push is 1, and after 4 the next is 5.
    const quint32 seq = options.sequence ? *options.sequence : ++s.pushCounter;
    const bool ack = options.ack.value_or(policy.pushAck);
    codec::OutFrame pkt;
    pkt.code = code;
    pkt.sequence = seq;
    pkt.reply = options.replyFlag;
    pkt.ack = ack ? 1 : 0;
    pkt.compress = options.compress;
    pkt.encipher = options.encipher;
    pkt.text = text;
    pkt.hasRawBody = options.rawBody.has_value();
    pkt.rawBody = options.rawBody.value_or(QByteArray());
    const QByteArray bytes = codec::encode(pkt);
    write(s, bytes);
    recordPacket(EventKind::PacketOut, s, bytes, text);
    // Only acknowledged pushes that are not replies are tracked; the copy drops the fixed sequence
    // so redelivery gets new numbers, and reusing a sequence replaces the earlier entry.
    if (ack && options.replyFlag == 0) {
        PendingPush p;
        p.code = code;
        p.text = text;
        p.options = options;
        p.options.sequence.reset();
        p.bytes = bytes;
        p.lastSent = now();
        s.pending[seq] = p;
    }
    return seq;
}

void Engine::queueFor(qint64 user, int code, const QString& text, const PushOptions& options)
{
    offline_[user].append({code, text, options});
    Event e;
    e.kind = EventKind::Queued;
    e.user = user;
    e.code = code;
    e.text = text;
    log_->add(std::move(e));
}

quint32 Engine::pushTo(qint64 user, int code, const QString& body, const PushOptions& options)
{
    // Live and ready: pushed. Live but not ready: pushed only when queueing is off, otherwise
    // queued for flushQueue. Not live: queued or only noted. 0 means queued or not written.
    Session* s = liveSessionOf(user);
    if (s && (s->ready || !options.queueIfOffline))
        return pushOn(*s, code, body, options);
    if (options.queueIfOffline) {
        queueFor(user, code, body, options);
        return 0;
    }
    record(EventKind::Note, nullptr, code, 0,
           QStringLiteral("push to %1 not written: not signed in").arg(user));
    return 0;
}

void Engine::flushQueue(Session& s)
{
    auto it = offline_.find(s.user);
    if (it == offline_.end())
        return;
    // Copied and erased before pushing, so the user's queue is empty while the old entries are
    // written in order.
    const QList<QueuedPush> queued = it.value();
    offline_.erase(it);
    for (const auto& q : queued) {
        PushOptions o = q.options;
        o.sequence.reset();
        const quint32 seq = pushOn(s, q.code, q.text, o);
        record(EventKind::Flushed, &s, q.code, seq);
    }
}

void Engine::onTick()
{
    const qint64 t = now();
    std::vector<int> idle;
    for (auto& [id, sp] : sessions_) {
        Session& s = *sp;
        if (s.closing)
            continue;
        // The idle check comes before the stalled check, so a stalled session still reaches its
        // idle limit.
        if (policy.idleLimitMs > 0 && t - s.lastActivity > policy.idleLimitMs) {
            idle.push_back(id);
            continue;
        }
        if (s.stalled)
            continue;
        for (auto it = s.pending.begin(); it != s.pending.end();) {
            PendingPush& p = it->second;
            // With an interval of 500 and three resends, a push written at 0 is resent near 500,
            // 1000 and 1500 and given up near 2000, rounded to the 20 ms tick.
            if (p.givenUp || t - p.lastSent < policy.resendIntervalMs) {
                ++it;
                continue;
            }
            if (p.resends >= policy.maxResends) {
                // Still undelivered: kept for the account's next sign-in like any push without
                // an acknowledgement, only not written again on this connection.
                record(EventKind::Note, &s, p.code, it->first,
                       QStringLiteral("push given up on this connection: never acknowledged"));
                // The entry stays in pending, so onDisconnected still queues it for the next
                // sign-in.
                p.givenUp = true;
                ++it;
                continue;
            }
            ++p.resends;
            p.lastSent = t;
            write(s, p.bytes);
            recordPacket(EventKind::PacketOut, s, p.bytes, p.text);
            record(EventKind::PushResent, &s, p.code, it->first);
            ++it;
        }
    }
    // Idle sessions are closed only after the walk, so nothing is closed while sessions_ is being
    // iterated.
    for (int id : idle)
        if (Session* s = sessionById(id))
            closeSession(*s, QStringLiteral("idle limit"));
}

void Engine::presenceChanged(Company& c, const Account& a)
{
    const QString body = presenceBody(a);
    PushOptions o;
    // Every other account of the company with a live session is sent code 23, whether or not that
    // session is ready.
    for (const Account& other : c.accounts) {
        if (other.id == a.id)
            continue;
        if (Session* s = liveSessionOf(other.id))
            pushOn(*s, 23, body, o);
    }
}

void Engine::setPresence(qint64 user, int zt)
{
    Company* c = data.companyOfUser(user);
    Account* a = c ? c->findUser(user) : nullptr;
    if (!a)
        return;
    a->presence = zt;
    presenceChanged(*c, *a);
}

void Engine::bumpMark(Company& c)
{
    ++c.contactMark;
}

void Engine::loadCompany(const CompanyData& d)
{
    // The old data is copied before being replaced. Every company's contactMark rises by one from
    // the value in the new data. Signed-in users keep presence and address values taken from the
    // old data.
    const CompanyData old = data;
    data = d;
    for (Company& c : data.companies) {
        bumpMark(c);
        for (Account& a : c.accounts) {
            // Users signed in here keep their live values.
            const Account* was =
                current_.contains(a.id) ? const_cast<CompanyData&>(old).findUser(a.id) : nullptr;
            if (was) {
                a.presence = was->presence;
                a.ip = was->ip;
                a.port = was->port;
                a.observedIp = was->observedIp;
            }
        }
    }
}

int Engine::releaseHeld()
{
    // Copied and cleared first, so replies held again while these are written go into a fresh
    // list; the return value counts only the copied ones.
    const QList<HeldReply> held = held_;
    held_.clear();
    for (const auto& h : held)
        writeReplyBytes(h.session, h.requestSeq, h.copies, h.text);
    return held.size();
}

bool Engine::cutLink(qint64 user, bool reset)
{
    Session* s = liveSessionOf(user);
    if (!s)
        return false;
    record(EventKind::Note, s, 0, 0,
           reset ? QStringLiteral("link reset as scripted") : QStringLiteral("link closed as scripted"));
    // reset chooses abort over a graceful close; in both cases the session is removed later
    // through onDisconnected.
    closeSession(*s, QStringLiteral("cut"), reset);
    return true;
}

bool Engine::stallLink(qint64 user, bool stalled)
{
    Session* s = liveSessionOf(user);
    if (!s)
        return false;
    s->stalled = stalled;
    record(EventKind::Note, s, 0, 0,
           stalled ? QStringLiteral("link stalled") : QStringLiteral("link resumed"));
    if (!stalled) {
        // Output held while stalled goes out in a single write, then a deferred read handles data
        // that came in meanwhile.
        if (!s->stalledOut.isEmpty() && s->socket) {
            s->socket->write(s->stalledOut);
            s->stalledOut.clear();
        }
        const int id = s->id;
        QTimer::singleShot(0, this, [this, id] { onReadyRead(id); });
    }
    return true;
}

bool Engine::sendRaw(qint64 user, const QByteArray& bytes)
{
    Session* s = liveSessionOf(user);
    if (!s)
        return false;
    // The bytes pass through write unchanged, so they also wait in stalledOut while the link is
    // stalled; nothing is tracked for acknowledgement.
    write(*s, bytes);
    recordPacket(EventKind::PacketOut, *s, bytes, {});
    return true;
}

bool Engine::sendMalformed(qint64 user, Malformed kind)
{
    Session* s = liveSessionOf(user);
    if (!s)
        return false;
    Header h;
    QByteArray bytes;
    // Every case uses up a push sequence, and none is added to pending, so an acknowledgement of
    // one is logged as matching no push.
    switch (kind) {
    case Malformed::ShortLength:
        h.code = 29;
        h.sequence = ++s->pushCounter;
        h.total = 10;
        bytes = codec::writeHeader(h);
        break;
    case Malformed::TruncatedBody:
        h.code = 29;
        h.sequence = ++s->pushCounter;
        h.total = kHeaderSize + 100;
        // The header announces 100 body bytes after the header, but only 10 follow.
        bytes = codec::writeHeader(h) + QByteArray(10, 'x');
        break;
    case Malformed::BadZlib:
        h.code = 29;
        h.ack = 1;
        h.compressed = 1;
        h.sequence = ++s->pushCounter;
        h.total = kHeaderSize + 16;
        bytes = codec::writeHeader(h) + QByteArray("not a zlib strm!");
        break;
    case Malformed::BadMagic: {
        codec::OutFrame pkt;
        pkt.code = 105;
        pkt.sequence = ++s->pushCounter;
        pkt.text = balanceBody(*data.findUser(user));
        bytes = codec::encode(pkt);
        // A frame that is otherwise valid, with its first two bytes set to zero.
        bytes[0] = 0;
        bytes[1] = 0;
        break;
    }
    case Malformed::HeaderOnly:
        h.code = 29;
        h.sequence = ++s->pushCounter;
        bytes = codec::writeHeader(h);
        break;
    case Malformed::BadReplyFlag: {
        codec::OutFrame pkt;
        pkt.code = 105;
        pkt.reply = 2;
        pkt.sequence = ++s->pushCounter;
        pkt.text = balanceBody(*data.findUser(user));
        bytes = codec::encode(pkt);
        break;
    }
    }
    write(*s, bytes);
    recordPacket(EventKind::PacketOut, *s, bytes, {});
    // The truncated frame is flushed and the link closed gracefully, so the peer sees the stream
    // end partway through a body.
    if (kind == Malformed::TruncatedBody) {
        if (s->socket)
            s->socket->flush();
        closeSession(*s, QStringLiteral("truncated body sent"));
    }
    return true;
}

} // namespace testserver
