#pragma once
// The popup menus of the directory trees as plain data: which entries each menu shows
// and enables for a selection, decided without a window so the rules are checked alone.
// The main window builds its QMenus from the entry names and applies these states each
// time a menu opens.
#include <QList>
#include <QString>

namespace dirmenu {

struct TEntry {
    const char* name;    // the handler's name, also the QAction's object name
    const char* caption; // as designed
};

struct TEntryState {
    QString name;
    QString caption;
    bool visible = true;
    bool enabled = true;
};
using TMenuState = QList<TEntryState>;

// The state of the named entry; a default (hidden) state when absent.
TEntryState Find(const TMenuState& menu, const char* name);

// The designed entries of each menu, in order ("-" is a separator).
QList<TEntry> ColleagueGroupEntries();  // PopupMenu10
QList<TEntry> ColleagueMemberEntries(); // PopupMenu5
QList<TEntry> MeetingGroupEntries();    // PopupMenumeetingtitle
QList<TEntry> MeetingItemEntries();     // PopupMenu6

// PopupMenu10 for the number of selected nodes.
TMenuState ColleagueGroupMenu(int selectedCount);

// What PopupMenu5 needs to know of the selected colleague.
struct TColleagueFacts {
    bool selected = false; // a colleague is selected
    bool isSelf = false;   // its id is the user's own
    QString mobile;
    QString phone;
    bool phoneRight = false; // the account's network-phone right
};
TMenuState ColleagueMemberMenu(const TColleagueFacts& facts);
// The sub-entries of 网络电话 (captions: the numbers that are long enough).
QStringList PhoneSubEntries(const TColleagueFacts& facts);

// PopupMenumeetingtitle: the selected group's list kind matters with one selection.
TMenuState MeetingGroupMenu(int selectedCount, int groupListKind);

// What PopupMenu6 needs to know of the selected item.
struct TMeetingItemFacts {
    bool selected = false;
    int kind = 0;            // 1 colleague, 2 meeting room, 3 multi-person chat, 5 recent, 6 vote
    bool isCreator = false;  // creator of the meeting or initiator of the vote
    bool videoRight = false; // the account's video-meeting right
    bool proxy = false;      // a proxy is configured
};
TMenuState MeetingItemMenu(const TMeetingItemFacts& facts);

// Commands that act on every colleague when nothing is selected ask before addressing
// more than this many recipients.
constexpr int LargeRecipientCount = 100;
bool NeedsRecipientConfirmation(int selectedCount, int recipients);

} // namespace dirmenu
