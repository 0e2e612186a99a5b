// Tform_main: the popup menus of the colleague, meeting and recent-contact directories.
// Which entries a menu shows is decided in DirectoryMenus; this file builds the menus,
// applies those states when a menu opens and runs the commands.
#include "mainwindow/w_main.h"

#include "conversations/ConversationServices.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "mainwindow/DirectoryMenus.h"
#include "mainwindow/uUCGroupBar.h"
#include "mainwindow/w_systemset.h"
#include "platform/MessageBox.h"

#include <QDateTime>
#include <QMenu>
#include <QPainter>

namespace {

QMenu* buildMenu(Tform_main* form, const char* name, const QList<dirmenu::TEntry>& entries,
                 const std::function<void(const QString&)>& run)
{
    auto* menu = new QMenu(form);
    menu->setObjectName(QString::fromLatin1(name));
    for (const dirmenu::TEntry& e : entries) {
        QAction* action = nullptr;
        if (QLatin1String(e.caption) == QLatin1String("-")) {
            action = menu->addSeparator();
        } else {
            action = menu->addAction(QString::fromUtf8(e.caption));
            const QString entryName = QString::fromLatin1(e.name);
            QObject::connect(action, &QAction::triggered, form, [run, entryName] { run(entryName); });
        }
        action->setObjectName(QString::fromLatin1(e.name));
    }
    return menu;
}

void apply(QMenu* menu, const dirmenu::TMenuState& state)
{
    for (const dirmenu::TEntryState& e : state) {
        auto* action = menu->findChild<QAction*>(e.name);
        if (!action)
            continue;
        action->setVisible(e.visible);
        action->setEnabled(e.enabled);
        if (!action->isSeparator() && !e.caption.isEmpty())
            action->setText(e.caption);
    }
}

TFriendUser* selectedColleague(TUCGroupBar* bar)
{
    TBarNode* node = bar ? bar->GetSelectedMember() : nullptr;
    return node ? AsFriend(node->Data.ItemData) : nullptr;
}

TBarNode* selectedItem(TUCGroupBar* bar)
{
    TBarNode* node = bar ? bar->GetSelectedMember() : nullptr;
    return node && node->IsMember() ? node : nullptr;
}

} // namespace

void Tform_main::BuildDirectoryMenus()
{
    PopupMenu10 = buildMenu(this, "PopupMenu10", dirmenu::ColleagueGroupEntries(),
                            [this](const QString& n) { ColleagueGroupCommand(n); });
    PopupMenu5 = buildMenu(this, "PopupMenu5", dirmenu::ColleagueMemberEntries(),
                           [this](const QString& n) { ColleagueMemberCommand(n); });
    PopupMenumeetingtitle = buildMenu(this, "PopupMenumeetingtitle", dirmenu::MeetingGroupEntries(),
                                      [this](const QString& n) { MeetingGroupCommand(n); });
    PopupMenu6 = buildMenu(this, "PopupMenu6", dirmenu::MeetingItemEntries(),
                           [this](const QString& n) { MeetingItemCommand(n); });
    connect(PopupMenu10, &QMenu::aboutToShow, this, [this] { PopupMenu10Popup(); });
    connect(PopupMenu5, &QMenu::aboutToShow, this, [this] { PopupMenu5Popup(); });
    connect(PopupMenumeetingtitle, &QMenu::aboutToShow, this, [this] { PopupMenumeetingtitlePopup(); });
    connect(PopupMenu6, &QMenu::aboutToShow, this, [this] { PopupMenu6Popup(); });

    if (Bars.ColleagueBar)
        Bars.ColleagueBar->SetMenus(PopupMenu10, PopupMenu5, PopupMenu10, PopupMenu10);
    if (Bars.MeetingBar)
        Bars.MeetingBar->SetMenus(PopupMenumeetingtitle, PopupMenu6, nullptr, PopupMenumeetingtitle);
    if (Bars.RecentBar)
        Bars.RecentBar->SetMenus(nullptr, PopupMenu6, nullptr, nullptr);
    for (TUCGroupBar* bar : {Bars.MeetingBar, Bars.RecentBar})
        if (bar)
            bar->OnPaintCard = [this](TUCGroupBar*, QPainter& p, const QRect& r, TBarNode* node) {
                PaintMeetingCard(p, r, node);
            };
}

void Tform_main::PaintMeetingCard(QPainter& painter, const QRect& rect, TBarNode* node)
{
    if (!node)
        return;
    QString title = node->Data.Caption;
    QString firstId;
    int kind = node->Data.ItemKind;
    if (const TMeetingData* meeting = AsMeeting(node->Data.ItemData)) {
        title = meeting->Title.isEmpty() ? title : meeting->Title;
        firstId = meeting->FirstId;
    } else if (const TTicketData* vote = AsTicket(node->Data.ItemData)) {
        title = vote->Title.isEmpty() ? title : vote->Title;
        firstId = vote->FirstId;
        kind = itemkind::Vote;
    }
    QString creator;
    if (const TBarNode* colleague =
            firstId.isEmpty() ? nullptr : Bars.ColleagueBar->FindMemberNode(firstId)) {
        if (const TFriendUser* f = AsFriend(colleague->Data.ItemData))
            creator = f->Name;
    } else if (QvClient && !firstId.isEmpty() && firstId == QvClient->UserId) {
        creator = QvClient->DisplayName;
    }
    painter.save();
    painter.setPen(Qt::black);
    painter.setFont(font());
    int line = QFontMetrics(font()).height();
    if (line == 0)
        line = 13;
    const int gap = (rect.height() - 2 * line) / 3;
    painter.drawText(QRect(rect.left(), rect.top() + gap, rect.width(), line),
                     Qt::AlignLeft | Qt::AlignVCenter, title);
    QString second;
    if (kind == itemkind::MeetingRoom || kind == itemkind::Chat)
        second = QStringLiteral("创建者: ") + creator;
    else if (kind == itemkind::Vote)
        second = QStringLiteral("发起者: ") + creator;
    if (!second.isEmpty())
        painter.drawText(QRect(rect.left(), rect.bottom() - gap - line, rect.width(), line),
                         Qt::AlignLeft | Qt::AlignVCenter, second);
    painter.restore();
}

void Tform_main::PopupMenu10Popup()
{
    apply(PopupMenu10, dirmenu::ColleagueGroupMenu(Bars.ColleagueBar->SelectedCount()));
}

dirmenu::TColleagueFacts Tform_main::SelectedColleagueFacts() const
{
    dirmenu::TColleagueFacts facts;
    const TFriendUser* colleague = selectedColleague(Bars.ColleagueBar);
    if (!colleague)
        return facts;
    facts.selected = true;
    facts.isSelf = QvClient && QString::number(colleague->ID) == QvClient->UserId;
    facts.mobile = colleague->Mobile;
    facts.phone = colleague->Phone;
    facts.phoneRight = QvClient && QvClient->PhoneEnabled;
    return facts;
}

void Tform_main::PopupMenu5Popup()
{
    const dirmenu::TColleagueFacts facts = SelectedColleagueFacts();
    apply(PopupMenu5, dirmenu::ColleagueMemberMenu(facts));
    if (QAction* phone = PopupMenu5->findChild<QAction*>(QStringLiteral("N24"))) {
        // The network-phone entry lists the numbers; each is refused by the feature check.
        QMenu* sub = phone->menu();
        if (!sub) {
            sub = new QMenu(PopupMenu5);
            phone->setMenu(sub);
        }
        sub->clear();
        for (const QString& number : dirmenu::PhoneSubEntries(facts))
            sub->addAction(number, this, [this] { CheckFeature(QStringLiteral("VOIP")); });
    }
}

void Tform_main::PopupMenumeetingtitlePopup()
{
    TUCGroupBar* bar = Bars.MeetingBar;
    const int count = bar->SelectedCount();
    const TBarNode* group = bar->GetSelectedGroup();
    apply(PopupMenumeetingtitle, dirmenu::MeetingGroupMenu(count, group ? group->ListKind : 0));
}

void Tform_main::PopupMenu6Popup()
{
    dirmenu::TMeetingItemFacts facts;
    if (const TBarNode* node = selectedItem(CurrentMeetingTree())) {
        facts.selected = true;
        facts.kind = node->Data.ItemKind;
        const QString own = QvClient ? QvClient->UserId : QString();
        if (const TMeetingData* meeting = AsMeeting(node->Data.ItemData))
            facts.isCreator = meeting->FirstId == own;
        if (const TTicketData* vote = AsTicket(node->Data.ItemData))
            facts.isCreator = vote->FirstId == own;
        facts.videoRight = QvClient && QvClient->VideoMeetingEnabled;
        facts.proxy = ProxyClass != 0;
    }
    apply(PopupMenu6, dirmenu::MeetingItemMenu(facts));
}

bool Tform_main::CheckFeature(const QString& feature)
{
    if (feature == u"VOIP") {
        TSkinMessage::Show(this, QStringLiteral("暂未开通,请与管理员联系"));
        return false;
    }
    return true;
}

TMemberList Tform_main::SelectedColleagues(bool* confirmed)
{
    // The colleague selection rule: one node gives its group's direct members, several the
    // selected colleagues with their groups expanded, none every colleague.
    TMemberList list;
    TUCGroupBar* bar = Bars.ColleagueBar;
    const int count = bar->SelectedCount();
    if (count == 1) {
        TBarNode* group = bar->GetSelectedGroup();
        if (!group) {
            TBarNode* member = bar->GetSelectedMember();
            group = member ? member->Parent() : nullptr;
        }
        bar->GetMemberList(list, group, false);
    } else if (count >= 2) {
        bar->GetSelectedMembers(list, true);
    } else {
        bar->GetMemberList(list, nullptr, true);
    }
    if (confirmed) {
        *confirmed = true;
        if (dirmenu::NeedsRecipientConfirmation(count, int(list.size())))
            *confirmed =
                TSkinMessage::Show(
                    this, QStringLiteral("没有选择联系人，将发给全部%1位同事，确定吗？").arg(list.size()),
                    TMessageKind::Question) == mrYes;
    }
    return list;
}

void Tform_main::ColleagueGroupCommand(const QString& name)
{
    if (name == u"N37") {
        N37Click();
    } else if (name == u"N38") {
        TMemberList list;
        Bars.ColleagueBar->GetSelectedMembers(list, true);
        if (list.size() < 2) {
            TSkinMessage::Show(this, QStringLiteral("必须两人以上创建会议室"));
        } else {
            TTalkMemberList chosen;
            for (const TMemberEntry& entry : std::as_const(list))
                if (auto* p = std::get_if<std::shared_ptr<TFriendUser>>(&entry.Data))
                    chosen.AddMember(entry.ID, *p);
            OpenMeetingRoomChooser(this, chosen);
        }
    } else if (name == u"N45") {
        if (!QvClient->VideoMeetingEnabled)
            TSkinMessage::Show(this, QStringLiteral("暂未开通,请与管理员联系"));
        else if (ProxyClass != 0)
            TSkinMessage::Show(this, QStringLiteral("暂不支持代理"));
        else if (!QvClient->VideoMeetingOk)
            TSkinMessage::Show(this, QStringLiteral("余额不足"));
        else
            ShowNotAvailable(this, QStringLiteral("在线会议"));
    } else {
        bool confirmed = true;
        TMemberList colleagues;
        if (name != u"N41")
            colleagues = SelectedColleagues(&confirmed);
        if (!confirmed)
            return;
        if (name == u"N14") {
            N14Click(colleagues);
            return;
        }
        if (name == u"N41") {
            N41Click();
            return;
        }
        const QAction* action = PopupMenu10->findChild<QAction*>(name);
        ShowNotAvailable(this, action ? action->text() : name);
    }
}

void Tform_main::N41Click()
{
    // The selected group, or the selected colleague's group: its own members get the message.
    TUCGroupBar* tree = Bars.ColleagueBar;
    TBarNode* node = tree->GetNextSelected(nullptr);
    TBarNode* group = node && !node->IsGroup() ? node->Parent() : node;
    if (!group || !group->IsGroup())
        return;
    TNodeList members;
    tree->GetMemberNodes(members, group, false);
    if (members.isEmpty())
        return;
    OpenFriendTalk(tree, members.size() == 1 ? members.front() : group);
}

void Tform_main::N37Click()
{
    TMemberList list;
    Bars.ColleagueBar->GetSelectedMembers(list, true);
    if (list.size() < 2) {
        TSkinMessage::Show(this, QStringLiteral("必须两人以上创建会议室"));
        return;
    }
    QString members;
    for (const TMemberEntry& m : list)
        members += m.ID + u',';
    auto nameOf = [](const TMemberEntry& m) {
        const TFriendUser* f = AsFriend(m.Data);
        return f ? f->Name : m.ID;
    };
    const QString title = QStringLiteral("和%1/%2多人聊天").arg(nameOf(list[0]), nameOf(list[1]));
    const QString id =
        QvClient->UserId.right(8) + QDateTime::currentDateTime().toString(QStringLiteral("yyMMddhhmmss"));
    auto create = std::make_unique<TQvCreateMeetingAction>(QvClient);
    create->Command = 0;
    create->MeetingType = 1;
    create->View = title;
    create->SetMeetingName(id);
    create->SetCreatorId(QvClient->UserId.toLongLong());
    create->AddedMembers = members;
    create->FinalMembers = members;
    create->FailText = QStringLiteral("创建会议失败");
    create->OnFail = [this](TQvAction* a) { TSkinMessage::Notify(this, a->FailText, TMessageKind::Warning); };
    QvClient->PostAction(std::move(create));
}

void Tform_main::ColleagueMemberCommand(const QString& name)
{
    const TFriendUser* colleague = selectedColleague(Bars.ColleagueBar);
    if (!colleague)
        return;
    const dirmenu::TColleagueFacts facts = SelectedColleagueFacts();
    if (name == u"N16") {
        if (facts.isSelf) {
            OpenSettingsDialog(this);
            return;
        }
        ViewFriendDetails(nullptr);
    } else if (name == u"N24") {
        CheckFeature(QStringLiteral("VOIP"));
    } else if (name == u"N15") {
        OpenFriendTalk(Bars.ColleagueBar, nullptr);
    } else if (name == u"N52") {
        SendFileToFriend(nullptr);
    } else if (name == u"N17") {
        OpenTalkHistory(Bars.ColleagueBar, Bars.ColleagueBar->GetSelectedMember());
    } else {
        const QAction* action = PopupMenu5->findChild<QAction*>(name);
        ShowNotAvailable(this, action ? action->text() : name);
    }
}

void Tform_main::MeetingGroupCommand(const QString& name)
{
    if (name == u"N2") {
        OpenNewMeetingChooser(this);
        return;
    }
    if (name == u"N7") {
        N7Click();
        return;
    }
    if (name == u"N8") {
        N8Click();
        return;
    }
    if (name == u"N1") {
        if (RecentContacts)
            RecentContacts->Clear(LocalDatabase);
        return;
    }
    const QAction* action = PopupMenumeetingtitle->findChild<QAction*>(name);
    ShowNotAvailable(this, action ? action->text() : name);
}

void Tform_main::N7Click()
{
    if (TSkinMessage::Show(this, QStringLiteral("是否清除所有的多人会话?"), TMessageKind::Question) != mrYes)
        return;
    TBarNode* group = Bars.MeetingBar->FindGroupByCaption(QStringLiteral("多人会话"));
    if (!group)
        return;
    TNodeList nodes;
    Bars.MeetingBar->GetMemberNodes(nodes, group, false);
    const QString own = QvClient->UserId;
    for (TBarNode* node : nodes) {
        const TMeetingData* chat = AsMeeting(node->Data.ItemData);
        if (!chat)
            continue;
        auto change = std::make_unique<TQvCreateMeetingAction>(QvClient);
        change->Command = chat->FirstId == own ? 2 : 1;
        change->MeetingType = 1;
        change->View = chat->Title;
        change->SetMeetingName(chat->Name);
        change->SetCreatorId(chat->FirstId.toLongLong());
        change->RemovedMembers = own + u',';
        change->FinalMembers = chat->IdList;
        QvClient->PostAction(std::move(change));
    }
}

void Tform_main::MeetingItemCommand(const QString& name)
{
    TUCGroupBar* tree = CurrentMeetingTree();
    TBarNode* node = selectedItem(tree);
    if (!node)
        return;
    const QString own = QvClient->UserId;
    auto confirmed = [this](const QString& question) {
        return TSkinMessage::Show(this, question, TMessageKind::Question) == mrYes;
    };
    if (name == u"N20") {
        const TMeetingData* meeting = AsMeeting(node->Data.ItemData);
        if (!meeting || meeting->FirstId != own) {
            TSkinMessage::Show(this, QStringLiteral("只有创建者才可以删除会议!"));
            return;
        }
        if (confirmed(QStringLiteral("是否真的删除") + meeting->Title))
            LeaveMeeting(node); // the creator leaving deletes the meeting
        return;
    }
    if (name == u"N54") {
        if (confirmed(QStringLiteral("是否真的退出会议?")))
            LeaveMeeting(node);
        return;
    }
    if (name == u"N9") {
        const TTicketData* vote = AsTicket(node->Data.ItemData);
        if (!vote || vote->FirstId != own) {
            TSkinMessage::Show(this, QStringLiteral("只有创建者才可以删除!"));
            return;
        }
        if (confirmed(QStringLiteral("是否真的删除") + vote->Title))
            DeleteVote(node);
        return;
    }
    if (name == u"N11") {
        OpenMeetingTalk(tree, node);
        return;
    }
    if (name == u"N21") {
        OpenTalkHistory(tree, node);
        return;
    }
    const QAction* action = PopupMenu6->findChild<QAction*>(name);
    ShowNotAvailable(this, action ? action->text() : name);
}
