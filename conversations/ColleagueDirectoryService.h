#pragma once
// What the group conversations ask of the main window's colleague directory: its levels
// (for the participant chooser's browsing), the members of a group, the colleagues a drag
// from the directory carries, and the commands on one colleague. The main window sets
// these hooks when it enters its main user interface; an unset hook gives nothing.
#include "conversations/TalkMembers.h"

#include <QList>
#include <QString>
#include <functional>

class QMimeData;
class QWidget;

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

struct TColleagueDirectory {
    // A level: without a group id the top-level groups; with one, the back entry (when the
    // group is not a top-level one), its subgroups, then its members, each in tree order.
    std::function<QList<TDirectoryEntry>(const QString& groupId)> Level;
    // Every member of a group and of its subgroups, each once.
    std::function<TTalkMemberList(const QString& groupId)> GroupMembers;
    // The colleagues a drag carries when it comes from the colleague directory (groups
    // expanded); empty for any other drag.
    std::function<QStringList(const QMimeData* mime)> DraggedColleagues;
    // A command of the member menus on one colleague: "N10" send a file, "N11" details,
    // "N12" history, "N13" phone call, "N9" SMS. False when the directory lacks the colleague.
    std::function<bool(QWidget* parent, const QString& id, const QString& command)> ColleagueCommand;
    // A chat's "发送短信" to several members: the single-SMS window to their mobile numbers.
    std::function<void(QWidget* parent, const TTalkMemberList& members)> SendSms;
};

// The one set of hooks of the process.
TColleagueDirectory& ColleagueDirectory();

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
