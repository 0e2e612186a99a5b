/*
 * Keeps a conversation's member list as a QList keyed by id text, and derives what the member list
 * and card show from each member's shared directory record, falling back to the id or to empty
 * values when a member has no record.
 */
#include "conversations/TalkMembers.h"

bool TTalkMemberList::AddMember(const QString& id, std::shared_ptr<TFriendUser> record)
{
    // An empty id or one already listed is refused, so every listed id is non-empty and unique.
    if (id.isEmpty() || ContainsId(id))
        return false;
    append(TTalkMember{id, std::move(record)});
    return true;
}

bool TTalkMemberList::RemoveMember(const QString& id)
{
    const int index = IndexOfId(id);
    if (index < 0)
        return false;
    removeAt(index);
    return true;
}

int TTalkMemberList::IndexOfId(const QString& id) const
{
    for (int i = 0; i < size(); ++i)
        if (at(i).Id == id)
            return i;
    return -1;
}

QStringList TTalkMemberList::Ids() const
{
    QStringList ids;
    for (const TTalkMember& member : *this)
        ids << member.Id;
    return ids;
}

QString MemberName(const TTalkMember& member)
{
    // A record with an empty name also falls back to the id.
    return member.Record && !member.Record->Name.isEmpty() ? member.Record->Name : member.Id;
}

int MemberStatus(const TTalkMember& member)
{
    return member.Record ? member.Record->Status : -1;
}

bool MemberOnline(const TTalkMember& member)
{
    const int status = MemberStatus(member);
    // Without a record the status is -1, so a member the directory does not know always counts as
    // offline.
    return status >= 0 && status != presence::Offline && status != presence::Hidden;
}

TMemberContact MemberContact(const TTalkMember& member)
{
    if (!member.Record)
        return {};
    const TFriendUser& user = *member.Record;
    return {user.Mobile, user.Phone, user.Email, user.Fax, user.GroupName};
}

QString MemberListText(const TTalkMember& member)
{
    return MemberName(member);
}
