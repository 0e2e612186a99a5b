#pragma once
// What the video-meeting room offers the other subsystems: the create window for a new
// meeting with given members, the meeting list, and the wiring of invitations to the
// session. The entries check the company's right, the proxy and the balance first and
// say why they refuse.
#include "conversations/ConversationServices.h"
#include "core/VideoMeetingItem.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QObject;
class QWidget;
class TQvAction;
class TSession;

// A new meeting with these members (the chat windows' "视频会议", the directory's
// "在线会议"): focuses the create window when one is open; refuses without the right
// ("暂未开通,请与管理员联系"), behind a proxy ("暂不支持代理") or without balance
// ("余额不足"); else opens the window in Mode 0 with the members. Returns the window
// opened, nullptr otherwise.
QWidget* OpenNewVideoMeeting(QWidget* owner, const TTalkMemberList& members);
// The meeting list ("视频会议列表"): refuses without the right or behind a proxy, focuses
// the open one, else opens it (it asks the service for the meetings at once).
QWidget* OpenVideoMeetingList(QWidget* owner);

namespace video {

// The chat windows' entry to a new meeting (OpenNewVideoMeeting), for SetVideoMeetingEntry.
std::unique_ptr<IVideoMeetingEntry> ChatEntry();

// Why a video-meeting entry refuses now (empty: it may open). balance: also require the
// account's video-meeting balance.
QString EntryRefusal(bool balance);

// The desktop's browser for the meeting pages; the user is told why when it cannot open
// one (message boxes over parent). False when the address was not opened.
bool OpenInBrowser(const QUrl& url, QWidget* parent);

// Posts an action through the current session, its outcome reported to the main window's
// common handlers; without a session the action is dropped.
void PostReported(std::unique_ptr<TQvAction> action);

// A colleague's invitation (a video meeting created with the user among its members)
// fetches the meeting from the service and shows the join prompt; the user's own new
// meeting, once the server accepted it, is passed on to its members. context bounds the
// connections.
void WireSession(TSession& session, QObject* context);
// The prompt for a meeting: kind "0" the user hosts it, "1" the user is invited (once
// per meeting; the list remembers it).
void ShowInvitation(const QString& kind, const TVideoMeetingItem& item);

} // namespace video
