/*
 * Answers directory queries from the colleague and meeting trees: a colleague's record by id, a
 * meeting's item kind, all colleague records, and a copy of the online colleagues. Each method
 * checks its tree first. An absent tree gives an empty pointer, kind 0 or an empty list.
 */
#include "mainwindow/BarsDirectoryLookup.h"

#include "mainwindow/uUCGroupBar.h"

std::shared_ptr<TFriendUser> TDirectoryLookup::FindColleague(const QString& id) const
{
    TGroupBarNodeData* data = m_colleagues ? m_colleagues->FindMemberData(id) : nullptr;
    if (auto* user = data ? std::get_if<std::shared_ptr<TFriendUser>>(&data->ItemData) : nullptr)
        return *user;
    return {};
}

int TDirectoryLookup::MeetingKind(const QString& meetingId) const
{
    TGroupBarNodeData* data = m_meetings ? m_meetings->FindMemberData(meetingId) : nullptr;
    // A meeting id that is not in the tree also gives kind 0.
    return data ? data->ItemKind : 0;
}

QList<std::shared_ptr<TFriendUser>> TDirectoryLookup::ListColleagues() const
{
    QList<std::shared_ptr<TFriendUser>> list;
    if (!m_colleagues)
        return list;
    TMemberList members;
    m_colleagues->GetMemberList(members, nullptr, true);
    // Entries whose data holds no colleague record, or a null record, are left out.
    for (const TMemberEntry& member : members)
        if (auto* user = std::get_if<std::shared_ptr<TFriendUser>>(&member.Data); user && *user)
            list.append(*user);
    return list;
}

QList<TFriendUser> TDirectoryLookup::OnlineColleagues() const
{
    return m_colleagues ? m_colleagues->SnapshotOnlineMembers(true, true) : QList<TFriendUser>();
}
