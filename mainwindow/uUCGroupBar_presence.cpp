// TUCGroupBar: presence and profile changes of colleagues, online counts.
#include "mainwindow/uUCGroupBar.h"

#include "mainwindow/DirectoryListReader.h"

TBarResult TUCGroupBar::UpdateMemberStatus(const QString& text)
{
    const directorylist::TPresence change = directorylist::ReadPresence(text);
    const QString& key = change.Key;
    const QString& zt = change.Status;
    const QString& ip = change.Ip;
    const QString& pt = change.Port;
    const QString& host = change.GatewayHost;
    bool ok = false;

    TBarNode* node = FindMemberNode(key);
    if (!node)
        return {};
    TFriendUser* user = AsFriend(node->Data.ItemData);
    if (!user)
        return {};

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

    const int image = StatusImageIndex(*user);
    SetNodeImageIndex(node, image);
    if (m_onStatusImageChanged)
        m_onStatusImageChanged({QStringLiteral("id=") + QString::number(user->ID),
                                QStringLiteral("ImageIndex=") + QString::number(image)});
    SetMemberImageIndex(key, image);

    // The online counts of the colleague's groups changed, and so may their order.
    const TNodeList nodes = m_model->MembersWithId(key);
    for (TBarNode* n : nodes)
        Touch(n->Parent());
    ResortAround(nodes);
    return {};
}

void TUCGroupBar::UpdateMemberInfo(const QString& text, int kind)
{
    if (text.isEmpty())
        return;
    if (kind == 1) {
        const directorylist::TProfile change = directorylist::ReadProfile(text);
        TBarNode* node = FindMemberNode(change.Key);
        TFriendUser* user = node ? AsFriend(node->Data.ItemData) : nullptr;
        if (user) {
            if (change.Name) {
                user->Name = *change.Name;
                SetNodeCaption(node, user->Name); // the other nodes of the colleague keep theirs
            }
            if (change.Nickname)
                user->Nickname = *change.Nickname;
            if (change.Sex && *change.Sex != user->Sex) {
                user->Sex = *change.Sex;
                SetNodeImageIndex(node, StatusImageIndex(*user));
            }
            if (change.Phone)
                user->Phone = *change.Phone;
            if (change.Mobile)
                user->Mobile = *change.Mobile;
            NodeChanged(node);
        }
    }
    RepaintAll();
}

void TUCGroupBar::SetAllOffline(bool repaint)
{
    for (TBarNode* g : m_model->Groups()) {
        bool changed = false;
        for (int i = 0; i < g->ChildCount(); ++i) {
            TBarNode* c = g->Child(i);
            TFriendUser* user = c->IsMember() ? AsFriend(c->Data.ItemData) : nullptr;
            if (!user)
                continue;
            user->Status = presence::Offline;
            c->Data.ImageIndex = StatusImageIndex(*user);
            changed = true;
        }
        if (changed) {
            MarkUnsorted(g);
            m_model->ChangedChildren(g);
            if (g->Parent())
                m_model->Changed(g);
        }
    }
    if (repaint)
        RepaintAll();
}

void TUCGroupBar::SetMemberImageIndex(const QString& id, int index)
{
    for (TBarNode* n : m_model->MembersWithId(id)) {
        if (n->Data.ImageIndex == index)
            continue;
        n->Data.ImageIndex = index;
        Touch(n);
    }
}

void TUCGroupBar::GetOnlineMembers(TMemberList& list, TBarNode* group, bool includeHidden,
                                   bool includeMobile) const
{
    list.clear();
    m_model->OnlineMembers(list, group, includeHidden, includeMobile);
}

QString TUCGroupBar::GroupCountText(TBarNode* group) const
{
    return m_model->GroupCountText(group);
}

int TUCGroupBar::FlashingChildCount(TBarNode* group) const
{
    if (!group)
        return 0;
    int n = 0;
    for (int i = 0; i < group->ChildCount(); ++i)
        if (group->Child(i)->Data.FlashState > 0)
            ++n;
    return n;
}
