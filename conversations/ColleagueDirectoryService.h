#pragma once
// What the conversations ask of the main window's colleague directory: its levels (for the
// participant chooser's browsing), the members of a group, the colleagues a drag from the
// directory carries, the pictures it shows colleagues with and the directories as the history
// viewer lists them (IColleagueDirectory, which the main window implements and gives with
// SetColleagueDirectory). The commands on one colleague (files, details,
// history, SMS) are signals of ChatRequests() (session/ChatRequests.h).
#include "conversations/TalkMembers.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <memory>
#include <vector>

class QMimeData;

// One entry of a directory level.
struct TDirectoryEntry {
    enum Kind { Back, Group, Member };
    Kind EntryKind = Member;
    QString Caption;
    // Back: the group the entry leads back to; Group: the group's id; Member: the colleague id.
    QString Key;
    std::shared_ptr<TFriendUser> Record; // members only
    // Members of the address book (the recipient picker's customer modes): the customer;
    // Key is then its mobile or fax number.
    std::shared_ptr<TCustomerUser> Customer = {};
};

// A leaf of the history viewer's contact tree: a colleague (id: decimal id, empty for a leaf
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

class IColleagueDirectory {
public:
    virtual ~IColleagueDirectory() = default;
    // A level: without a group id the top-level groups; with one, the back entry (when the
    // group is not a top-level one), its subgroups, then its members, each in tree order.
    virtual QList<TDirectoryEntry> Level(const QString& groupId) const = 0;
    // Every member of a group and of its subgroups, each once.
    virtual TTalkMemberList GroupMembers(const QString& groupId) const = 0;
    // The colleagues a drag carries when it comes from the colleague directory (groups
    // expanded); empty for any other drag.
    virtual QStringList DraggedColleagues(const QMimeData* mime) const = 0;
    // The directory's picture of the index (ContactImageIndex); null when it has none.
    virtual QPixmap ContactPicture(int index) const = 0;
    // The colleague groups and the meeting groups as they are now.
    virtual THistoryDirectory HistoryDirectory() const = 0;
};

// The directory of the process (main thread), or none: then the chooser lists the colleagues
// of DirectoryLookup() in one level, groups have no members, no drag carries colleagues, the
// lists of people show no pictures and the history viewer's contact tree stays empty.
const IColleagueDirectory* ColleagueDirectory();
// Gives the directory (nullptr: none); the one given before goes.
void SetColleagueDirectory(std::unique_ptr<IColleagueDirectory> directory);

// The participant chooser's lists without the dialog: the directory level shown on the
// left (browsed group by group with a back entry), the chosen entries on the right
// (colleagues and whole groups, each once) and the members they stand for.
class TParticipantChooser {
public:
    // Another directory to browse (the address book): its levels as TColleagueDirectory's
    // Level, and the member entries of a group and its subgroups.
    struct TSource {
        std::function<QList<TDirectoryEntry>(const QString& groupId)> Level;
        std::function<QList<TDirectoryEntry>(const QString& groupId)> GroupMembers;
    };
    TSource Source;

    const QList<TDirectoryEntry>& Left() const { return m_left; }
    const QList<TDirectoryEntry>& Right() const { return m_right; }
    // The group shown on the left (empty: the top level).
    const QString& ShownGroup() const { return m_shown; }

    // Entries already chosen may be removed (else only groups and colleagues added here).
    bool MayRemove = false;

    // Shows the top level (empty id) or the content of a group on the left.
    void ShowLevel(const QString& groupId);
    // A double click on a left entry: a group opens, the back entry goes up, a colleague
    // is chosen. False for an index out of range.
    bool OpenLeft(int index);
    // Chooses a left entry: a group or colleague once; the back entry never. True when added.
    bool AddToChosen(const TDirectoryEntry& entry);
    // The members the caller chose before the dialog opened.
    void Prefill(const TTalkMemberList& members);
    void Prefill(const QList<TDirectoryEntry>& members);
    // Whether a right entry may go: a group always, a colleague with MayRemove or when it
    // was added in this dialog.
    bool CanRemove(int index) const;
    // Removes the right entries at these indexes that may go; true when any went.
    bool RemoveChosen(QList<int> indexes);
    void RemoveAll();

    // The chosen colleagues in order, groups resolved to their members, each once.
    TTalkMemberList Resolve() const;
    // The chosen member entries of the source in order, groups expanded, each record once.
    QList<TDirectoryEntry> ResolveEntries() const;

private:
    int IndexOfChosen(TDirectoryEntry::Kind kind, const QString& key) const;

    QList<TDirectoryEntry> m_left;
    QList<TDirectoryEntry> m_right;
    QStringList m_prefilled;
    QString m_shown;
};
