// The entries of the video-meeting room: checks, the two windows, the browser and posting.
#include "services/video/VideoServices.h"

#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_BaseClass.h"
#include "platform/DesktopOpen.h"
#include "platform/MessageBox.h"
#include "services/video/w_createvideomeeting.h"
#include "services/video/w_videomeetinglist.h"
#include "session/Session.h"

#include <QUrl>

namespace {

// Adapter handed out by ChatEntry: each OpenNew call opens a new-meeting window through
// OpenNewVideoMeeting and ignores the window it returns.
class TChatEntry : public IVideoMeetingEntry {
public:
    void OpenNew(QWidget* parent, const TTalkMemberList& members) override
    {
        OpenNewVideoMeeting(parent, members);
    }
};

} // namespace

namespace video {

std::unique_ptr<IVideoMeetingEntry> ChatEntry()
{
    return std::make_unique<TChatEntry>();
}

// The checks run in a fixed order and the first failure wins: a missing client or right, then any
// proxy, then the balance, but only when balance is true.
QString EntryRefusal(bool balance)
{
    if (!QvClient || !QvClient->VideoMeetingEnabled)
        return QStringLiteral("暂未开通,请与管理员联系");
    if (ProxyClass != 0)
        return QStringLiteral("暂不支持代理");
    if (balance && !QvClient->VideoMeetingOk)
        return QStringLiteral("余额不足");
    return {};
}

bool OpenInBrowser(const QUrl& url, QWidget* parent)
{
    return desktop::Open(url, parent, QStringLiteral("视频会议"), desktop::Web);
}

void PostReported(std::unique_ptr<TQvAction> action)
{
    // With a session, the outcome goes to its reporting path; without one, the action is still
    // posted straight through the client, and with neither nothing is sent.
    if (TSession* session = CurrentSession())
        session->PostReported(std::move(action));
    else if (QvClient)
        QvClient->PostAction(std::move(action));
}

} // namespace video

QWidget* OpenNewVideoMeeting(QWidget* owner, const TTalkMemberList& members)
{
    // An already open create window is brought forward before any check, so a second request shows
    // no refusal.
    if (FocusOpenWindow(QStringLiteral("创建修改视频会议")))
        return nullptr;
    if (const QString refusal = video::EntryRefusal(true); !refusal.isEmpty()) {
        TSkinMessage::Show(owner, refusal);
        return nullptr;
    }
    auto* window = new TForm_createvideomeeting(owner);
    // Mode and members are set before show() because the window reads Mode only on its first show.
    window->Mode = 0;
    window->SetMembers(members);
    window->show();
    return window;
}

QWidget* OpenVideoMeetingList(QWidget* owner)
{
    // Unlike the create window, the list is checked before looking for an open one, and it never
    // needs balance.
    if (const QString refusal = video::EntryRefusal(false); !refusal.isEmpty()) {
        TSkinMessage::Show(owner, refusal);
        return nullptr;
    }
    if (FocusOpenWindow(QStringLiteral("视频会议列表")))
        return nullptr;
    auto* window = new TForm_videomeetinglist(owner);
    window->show();
    return window;
}
