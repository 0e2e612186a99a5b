/*
 * Decides whether a packet that came over a peer's direct link may pass, and returns a refusal
 * text for the log when it may not. Refusal picks the ids to check from the command's body.
 * FromColleague compares each id's recorded address with the link's source address through the
 * lookup the owner installs. With no lookup installed, no sender can match, so every packet that
 * needs a sender check is refused.
 */
#include "session/PeerSenderCheck.h"

#include "core/CommandCodes.h"
#include "core/IdList.h"
#include "core/u_Utils.h"

namespace {

QString Tag(const QString& body, const char* name)
{
    return GetXmlTagText(body, QString::fromUtf8(name)).trimmed();
}

// Normalised address text: an IPv4-mapped IPv6 form loses its prefix.
QString Address(const QString& text)
{
    QString a = text.trimmed();
    if (a.startsWith(QLatin1String("::ffff:"), Qt::CaseInsensitive))
        a = a.mid(7);
    return a;
}

constexpr int ForcedOffline = 243;
constexpr int ForcedOfflineSameAccount = 248;

} // namespace

bool TPeerSenderCheck::FromColleague(const QString& id, const QString& sourceAddress) const
{
    if (!m_addressOf || id.isEmpty())
        return false;
    const std::optional<QString> recorded = m_addressOf(id);
    // An empty recorded address never matches, even against an empty source address.
    return recorded && !Address(*recorded).isEmpty() && Address(*recorded) == Address(sourceAddress);
}

QString TPeerSenderCheck::Refusal(quint8 code, const QString& body, const QString& sourceAddress) const
{
    switch (code) {
    case qvcmd::ModifyProfile:
    case qvcmd::SendMessage:
    case qvcmd::SendMeetingMessage: {
        const QString id = Tag(body, "id");
        bool ok = false;
        const qint64 sender = id.toLongLong(&ok);
        // A sender that is not a number, or is 0, is treated as the server's own message and
        // refused.
        if (!ok || sender == 0)
            return QStringLiteral("对端系统消息");
        if (code == qvcmd::SendMessage) {
            bool typeOk = false;
            // Only the low byte of the type is compared, so forced-logout types are caught even in
            // a wider number.
            const int type = Tag(body, "消息类型").toInt(&typeOk) & 0xFF;
            if (typeOk && (type == ForcedOffline || type == ForcedOfflineSameAccount))
                return QStringLiteral("对端强制下线消息");
        }
        if (!FromColleague(id, sourceAddress))
            return QStringLiteral("发送者") + id + QStringLiteral("与来源地址不符");
        return {};
    }
    case qvcmd::CreateMeeting:
    case qvcmd::CreateVote: {
        QStringList named = idlist::Split(Tag(body, "创建者id"));
        if (code == qvcmd::CreateMeeting) {
            named += idlist::Split(Tag(body, "增加会议人员"));
            named += idlist::Split(Tag(body, "减少的人员"));
            named += idlist::Split(Tag(body, "最终参加会议的人员"));
        } else {
            named += idlist::Split(Tag(body, "参与投票人员"));
        }
        for (const QString& id : named) {
            // Id "0" is skipped; a single listed colleague who owns the source address lets the
            // whole packet pass.
            if (id != QLatin1String("0") && FromColleague(id, sourceAddress))
                return {};
        }
        return QStringLiteral("来源地址不属于所列同事");
    }
    default:
        // Any command not named above is refused outright.
        return QStringLiteral("对端不可发送的命令");
    }
}
