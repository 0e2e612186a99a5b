// TUCGroupBar: presence and profile changes of colleagues, online counts.
#include "mainwindow/uUCGroupBar.h"

#include "core/u_Utils.h"
#include "platform/Gbk.h"

#include <optional>

namespace {

// A tag's value when both its opening and its closing tag occur (GetXmlTagText rules).
std::optional<QString> TagValue(const QString& text, const QString& tag)
{
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    const qsizetype a = text.indexOf(open);
    const qsizetype b = text.indexOf(close);
    if (a < 0 || b < a + open.size())
        return std::nullopt;
    return GetXmlTagText(text, tag);
}

QString TagText(const QString& text, const QString& tag)
{
    return GetXmlTagText(text, tag);
}

QString DecodeBase64(const QString& text)
{
    return gbk::decode(QByteArray::fromBase64(text.toLatin1()));
}

QString GatewayHost(const QString& gip)
{
    const QString cut = gip.left(std::max<qsizetype>(0, gip.size() - 1));
    const qsizetype colon = cut.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : cut.left(colon);
}

} // namespace

TBarResult TUCGroupBar::UpdateMemberStatus(const QString& text)
{
    bool ok = false;
    const qint64 id = TagText(text, QStringLiteral("本人id")).toLongLong(&ok);
    const QString key = QString::number(ok ? id : 0);
    const QString zt = TagText(text, QStringLiteral("zt"));
    const QString ip = TagText(text, QStringLiteral("ip"));
    const QString pt = TagText(text, QStringLiteral("pt"));
    const QString host = GatewayHost(TagText(text, QStringLiteral("gip")));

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
        bool ok = false;
        const qint64 id = TagText(text, QStringLiteral("id")).toLongLong(&ok);
        TBarNode* node = FindMemberNode(QString::number(ok ? id : 0));
        TFriendUser* user = node ? AsFriend(node->Data.ItemData) : nullptr;
        if (user) {
            if (auto v = TagValue(text, QStringLiteral("姓名"))) {
                user->Name = DecodeBase64(*v);
                SetNodeCaption(node, user->Name); // the other nodes of the colleague keep theirs
            }
            if (auto v = TagValue(text, QStringLiteral("昵称")))
                user->Nickname = DecodeBase64(*v);
            if (auto v = TagValue(text, QStringLiteral("性别")); v && *v != user->Sex) {
                user->Sex = *v;
                SetNodeImageIndex(node, StatusImageIndex(*user));
            }
            if (auto v = TagValue(text, QStringLiteral("电话")))
                user->Phone = DecodeBase64(*v);
            if (auto v = TagValue(text, QStringLiteral("手机")))
                user->Mobile = DecodeBase64(*v);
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
    auto scan = [&](TBarNode* g) {
        for (int i = 0; i < g->ChildCount(); ++i) {
            TBarNode* c = g->Child(i);
            if (c->Data.ItemKind != itemkind::Colleague)
                continue;
            const TFriendUser* user = AsFriend(c->Data.ItemData);
            if (!user)
                continue;
            const int s = user->Status;
            if (s == presence::Online || s == presence::Away || s == 4 ||
                (s == presence::Hidden && includeHidden) || (s == presence::Mobile && includeMobile))
                list.append({c->Data.ID(), c->Data.ItemData});
        }
    };
    if (group) {
        scan(group);
        return;
    }
    for (TBarNode* g : m_model->Groups())
        scan(g);
}

QString TUCGroupBar::GroupCountText(TBarNode* group) const
{
    if (!group)
        return {};
    int total = 0;
    for (int i = 0; i < group->ChildCount(); ++i)
        if (group->Child(i)->IsMember())
            ++total;
    if (total == 0)
        return {};
    if (group->Data.ItemKind == itemkind::Colleague) {
        TMemberList online;
        GetOnlineMembers(online, group, false, true);
        return QStringLiteral("[%1/%2]").arg(online.size()).arg(total);
    }
    return QStringLiteral("[%1]").arg(total);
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
