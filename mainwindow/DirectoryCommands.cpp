// The directory menus and their commands (see DirectoryCommands.h).
#include "mainwindow/DirectoryCommands.h"

#include "conversations/ConversationServices.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/IdList.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "mainwindow/uUCGroupBar.h"
#include "mainwindow/w_systemset.h"
#include "platform/MessageBox.h"
#include "services/mms/MmsServices.h"
#include "services/sms/SmsServices.h"
#include "services/video/VideoServices.h"
#include "session/Session.h"

#include <QDateTime>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace {

// Each action takes the entry's name as its object name, so apply and findChild can find it later.
// A caption of "-" makes a separator, which is named but has no trigger. Triggers pass the entry
// name to run, with context as receiver, so the connection ends when context is destroyed.
QMenu* buildMenu(QWidget* owner, QObject* context, const char* name, const QList<dirmenu::TEntry>& entries,
                 const std::function<void(const QString&)>& run)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName(QString::fromLatin1(name));
    for (const dirmenu::TEntry& e : entries) {
        QAction* action = nullptr;
        if (QLatin1String(e.caption) == QLatin1String("-")) {
            action = menu->addSeparator();
        } else {
            action = menu->addAction(QString::fromUtf8(e.caption));
            const QString entryName = QString::fromLatin1(e.name);
            QObject::connect(action, &QAction::triggered, context, [run, entryName] { run(entryName); });
        }
        action->setObjectName(QString::fromLatin1(e.name));
    }
    return menu;
}

void apply(QMenu* menu, const dirmenu::TMenuState& state)
{
    // Names with no matching action are skipped. An empty caption keeps the built text, and a
    // separator never takes a caption.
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

// Null when nothing is selected or the selected node holds no colleague.
TFriendUser* selectedColleague(TUCGroupBar* bar)
{
    TBarNode* node = bar ? bar->GetSelectedMember() : nullptr;
    return node ? AsFriend(node->Data.ItemData) : nullptr;
}

// Only member nodes are returned; a selected group gives null.
TBarNode* selectedItem(TUCGroupBar* bar)
{
    TBarNode* node = bar ? bar->GetSelectedMember() : nullptr;
    return node && node->IsMember() ? node : nullptr;
}

// Entries whose data is not a colleague are dropped.
TTalkMemberList TalkMembersOf(const TMemberList& list)
{
    TTalkMemberList members;
    for (const TMemberEntry& entry : list)
        if (auto* colleague = std::get_if<std::shared_ptr<TFriendUser>>(&entry.Data))
            members.AddMember(entry.ID, *colleague);
    return members;
}

} // namespace

// The menus belong to owner, and their commands to this object. Each aboutToShow recomputes
// visibility, enablement and captions from the selection just before the menu opens.
TDirectoryCommands::TDirectoryCommands(QWidget* owner, const TDirectoryBars& bars, IDirectoryActions& actions)
    : QObject(owner), m_owner(owner), m_bars(bars), m_actions(actions)
{
    m_popupMenu10 = buildMenu(owner, this, "PopupMenu10", dirmenu::ColleagueGroupEntries(),
                              [this](const QString& n) { ColleagueGroupCommand(n); });
    m_popupMenu5 = buildMenu(owner, this, "PopupMenu5", dirmenu::ColleagueMemberEntries(),
                             [this](const QString& n) { ColleagueMemberCommand(n); });
    m_popupMenumeetingtitle = buildMenu(owner, this, "PopupMenumeetingtitle", dirmenu::MeetingGroupEntries(),
                                        [this](const QString& n) { MeetingGroupCommand(n); });
    m_popupMenu6 = buildMenu(owner, this, "PopupMenu6", dirmenu::MeetingItemEntries(),
                             [this](const QString& n) { MeetingItemCommand(n); });
    connect(m_popupMenu10, &QMenu::aboutToShow, this, [this] { PopupMenu10Popup(); });
    connect(m_popupMenu5, &QMenu::aboutToShow, this, [this] { PopupMenu5Popup(); });
    connect(m_popupMenumeetingtitle, &QMenu::aboutToShow, this, [this] { PopupMenumeetingtitlePopup(); });
    connect(m_popupMenu6, &QMenu::aboutToShow, this, [this] { PopupMenu6Popup(); });
}

QList<QMenu*> TDirectoryCommands::Menus() const
{
    // The order is group, member, meeting-title, meeting-item; the cards hide on each one's
    // aboutToShow.
    return {m_popupMenu10, m_popupMenu5, m_popupMenumeetingtitle, m_popupMenu6};
}

void TDirectoryCommands::AttachMenus()
{
    if (m_bars.ColleagueBar)
        m_bars.ColleagueBar->SetMenus(m_popupMenu10, m_popupMenu5, m_popupMenu10, m_popupMenu10);
    if (m_bars.MeetingBar)
        m_bars.MeetingBar->SetMenus(m_popupMenumeetingtitle, m_popupMenu6, nullptr, m_popupMenumeetingtitle);
    if (m_bars.RecentBar)
        m_bars.RecentBar->SetMenus(nullptr, m_popupMenu6, nullptr, nullptr);
}

void TDirectoryCommands::PopupMenu10Popup()
{
    apply(m_popupMenu10, dirmenu::ColleagueGroupMenu(m_bars.ColleagueBar->SelectedCount()));
}

dirmenu::TColleagueFacts TDirectoryCommands::SelectedColleagueFacts() const
{
    dirmenu::TColleagueFacts facts;
    const TFriendUser* colleague = selectedColleague(m_bars.ColleagueBar);
    if (!colleague)
        return facts;
    facts.selected = true;
    // The numeric ID is compared as a string with the account's user id. Without a client, isSelf
    // and phoneRight stay false.
    facts.isSelf = QvClient && QString::number(colleague->ID) == QvClient->UserId;
    facts.mobile = colleague->Mobile;
    facts.phone = colleague->Phone;
    facts.phoneRight = QvClient && QvClient->PhoneEnabled;
    return facts;
}

void TDirectoryCommands::PopupMenu5Popup()
{
    const dirmenu::TColleagueFacts facts = SelectedColleagueFacts();
    apply(m_popupMenu5, dirmenu::ColleagueMemberMenu(facts));
    if (QAction* phone = m_popupMenu5->findChild<QAction*>(QStringLiteral("N24"))) {
        // The network-phone entry lists the numbers; each is refused by the feature check.
        QMenu* sub = phone->menu();
        // The submenu is made once and cleared on every popup, so numbers of an earlier colleague
        // do not linger.
        if (!sub) {
            sub = new QMenu(m_popupMenu5);
            phone->setMenu(sub);
        }
        sub->clear();
        for (const QString& number : dirmenu::PhoneSubEntries(facts))
            sub->addAction(number, this, [this] { CheckFeature(QStringLiteral("VOIP")); });
    }
}

void TDirectoryCommands::PopupMenumeetingtitlePopup()
{
    TUCGroupBar* bar = m_bars.MeetingBar;
    const int count = bar->SelectedCount();
    const TBarNode* group = bar->GetSelectedGroup();
    // With no selected group, list kind 0 is passed.
    apply(m_popupMenumeetingtitle, dirmenu::MeetingGroupMenu(count, group ? group->ListKind : 0));
}

void TDirectoryCommands::PopupMenu6Popup()
{
    dirmenu::TMeetingItemFacts facts;
    // The facts stay at their defaults, with nothing selected, when the current meeting tree has
    // no selected member node.
    if (const TBarNode* node = selectedItem(m_actions.CurrentMeetingTree())) {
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
    apply(m_popupMenu6, dirmenu::MeetingItemMenu(facts));
}

bool TDirectoryCommands::CheckFeature(const QString& feature)
{
    // Only "VOIP" is refused, with a message; any other name passes.
    if (feature == u"VOIP") {
        TSkinMessage::Show(m_owner, QStringLiteral("暂未开通,请与管理员联系"));
        return false;
    }
    return true;
}

TMemberList TDirectoryCommands::SelectedColleagues(bool* confirmed)
{
    // The colleague selection rule: one node gives its group's direct members, several the
    // selected colleagues with their groups expanded, none every colleague.
    TMemberList list;
    TUCGroupBar* bar = m_bars.ColleagueBar;
    const int count = bar->SelectedCount();
    // With one node selected, a selected member stands for its parent group, so that group's
    // direct members are used.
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
        // Every colleague once: the directory lists a subgroup's members again under each
        // group above it, and a colleague may stand in several departments.
        TMemberList all;
        bar->GetMemberList(all, nullptr, true);
        QSet<QString> seen;
        // Order of first appearance is kept. A colleague listed under a subgroup and again under
        // its parent group is taken only the first time.
        for (const TMemberEntry& entry : std::as_const(all))
            if (!seen.contains(entry.ID)) {
                seen.insert(entry.ID);
                list.append(entry);
            }
    }
    // A null pointer means no question is asked. Otherwise confirmed is false unless the user
    // answers Yes to the question NeedsRecipientConfirmation calls for.
    if (confirmed) {
        *confirmed = true;
        if (dirmenu::NeedsRecipientConfirmation(count, int(list.size())))
            *confirmed =
                TSkinMessage::Show(
                    m_owner, QStringLiteral("没有选择联系人，将发给全部%1位同事，确定吗？").arg(list.size()),
                    TMessageKind::Question) == mrYes;
    }
    return list;
}

void TDirectoryCommands::ColleagueGroupCommand(const QString& name)
{
    if (name == u"N37") {
        N37Click();
    } else if (name == u"N38") {
        TMemberList list;
        m_bars.ColleagueBar->GetSelectedMembers(list, true);
        // N38, like N37, needs at least two selected colleagues. It hands them to the meeting-room
        // chooser instead of creating a chat.
        if (list.size() < 2) {
            TSkinMessage::Show(m_owner, QStringLiteral("必须两人以上创建会议室"));
        } else {
            TTalkMemberList chosen;
            for (const TMemberEntry& entry : std::as_const(list))
                if (auto* p = std::get_if<std::shared_ptr<TFriendUser>>(&entry.Data))
                    chosen.AddMember(entry.ID, *p);
            OpenMeetingRoomChooser(m_owner, chosen);
        }
    } else if (name == u"N45") {
        // The checks run in order (enabled, proxy, balance), and only the first failure is shown.
        // The video meeting takes the selection without asking for confirmation.
        if (!QvClient->VideoMeetingEnabled)
            TSkinMessage::Show(m_owner, QStringLiteral("暂未开通,请与管理员联系"));
        else if (ProxyClass != 0)
            TSkinMessage::Show(m_owner, QStringLiteral("暂不支持代理"));
        else if (!QvClient->VideoMeetingOk)
            TSkinMessage::Show(m_owner, QStringLiteral("余额不足"));
        else
            OpenNewVideoMeeting(m_owner, TalkMembersOf(SelectedColleagues(nullptr)));
    } else {
        bool confirmed = true;
        TMemberList colleagues;
        // N41 works on the selected group itself, so it skips the selection. Every other name
        // collects the selection and stops if the user declines. An unknown name collects it and
        // then does nothing.
        if (name != u"N41")
            colleagues = SelectedColleagues(&confirmed);
        if (!confirmed)
            return;
        if (name == u"N14") {
            m_actions.StartVote(colleagues);
            return;
        }
        if (name == u"N41") {
            N41Click();
            return;
        }
        if (name == u"N22") {
            OpenSendSms(m_owner, QStringLiteral("2"), ColleagueRecipients(colleagues), true);
            return;
        }
        if (name == u"N25") {
            OpenMmsWindow(m_owner, QStringLiteral("2"), ColleagueRecipients(colleagues));
            return;
        }
    }
}

void TDirectoryCommands::N29Click(TBarNode* node)
{
    // A new video meeting with the members of the meeting (each one the colleague
    // directory knows); the checks and the refusals are the create window's entry's.
    OpenNewVideoMeeting(m_owner, TalkMembersOf(MeetingColleagues(node)));
}

TMemberList TDirectoryCommands::MeetingColleagues(const TBarNode* node) const
{
    // The colleagues among the meeting's members, in the order of its member id list.
    TMemberList members;
    // The ids are de-duplicated. Ids the colleague directory does not know, and every id when the
    // colleague bar is missing, are left out.
    if (const TMeetingData* meeting = node ? AsMeeting(node->Data.ItemData) : nullptr)
        for (const QString& id : idlist::SplitUnique(meeting->IdList))
            if (TBarNode* found = m_bars.ColleagueBar ? m_bars.ColleagueBar->FindMemberNode(id) : nullptr)
                members.append({id, found->Data.ItemData});
    return members;
}

void TDirectoryCommands::N41Click()
{
    // The selected group, or the selected colleague's group: its own members get the message.
    TUCGroupBar* tree = m_bars.ColleagueBar;
    TBarNode* node = tree->GetNextSelected(nullptr);
    // The first selected node is used, and a member is replaced by its parent. Anything that is
    // still not a group ends the command.
    TBarNode* group = node && !node->IsGroup() ? node->Parent() : node;
    if (!group || !group->IsGroup())
        return;
    TNodeList members;
    tree->GetMemberNodes(members, group, false);
    if (members.isEmpty())
        return;
    // A group with a single member opens a talk with that member; otherwise the talk is with the
    // group.
    m_actions.OpenFriendTalk(tree, members.size() == 1 ? members.front() : group);
}

void TDirectoryCommands::N37Click()
{
    TMemberList list;
    m_bars.ColleagueBar->GetSelectedMembers(list, true);
    if (list.size() < 2) {
        TSkinMessage::Show(m_owner, QStringLiteral("必须两人以上创建会议室"));
        return;
    }
    // Each id is followed by a comma, so ids 12 and 34 give "12,34,". The title uses the first two
    // names, with the ID standing in for a missing name.
    QString members;
    for (const TMemberEntry& m : list)
        members += m.ID + u',';
    auto nameOf = [](const TMemberEntry& m) {
        const TFriendUser* f = AsFriend(m.Data);
        return f ? f->Name : m.ID;
    };
    const QString title = QStringLiteral("和%1/%2多人聊天").arg(nameOf(list[0]), nameOf(list[1]));
    // The new chat's id is the last eight characters of the user id plus a timestamp to the
    // second. Two chats the same user creates in the same second therefore share an id.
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
    TSession* session = CurrentSession();
    if (!session)
        return;
    // Accepted, the chat enters the meeting directory (the common success handler) and
    // opens; refused or lost, the common failure handler says "创建会议失败".
    session->PostReported(std::move(create));
    // The chat reaches the meeting directory only when the server's reply is handled, so its node
    // is polled for.
    OpenWhenListed(id, NewChatWaitTicks);
}

// A call with ticksLeft 3 checks now and then up to three more times, NewChatWaitTickMs apart, and
// opens the talk on the first hit. The timer uses this as context, so pending checks end with the
// object.
void TDirectoryCommands::OpenWhenListed(const QString& id, int ticksLeft)
{
    if (TBarNode* node = m_bars.MeetingBar->FindMemberNode(id)) {
        m_actions.OpenMeetingTalk(m_bars.MeetingBar, node);
        return;
    }
    if (ticksLeft <= 0)
        return;
    QTimer::singleShot(NewChatWaitTickMs, this, [this, id, ticksLeft] { OpenWhenListed(id, ticksLeft - 1); });
}

void TDirectoryCommands::ColleagueMemberCommand(const QString& name)
{
    const TFriendUser* colleague = selectedColleague(m_bars.ColleagueBar);
    // Nothing runs without a selected colleague. The same selection gives the facts below.
    if (!colleague)
        return;
    const dirmenu::TColleagueFacts facts = SelectedColleagueFacts();
    if (name == u"N16") {
        // N16 on the user's own entry opens the settings instead of the details.
        if (facts.isSelf) {
            OpenSettingsDialog(m_owner);
            return;
        }
        m_actions.ViewFriendDetails(nullptr);
    } else if (name == u"N24") {
        CheckFeature(QStringLiteral("VOIP"));
    } else if (name == u"N15") {
        m_actions.OpenFriendTalk(m_bars.ColleagueBar, nullptr);
    } else if (name == u"N52") {
        m_actions.SendFileToFriend(nullptr);
    } else if (name == u"N17") {
        m_actions.OpenTalkHistory(m_bars.ColleagueBar, m_bars.ColleagueBar->GetSelectedMember());
    } else if (name == u"N23") {
        // N23 and N26 send to the one selected member, which exists because a colleague was found
        // through it above.
        const TBarNode* member = m_bars.ColleagueBar->GetSelectedMember();
        OpenSendSms(m_owner, QStringLiteral("2"),
                    ColleagueRecipients(TMemberList{{member->Data.ID(), member->Data.ItemData}}), true);
    } else if (name == u"N26") {
        const TBarNode* member = m_bars.ColleagueBar->GetSelectedMember();
        OpenMmsWindow(m_owner, QStringLiteral("2"),
                      ColleagueRecipients(TMemberList{{member->Data.ID(), member->Data.ItemData}}));
    }
}

void TDirectoryCommands::MeetingGroupCommand(const QString& name)
{
    if (name == u"N2") {
        OpenNewMeetingChooser(m_owner);
        return;
    }
    if (name == u"N7") {
        N7Click();
        return;
    }
    if (name == u"N8") {
        m_actions.StartVote();
        return;
    }
    if (name == u"N1")
        m_actions.ClearRecentContacts();
    // "删除/退出" (N3) is never shown: a meeting is deleted or left from its own menu.
}

void TDirectoryCommands::N7Click()
{
    // Only a Yes goes on. A missing group captioned 多人会话 ends quietly.
    if (TSkinMessage::Show(m_owner, QStringLiteral("是否清除所有的多人会话?"), TMessageKind::Question) !=
        mrYes)
        return;
    TBarNode* group = m_bars.MeetingBar->FindGroupByCaption(QStringLiteral("多人会话"));
    if (!group)
        return;
    TNodeList nodes;
    m_bars.MeetingBar->GetMemberNodes(nodes, group, false);
    const QString own = QvClient->UserId;
    // One request goes out per chat node, and nodes that are not meetings are skipped. The command
    // value depends on whether the user created the chat. Each request removes only the own id and
    // keeps the chat's member list as FinalMembers.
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
        // Accepted: out of the directory, the creator and the members told.
        if (TSession* session = CurrentSession())
            session->PostReported(std::move(change), TSession::TReport::Success);
    }
}

void TDirectoryCommands::MeetingItemCommand(const QString& name)
{
    // The current meeting tree may be the meeting or the recent bar, so items of either work.
    // Nothing runs without a selected member node.
    TUCGroupBar* tree = m_actions.CurrentMeetingTree();
    TBarNode* node = selectedItem(tree);
    if (!node)
        return;
    const QString own = QvClient->UserId;
    auto confirmed = [this](const QString& question) {
        return TSkinMessage::Show(m_owner, question, TMessageKind::Question) == mrYes;
    };
    // Only the creator may delete. A vote or any non-meeting node here gets the refusal.
    if (name == u"N20") {
        const TMeetingData* meeting = AsMeeting(node->Data.ItemData);
        if (!meeting || meeting->FirstId != own) {
            TSkinMessage::Show(m_owner, QStringLiteral("只有创建者才可以删除会议!"));
            return;
        }
        if (confirmed(QStringLiteral("是否真的删除") + meeting->Title))
            m_actions.LeaveMeeting(node); // the creator leaving deletes the meeting
        return;
    }
    if (name == u"N54") {
        if (confirmed(QStringLiteral("是否真的退出会议?")))
            m_actions.LeaveMeeting(node);
        return;
    }
    // Deleting a vote needs a vote created by the user; a meeting node gets the refusal.
    if (name == u"N9") {
        const TTicketData* vote = AsTicket(node->Data.ItemData);
        if (!vote || vote->FirstId != own) {
            TSkinMessage::Show(m_owner, QStringLiteral("只有创建者才可以删除!"));
            return;
        }
        if (confirmed(QStringLiteral("是否真的删除") + vote->Title))
            m_actions.DeleteVote(node);
        return;
    }
    if (name == u"N11") {
        m_actions.OpenMeetingTalk(tree, node);
        return;
    }
    if (name == u"N21") {
        m_actions.OpenTalkHistory(tree, node);
        return;
    }
    // N19 reuses the meeting's video command.
    if (name == u"N19") {
        N29Click(node);
        return;
    }
    if (name == u"N12") {
        // N12 and N13 send only to the meeting members the colleague directory knows.
        OpenSendSms(m_owner, QStringLiteral("2"), ColleagueRecipients(MeetingColleagues(node)), true);
        return;
    }
    if (name == u"N13")
        OpenMmsWindow(m_owner, QStringLiteral("2"), ColleagueRecipients(MeetingColleagues(node)));
}
