/*
 * Decodes a meeting change. All fields are read first, then two checks decide whether the change
 * is dropped.
 */
#include "session/commands/MeetingChange.h"

#include "core/DisplayBounds.h"
#include "core/WriteLog.h"
#include "session/commands/BodyFields.h"

namespace command {

std::optional<TMeetingChange> DecodeMeetingChange(const QString& text)
{
    TMeetingChange c;
    c.Command = body::Number(text, "命令类型");
    c.Type = body::Number(text, "会议类型");
    c.Title = body::Shown(body::Text64(text, "会议视图"));
    c.Id = body::Text(text, "会议名称").trimmed();
    c.Creator = body::Text(text, "创建者id").trimmed();
    c.Added = body::Text(text, "增加会议人员");
    c.Removed = body::Text(text, "减少的人员");
    c.Final = body::Text(text, "最终参加会议的人员");
    // Only an ending may come without an id. A body with 命令类型 2 and no 会议名称 still decodes, while a
    // creation or change without one is dropped without a log line.
    if (c.Id.isEmpty() && c.Command != 2)
        return std::nullopt;
    // The id is measured after trimming, so a 65-character id is refused. An empty creator passes.
    if (c.Id.size() > MaxListIdChars || (!c.Creator.isEmpty() && !displaybounds::IsNumericId(c.Creator))) {
        AppLog().Add(QStringLiteral("丢弃会议变更: 会议名称或创建者id无效"));
        return std::nullopt;
    }
    return c;
}

} // namespace command
