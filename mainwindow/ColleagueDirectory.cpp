/*
 * Serves the main window's colleague bar to the group conversations and to the sending windows.
 * Every lookup goes through a guarded pointer to the window and gives an empty result once the
 * window is destroyed. A drag is recognised by comparing the tree handle it carries with the bar's
 * own tree. RunColleagueCommand and SendSmsToColleagues act on colleagues looked up by id, and
 * WireColleagueDirectory installs both services for a window.
 */
#include "mainwindow/ColleagueDirectory.h"

#include "mainwindow/DirectoryCommands.h"
#include "mainwindow/HistoryDirectory.h"
#include "mainwindow/uGroupTreeView.h"
#include "mainwindow/uUCGroupBar.h"
#include "mainwindow/w_main.h"
#include "platform/WindowMessages.h"
#include "services/sms/ContactDropService.h"
#include "services/sms/SmsServices.h"

#include <QMimeData>

namespace {

// Returns null when the item data holds anything but a colleague record, so callers can test the
// result directly.
std::shared_ptr<TFriendUser> FriendOf(const TItemData& data)
{
    if (auto* p = std::get_if<std::shared_ptr<TFriendUser>>(&data))
        return *p;
    return {};
}

// An empty groupId lists the bar's root, and an unknown group gives no entries. A group whose
// parent is not the root first gets a back entry to that parent. Groups with IsOutside 1 are
// skipped, as are members without a colleague record. Groups come before members, each in child
// order.
QList<TDirectoryEntry> LevelOf(TUCGroupBar& bar, const QString& groupId)
{
    QList<TDirectoryEntry> entries;
    TBarNode* parent = bar.Root();
    if (!groupId.isEmpty()) {
        parent = bar.FindGroupByID(groupId);
        if (!parent)
            return entries;
        if (parent->Parent() && parent->Parent() != bar.Root())
            entries.append(
                {TDirectoryEntry::Back, QStringLiteral("回上一层"), parent->Parent()->Data.ID(), {}});
    }
    // Reached with a null parent only when the bar has no root.
    if (!parent)
        return entries;
    for (int i = 0; i < parent->ChildCount(); ++i) {
        const TBarNode* node = parent->Child(i);
        if (node->IsGroup() && node->Data.IsOutside != 1)
            entries.append({TDirectoryEntry::Group, node->Data.Caption, node->Data.ID(), {}});
    }
    for (int i = 0; i < parent->ChildCount(); ++i) {
        const TBarNode* node = parent->Child(i);
        if (!node->IsMember())
            continue;
        if (std::shared_ptr<TFriendUser> record = FriendOf(node->Data.ItemData))
            entries.append({TDirectoryEntry::Member, record->Name, node->Data.ID(), record});
    }
    return entries;
}

// What a drag out of the window's colleague or address-book tree carries, for the sending windows.
class TDirectoryDrags : public IContactDragSource {
public:
    explicit TDirectoryDrags(Tform_main& form) : m_form(&form) {}
    TDraggedContacts Read(const QMimeData& mime) const override
    {
        return m_form ? DraggedDirectoryContacts(*m_form, &mime) : TDraggedContacts();
    }

private:
    QPointer<Tform_main> m_form; // no drag carries contacts once the window is gone
};

} // namespace

TColleagueDirectory::TColleagueDirectory(Tform_main& form) : m_form(&form) {}

QList<TDirectoryEntry> TColleagueDirectory::Level(const QString& groupId) const
{
    Tform_main* form = m_form.data();
    TUCGroupBar* bar = form ? form->Bars.ColleagueBar : nullptr;
    return bar ? LevelOf(*bar, groupId) : QList<TDirectoryEntry>();
}

TTalkMemberList TColleagueDirectory::GroupMembers(const QString& groupId) const
{
    TTalkMemberList members;
    Tform_main* form = m_form.data();
    TUCGroupBar* bar = form ? form->Bars.ColleagueBar : nullptr;
    TBarNode* group = bar ? bar->FindGroupByID(groupId) : nullptr;
    if (!group)
        return members;
    TMemberList list;
    bar->GetMemberList(list, group, true);
    // Entries whose data is not a colleague record are dropped.
    for (const TMemberEntry& entry : std::as_const(list))
        if (std::shared_ptr<TFriendUser> record = FriendOf(entry.Data))
            members.AddMember(entry.ID, record);
    return members;
}

namespace {

// Whether the drag came out of the bar's tree.
bool DraggedFrom(const TUCGroupBar* bar, const QMimeData* mime)
{
    // The drag names its source tree by a handle written as a decimal number under the tree's MIME
    // type. A drag from another tree, or data that fails to parse, does not come from this bar.
    const QString format = QString::fromLatin1(TUCRootTree::MimeType);
    if (!bar || !bar->Tree() || !mime || !mime->hasFormat(format))
        return false;
    bool ok = false;
    const qulonglong handle = mime->data(format).toULongLong(&ok);
    return ok && handle == qulonglong(HandleOf(bar->Tree()));
}

} // namespace

QStringList TColleagueDirectory::DraggedColleagues(const QMimeData* mime) const
{
    QStringList ids;
    Tform_main* form = m_form.data();
    TUCGroupBar* bar = form ? form->Bars.ColleagueBar : nullptr;
    if (!DraggedFrom(bar, mime))
        return ids;
    QList<TMemberEntry> list;
    // The ids come from the tree's current selection; the mime data only identifies the source
    // tree.
    form->CollectSelectedContacts(bar, list);
    for (const TMemberEntry& entry : std::as_const(list))
        if (FriendOf(entry.Data))
            ids << entry.ID;
    return ids;
}

QPixmap TColleagueDirectory::ContactPicture(int index) const
{
    return m_form ? m_form->SmallImageList.Pixmap(index) : QPixmap();
}

THistoryDirectory TColleagueDirectory::HistoryDirectory() const
{
    Tform_main* form = m_form.data();
    return form ? BuildHistoryDirectory(form->Bars.ColleagueBar, form->Bars.MeetingBar) : THistoryDirectory();
}

TDraggedContacts DraggedDirectoryContacts(Tform_main& form, const QMimeData* mime)
{
    TDraggedContacts contacts;
    // The colleague bar is checked first. The first bar the drag came from decides the directory,
    // and only records of that directory's kind are kept. A drag from neither bar carries no
    // records.
    const std::pair<TUCGroupBar*, TDraggedContacts::TDirectory> bars[] = {
        {form.Bars.ColleagueBar, TDraggedContacts::Colleagues},
        {form.Bars.CustomerBar, TDraggedContacts::Customers}};
    for (const auto& [bar, directory] : bars) {
        if (!DraggedFrom(bar, mime))
            continue;
        QList<TMemberEntry> list;
        form.CollectSelectedContacts(bar, list);
        contacts.Directory = directory;
        for (const TMemberEntry& entry : std::as_const(list))
            if (directory == TDraggedContacts::Colleagues ? AsFriend(entry.Data) != nullptr
                                                          : AsCustomer(entry.Data) != nullptr)
                contacts.Records << entry.Data;
        break;
    }
    return contacts;
}

bool RunColleagueCommand(Tform_main& form, const QString& id, const QString& command)
{
    // N13 is handled before the id lookup, so it returns true even for an unknown colleague.
    if (command == u"N13") { // the network phone: the feature check refuses it
        if (auto* commands = form.findChild<TDirectoryCommands*>(QStringLiteral("DirectoryCommands")))
            commands->CheckFeature(QStringLiteral("VOIP"));
        return true;
    }
    TUCGroupBar* bar = form.Bars.ColleagueBar;
    TBarNode* node = bar ? bar->FindMemberNode(id) : nullptr;
    if (!node)
        return false;
    if (command == u"N10")
        form.SendFileToFriend(node);
    else if (command == u"N11")
        form.ViewFriendDetails(node);
    else if (command == u"N12")
        form.OpenTalkHistory(bar, node);
    else if (command == u"N9") // the chat windows' "发送短信" on one colleague
        OpenSendSms(&form, QStringLiteral("2"), ColleagueRecipients(TMemberList{{id, node->Data.ItemData}}),
                    false);
    else
        return false;
    return true;
}

void SendSmsToColleagues(Tform_main& form, const QStringList& ids)
{
    TUCGroupBar* bar = form.Bars.ColleagueBar;
    TMemberList entries;
    // Ids missing from the bar are dropped silently, as are all of them when there is no bar. The
    // SMS window opens even with no recipients.
    for (const QString& id : ids)
        if (TBarNode* node = bar ? bar->FindMemberNode(id) : nullptr)
            entries.append({id, node->Data.ItemData});
    OpenSendSms(&form, QStringLiteral("2"), ColleagueRecipients(entries), false);
}

void WireColleagueDirectory(Tform_main& form)
{
    // Both services hold a guarded pointer to the form and return empty results after it is
    // destroyed.
    SetColleagueDirectory(std::make_unique<TColleagueDirectory>(form));
    SetContactDragSource(std::make_unique<TDirectoryDrags>(form));
}
