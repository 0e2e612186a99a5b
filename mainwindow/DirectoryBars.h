#pragma once
// The four directories of the main window and their settings:
//
// | Setting              | ColleagueBar        | MeetingBar       | CustomerBar       | RecentBar        |
// | content              | organisation        | rooms/chats/votes| address book      | 最近联系人        |
// | SelfOwner            | itself              | -                | itself            | -                |
// | drag / accept drop   | yes / no            | no / no          | yes / yes         | no / no          |
// | sorting              | unless 排序固定="是" | off              | off               | off              |
// | hot / hot border     | E5E5E5 / D3D3D3     | same             | FFFADD / FFF9C4   | same as first    |
// | selection / border   | F2F2F2 / D3D3D3     | same             | DFF5FD / gradient | same as first    |
// (colours as $BBGGRR). Card mode is off everywhere; the small image list serves as
// small and large list; the state images are the expand arrows.
//
// The main window sets the menus (SetMenus: group, member, multi-selection, empty
// space) and the event handlers on the bars it receives:
//   ColleagueBar  PopupMenu10 / PopupMenu5 / PopupMenu10 / PopupMenu10
//   MeetingBar    PopupMenumeetingtitle / PopupMenu6 / none / PopupMenumeetingtitle
//   CustomerBar   PopupMenu1 / PopupMenu2 / PopupMenu1 / PopupMenu1
//   RecentBar     none / PopupMenu6 / none / none
#include "mainwindow/uUCGroupBar.h"

enum class TDirectoryKind { Colleague, Meeting, Customer, Recent };

// Whether the colleague directory sorts, from the server parameter 排序固定.
bool ColleagueSortEnabled(const QString& sortFixed);

// Applies the settings of one of the four directories to a bar.
void ConfigureDirectory(TUCGroupBar& bar, TDirectoryKind kind, const TDirectoryImages* smallImages,
                        const TDirectoryImages* stateImages);

// The main window's four bars, owned by the given widget (Qt parent).
struct TDirectoryBars {
    TUCGroupBar* ColleagueBar = nullptr;
    TUCGroupBar* MeetingBar = nullptr;
    TUCGroupBar* CustomerBar = nullptr;
    TUCGroupBar* RecentBar = nullptr;
};
TDirectoryBars CreateDirectoryBars(QWidget* owner, const TDirectoryImages* smallImages,
                                   const TDirectoryImages* stateImages);

#include <QObject>
#include <QTimer>
#include <functional>

class TSession;
namespace command {
struct TMeetingLists;
struct TOrganisation;
struct TPresence;
} // namespace command

// The directories listen to the session: the organisation (reply 121) goes into
// ColleagueBar, the meeting lists (122) into MeetingBar, presence changes (23, and the
// user's own after reply 123) into ColleagueBar. A list that does not load is logged and
// ends its reply (nothing after it runs); a presence change the directory cannot apply is
// logged. The open chat windows' member lists follow every presence the directory took
// (changes that come together make one redraw, PresenceRedrawMs after the first).
class TDirectoryLists : public QObject {
    Q_OBJECT
public:
    // What the main window does between the loads, in the order of the replies.
    struct THooks {
        std::function<void()> OrganisationLoaded; // after each organisation that loaded
        std::function<void()> ChatsLoaded;        // after the chat list, before the votes
    };
    TDirectoryLists(TSession& session, TUCGroupBar* colleagueBar, TUCGroupBar* meetingBar, THooks hooks = {},
                    QObject* parent = nullptr);

    bool LoadOrganisation(const command::TOrganisation& organisation);
    void LoadMeetingLists(const command::TMeetingLists& lists);
    void UpdateMemberStatus(const command::TPresence& change);
    // Presence in the directory changed (a push, a list, everybody offline): the chat
    // windows redraw their member lists shortly.
    void PresenceChanged();

    static constexpr int PresenceRedrawMs = 200;

private:
    TSession& m_session;
    TUCGroupBar* m_colleagues;
    TUCGroupBar* m_meetings;
    THooks m_hooks;
    QTimer* m_presenceRedraw;
};
