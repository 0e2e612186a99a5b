/*
 * Builds presence records from a colleague's reply or from the user's own change, both keyed by
 * the id rewritten in decimal, so the same number written differently gives the same key.
 */
#include "session/commands/Presence.h"

#include "session/commands/BodyFields.h"

namespace command {

namespace {

// A text that is empty or not a whole number gives "0"; "0042" gives "42".
QString DecimalKey(const QString& text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    return QString::number(ok ? id : 0);
}

} // namespace

std::optional<TPresence> DecodePresence(const QString& body)
{
    TPresence p;
    p.Key = DecimalKey(body::Text(body, "本人id"));
    p.Status = body::Text(body, "zt");
    p.Ip = body::Text(body, "ip");
    p.Port = body::Text(body, "pt");
    p.GatewayHost = GatewayHost(body::Text(body, "gip"));
    return p;
}

TPresence OwnPresenceChange(const QString& userId, int status)
{
    TPresence p;
    p.Key = DecimalKey(userId);
    p.Status = QString::number(status);
    return p;
}

QString GatewayHost(const QString& gip)
{
    const QString cut = gip.left(std::max<qsizetype>(0, gip.size() - 1));
    const qsizetype colon = cut.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : cut.left(colon);
}

} // namespace command
