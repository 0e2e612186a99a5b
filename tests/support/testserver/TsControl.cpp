/*
 * Parses one control line into words, dispatches on the lower-cased first word and turns it into
 * calls on a TestCommServer: scripted login replies, rules for reply codes, link faults, pushes,
 * presence, policy and settings changes. Numbers come from a lenient parser with a per-argument
 * default, so a missing or non-numeric argument usually takes the default rather than failing.
 * Free-text bodies are cut from the trimmed line itself, not rejoined from words, so their inner
 * spacing survives. Every answer ends in "ok" or an "error:" line; push commands report the
 * sequence number the server gave back.
 */
#include "tests/support/testserver/TsControl.h"

#include "tests/support/testserver/TestCommServer.h"
#include "tests/support/testserver/TsEventLog.h"

#include <QRegularExpression>

namespace testserver {

namespace {

// Returned whole by help; bad() also filters its lines by substring on the command word, so
// "reply" also picks up the malformed line that contains "badreply".
const char* kHelp =
    "help | sessions | events [FROM]\n"
    "login ACCOUNT|* STATUS [TEXT] [TIMES] | login ACCOUNT|* redirect HOST:PORT | "
    "login ACCOUNT|* missing|nonnumeric|silent [TIMES] | login clear\n"
    "reply CODE drop|hold|duplicate [TIMES] | reply CODE delay MS [TIMES] | reply clear | release\n"
    "cut USER [reset] | stall USER on|off | malformed USER "
    "short|truncated|badzlib|badmagic|headeronly|badreply\n"
    "listen on|off | push USER CODE XML... | chat FROM TO TEXT... | notice TO TYPE TEXT... | kick TO\n"
    "sms TO NUMBER TEXT...  a customer's reply from NUMBER (29 type 255)\n"
    "presence USER ZT | balance TO | picture TO ABOUT | profile TO ABOUT | mark COMPANY\n"
    "policy ack on|off | policy resend MS COUNT | policy queue on|off | policy hidden 1|2 | minbuild N "
    "[URL]\n"
    "answer USER on|off [DELAY_MS]  the account answers every chat line sent to it\n"
    "smsfail NUMBER CODE | smsfail clear  a mass send to NUMBER fails with CODE in its 106";

// The rest of the line after the first n words.
QString rest(const QString& line, int n)
{
    // Skips leading space plus exactly n word-and-space pairs: rest("push 7 29 <a>  b", 3) returns
    // "<a>  b" with both spaces kept; with fewer than n words followed by space there is no match
    // and the result is empty.
    const QRegularExpression skip(QStringLiteral("^\\s*(?:\\S+\\s+){%1}").arg(n));
    const auto m = skip.match(line);
    return m.hasMatch() ? line.mid(m.capturedLength()) : QString();
}

QString sent(quint32 seq)
{
    // The push helpers return the sequence number of the packet they sent; 0 is reported as the
    // target having no signed-in session.
    return seq ? QStringLiteral("sent seq %1\nok").arg(seq) : QStringLiteral("error: not signed in");
}

} // namespace

QString executeControl(TestCommServer& srv, const QString& lineIn)
{
    // rest() works on this trimmed string, so leading spaces cannot shift the word count;
    // splitting on whitespace runs drops empty words.
    const QString line = lineIn.trimmed();
    const QStringList w = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // A blank line answers "ok", so empty lines on the control port do nothing.
    if (w.isEmpty())
        return QStringLiteral("ok");
    // Only the command word and the keyword arguments compared after toLower are case-insensitive;
    // accounts, numbers and bodies keep their case.
    const QString cmd = w[0].toLower();
    auto arg = [&](int i) { return i < w.size() ? w[i] : QString(); };
    // Word i as a 64-bit integer, or def when it is missing or not numeric: "reply 29 drop" and
    // "reply 29 drop x" both take TIMES 1.
    auto num = [&](int i, qint64 def = 0) {
        bool ok = false;
        const qint64 v = arg(i).toLongLong(&ok);
        return ok ? v : def;
    };
    auto bad = [&] {
        return QStringLiteral("error: usage: ") +
               QString::fromUtf8(kHelp).split('\n').filter(cmd).join(" | ");
    };

    if (cmd == QLatin1String("help"))
        return QString::fromUtf8(kHelp) + QStringLiteral("\nok");
    if (cmd == QLatin1String("sessions")) {
        QStringList out;
        // One line per session; the two-string arg() fills %3 and %4 together, with "-" standing
        // in for an empty account.
        for (const SessionInfo& s : srv.sessions())
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                       .arg(s.id)
                       .arg(s.user)
                       .arg(s.account.isEmpty() ? QStringLiteral("-") : s.account, s.peer)
                       .arg(s.ready ? 1 : 0)
                       .arg(s.stalled ? 1 : 0)
                       .arg(s.unackedPushes);
        out << QStringLiteral("ok");
        return out.join('\n');
    }
    if (cmd == QLatin1String("events")) {
        // Without FROM the listing starts 50 events below srv.mark(), clamped at zero: mark 120
        // gives 70, mark 30 gives 0.
        const qint64 from = w.size() > 1 ? num(1) : std::max<qint64>(0, srv.mark() - 50);
        QStringList out;
        for (const Event& e : srv.events(from))
            out << EventLog::describe(e).replace('\n', ' ').replace('\r', ' ');
        out << QStringLiteral("ok");
        return out.join('\n');
    }
    if (cmd == QLatin1String("login")) {
        // Checked before the word count so "login clear" needs no third word.
        if (arg(1).toLower() == QLatin1String("clear")) {
            srv.clearLoginScripts();
            return QStringLiteral("ok");
        }
        if (w.size() < 3)
            return bad();
        // "*" is passed on as an empty account name.
        const QString account = arg(1) == QLatin1String("*") ? QString() : arg(1);
        const QString what = arg(2).toLower();
        LoginScript s;
        if (what == QLatin1String("redirect"))
            s = LoginScript::redirect(arg(3));
        else if (what == QLatin1String("missing"))
            s = LoginScript::missingStatus(int(num(3, -1)));
        else if (what == QLatin1String("nonnumeric"))
            s = LoginScript::nonNumeric(QStringLiteral("abc"), int(num(3, -1)));
        else if (what == QLatin1String("silent"))
            s = LoginScript::silent(int(num(3, -1)));
        else {
            // Any other keyword must be a numeric status; TEXT is the single word 3 and TIMES word
            // 4, with -1 passed when TIMES is absent.
            bool ok = false;
            const int status = what.toInt(&ok);
            if (!ok)
                return bad();
            s = LoginScript::withStatus(status, arg(3), int(num(4, -1)));
        }
        srv.scriptLogin(account, s);
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("reply")) {
        if (arg(1).toLower() == QLatin1String("clear")) {
            srv.clearReplyRules();
            return QStringLiteral("ok");
        }
        // "reply clear" is handled first; a missing or negative CODE then gives the usage answer.
        const int code = int(num(1, -1));
        const QString what = arg(2).toLower();
        if (code < 0)
            return bad();
        // TIMES defaults to 1 and the delay to 1000 ms when absent or not numeric.
        if (what == QLatin1String("drop"))
            srv.addReplyRule(ReplyRule::dropNext(code, int(num(3, 1))));
        else if (what == QLatin1String("hold"))
            srv.addReplyRule(ReplyRule::holdNext(code, int(num(3, 1))));
        else if (what == QLatin1String("duplicate"))
            srv.addReplyRule(ReplyRule::duplicateNext(code, int(num(3, 1))));
        else if (what == QLatin1String("delay"))
            srv.addReplyRule(ReplyRule::delayNext(code, int(num(3, 1000)), int(num(4, 1))));
        else
            return bad();
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("smsfail")) {
        if (arg(1).toLower() == QLatin1String("clear")) {
            srv.updatePolicy([](Policy& p) { p.massSendFailures.clear(); });
            return QStringLiteral("ok");
        }
        const QString number = arg(1);
        const qint64 code = num(2, -1);
        // Both a NUMBER and a non-negative CODE are required; the number is kept as text, not
        // parsed.
        if (number.isEmpty() || code < 0)
            return bad();
        srv.updatePolicy([&](Policy& p) { p.massSendFailures.insert(number, int(code)); });
        return QStringLiteral("ok");
    }
    // Answers with the count srv.releaseHeld() returns.
    if (cmd == QLatin1String("release"))
        return QStringLiteral("released %1\nok").arg(srv.releaseHeld());
    // Any second word other than "reset", or none, asks for a plain close.
    if (cmd == QLatin1String("cut"))
        return srv.cutLink(num(1), arg(2).toLower() == QLatin1String("reset"))
                   ? QStringLiteral("ok")
                   : QStringLiteral("error: not signed in");
    // Anything but "off", a missing word included, stalls the link.
    if (cmd == QLatin1String("stall"))
        return srv.stallLink(num(1), arg(2).toLower() != QLatin1String("off"))
                   ? QStringLiteral("ok")
                   : QStringLiteral("error: not signed in");
    if (cmd == QLatin1String("malformed")) {
        // Built once; keys are lower case to match the lower-cased argument.
        static const QMap<QString, Malformed> kinds = {
            {QStringLiteral("short"), Malformed::ShortLength},
            {QStringLiteral("truncated"), Malformed::TruncatedBody},
            {QStringLiteral("badzlib"), Malformed::BadZlib},
            {QStringLiteral("badmagic"), Malformed::BadMagic},
            {QStringLiteral("headeronly"), Malformed::HeaderOnly},
            {QStringLiteral("badreply"), Malformed::BadReplyFlag}};
        if (!kinds.contains(arg(2).toLower()))
            return bad();
        return srv.sendMalformed(num(1), kinds.value(arg(2).toLower()))
                   ? QStringLiteral("ok")
                   : QStringLiteral("error: not signed in");
    }
    if (cmd == QLatin1String("listen")) {
        // Like stall, only "off" turns listening off.
        srv.setListening(arg(1).toLower() != QLatin1String("off"));
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("push")) {
        // Needs USER, CODE and at least one body word; the body is the rest of the line.
        if (w.size() < 4)
            return bad();
        return sent(srv.push(num(1), int(num(2)), rest(line, 3)));
    }
    if (cmd == QLatin1String("chat"))
        return w.size() < 4 ? bad() : sent(srv.pushChat(num(1), num(2), rest(line, 3)));
    if (cmd == QLatin1String("notice"))
        return w.size() < 4 ? bad() : sent(srv.pushSystemNotice(num(1), int(num(2)), rest(line, 3)));
    if (cmd == QLatin1String("sms"))
        return w.size() < 4 ? bad() : sent(srv.pushSystemNotice(num(1), 255, rest(line, 3), arg(2)));
    if (cmd == QLatin1String("kick"))
        return sent(srv.pushKick(num(1)));
    if (cmd == QLatin1String("presence")) {
        if (w.size() < 3)
            return bad();
        srv.setPresence(num(1), int(num(2)));
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("balance"))
        return sent(srv.pushBalance(num(1)));
    if (cmd == QLatin1String("picture"))
        return sent(srv.pushPicture(num(1), num(2)));
    if (cmd == QLatin1String("profile"))
        return sent(srv.pushProfile(num(1), num(2)));
    if (cmd == QLatin1String("mark")) {
        // The company code is passed exactly as written.
        srv.bumpContactMark(arg(1));
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("answer")) {
        const qint64 user = num(1);
        // A missing, non-numeric or non-positive USER gives the usage answer.
        if (user <= 0)
            return bad();
        const bool on = arg(2).toLower() != QLatin1String("off");
        srv.updatePolicy([&](Policy& p) {
            // Removing first keeps the user at most once in the list whichever way it is switched;
            // the delay stays unchanged unless DELAY_MS is given.
            p.autoAnswerUsers.removeAll(user);
            if (on)
                p.autoAnswerUsers << user;
            p.autoAnswerDelayMs = int(num(3, p.autoAnswerDelayMs));
        });
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("policy")) {
        const QString what = arg(1).toLower();
        const bool on = arg(2).toLower() != QLatin1String("off");
        if (what == QLatin1String("ack"))
            srv.updatePolicy([&](Policy& p) { p.pushAck = on; });
        else if (what == QLatin1String("queue"))
            srv.updatePolicy([&](Policy& p) { p.offlineQueue = on; });
        else if (what == QLatin1String("hidden"))
            srv.updatePolicy([&](Policy& p) { p.hiddenPublishedAs = num(2) == 1 ? 1 : 2; });
        else if (what == QLatin1String("resend"))
            srv.updatePolicy([&](Policy& p) {
                // Each of MS and COUNT keeps its current value when missing or not numeric.
                p.resendIntervalMs = int(num(2, p.resendIntervalMs));
                p.maxResends = int(num(3, p.maxResends));
            });
        else
            return bad();
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("minbuild")) {
        const int build = int(num(1));
        const QString url = arg(2);
        // minBuild is set even without N, to 0; the update URL changes only when one is given.
        srv.withState([&](CompanyData& d) {
            d.settings.minBuild = build;
            if (!url.isEmpty())
                d.settings.updateUrl = url;
        });
        return QStringLiteral("ok");
    }
    return QStringLiteral("error: unknown command, try help");
}

} // namespace testserver
