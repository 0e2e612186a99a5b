#pragma once
// Command 26, a meeting room, multi-person chat or video meeting created (0), changed (1)
// or ended (2): pushed by the server or a peer, or made from an accepted request.
#include <QString>
#include <optional>

namespace command {

struct TMeetingChange {
    int Command = 0; // 命令类型: 0 created, 1 members or name changed, 2 ended
    int Type = 0;    // 会议类型: 0 meeting room, 1 multi-person chat, 2 video meeting
    QString Id;      // 会议名称
    QString Title;   // 会议视图, decoded and cut to the display bound
    QString Creator; // 创建者id, empty or a number
    QString Added;   // 增加会议人员, id list as it came
    QString Removed; // 减少的人员
    QString Final;   // 最终参加会议的人员
    bool operator==(const TMeetingChange&) const = default;
};

// Meeting and vote ids are the creator's text; one longer than this is refused.
constexpr int MaxListIdChars = 64;

// Nothing when the change names no meeting (except an ending), and (with a log line) when
// the id is too long or the creator is not a number.
std::optional<TMeetingChange> DecodeMeetingChange(const QString& body);

} // namespace command
