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

#include "session/ServerDispatch.h"

// The dispatcher's road to the directories: the organisation into ColleagueBar, the
// meeting lists into MeetingBar, presence changes into ColleagueBar. A list that fails
// to load answers false with the reason.
class TDirectoryListsAdapter : public IDirectoryLists {
public:
    TDirectoryListsAdapter(TUCGroupBar* colleagueBar, TUCGroupBar* meetingBar)
        : m_colleagues(colleagueBar), m_meetings(meetingBar)
    {
    }
    bool LoadOrganisation(const QString& ownGateway, const QString& body, QString& error) override;
    bool LoadMeetingList(const QString& document, int kind, QString& error) override;
    bool UpdateMemberStatus(const command::TPresence& change) override;

private:
    TUCGroupBar* m_colleagues;
    TUCGroupBar* m_meetings;
};
