#pragma once
// The participant chooser's lists without the dialog: the directory level shown on the
// left (browsed group by group with a back entry), the chosen entries on the right
// (colleagues and whole groups, each once) and the members they stand for. The lists
// browse the colleague directory unless a source of other levels is given.
#include "conversations/ColleagueDirectoryService.h"

#include <functional>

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
