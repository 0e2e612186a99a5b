/*
 * Only the first character counts: a digit becomes the status, while an empty body or any other
 * character gives 0.
 */
#include "session/commands/OwnPresenceReply.h"

namespace command {

std::optional<TOwnPresence> DecodeOwnPresence(const QString& body)
{
    const QChar first = body.isEmpty() ? QChar() : body.front();
    TOwnPresence p;
    p.Status = (first >= u'0' && first <= u'9') ? first.digitValue() : 0;
    return p;
}

} // namespace command
