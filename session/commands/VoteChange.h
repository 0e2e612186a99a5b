#pragma once
// Command 43, a vote created (0) or deleted (2): pushed by the server or a peer, or made
// from an accepted request.
#include <QString>
#include <optional>

namespace command {

struct TVoteChange {
    int Kind = 0;             // 类型: 0 created, 2 deleted
    QString Id;               // 投票名称
    QString Title;            // 投票视图, decoded, cut to the display bound
    QString Creator;          // 创建者id as it came (trimmed)
    QString Voters;           // 参与投票人员, id list as it came
    bool MultiChoice = false; // 多选 not 0
    QString Content;          // 投票内容, decoded, cut
    QString Options;          // 投票选项 (one per line), decoded, cut
    bool operator==(const TVoteChange&) const = default;
};

// Nothing when the change names no vote, and (with a log line) when the id is too long.
std::optional<TVoteChange> DecodeVoteChange(const QString& body);

} // namespace command
