/*
 * Decodes a vote change: the trimmed 投票名称 is its id, refused when it is empty and logged when it
 * is longer than MaxListIdChars, while the Base64 texts pass through body::Shown.
 */
#include "session/commands/VoteChange.h"

#include "core/WriteLog.h"
#include "session/commands/BodyFields.h"
#include "session/commands/MeetingChange.h"

namespace command {

std::optional<TVoteChange> DecodeVoteChange(const QString& text)
{
    TVoteChange v;
    v.Kind = body::Number(text, "类型");
    v.Id = body::Text(text, "投票名称").trimmed();
    if (v.Id.isEmpty())
        return std::nullopt;
    if (v.Id.size() > MaxListIdChars) {
        AppLog().Add(QStringLiteral("丢弃投票变更: 投票名称无效"));
        return std::nullopt;
    }
    v.Title = body::Shown(body::Text64(text, "投票视图"));
    v.Creator = body::Text(text, "创建者id").trimmed();
    // 参与投票人员 is kept untrimmed, as received.
    v.Voters = body::Text(text, "参与投票人员");
    // Any nonzero 多选 number means multiple choice.
    v.MultiChoice = body::Number(text, "多选") != 0;
    v.Content = body::Shown(body::Text64(text, "投票内容"));
    v.Options = body::Shown(body::Text64(text, "投票选项"));
    return v;
}

} // namespace command
