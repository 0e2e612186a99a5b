// Request handlers of the test communication server: one reply per request, side effects, routing.
#include "tests/support/testserver/TsEngine.h"

#include "tests/support/testserver/TsEventLog.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTimer>

namespace testserver {

using codec::element;
using codec::tag;
using codec::wrap;

namespace {

// Upper bound on cached replies per session; reply() evicts the oldest sequence numbers first once
// the cache grows past it.
constexpr int kReplyCacheSize = 256;

// Plain acknowledgement body carrying status 0, sent for requests that only need to be confirmed.
QString okBody()
{
    return wrap(element(QStringLiteral("状态"), QStringLiteral("0")));
}

// Takes the body by value and cuts out only the first <name>…</name> pair, tags included; if
// either tag is missing the text comes back unchanged. Example: "<x><密码>p</密码><y/></x>" with name
// 密码 gives "<x><y/></x>".
QString removeElement(QString body, const QString& name)
{
    const QString open = QLatin1Char('<') + name + QLatin1Char('>');
    const QString close = QLatin1String("</") + name + QLatin1Char('>');
    const qsizetype a = body.indexOf(open);
    if (a < 0)
        return body;
    const qsizetype b = body.indexOf(close, a);
    if (b < 0)
        return body;
    // The length runs from the start of the opening tag through the last character of the closing
    // tag.
    body.remove(a, b + close.size() - a);
    return body;
}

// Splits on '\n', strips every '\r' and drops lines that are blank after trimming; kept lines keep
// their own spaces. Example: "a\r\n\r\n b" gives ["a", " b"].
QStringList lines(const QString& text)
{
    QStringList out;
    for (QString l : text.split(QLatin1Char('\n'))) {
        l.remove(QLatin1Char('\r'));
        if (!l.trimmed().isEmpty())
            out.append(l);
    }
    return out;
}

// Keeps only the last path component after either slash kind and deletes colons. Example:
// "C:\\dir/x:y.txt" becomes "xy.txt". An empty result, "." or ".." falls back to "upload.bin".
QString safeFileName(const QString& name)
{
    QString base = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    base.remove(QLatin1Char(':'));
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = QStringLiteral("upload.bin");
    return base;
}

} // namespace

// Uses the first reply rule for this request code whose times is not zero. A rule can override
// sequence, reply flag, body, encoding and copy count, and can drop, hold or delay the reply. The
// encoded reply is cached before any of those outcomes, so a dropped or delayed reply can still be
// replayed later from the cache.
void Engine::reply(Session& s, const Frame& request, const QString& text, bool compress)
{
    ReplyRule* rule = nullptr;
    for (ReplyRule& r : replyRules)
        if (r.requestCode == request.code() && r.times != 0) {
            rule = &r;
            break;
        }
    // Only positive counts are decremented, so a negative times never reaches zero and the rule
    // keeps applying.
    if (rule && rule->times > 0)
        --rule->times;
    codec::OutFrame pkt;
    // The reply code is the request code plus 100, kept to 8 bits. Example: request 20 gives 120,
    // and request 200 gives 300 & 0xff = 44.
    pkt.code = (request.code() + 100) & 0xff;
    pkt.sequence = (rule && rule->sequence) ? *rule->sequence : request.seq();
    pkt.reply = rule ? quint8(rule->replyFlag) : quint8(1);
    pkt.text = (rule && rule->body) ? *rule->body : text;
    pkt.compress = compress;
    // Default keeps the caller's compress flag. Compressed sets compress with no enciphering.
    // Enciphered sets enciphering and turns compression off.
    if (rule && rule->form != ReplyRule::Form::Default) {
        pkt.compress = rule->form == ReplyRule::Form::Compressed;
        pkt.encipher = rule->form == ReplyRule::Form::Enciphered;
    }
    const QByteArray bytes = codec::encode(pkt);
    QList<QByteArray> copies;
    // A copies value of zero or below still yields one copy.
    for (int i = 0; i < (rule ? std::max(1, rule->copies) : 1); ++i)
        copies.append(bytes);

    // The cache holds a single copy of the bytes, so a replay from the cache writes the reply once
    // even when the rule sent several copies.
    Session::Cached cached{request.code(), {bytes}, pkt.text};
    s.replyCache.insert(request.seq(), cached);
    s.replyOrder.push_back(request.seq());
    // FIFO eviction: sequence numbers leave the cache in the order they were answered.
    while (int(s.replyOrder.size()) > kReplyCacheSize) {
        s.replyCache.remove(s.replyOrder.front());
        s.replyOrder.pop_front();
    }

    // The dropped reply is already cached, so a retry with the same sequence number is answered by
    // handleRequest from the cache.
    if (rule && rule->drop) {
        record(EventKind::Dropped, &s, pkt.code, request.seq(), QStringLiteral("reply dropped as scripted"));
        return;
    }
    // While the sequence number is in inProgress, handleRequest ignores repeats of it; the copies
    // stay in held_ and are not written here.
    if (rule && rule->hold) {
        s.inProgress.insert(request.seq());
        held_.append({s.id, request.seq(), copies, pkt.text});
        record(EventKind::Note, &s, pkt.code, request.seq(), QStringLiteral("reply held as scripted"));
        return;
    }
    // The timer captures the session id rather than the session, so if the session is gone when it
    // fires, writeReplyBytes finds nothing and writes nothing.
    if (rule && rule->delayMs > 0) {
        s.inProgress.insert(request.seq());
        const int id = s.id;
        const quint32 seq = request.seq();
        const QString t = pkt.text;
        QTimer::singleShot(rule->delayMs, this,
                           [this, id, seq, copies, t] { writeReplyBytes(id, seq, copies, t); });
        return;
    }
    writeReplyBytes(s.id, request.seq(), copies, pkt.text);
}

// Shared end point of immediate and delayed replies. It clears the in-progress mark so later
// repeats reach the cache, then writes and logs each copy in order.
void Engine::writeReplyBytes(int sessionId, quint32 requestSeq, const QList<QByteArray>& copies,
                             const QString& text)
{
    Session* s = sessionById(sessionId);
    if (!s)
        return;
    s->inProgress.remove(requestSeq);
    for (const QByteArray& b : copies) {
        write(*s, b);
        recordPacket(EventKind::PacketOut, *s, b, text);
    }
}

// Checks run in a fixed order: repeats of a reply still pending are ignored, cached replies are
// replayed, login (code 20) is allowed before sign-in, then the signed-in account is looked up
// again and the request is dispatched by code.
void Engine::handleRequest(Session& s, const Frame& f)
{
    const int code = f.code();
    if (s.inProgress.contains(f.seq())) {
        record(EventKind::Note, &s, code, f.seq(),
               QStringLiteral("repeat of a request still being answered"));
        return;
    }
    auto cached = s.replyCache.constFind(f.seq());
    // A cached entry only counts when its request code matches. The same sequence number with
    // another code is handled fresh, and its reply replaces the cache entry.
    if (cached != s.replyCache.constEnd() && cached->requestCode == code) {
        record(EventKind::Note, &s, code, f.seq(), QStringLiteral("answered from the reply cache"));
        for (const QByteArray& b : cached->copies) {
            write(s, b);
            recordPacket(EventKind::PacketOut, s, b, cached->text);
        }
        return;
    }
    if (code == 20) {
        handleLogin(s, f);
        return;
    }
    // A user of 0 means the session has not signed in, so everything except login is refused
    // without a reply.
    if (!s.user) {
        record(EventKind::Dropped, &s, code, f.seq(), QStringLiteral("request before sign-in"));
        return;
    }
    // The account is looked up on every request, because it can be removed from the data after
    // sign-in.
    Company* c = data.findCompany(s.companyCode);
    Account* a = c ? c->findUser(s.user) : nullptr;
    if (!a) {
        record(EventKind::Dropped, &s, code, f.seq(),
               QStringLiteral("the signed-in account no longer exists"));
        return;
    }
    const QString& body = f.text;
    switch (code) {
    case 5:
        reply(s, f, balanceBody(*a));
        break;
    // The mass send is parsed and recorded before any answering decision. When massSendUnanswered
    // is positive, only the send whose running count equals it goes unanswered. Example: with 2,
    // the second send gets no reply, while the first and third are answered.
    case 6: {
        const QString answer = handleMassSend(s, body, *a);
        if (policy.massSendUnanswered > 0 && massSends.size() == policy.massSendUnanswered)
            break;
        if (policy.massSendAnswerTogether <= 1) {
            reply(s, f, answer, true);
            break;
        }
        // Answers are batched until massSendAnswerTogether of them are waiting, then released
        // newest first. Example with 3: requests A, B, C are answered C, B, A once C arrives.
        // Sessions closed in the meantime are skipped.
        heldMassAnswers.append({s.id, f, answer});
        if (heldMassAnswers.size() >= policy.massSendAnswerTogether) {
            // std::exchange hands over the batch and leaves the list empty, so the next batch
            // starts from zero.
            const QList<HeldAnswer> held = std::exchange(heldMassAnswers, {});
            for (auto it = held.crbegin(); it != held.crend(); ++it)
                if (Session* to = sessionById(it->session))
                    reply(*to, it->request, it->text, true);
        }
        break;
    }
    case 8: {
        // The decoded text is kept in contentChecks, and every check gets the same configured
        // verdict back, Base64-encoded.
        contentChecks.append(codec::unbase64Text(tag(body, QStringLiteral("检查内容"))));
        reply(s, f, wrap(element(QStringLiteral("描述"), codec::base64Text(policy.contentVerdict))));
        break;
    }
    case 9:
        reply(s, f, parametersBody(*c));
        break;
    case 21:
        reply(s, f, organisationBody(*c));
        break;
    case 22:
        reply(s, f, meetingListBody(*c, a->id));
        break;
    case 23: {
        bool ok = false;
        const int zt = tag(body, QStringLiteral("zt")).trimmed().toInt(&ok);
        // The acknowledgement goes out before validation, so the client sees status 0 even when
        // the value is rejected and presence is left unchanged.
        reply(s, f, okBody());
        // Only whole numbers 0 through 5 change presence; anything else is logged as dropped.
        if (!ok || zt < 0 || zt > 5) {
            record(EventKind::Dropped, &s, code, f.seq(), QStringLiteral("presence value not understood"));
            break;
        }
        a->presence = zt;
        presenceChanged(*c, *a);
        break;
    }
    case 24:
        // Profile changes are never queued for offline targets, unlike meetings and votes.
        applyOrRelay(s, f, body, *c, *a, &Engine::applyProfile, false);
        break;
    case 25: {
        // An unreadable id parses to 0, which is passed on to detailsBody as is.
        reply(s, f, detailsBody(*c, tag(body, QStringLiteral("好友id")).trimmed().toLongLong()));
        break;
    }
    case 26:
        applyOrRelay(s, f, body, *c, *a, &Engine::applyMeeting, policy.offlineQueue);
        break;
    case 29:
    case 30:
        // The acknowledgement is sent whatever routing did, including when the sender id check
        // refused to route.
        routeMessage(s, f, *c, *a);
        reply(s, f, okBody());
        break;
    case 31:
        // ready is set before the acknowledgement and before flushQueue, so from here on relay
        // pushes to this session directly instead of queueing.
        s.ready = true;
        reply(s, f, okBody());
        flushQueue(s);
        break;
    case 32:
        reply(s, f, wrap(element(QStringLiteral("标记值"), QString::number(c->contactMark))));
        break;
    case 33:
        reply(s, f, videoMeetingsBody(*c, a->id));
        break;
    case 34: {
        // Kind 0 uploads the caller's own picture; any other kind fetches the picture of the
        // account named by id.
        const int kind = tag(body, QStringLiteral("类型")).trimmed().toInt();
        if (kind == 0) {
            const QString picture = tag(body, QStringLiteral("头像"));
            QByteArray bytes;
            // An empty or non-Base64 picture is refused with status 1 and leaves the stored
            // picture untouched.
            if (picture.isEmpty() || !codec::unbase64(picture, &bytes)) {
                record(EventKind::Dropped, &s, code, f.seq(), QStringLiteral("picture upload not Base64"));
                reply(s, f,
                      wrap(element(QStringLiteral("状态"), QStringLiteral("1")) +
                           element(QStringLiteral("类型"), QStringLiteral("0"))));
                break;
            }
            a->picture = picture;
            // The picture number is the length of the Base64 text. Example: "AAAA" gives "4".
            a->pictureNumber = QString::number(picture.size());
            bumpMark(*c);
            reply(s, f,
                  wrap(element(QStringLiteral("状态"), QStringLiteral("0")) +
                       element(QStringLiteral("类型"), QStringLiteral("0"))));
        } else {
            const qint64 id = tag(body, QStringLiteral("id")).trimmed().toLongLong();
            // findUser may return null for an unknown id, and that null is passed straight to
            // pictureBody.
            reply(s, f, pictureBody(c->findUser(id)));
        }
        break;
    }
    case 43:
        applyOrRelay(s, f, body, *c, *a, &Engine::applyVote, policy.offlineQueue);
        break;
    case 44:
        // The reply always carries the vote state, whether or not the ballot was recorded.
        reply(s, f, handleBallot(s, body, *c, *a));
        break;
    default:
        record(EventKind::Dropped, &s, code, f.seq(), QStringLiteral("unknown request code"));
        break;
    }
}

// Login checks run in this order: body readability, scripted outcome, account existence, then
// password, enabled, restricted and minimum build. Success takes the account over from any other
// live session and announces the new presence.
void Engine::handleLogin(Session& s, const Frame& f)
{
    const QString& body = f.text;
    bool readable = false;
    const QString account = tag(body, QStringLiteral("用户名"), &readable).trimmed();
    // An unreadable user name element closes the session without any reply.
    if (!readable) {
        dropAndClose(s, QStringLiteral("login body not readable"));
        return;
    }
    const QString password = tag(body, QStringLiteral("密码"));
    const QString companyCode = tag(body, QStringLiteral("企业代码")).trimmed();
    bool hasBuild = false;
    const int build = tag(body, QStringLiteral("软件版本号"), &hasBuild).trimmed().toInt();
    const QString ip = tag(body, QStringLiteral("本机ip")).trimmed();
    const int port = tag(body, QStringLiteral("监听端口")).trimmed().toInt();
    bool statusOk = false;
    // Only 0, 2 and 3 are accepted as initial presence; a non-numeric value or any other number
    // becomes 0.
    int presence = tag(body, QStringLiteral("状态")).trimmed().toInt(&statusOk);
    if (!statusOk || (presence != 0 && presence != 2 && presence != 3))
        presence = 0;

    // Sends a refusal carrying the status code and, when there is one, a description, then logs
    // LoginRefused with that status and the account name.
    auto refuse = [&](int status, const QString& description) {
        QString inner = element(QStringLiteral("状态"), QString::number(status));
        if (!description.isEmpty())
            inner += element(QStringLiteral("状态描述"), description);
        reply(s, f, wrap(inner));
        Event e;
        e.kind = EventKind::LoginRefused;
        e.session = s.id;
        e.code = status;
        e.note = account;
        log_->add(std::move(e));
    };

    Company* c = data.findCompany(companyCode);
    Account* a = c ? c->findAccount(account) : nullptr;

    // A scripted outcome first.
    LoginScript* script = nullptr;
    // Scripts are looked up first under the lower-cased account and then under the empty key as a
    // catch-all. In each list, the first entry with times not zero wins, so an exhausted account
    // script falls through to the catch-all.
    for (const QString& key : {account.toLower(), QString()}) {
        auto it = loginScripts.find(key);
        if (it == loginScripts.end())
            continue;
        for (LoginScript& ls : it.value())
            if (ls.times != 0) {
                script = &ls;
                break;
            }
        if (script)
            break;
    }
    bool forcedSuccess = false;
    if (script) {
        if (script->times > 0)
            --script->times;
        // Later steps read a copy of the script taken after its count was decremented.
        const LoginScript ls = *script;
        switch (ls.kind) {
        // No reply is ever sent. Marking the sequence number in progress makes handleRequest
        // ignore client retries of it, and the log shows code -2.
        case LoginScript::Kind::Silent: {
            s.inProgress.insert(f.seq());
            Event e;
            e.kind = EventKind::LoginRefused;
            e.session = s.id;
            e.code = -2;
            e.note = account + QStringLiteral(" (not answered as scripted)");
            log_->add(std::move(e));
            return;
        }
        case LoginScript::Kind::Missing: {
            // The reply carries a description but no status element at all.
            reply(s, f, wrap(element(QStringLiteral("状态描述"), ls.description)));
            Event e;
            e.kind = EventKind::LoginRefused;
            e.session = s.id;
            e.code = -1;
            e.note = account;
            log_->add(std::move(e));
            return;
        }
        case LoginScript::Kind::NonNumeric: {
            // The script's description text is placed in the status element itself.
            reply(s, f, wrap(element(QStringLiteral("状态"), ls.description)));
            Event e;
            e.kind = EventKind::LoginRefused;
            e.session = s.id;
            e.code = -1;
            e.note = account;
            log_->add(std::move(e));
            return;
        }
        case LoginScript::Kind::Status:
            if (ls.status != 0) {
                QString description = ls.description;
                // Only the low byte is compared. Example: status 264 (0x108) also gets the update
                // URL when no description was scripted.
                if (description.isEmpty() && (ls.status & 0xff) == 8)
                    description = data.settings.updateUrl;
                refuse(ls.status, description);
                return;
            }
            // Status 0 skips the credential and build checks, but the account must still exist
            // below.
            forcedSuccess = true;
            break;
        }
    }
    if (!a) {
        refuse(1, {});
        return;
    }
    // The first failing check decides the code. Example: a disabled account with a wrong password
    // is refused with 2, not 4.
    if (!forcedSuccess) {
        if (a->password != password) {
            refuse(2, {});
            return;
        }
        if (!a->enabled) {
            refuse(4, {});
            return;
        }
        if (a->restricted) {
            refuse(6, {});
            return;
        }
        // A minBuild of 0 disables this check; otherwise a login without a build element fails it
        // too.
        if (data.settings.minBuild > 0 && (!hasBuild || build < data.settings.minBuild)) {
            refuse(8, data.settings.updateUrl);
            return;
        }
    }

    // Success. Another live connection of the account is told and closed.
    if (Session* old = liveSessionOf(a->id); old && old != &s) {
        PushOptions o;
        o.ack = false;
        // The old session is told with a 248 chat line pushed without waiting for acknowledgement.
        // It is closed 200 ms later so that push can be written first, and it is looked up by id
        // in case it is already gone.
        pushOn(*old, 29, chatBody(0, QString::number(a->id) + QLatin1Char(','), {}, {}, 248), o);
        record(EventKind::Note, old, 29, 0, QStringLiteral("signed in elsewhere: told with 248 and closed"));
        old->user = 0; // its end no longer concerns the account
        const int oldId = old->id;
        QTimer::singleShot(200, this, [this, oldId] {
            if (Session* o2 = sessionById(oldId))
                closeSession(*o2, QStringLiteral("signed in elsewhere"));
        });
    }
    s.user = a->id;
    s.companyCode = c->code;
    s.account = a->account;
    // The new session is not ready until it sends request 31, so offline queueing still applies to
    // it until then.
    s.ready = false;
    a->presence = presence;
    a->ip = ip;
    a->port = port;
    a->observedIp = s.socket ? s.socket->peerAddress().toString() : QString();
    // An IPv4-mapped IPv6 peer such as ::ffff:a.b.c.d is stored as a.b.c.d.
    if (a->observedIp.startsWith(QLatin1String("::ffff:")))
        a->observedIp = a->observedIp.mid(7);
    // current_ maps the account to this session id.
    current_[a->id] = s.id;
    reply(s, f, loginSuccessBody(*c, *a));
    Event e;
    e.kind = EventKind::LoggedIn;
    e.session = s.id;
    e.user = a->id;
    e.note = a->account;
    log_->add(std::move(e));
    presenceChanged(*c, *a);
}

void Engine::routeMessage(Session& s, const Frame& f, Company& c, const Account& sender)
{
    const QString& body = f.text;
    // The sender id in the body must match the signed-in account; otherwise nothing is relayed and
    // no automatic answer is made.
    const qint64 claimed = tag(body, QStringLiteral("id")).trimmed().toLongLong();
    if (claimed != sender.id) {
        record(EventKind::Dropped, &s, f.code(), f.seq(),
               QStringLiteral("sender id %1 is not the signed-in user: not routed").arg(claimed));
        return;
    }
    if (f.code() == 30) {
        // Membership is checked only when the meeting is known, so a line for an unknown meeting
        // id is still relayed.
        const Meeting* m = c.findMeeting(tag(body, QStringLiteral("唯一标识")).trimmed());
        if (m && !m->members.contains(sender.id)) {
            record(EventKind::Dropped, &s, f.code(), f.seq(),
                   QStringLiteral("sender is not a member: not routed"));
            return;
        }
    }
    QList<qint64> targets = codec::splitIds(tag(body, QStringLiteral("目标好友id")));
    // The sender is removed from its own target list before relaying and before automatic
    // answering.
    targets.removeAll(sender.id);
    relay(s, f, c, targets, policy.offlineQueue);
    if (f.code() == 29)
        answerAutomatically(c, sender.id, targets, body);
    else
        answerInMeeting(c, sender.id, targets, body);
}

bool Engine::answersByScript(Company& c, qint64 user)
{
    // A scripted answerer must be listed in the policy, exist in the company and have no live
    // session, so an answering account that signs in answers for itself.
    return policy.autoAnswerUsers.contains(user) && c.findUser(user) && !liveSessionOf(user);
}

// An answering account in a multi-person chat or meeting room answers the line to everyone
// else in it; lines from answering accounts are never answered, so two of them never loop.
void Engine::answerInMeeting(Company& c, qint64 from, const QList<qint64>& targets, const QString& body)
{
    // Only message types 0 and 100 are answered, and lines sent by answering accounts are never
    // answered.
    const int type = tag(body, QStringLiteral("消息类型")).trimmed().toInt();
    if ((type != 0 && type != 100) || policy.autoAnswerUsers.contains(from))
        return;
    const QString line = codec::unbase64Text(tag(body, QStringLiteral("扩展内容")));
    const QString meetingId = tag(body, QStringLiteral("唯一标识")).trimmed();
    const QString title = tag(body, QStringLiteral("会议名称"));
    // The first answering target replies for the whole room, addressing the sender and every other
    // target. Example: from 7 to [3, 5, 9] with 5 answering gives others [7, 3, 9].
    for (qint64 t : targets) {
        if (!answersByScript(c, t))
            continue;
        QList<qint64> others = targets;
        others.removeAll(t);
        others.prepend(from);
        // An empty decoded line, for example from a picture or formatted text, is echoed as a
        // fixed placeholder.
        const QString answer =
            QStringLiteral("收到：") + (line.isEmpty() ? QStringLiteral("（图片或格式文字）") : line);
        // The lambda captures values only, so later changes to the caller's data do not affect the
        // delayed answer. Members who are offline get it queued.
        QTimer::singleShot(policy.autoAnswerDelayMs, this, [this, t, others, type, meetingId, title, answer] {
            QString to;
            for (qint64 o : others)
                to += QString::number(o) + QLatin1Char(',');
            const QString reply = meetingChatBody(t, to, title, meetingId, codec::base64Text(answer), type);
            PushOptions o;
            o.compress = true;
            o.queueIfOffline = true;
            for (qint64 member : others)
                pushTo(member, 30, reply, o);
        });
        break; // one answer per line is enough
    }
}

void Engine::answerAutomatically(Company& c, qint64 from, const QList<qint64>& targets, const QString& body)
{
    // Only message type 0 is answered. Every answering target answers separately, unlike in
    // meetings, where one answer is enough.
    if (tag(body, QStringLiteral("消息类型")).trimmed().toInt() != 0)
        return;
    const QString line = codec::unbase64Text(tag(body, QStringLiteral("扩展内容")));
    // Automatic replies and file notices ("向您发送了…") are not chat lines to answer.
    if (line == QStringLiteral("自动回复") || line.startsWith(QStringLiteral("向您发送了")))
        return;
    for (qint64 t : targets) {
        if (!answersByScript(c, t))
            continue;
        const QString answer =
            QStringLiteral("收到：") + (line.isEmpty() ? QStringLiteral("（图片或格式文字）") : line);
        // The answer comes from t and goes back to the sender as a compressed one-to-one chat
        // line, queued if the sender is offline by then.
        QTimer::singleShot(policy.autoAnswerDelayMs, this, [this, t, from, answer] {
            PushOptions o;
            o.compress = true;
            o.queueIfOffline = true;
            pushTo(from, 29,
                   chatBody(t, QString::number(from) + QLatin1Char(','), {}, codec::base64Text(answer), 0),
                   o);
        });
    }
}

// With no target ids, the change is applied to the server's data; with targets, it is only
// forwarded to them and the data is left alone. Either way the caller gets an acknowledgement.
void Engine::applyOrRelay(Session& s, const Frame& f, const QString& body, Company& c, Account& a,
                          ApplyChange apply, bool queueOffline)
{
    const QList<qint64> targets = codec::splitIds(tag(body, QStringLiteral("目标好友id")));
    if (targets.isEmpty())
        (this->*apply)(s, body, c, a);
    else
        relay(s, f, c, targets, queueOffline);
    reply(s, f, okBody());
}

void Engine::relay(Session& s, const Frame& f, Company& c, const QList<qint64>& targets, bool queueOffline)
{
    QString body = f.text;
    // The password element of a profile body is removed before the body is forwarded to other
    // accounts.
    if (f.code() == 24)
        body = removeElement(body, QStringLiteral("密码"));
    PushOptions o;
    // Only chat lines (29 and 30) are pushed compressed.
    o.compress = f.code() == 29 || f.code() == 30;
    for (qint64 t : targets) {
        if (t == s.user)
            continue;
        if (!c.findUser(t)) {
            record(EventKind::Dropped, &s, f.code(), f.seq(),
                   QStringLiteral("target %1 not in the company").arg(t));
            continue;
        }
        Session* ts = liveSessionOf(t);
        // A live, ready target is pushed to now. With queueing on, a target that is offline or not
        // yet ready gets a queued copy. With queueing off, a live target is pushed to even before
        // it is ready. An offline target is only noted. Example: with queueing on, a signed-in
        // target that has not sent 31 is queued.
        if (ts && (ts->ready || !queueOffline))
            pushOn(*ts, f.code(), body, o);
        else if (queueOffline)
            queueFor(t, f.code(), body, o);
        else
            record(EventKind::Note, &s, f.code(), f.seq(),
                   QStringLiteral("target %1 offline: not relayed").arg(t));
    }
}

void Engine::applyProfile(Session& s, const QString& body, Company& c, Account& a)
{
    bool hasId = false;
    const QString idText = tag(body, QStringLiteral("id"), &hasId).trimmed();
    // An absent or empty id changes the caller's own profile; only a different numeric id is
    // refused.
    if (hasId && !idText.isEmpty() && idText.toLongLong() != a.id) {
        record(EventKind::Dropped, &s, 24, 0, QStringLiteral("profile of another user: not changed"));
        return;
    }
    bool directory = false;
    bool has = false;
    // Each field that is present is Base64-decoded and stored. Any directory field being present
    // triggers bumpMark once at the end.
    auto textField = [&](const char* name, QString* target) {
        const QString v = tag(body, QString::fromUtf8(name), &has);
        if (has) {
            *target = codec::unbase64Text(v);
            directory = true;
        }
    };
    textField("姓名", &a.name);
    textField("昵称", &a.nickname);
    textField("电子邮件", &a.email);
    textField("电话", &a.phone);
    textField("手机", &a.mobile);
    textField("传真", &a.fax);
    textField("应急电话", &a.emergency);
    const QString sex = tag(body, QStringLiteral("性别"), &has);
    if (has) {
        // Anything other than "false", in any case, counts as male, including an empty value.
        a.male = sex.trimmed().toLower() != QLatin1String("false");
        directory = true;
    }
    const QString pw = tag(body, QStringLiteral("密码"), &has);
    // A password change does not set the directory flag, so by itself it does not bump the mark.
    if (has)
        a.password = codec::unbase64Text(pw);
    const QString picture = tag(body, QStringLiteral("头像序号"), &has).trimmed();
    if (has) {
        // A value of zero or below, or one that is not a number, clears the stored picture and
        // resets the number to "0".
        if (picture.toLongLong() <= 0) {
            a.picture.clear();
            a.pictureNumber = QStringLiteral("0");
        } else {
            a.pictureNumber = picture;
        }
        directory = true;
    }
    if (directory)
        bumpMark(c);
    record(EventKind::Note, &s, 24, 0, QStringLiteral("profile changed"));
}

void Engine::applyMeeting(Session& s, const QString& body, Company& c, Account& a)
{
    // The meeting key is read from 会议名称 and the title from 会议视图. Command 0 creates, 1 changes
    // members and 2 deletes.
    const int command = tag(body, QStringLiteral("命令类型")).trimmed().toInt();
    const int type = tag(body, QStringLiteral("会议类型")).trimmed().toInt();
    const QString id = tag(body, QStringLiteral("会议名称")).trimmed();
    const QString title = codec::unbase64Text(tag(body, QStringLiteral("会议视图")));
    const QList<qint64> added = codec::splitIds(tag(body, QStringLiteral("增加会议人员")));
    const QList<qint64> removed = codec::splitIds(tag(body, QStringLiteral("减少的人员")));
    const QList<qint64> final = codec::splitIds(tag(body, QStringLiteral("最终参加会议的人员")));
    auto note = [&](const QString& text, bool drop = false) {
        record(drop ? EventKind::Dropped : EventKind::Note, &s, 26, 0, text + QStringLiteral(": ") + id);
    };
    if (id.isEmpty()) {
        note(QStringLiteral("meeting change without id"), true);
        return;
    }
    // Keeps only ids known to the company, dropping repeats while keeping their first order.
    auto inCompany = [&](const QList<qint64>& ids) {
        QList<qint64> out;
        for (qint64 x : ids)
            if (c.findUser(x) && !out.contains(x))
                out.append(x);
        return out;
    };
    if (type == 2) {
        VideoMeeting* vm = c.findVideoMeeting(id);
        // Command 1 on an unknown video meeting creates it like command 0. Example: creator 4 with
        // final [2, 4, 9] gives members [4, 2, 9], host first.
        if (command == 0 || (command == 1 && !vm)) {
            if (vm) {
                note(QStringLiteral("video meeting exists"));
                return;
            }
            VideoMeeting m{id, title, a.id, inCompany(final)};
            m.members.removeAll(a.id);
            m.members.prepend(a.id);
            c.videoMeetings.append(m);
            note(QStringLiteral("video meeting created"));
        } else if (command == 1) {
            // Without a final list, the added ids are appended to the current members; with one,
            // it replaces them. Either way the host is moved to the front.
            QList<qint64> members = final.isEmpty() ? vm->members + inCompany(added) : inCompany(final);
            members.removeAll(vm->host);
            members.prepend(vm->host);
            vm->members = members;
            note(QStringLiteral("video meeting members changed"));
        } else if (command == 2 && vm) {
            if (vm->host != a.id) {
                note(QStringLiteral("only the host ends a video meeting"), true);
                return;
            }
            c.videoMeetings.removeIf([&](const VideoMeeting& m) { return m.id == id; });
            note(QStringLiteral("video meeting deleted"));
        }
        return;
    }
    Meeting* m = c.findMeeting(id);
    switch (command) {
    case 0: {
        if (m) {
            note(QStringLiteral("meeting exists"));
            return;
        }
        Meeting n;
        n.id = id;
        n.title = title;
        // Any type other than 1 is stored as 0. Members come from the final list, or from the
        // added list when final is empty, with the creator first.
        n.type = type == 1 ? 1 : 0;
        n.creator = a.id;
        n.members = inCompany(final.isEmpty() ? added : final);
        n.members.removeAll(a.id);
        n.members.prepend(a.id);
        c.meetings.append(n);
        note(QStringLiteral("meeting created"));
        break;
    }
    case 1: {
        if (!m) {
            note(QStringLiteral("members of an unknown meeting"), true);
            return;
        }
        // Fixed rooms never change membership through this request.
        if (m->fixed) {
            note(QStringLiteral("fixed room not changed"), true);
            return;
        }
        for (qint64 x : inCompany(added))
            if (!m->members.contains(x))
                m->members.append(x);
        // Removed ids are applied as given, without the company filter.
        for (qint64 x : removed)
            m->members.removeAll(x);
        note(QStringLiteral("meeting members changed"));
        break;
    }
    case 2: {
        if (!m) {
            note(QStringLiteral("delete of an unknown meeting"), true);
            return;
        }
        // Fixed rooms cannot be deleted, and other meetings only by their creator.
        if (m->fixed || m->creator != a.id) {
            note(QStringLiteral("only the creator deletes a meeting that is not fixed"), true);
            return;
        }
        c.meetings.removeIf([&](const Meeting& x) { return x.id == id; });
        note(QStringLiteral("meeting deleted"));
        break;
    }
    default:
        note(QStringLiteral("meeting command not understood"), true);
    }
}

void Engine::applyVote(Session& s, const QString& body, Company& c, Account& a)
{
    // Type 0 creates a vote, type 2 deletes one, and anything else is logged as dropped.
    const int type = tag(body, QStringLiteral("类型")).trimmed().toInt();
    const QString id = tag(body, QStringLiteral("投票名称")).trimmed();
    if (id.isEmpty()) {
        record(EventKind::Dropped, &s, 43, 0, QStringLiteral("vote change without id"));
        return;
    }
    Vote* v = c.findVote(id);
    if (type == 0) {
        if (v) {
            record(EventKind::Note, &s, 43, 0, QStringLiteral("vote exists: ") + id);
            return;
        }
        Vote n;
        n.id = id;
        n.title = codec::unbase64Text(tag(body, QStringLiteral("投票视图")));
        n.creator = a.id;
        // Only the exact text "1" makes a vote multiple-choice.
        n.multi = tag(body, QStringLiteral("多选")).trimmed() == QLatin1String("1");
        n.content = codec::unbase64Text(tag(body, QStringLiteral("投票内容")));
        n.options = lines(codec::unbase64Text(tag(body, QStringLiteral("投票选项"))));
        // The creator is always the first participant; listed ids are added only if they are known
        // to the company and not already present.
        n.participants.append(a.id);
        for (qint64 x : codec::splitIds(tag(body, QStringLiteral("参与投票人员"))))
            if (c.findUser(x) && !n.participants.contains(x))
                n.participants.append(x);
        c.votes.append(n);
        record(EventKind::Note, &s, 43, 0, QStringLiteral("vote created: ") + id);
    } else if (type == 2) {
        // Deletion needs both an existing vote and its creator as the caller.
        if (!v || v->creator != a.id) {
            record(EventKind::Dropped, &s, 43, 0, QStringLiteral("only the creator deletes a vote: ") + id);
            return;
        }
        c.votes.removeIf([&](const Vote& x) { return x.id == id; });
        record(EventKind::Note, &s, 43, 0, QStringLiteral("vote deleted: ") + id);
    } else {
        record(EventKind::Dropped, &s, 43, 0, QStringLiteral("vote change not understood: ") + id);
    }
}

QString Engine::handleBallot(Session& s, const QString& body, Company& c, Account& a)
{
    const QString id = tag(body, QStringLiteral("投票名称")).trimmed();
    Vote* v = c.findVote(id);
    // Choices are the non-blank lines of the decoded content. An unknown vote or an empty choice
    // list records nothing.
    const QStringList choices = lines(codec::unbase64Text(tag(body, QStringLiteral("投票内容"))));
    if (v && !choices.isEmpty()) {
        if (!v->participants.contains(a.id)) {
            record(EventKind::Dropped, &s, 44, 0, QStringLiteral("ballot from a non-participant: ") + id);
        } else {
            QStringList valid;
            // Choices are trimmed, kept only if they match an option, and de-duplicated. A
            // single-choice vote keeps just the first valid one.
            for (const QString& ch : choices)
                if (v->options.contains(ch.trimmed()) && !valid.contains(ch.trimmed()))
                    valid.append(ch.trimmed());
            if (!v->multi && valid.size() > 1)
                valid = valid.mid(0, 1);
            // The ballot replaces any earlier ballot from the same account. It is stored even when
            // no choice was valid, which leaves an empty ballot.
            v->ballots.insert(a.id, valid);
            record(EventKind::Note, &s, 44, 0, QStringLiteral("ballot recorded: ") + id);
        }
    }
    return voteStateBody(v);
}

// Collects every <提交短信 …>…</提交短信> item, any uploaded files, and, for kinds 75 and 72, decoded
// extras. It records the send and returns the numbers split into success and failure lists.
QString Engine::handleMassSend(Session& s, const QString& body, Account& a)
{
    MassSend ms;
    ms.user = a.id;
    ms.kind = tag(body, QStringLiteral("短信类型")).trimmed().toInt();
    ms.schedule = tag(body, QStringLiteral("定时时间"));
    const QString open = QStringLiteral("<提交短信");
    const QString close = QStringLiteral("</提交短信>");
    qsizetype pos = 0;
    while ((pos = body.indexOf(open, pos)) >= 0) {
        const qsizetype end = body.indexOf(close, pos);
        // An item without a closing tag ends the scan, so it and any later items are ignored.
        if (end < 0)
            break;
        const QString seg = body.mid(pos, end - pos);
        // head is the opening tag up to its first '>', so only attributes of the item itself are
        // tested.
        const QString head = seg.left(seg.indexOf(QLatin1Char('>')) + 1);
        MassSend::Item item;
        item.parse = head.contains(QStringLiteral("解析=\"是\""));
        for (const QString& n :
             tag(seg, QStringLiteral("目标号码")).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!n.trimmed().isEmpty())
                item.numbers.append(n.trimmed());
        item.content = codec::unbase64Text(tag(seg, QStringLiteral("短信内容")));
        ms.items.append(item);
        pos = end + close.size();
    }
    const QString files = tag(body, QStringLiteral("上传文件"));
    const QString fileOpen = QStringLiteral("<文件 名称=\"");
    pos = 0;
    // Files have the form <文件 名称="name">Base64</文件>. A later file with the same name replaces the
    // earlier one in ms.files and overwrites its copy in uploadsFolder.
    while ((pos = files.indexOf(fileOpen, pos)) >= 0) {
        const qsizetype nameEnd = files.indexOf(QStringLiteral("\">"), pos);
        const qsizetype end = files.indexOf(QStringLiteral("</文件>"), pos);
        if (nameEnd < 0 || end < 0 || end < nameEnd)
            break;
        const QString name = files.mid(pos + fileOpen.size(), nameEnd - pos - fileOpen.size());
        QByteArray bytes;
        codec::unbase64(files.mid(nameEnd + 2, end - nameEnd - 2), &bytes);
        ms.files.insert(name, bytes);
        if (!policy.uploadsFolder.isEmpty()) {
            QDir().mkpath(policy.uploadsFolder);
            // Only the sanitized last path component is used inside uploadsFolder; a file that
            // cannot be opened is skipped without notice.
            QFile out(QDir(policy.uploadsFolder).filePath(safeFileName(name)));
            if (out.open(QIODevice::WriteOnly))
                out.write(bytes);
        }
        pos = end;
    }
    if (ms.kind == 75)
        ms.mms = decodeMms(ms.files);
    // A fax is decoded from the first item's content together with the uploaded files.
    if (ms.kind == 72 && !ms.items.isEmpty())
        ms.fax = decodeFax(ms.items.front().content, ms.files);
    QStringList ok, failed;
    // Each number of each item is counted once per appearance. Example: with failure codes {"555":
    // 3}, the numbers 111 and 555 give success "111" and failure "555:3".
    for (const auto& item : ms.items)
        for (const QString& n : item.numbers) {
            if (policy.massSendFailures.contains(n))
                failed.append(n + QLatin1Char(':') + QString::number(policy.massSendFailures.value(n)));
            else
                ok.append(n);
        }
    massSends.append(ms);
    record(EventKind::Note, &s, 6, 0,
           QStringLiteral("mass send of %1 numbers").arg(ok.size() + failed.size()));
    return wrap(element(QStringLiteral("成功列表"), ok.join(QLatin1Char(','))) +
                element(QStringLiteral("失败列表"), failed.join(QLatin1Char(','))));
}

} // namespace testserver
