#pragma once
// What the conversations subsystem offers the other subsystems. They reach its windows
// only through these calls.
#include "conversations/ColleagueDirectoryService.h"
#include "conversations/TalkMembers.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QTextEdit;
class QWidget;
struct TChatLine;

// Chat windows ------------------------------------------------------------------------------
// The windows open owned by owner and register in OpenWindows when shown; an open one is
// found there under its key (TForm_othertalk, TForm_meetingtalk).

// A colleague's chat: shown with the chat's unread lines and the right panel.
void OpenColleagueChat(QWidget* owner, const QString& id, const std::shared_ptr<TFriendUser>& record);
// A colleague's chat opened to send a file: the unread lines in black, then the file dialog.
void OpenColleagueChatToSendFile(QWidget* owner, const QString& id,
                                 const std::shared_ptr<TFriendUser>& record);
// A file offer of the colleague in its open chat, or in a new one shown for it.
void ShowColleagueFileOffer(QWidget* owner, const QString& id, const std::shared_ptr<TFriendUser>& record,
                            const QString& offerKey, qint64 senderId);
// The chat of a department with these members (key: caption + group id); false when
// there are none.
bool OpenDepartmentChat(QWidget* owner, const QString& departmentKey, const TTalkMemberList& members);

// A meeting room or multi-person chat as its window shows it.
struct TMeetingChat {
    QString Id;
    QString Title;
    qint64 CreatorId = 0;
    bool Fixed = false;
    bool MultiPerson = false; // a multi-person chat, else a meeting room
    TTalkMemberList Members;
};
// Opens the meeting's chat: its unread lines, the right panel when no transfer of the
// meeting runs, activated.
void OpenMeetingChat(QWidget* owner, const TMeetingChat& meeting);
// The meeting's chat window made but not shown (the preview decides whether it opens).
QWidget* CreateMeetingChat(QWidget* owner, const TMeetingChat& meeting);
// Shows a file offer of a sender in such a window, showing the window.
void ShowMeetingFileOffer(QWidget* chat, qint64 senderId);

// A line of a chat (chatKey: its key among the conversations) appended to the preview's
// display: the header in red with a "回复" link to the sender, or for a group chat to the chat
// named "会议室(title)" / "多人会话(title)" before the sender's name, then the content.
void AppendPreviewLine(QTextEdit* display, const QString& chatKey, const TChatLine& line,
                       bool multiPerson = false, const QString& title = {});

// The preview ("预览") and the arrival pop-up ("新消息") -----------------------------------
// Conversations are named by entry keys ("1:"/"2:" + id, as the main window gives them).

// Shows the unread lines of these conversations in the one preview (the open one, or a new
// one). render appends a conversation's lines to the display and says how many it showed,
// nullopt for a key that names nothing; a new preview that shows nothing is not kept.
// open opens a conversation ("回复全部").
void PreviewConversations(
    const QStringList& keys,
    const std::function<std::optional<int>(const QString& key, QTextEdit* display)>& render,
    std::function<void(const QString& key)> open);

// What the arrival pop-up asks of the main window.
struct TArrivalPopupHooks {
    // The entry key of every waiting message, in order (one per message).
    std::function<QStringList()> PendingSource;
    // Sets a button's caption for an entry; the button's tool tip holds the count.
    std::function<void(QAbstractButton* button, const QString& key)> FitContactButton;
    // Removes every waiting entry of a conversation.
    std::function<void(const QString& key)> RemovePending;
    // Opens the conversation (which also takes its waiting entries).
    std::function<void(const QString& key)> OpenConversation;
    // Shows the waiting messages of the conversations in the preview.
    std::function<void(const QStringList& keys)> PreviewConversations;
    // Runs after the pop-up hid itself.
    std::function<void()> OnHidden;
};
// The pop-up as the main window drives it: it hears of new entries by WM_NEW_MESSAGE and of
// meetings that left by WM_MEETING_REMOVED (the key as the record), sent to Widget().
class IArrivalPopup {
public:
    static constexpr int Width = 192;

    virtual ~IArrivalPopup() = default;
    virtual QWidget* Widget() = 0;
    // Set while every conversation opens or is previewed at once: new entries wait.
    virtual bool IsBusy() const = 0;
    // One button per waiting conversation; closes when nothing waits.
    virtual void RebuildList() = 0;
    // Closes at once (no delay after the mouse left).
    virtual void CloseNow() = 0;
};
// The one pop-up of the main window, made hidden.
IArrivalPopup* CreateArrivalPopup(QWidget* owner, TArrivalPopupHooks hooks);
// The pop-up behind a widget made by CreateArrivalPopup, or nullptr.
IArrivalPopup* ArrivalPopupOf(QWidget* widget);

// Rich forms of messages -----------------------------------------------------------------------
// The rich form rebuilt from a received plain form (faces for the codes, message indent),
// for a message that came without one. Faces become pictures while the rich form stays under
// MaxRichFormBytes (the bound of a sent line); the codes past it stay text.
QByteArray RichFormFromPlainText(const QString& plain);
// The rich form of a text written in format (the control's default without one), every
// paragraph indented like a message, as a rich-edit control streams it out.
QByteArray IndentedRichForm(const QString& text, const std::optional<QTextCharFormat>& format = std::nullopt);

// Makes the one emoticon picker every chat window shares, owned by owner, unless it
// exists already.
void CreateEmoticonPicker(QWidget* owner);

// "多人会话" of a one-to-one chat: the participant chooser for a multi-person chat named
// after its members, the chat's members (its colleague, or every member of a department
// window) already chosen. One colleague chosen: that colleague's chat opens (unless it is one
// of the members); more: the new chat's window opens as soon as the meeting directory lists
// it (up to 6 seconds) and parent closes.
void OpenMultiPersonChat(QWidget* parent, const TTalkMemberList& members);
// "会议室" with the colleagues selected in the directory: the participant chooser for a
// meeting room with them chosen; fewer than two: "必须两人以上创建会议室".
void OpenMeetingRoomChooser(QWidget* parent, const TTalkMemberList& selected);
// "创建会议" of the meeting directory: the participant chooser for a new meeting room,
// nobody chosen yet.
void OpenNewMeetingChooser(QWidget* parent);
// "视频会议" / "创建视频会议" of the chat windows: a new video meeting with these members.
// The video-meeting room implements the entry; the program gives it with
// SetVideoMeetingEntry when it wires the subsystems (without one the buttons do nothing).
class IVideoMeetingEntry {
public:
    virtual ~IVideoMeetingEntry() = default;
    virtual void OpenNew(QWidget* parent, const TTalkMemberList& members) = 0;
};
// Gives the entry (nullptr: none); the one given before goes.
void SetVideoMeetingEntry(std::unique_ptr<IVideoMeetingEntry> entry);
void OpenVideoMeeting(QWidget* parent, const TTalkMemberList& members);
// The participant chooser picking a video meeting's members (modal, everyone removable):
// true when the user confirmed, members then replaced by the choice.
bool PickVideoMeetingMembers(QWidget* parent, TTalkMemberList& members);

// The history viewer ("查看历史记录"); it lists the directories as ColleagueDirectory() gives
// them when it opens. ---------------------------------------------

// Opens the one history viewer with a contact key (a colleague id, a meeting id, or "0")
// and, when pageIndex >= 0, that tab page; an open viewer is only focused.
QWidget* OpenTalkHistoryViewer(QWidget* owner, const QString& contactKey, int pageIndex = -1);
// Tells every open chat window that the skin colour changed (WM_SKIN_CHANGED with the
// colour's name), synchronously.
void BroadcastSkinChanged(const QString& colour);
// Every open chat window redraws its member list and "人员名单 (n/m)" from the members'
// records, which the directory keeps current: called when presence changed.
void RefreshChatMembers();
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
