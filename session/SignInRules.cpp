/*
 * Helpers with no state that read a login reply and other sign-in values. The reply's status is
 * extracted, sorted into a kind and given a refusal text, a redirect's text is split into host and
 * port, and account text and a picture's version are derived.
 */
#include "session/SignInRules.h"

#include "core/QvCodec.h"
#include "core/u_Utils.h"
#include "platform/Gbk.h"

#include <QFile>

namespace signin {

std::optional<int> LoginReplyStatus(const QString& body)
{
    // A body without the element counts as status 1, which ReplyKind treats as a refusal.
    if (!body.contains(QStringLiteral("<状态>")))
        return 1;
    bool ok = false;
    const qlonglong value = GetXmlTagText(body, QStringLiteral("状态")).trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // Only the low byte is kept: 263 gives 7, a redirect, and -1 gives 255, an unspecified
    // refusal.
    return int(value & 0xFF);
}

TReplyKind ReplyKind(int status)
{
    switch (status) {
    case 0:
        return TReplyKind::Success;
    case 7:
        return TReplyKind::Redirect;
    case 8:
        return TReplyKind::VersionRefused;
    default:
        return TReplyKind::Refused;
    }
}

QString RefusalText(int status)
{
    switch (status) {
    case 0:
    case 7:
    case 8:
        return {};
    case 1:
        return NoSuchUserText;
    case 2:
        return WrongPasswordText;
    case 3:
    case 5:
        return BusyText;
    case 4:
        return InvalidUserText;
    case 6:
        return RestrictedText;
    default:
        return UnspecifiedText;
    }
}

bool ParseRedirect(const QString& text, QString& host, int& port)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return false;
    bool ok = false;
    host = text.left(colon).trimmed();
    port = text.mid(colon + 1).trimmed().toInt(&ok);
    return ok && !host.isEmpty() && port > 0 && port < 65536;
}

QString CleanAccountText(const QString& text)
{
    return gbk::truncate(text.trimmed(), 20);
}

qint64 PictureVersion(const QString& path)
{
    QFile file(path);
    // A file that exists but cannot be opened also gives 0.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return qvcodec::Base64Encode(file.readAll()).size();
}

} // namespace signin
