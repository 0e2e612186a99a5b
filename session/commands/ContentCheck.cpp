/*
 * Wraps the decoded 描述 text, cut for display; it never returns nothing.
 */
#include "session/commands/ContentCheck.h"

#include "session/commands/BodyFields.h"

namespace command {

std::optional<TContentCheck> DecodeContentCheck(const QString& body)
{
    return TContentCheck{body::Shown(body::Text64(body, "描述"))};
}

} // namespace command
