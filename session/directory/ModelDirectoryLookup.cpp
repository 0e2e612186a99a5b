#include "session/directory/ModelDirectoryLookup.h"

#include "session/directory/GroupBarModel.h"

std::shared_ptr<TFriendUser> TModelDirectoryLookup::FindColleague(const QString& id) const
{
    const TBarNode* node = m_colleagues ? m_colleagues->FindMember(id) : nullptr;
    if (auto* user = node ? std::get_if<std::shared_ptr<TFriendUser>>(&node->Data.ItemData) : nullptr)
        return *user;
    return {};
}

int TModelDirectoryLookup::MeetingKind(const QString& meetingId) const
{
    const TBarNode* node = m_meetings ? m_meetings->FindMember(meetingId) : nullptr;
    return node ? node->Data.ItemKind : 0;
}

QList<std::shared_ptr<TFriendUser>> TModelDirectoryLookup::ListColleagues() const
{
    QList<std::shared_ptr<TFriendUser>> list;
    if (!m_colleagues)
        return list;
    TMemberList members;
    m_colleagues->MemberList(members, nullptr, true);
    for (const TMemberEntry& member : members)
        if (auto* user = std::get_if<std::shared_ptr<TFriendUser>>(&member.Data); user && *user)
            list.append(*user);
    return list;
}

QList<TFriendUser> TModelDirectoryLookup::OnlineColleagues() const
{
    QList<TFriendUser> online;
    if (!m_colleagues)
        return online;
    TMemberList members;
    m_colleagues->OnlineMembers(members, nullptr, true, true);
    for (const TMemberEntry& member : members)
        if (const TFriendUser* user = AsFriend(member.Data))
            online.append(*user);
    return online;
}
