// Tform_main: the roads to a conversation, forwarded to the chat opener (TChatOpener, object
// name "ChatOpener"), and the directory's other requests about a contact: its picture, its
// details, its history, the selected contacts.
#include "mainwindow/w_main.h"

#include "conversations/ConversationServices.h"
#include "core/DataModule.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "mainwindow/ChatOpener.h"
#include "session/Session.h"

namespace {

// The id inside "[id]" of a recent-contact entry; other ids unchanged.
QString StripBrackets(const QString& id)
{
    // The size check keeps a lone "[" unchanged, since it both starts and ends with a bracket;
    // "[42]" becomes "42".
    if (id.startsWith(u'[') && id.endsWith(u']') && id.size() >= 2)
        return id.mid(1, id.size() - 2);
    return id;
}

} // namespace

void Tform_main::WireChatOpener()
{
    m_opener = new TChatOpener(Bars, this);
    m_opener->setObjectName(QStringLiteral("ChatOpener"));
    // A conversation that the opener clears from waiting also leaves the pending list here.
    connect(m_opener, &TChatOpener::pendingCleared, this, [this](TBarNode* node) { RemovePending(node); });
    connect(m_opener, &TChatOpener::toastDue, this,
            [this](const QString& title, const QString& text, const QString& link) {
                // With no ShowToast handler set, the toast is dropped.
                if (ShowToast)
                    ShowToast(title, text, link);
            });
}

// This and the other forwards to the opener do nothing, or give 0, until WireChatOpener has made
// the opener.
void Tform_main::OpenFriendTalk(TUCGroupBar* tree, TBarNode* node)
{
    if (m_opener)
        m_opener->OpenFriendTalk(tree, node);
}

int Tform_main::OpenMeetingTalkEx(TUCGroupBar* tree, TBarNode* node, QTextEdit* target)
{
    return m_opener ? m_opener->OpenMeetingTalkEx(tree, node, target) : 0;
}

void Tform_main::OpenTicket(TUCGroupBar* tree, TBarNode* node)
{
    if (m_opener)
        m_opener->OpenTicket(tree, node);
}

TUCGroupBar* Tform_main::CurrentMeetingTree() const
{
    // Without an opener, the meeting bar stands in as the current meeting tree.
    return m_opener ? m_opener->CurrentMeetingTree() : Bars.MeetingBar;
}

void Tform_main::SendFileToFriend(TBarNode* node)
{
    if (m_opener)
        m_opener->SendFileToFriend(node);
}

void Tform_main::DirectoryNodeDblClick(TUCGroupBar* tree, TBarNode* node)
{
    if (m_opener)
        m_opener->DirectoryNodeDblClick(tree, node);
}

void Tform_main::OpenNodeConversation(TBarNode* node)
{
    if (m_opener)
        m_opener->OpenNodeConversation(node);
}

void Tform_main::ViewFriendDetails(TBarNode* node)
{
    // A null node falls back to the colleague bar's selection; a node without friend data, or a
    // missing session, posts nothing, and the friend is named by its numeric ID as a decimal
    // string.
    if (!node)
        node = Bars.ColleagueBar->GetSelectedMember();
    const TFriendUser* record = node ? AsFriend(node->Data.ItemData) : nullptr;
    if (!record || !Session)
        return;
    auto action = std::make_unique<TQvViewFriendAction>(&Session->Client());
    action->FriendId = QString::number(record->ID);
    Session->Post(std::move(action));
}

void Tform_main::OpenTalkHistory(TUCGroupBar* tree, TBarNode* node)
{
    Q_UNUSED(tree);
    QString key = QStringLiteral("0"); // no node: every record
    if (node) {
        const TMeetingData* meeting = AsMeeting(node->Data.ItemData);
        // A non-colleague node carrying meeting data is keyed by its meeting name; anything else
        // is keyed by its ID without the recent-contact brackets, so "[1001]" gives "1001".
        key = node->Data.ItemKind != itemkind::Colleague && meeting ? meeting->Name
                                                                    : StripBrackets(node->Data.ID());
    }
    OpenTalkHistoryViewer(this, key);
}

void Tform_main::CollectSelectedContacts(TUCGroupBar* tree, QList<TMemberEntry>& list)
{
    // The list is cleared first, so a null tree yields an empty list.
    list.clear();
    if (!tree)
        return;
    // Entries are matched on Data alone: the first one for a given Data stays, later duplicates
    // from overlapping groups are dropped, and order is kept.
    auto add = [&list](const TMemberEntry& entry) {
        for (const TMemberEntry& existing : std::as_const(list))
            if (existing.Data == entry.Data)
                return;
        list.append(entry);
    };
    // Every selected node in tree order, also a single one (GetSelectedNodes lists only a
    // selection of several).
    for (TBarNode* node = tree->GetNextSelected(nullptr); node; node = tree->GetNextSelected(node)) {
        if (node->IsMember()) {
            add({node->Data.ID(), node->Data.ItemData});
        } else {
            TMemberList members;
            // Group nodes expand through the colleague bar only when the tree is that bar; any
            // other tree, the meeting bar included, expands through the customer bar.
            TUCGroupBar* source = tree == Bars.ColleagueBar ? Bars.ColleagueBar : Bars.CustomerBar;
            source->GetMemberList(members, node, true);
            for (const TMemberEntry& m : std::as_const(members))
                add(m);
        }
    }
}
