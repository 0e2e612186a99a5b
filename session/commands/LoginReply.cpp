#include "session/commands/LoginReply.h"

#include "session/SignInRules.h"
#include "session/commands/BodyFields.h"

namespace command {

std::optional<TLoginReply> DecodeLoginReply(const QString& text)
{
    const std::optional<int> status = signin::LoginReplyStatus(text);
    if (!status)
        return std::nullopt;
    TLoginReply reply;
    reply.Status = *status;
    bool ok = false;
    const qint64 id = body::Text(text, "用户编号").trimmed().toLongLong(&ok);
    reply.UserNumber = ok ? id : 0;
    // An acceptance must say whose session it is: without a user number it would sign in
    // as user 0, so it is refused like any other reply that cannot be read.
    if (signin::ReplyKind(reply.Status) == signin::TReplyKind::Success && reply.UserNumber <= 0)
        return std::nullopt;
    reply.Description = body::Text(text, "状态描述");
    return reply;
}

} // namespace command
