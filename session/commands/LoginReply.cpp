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
    reply.Description = body::Text(text, "状态描述");
    return reply;
}

} // namespace command
