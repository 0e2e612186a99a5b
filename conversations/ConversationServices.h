#pragma once
// What the conversations subsystem offers the other subsystems. They reach its windows
// only through these calls.
#include "conversations/TalkMembers.h"

class QWidget;

// Makes the one emoticon picker every chat window shares, owned by owner, unless it
// exists already.
void CreateEmoticonPicker(QWidget* owner);

// "多人会话" of a one-to-one chat: the participant chooser for a multi-person chat named
// after its members, the chat's colleague already chosen.
void OpenMultiPersonChat(QWidget* parent, const TTalkMember& peer);
// "会议室" with the colleagues selected in the directory: the participant chooser for a
// meeting room with them chosen; fewer than two: "必须两人以上创建会议室".
void OpenMeetingRoomChooser(QWidget* parent, const TTalkMemberList& selected);
