/*
 * Keeps the participant chooser's two lists. ShowLevel fills the left list from Source, the
 * colleague directory or a flat colleague list. OpenLeft, AddToChosen and Prefill all add to the
 * right list through AddToChosen, so each kind-and-key pair appears there at most once. Keys added
 * by Prefill are remembered, so CanRemove and RemoveChosen keep them unless MayRemove is set.
 * Resolve expands groups through the colleague directory, and ResolveEntries expands them through
 * Source.
 */
#include "conversations/ColleagueDirectoryService.h"

#include "session/DirectoryLookup.h"

#include <algorithm>

void TParticipantChooser::ShowLevel(const QString& groupId)
{
    m_shown = groupId;
    if (Source.Level) {
        m_left = Source.Level(groupId);
        return;
    }
    // Source's levels take precedence over the colleague directory; without either, the left list
    // is the lookup's colleagues as members keyed by their decimal ID.
    if (const IColleagueDirectory* directory = ColleagueDirectory()) {
        m_left = directory->Level(groupId);
        return;
    }
    // Without the directory's levels: its colleagues in one flat list.
    m_left.clear();
    const IDirectoryLookup* lookup = DirectoryLookup();
    if (!lookup)
        return;
    for (const std::shared_ptr<TFriendUser>& user : lookup->ListColleagues()) {
        const TTalkMember member{QString::number(user->ID), user};
        m_left.append({TDirectoryEntry::Member, MemberName(member), member.Id, member.Record});
    }
}

bool TParticipantChooser::OpenLeft(int index)
{
    if (index < 0 || index >= m_left.size())
        return false;
    // This is a copy because ShowLevel replaces m_left, and a reference into it would then dangle.
    const TDirectoryEntry entry = m_left.at(index);
    switch (entry.EntryKind) {
    case TDirectoryEntry::Group:
    case TDirectoryEntry::Back:
        ShowLevel(entry.Key);
        break;
    case TDirectoryEntry::Member:
        AddToChosen(entry);
        break;
    }
    return true;
}

int TParticipantChooser::IndexOfChosen(TDirectoryEntry::Kind kind, const QString& key) const
{
    for (int i = 0; i < m_right.size(); ++i)
        if (m_right.at(i).EntryKind == kind && m_right.at(i).Key == key)
            return i;
    return -1;
}

bool TParticipantChooser::AddToChosen(const TDirectoryEntry& entry)
{
    // A member without a key (a customer without a number) is chosen once, like any key.
    if (entry.EntryKind == TDirectoryEntry::Back ||
        (entry.Key.isEmpty() && entry.EntryKind != TDirectoryEntry::Member))
        return false;
    // Matching needs both kind and key, so a group and a member that share a key can both be
    // chosen.
    if (IndexOfChosen(entry.EntryKind, entry.Key) >= 0)
        return false;
    m_right.append(entry);
    return true;
}

void TParticipantChooser::Prefill(const TTalkMemberList& members)
{
    QList<TDirectoryEntry> entries;
    for (const TTalkMember& member : members)
        entries.append({TDirectoryEntry::Member, MemberName(member), member.Id, member.Record});
    Prefill(entries);
}

void TParticipantChooser::Prefill(const QList<TDirectoryEntry>& members)
{
    // Only members that were actually added are marked as prefilled, so a duplicate in the list,
    // or a key already chosen, gets no mark.
    for (const TDirectoryEntry& entry : members)
        if (entry.EntryKind == TDirectoryEntry::Member && AddToChosen(entry))
            m_prefilled << entry.Key;
}

bool TParticipantChooser::CanRemove(int index) const
{
    if (index < 0 || index >= m_right.size())
        return false;
    const TDirectoryEntry& entry = m_right.at(index);
    return MayRemove || entry.EntryKind == TDirectoryEntry::Group || !m_prefilled.contains(entry.Key);
}

bool TParticipantChooser::RemoveChosen(QList<int> indexes)
{
    // Removal runs from the highest index down, so each removal leaves the lower indexes in place;
    // duplicates are dropped so one index cannot remove two entries. Example: {1, 3, 1} becomes
    // {3, 1}.
    std::sort(indexes.begin(), indexes.end(), std::greater<int>());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    bool removed = false;
    for (int index : indexes) {
        if (!CanRemove(index))
            continue;
        m_right.removeAt(index);
        removed = true;
    }
    return removed;
}

void TParticipantChooser::RemoveAll()
{
    m_right.clear();
}

TTalkMemberList TParticipantChooser::Resolve() const
{
    TTalkMemberList members;
    // Groups are expanded only through the colleague directory, not Source; without a directory a
    // chosen group adds nothing.
    const IColleagueDirectory* directory = ColleagueDirectory();
    for (const TDirectoryEntry& entry : m_right) {
        if (entry.EntryKind == TDirectoryEntry::Member) {
            members.AddMember(entry.Key, entry.Record);
        } else if (entry.EntryKind == TDirectoryEntry::Group && directory) {
            for (const TTalkMember& member : directory->GroupMembers(entry.Key))
                members.AddMember(member.Id, member.Record);
        }
    }
    return members;
}

QList<TDirectoryEntry> TParticipantChooser::ResolveEntries() const
{
    QList<TDirectoryEntry> members;
    QList<const void*> held;
    auto add = [&](const TDirectoryEntry& entry) {
        // Records are told apart by pointer, using the customer one before the general one. An
        // entry with neither is dropped, and a member reached twice through groups is kept once.
        const void* record = entry.Customer ? static_cast<const void*>(entry.Customer.get())
                                            : static_cast<const void*>(entry.Record.get());
        if (!record || held.contains(record))
            return;
        held.append(record);
        members.append(entry);
    };
    // Without Source.GroupMembers a chosen group adds nothing here.
    for (const TDirectoryEntry& entry : m_right) {
        if (entry.EntryKind == TDirectoryEntry::Member)
            add(entry);
        else if (entry.EntryKind == TDirectoryEntry::Group && Source.GroupMembers)
            for (const TDirectoryEntry& member : Source.GroupMembers(entry.Key))
                add(member);
    }
    return members;
}
