#pragma once
// What the conversations subsystem offers the other subsystems. They reach its windows
// only through these calls.
#include "conversations/NotAvailable.h"

class QString;
#include "conversations/TalkMembers.h"

#include <functional>

class QWidget;

// Makes the one emoticon picker every chat window shares, owned by owner, unless it
// exists already.
void CreateEmoticonPicker(QWidget* owner);

// "多人会话" of a one-to-one chat: the participant chooser for a multi-person chat named
// after its members, the chat's colleague already chosen. One colleague chosen: that
// colleague's chat opens (unless it is the peer); more: the new chat's window opens as
// soon as the meeting directory lists it (up to 6 seconds) and parent closes.
void OpenMultiPersonChat(QWidget* parent, const TTalkMember& peer);
// "会议室" with the colleagues selected in the directory: the participant chooser for a
// meeting room with them chosen; fewer than two: "必须两人以上创建会议室".
void OpenMeetingRoomChooser(QWidget* parent, const TTalkMemberList& selected);
// "创建会议" of the meeting directory: the participant chooser for a new meeting room,
// nobody chosen yet.
void OpenNewMeetingChooser(QWidget* parent);
// "视频会议" / "创建视频会议" of the chat windows: a new video meeting with these members,
// through the opener the main window sets; without one the entry says "not available".
void SetVideoMeetingOpener(std::function<void(QWidget* parent, const TTalkMemberList& members)> open);
void OpenVideoMeeting(QWidget* parent, const TTalkMemberList& members);
// The participant chooser picking a video meeting's members (modal, everyone removable):
// true when the user confirmed, members then replaced by the choice.
bool PickVideoMeetingMembers(QWidget* parent, TTalkMemberList& members);

// The history viewer ("查看历史记录"). ---------------------------------------------
#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

// A leaf of the viewer's contact tree: a colleague (id: decimal id, empty for a leaf
// without a record) or a meeting (id: the meeting id).
struct THistoryContact {
    QString caption;
    QString id;
};
// A group of the colleague directory (members before subgroups), or one of the two
// meeting groups "会议室" and "多人会话".
struct THistoryGroup {
    QString caption;
    std::vector<THistoryContact> members;
    std::vector<THistoryGroup> children;
};
struct THistoryDirectory {
    std::vector<THistoryGroup> colleagueGroups;
    std::vector<THistoryGroup> meetingGroups;
};
// The main window tells where the directories come from; without a source the tree
// stays empty.
void SetHistoryDirectorySource(std::function<THistoryDirectory()> source);
THistoryDirectory CurrentHistoryDirectory();

// Opens the one history viewer with a contact key (a colleague id, a meeting id, or "0")
// and, when pageIndex >= 0, that tab page; an open viewer is only focused.
QWidget* OpenTalkHistoryViewer(QWidget* owner, const QString& contactKey, int pageIndex = -1);
// Tells every open chat window that the skin colour changed (WM_SKIN_CHANGED with the
// colour's name), synchronously.
void BroadcastSkinChanged(const QString& colour);
// Makes the chat windows' transfer panels the display of the file-transfer library.
void InstallTransferPanels();
// Whether a received line is an offline file's notice (its plain form, or the text of its
// rich form): such a line waits for its chat window, where it becomes a download link.
bool IsOfflineNotice(const QString& plain, const QByteArray& content);
// The link text of such a notice: the file's name and "下载" (empty: no notice).
QString OfflineNoticeLink(const QString& plain, const QByteArray& content);
// After a colleague's notice was appended to display: its link text (OfflineNoticeLink)
// becomes the download link, and a direct offer of the same file from that colleague is
// dropped (in the meeting's area when meetingId is given). Returns the file's name (empty:
// no link made).
QString TakeOfflineNotice(class QTextEdit* display, const QString& linkText, const QString& senderId,
                          const QString& meetingId = {});
