#include "session/directory/RecentContacts.h"

#include "core/QvDb.h"
#include "session/directory/GroupBarModel.h"

namespace {

bool logReady(const TQvDatabase* db)
{
    return db && !db->LogConnection.isEmpty();
}

QString bracketed(const QString& id)
{
    return u'[' + id + u']';
}

} // namespace

TBarNode* TRecentContacts::Group() const
{
    return m_recent.FindGroupByCaption(RecentGroupCaption);
}

void TRecentContacts::Add(TBarNode* group, const QString& rawId, bool store, TQvDatabase* db)
{
    const QString id = rawId.trimmed();
    if (id.isEmpty())
        return;
    if (!group)
        group = Group();
    if (!group)
        return;

    auto storeRow = [&](bool replace) {
        if (!store || !logReady(db) || (replace && id == m_newestStored))
            return;
        m_newestStored = id;
        if (replace)
            db->ExecSQL(db->LogConnection, QStringLiteral("delete from 最近联系人表 where id=?"), {id});
        db->ExecSQL(db->LogConnection, QStringLiteral("insert into 最近联系人表(id) values(?)"), {id});
    };

    const QString key = bracketed(id);
    for (int i = 0; i < group->ChildCount(); ++i) {
        TBarNode* existing = group->Child(i);
        if (existing->IsMember() && existing->Data.ID().compare(key, Qt::CaseInsensitive) == 0) {
            if (i != 0) {
                m_recent.Move(existing, group, 0);
                m_recent.MarkUnsorted(group);
            }
            storeRow(true);
            return;
        }
    }

    TBarNode* source = m_colleagues.FindMember(id);
    if (!source)
        source = m_meetings.FindMember(id);
    if (!source)
        return;

    TBarNode* node = m_recent.InsertMemberAt(group, 0, source->Data.Caption); // the newest first
    if (!node)
        return;
    TGroupBarNodeData* data = &node->Data;
    data->ImageIndex = source->Data.ImageIndex;
    data->ItemKind = source->Data.ItemKind;
    node->ListKind = source->ListKind;
    if (const TFriendUser* user = AsFriend(source->Data.ItemData)) {
        auto copy = std::make_shared<TFriendUser>();
        copy->ID = user->ID;
        copy->Name = user->Name;
        copy->Mobile = user->Mobile;
        data->ItemData = copy;
    } else if (const TMeetingData* meeting = AsMeeting(source->Data.ItemData)) {
        data->ItemData = std::make_shared<TMeetingData>(*meeting);
    } else if (const TTicketData* ticket = AsTicket(source->Data.ItemData)) {
        data->ItemData = std::make_shared<TTicketData>(*ticket);
    }
    m_recent.SetID(node, key);
    m_recent.Changed(node);
    storeRow(false);
}

bool TRecentContacts::Load(TQvDatabase* db)
{
    if (Group())
        return false;
    TBarNode* group = m_recent.AddGroup(RecentGroupCaption);
    if (!group)
        return false;
    group->ListKind = 5;
    if (!logReady(db))
        return true;
    const TDbRows rows = db->Query(
        db->LogConnection,
        QStringLiteral("select top %1 * from 最近联系人表 order by 记录编号 desc").arg(RecentLoadLimit));
    if (!rows.ok)
        return true;
    // Oldest of the newest first: each entry goes to the top, so the newest ends there.
    for (auto it = rows.rows.rbegin(); it != rows.rows.rend(); ++it) {
        const int column = rows.columnIndex(QStringLiteral("id"));
        if (column >= 0)
            Add(group, (*it)[column].toString(), false, db);
    }
    return true;
}

void TRecentContacts::Clear(TQvDatabase* db)
{
    m_newestStored.clear();
    if (logReady(db))
        db->ExecSQL(db->LogConnection, QStringLiteral("delete from 最近联系人表"));
    if (TBarNode* group = Group())
        while (group->ChildCount() > 0)
            m_recent.DeleteMember(group->Child(0));
}

QStringList TRecentContacts::Ids() const
{
    QStringList ids;
    if (TBarNode* group = Group())
        for (int i = 0; i < group->ChildCount(); ++i) {
            const QString id = group->Child(i)->Data.ID();
            ids << id.mid(1, id.size() - 2);
        }
    return ids;
}
