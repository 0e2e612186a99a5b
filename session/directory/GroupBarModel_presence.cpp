// TGroupBarModel: presence and profile changes of colleagues.
#include "session/directory/GroupBarModel.h"

#include "core/DisplayBounds.h"
#include "session/commands/Presence.h"
#include "session/commands/ProfileChange.h"

// Text that does not decode is handled as a default-constructed presence.
TBarResult TGroupBarModel::UpdateMemberStatus(const QString& text)
{
    return UpdateMemberStatus(command::DecodePresence(text).value_or(command::TPresence{}));
}

TBarResult TGroupBarModel::UpdateMemberStatus(const command::TPresence& change)
{
    const QString& key = change.Key;
    const QString& zt = change.Status;
    const QString& ip = change.Ip;
    const QString& pt = change.Port;
    const QString& host = change.GatewayHost;
    bool ok = false;

    TBarNode* node = FindMember(key);
    if (!node)
        return {};
    TFriendUser* user = AsFriend(node->Data.ItemData);
    if (!user)
        return {};

    // Status code "1" or an empty address keeps the stored address and port and clears SameLan.
    // Any other change takes the address, port and gateway comparison from the change.
    if (zt != QLatin1String("1") && !ip.isEmpty()) {
        user->IP = ip;
        const int port = pt.toInt(&ok);
        if (!ok)
            return TBarResult::Fail(QStringLiteral("'%1' is not a valid integer value").arg(pt));
        user->Port = port;
        user->SameLan = host == m_ownGateway;
    } else {
        user->SameLan = false;
    }
    const int status = zt.toInt(&ok);
    if (!ok)
        return TBarResult::Fail(QStringLiteral("'%1' is not a valid integer value").arg(zt));
    user->Status = status;

    // The picture follows the new status. It is set on this node, reported through the callback as
    // "id=" and "ImageIndex=" texts, then copied to every other node with the same id.
    const int image = ::StatusImageIndex(*user);
    SetImageIndex(node, image);
    if (m_onStatusImageChanged)
        m_onStatusImageChanged({QStringLiteral("id=") + QString::number(user->ID),
                                QStringLiteral("ImageIndex=") + QString::number(image)});
    SetMemberImageIndex(key, image);

    // The online counts of the colleague's groups changed, and so may their order.
    const TNodeList nodes = MembersWithId(key);
    // Touch either queues each parent in the running batch or announces it changed. ResortAround
    // then re-places these nodes within their levels.
    for (TBarNode* n : nodes)
        Touch(n->Parent());
    ResortAround(nodes);
    return {};
}

void TGroupBarModel::UpdateMemberInfo(const command::TProfileChange& change)
{
    // The id is turned into decimal text as LoadOrganisation keys nodes, so "007" finds the member
    // keyed "7". An id that does not parse becomes "0".
    TBarNode* node = FindMember(QString::number(change.Id.toLongLong()));
    TFriendUser* user = node ? AsFriend(node->Data.ItemData) : nullptr;
    if (!user)
        return;
    using displaybounds::Bounded;
    using displaybounds::WholeChars;
    // Only fields present in the change are written. Only the name changes a caption, and only a
    // different sex picks a new picture.
    if (change.Name) {
        user->Name = Bounded(*change.Name, WholeChars);
        SetCaption(node, user->Name); // the other nodes of the colleague keep theirs
    }
    if (change.Nickname)
        user->Nickname = Bounded(*change.Nickname, WholeChars);
    if (change.Sex && *change.Sex != user->Sex) {
        user->Sex = *change.Sex;
        SetImageIndex(node, ::StatusImageIndex(*user));
    }
    if (change.Phone)
        user->Phone = Bounded(*change.Phone, WholeChars);
    if (change.Mobile)
        user->Mobile = Bounded(*change.Mobile, WholeChars);
    Changed(node);
}

void TGroupBarModel::SetAllOffline()
{
    // Each member of each registered group that holds a colleague record goes offline. A group
    // with such members is queued for sorting, its rows are announced, and so is its own row when
    // it has a parent.
    for (TBarNode* g : m_groups) {
        bool changed = false;
        for (int i = 0; i < g->ChildCount(); ++i) {
            TBarNode* c = g->Child(i);
            TFriendUser* user = c->IsMember() ? AsFriend(c->Data.ItemData) : nullptr;
            if (!user)
                continue;
            user->Status = presence::Offline;
            c->Data.ImageIndex = ::StatusImageIndex(*user);
            changed = true;
        }
        if (changed) {
            MarkUnsorted(g);
            ChangedChildren(g);
            if (g->Parent())
                Changed(g);
        }
    }
}

void TGroupBarModel::SetMemberImageIndex(const QString& id, int index)
{
    // Nodes already showing the index are skipped, so Touch runs only for real changes.
    for (TBarNode* n : MembersWithId(id)) {
        if (n->Data.ImageIndex == index)
            continue;
        n->Data.ImageIndex = index;
        Touch(n);
    }
}
