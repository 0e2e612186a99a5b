/*
 * A missing or non-numeric 标记值 gives Mark 0.
 */
#include "session/commands/ListMark.h"

#include "session/commands/BodyFields.h"

namespace command {

std::optional<TListMark> DecodeListMark(const QString& body)
{
    return TListMark{body::Number(body, "标记值")};
}

} // namespace command
