#include "session/directory/PendingMessages.h"

#include "session/Conversations.h"
#include "session/directory/GroupBarModel.h"

namespace {
bool isColleague(const TBarNode* node)
{
    return node->Data.ItemKind == itemkind::Colleague;
}
} // namespace

TPendingMessages::TPendingMessages() : m_store(&Conversations()) {}

TPendingMessages::TPendingMessages(TGroupBarModel& colleagues, TGroupBarModel& meetings)
    : m_store(&Conversations()), m_colleagues(&colleagues), m_meetings(&meetings)
{
}

void TPendingMessages::SetDirectories(TGroupBarModel* colleagues, TGroupBarModel* meetings)
{
    m_colleagues = colleagues;
    m_meetings = meetings;
}

QString TPendingMessages::KeyOf(const TBarNode* node)
{
    if (!node)
        return {};
    return isColleague(node) ? TConversations::ColleagueKey(node->Data.ID())
                             : TConversations::MeetingKey(node->Data.ID());
}

TPendingMessages::TEntry TPendingMessages::EntryOf(const QString& key, int imageIndex) const
{
    const bool colleague = !TConversations::IsMeetingKey(key);
    return {imageIndex, colleague ? m_colleagues : m_meetings, TConversations::IdOf(key), colleague};
}

void TPendingMessages::Add(int imageIndex, const TBarNode* node, TGroupBarModel* directory)
{
    if (!node || !directory)
        return;
    (isColleague(node) ? m_colleagues : m_meetings) = directory;
    m_store->AddPending(KeyOf(node), imageIndex);
}

void TPendingMessages::Add(int imageIndex, const TBarNode* node)
{
    if (node)
        Add(imageIndex, node, isColleague(node) ? m_colleagues : m_meetings);
}

int TPendingMessages::Remove(const TBarNode* node)
{
    return node ? m_store->RemovePending(KeyOf(node)) : 0;
}

TBarNode* TPendingMessages::NodeOf(const TEntry& entry)
{
    if (!entry.Directory || entry.Id.isEmpty())
        return nullptr;
    return entry.Directory->FindMember(entry.Id);
}

void TPendingMessages::Prune()
{
    m_store->RemovePendingIf(
        [this](const TConversations::TPending& p) { return !Alive(EntryOf(p.Key, p.ImageIndex)); });
}

bool TPendingMessages::IsEmpty() const
{
    return m_store->Pending().isEmpty();
}

int TPendingMessages::Count() const
{
    return int(m_store->Pending().size());
}

QList<TPendingMessages::TEntry> TPendingMessages::Entries() const
{
    QList<TEntry> entries;
    for (const TConversations::TPending& p : m_store->Pending())
        entries << EntryOf(p.Key, p.ImageIndex);
    return entries;
}

std::optional<TPendingMessages::TEntry> TPendingMessages::Newest() const
{
    const QList<TConversations::TPending>& pending = m_store->Pending();
    for (auto it = pending.crbegin(); it != pending.crend(); ++it)
        if (const TEntry entry = EntryOf(it->Key, it->ImageIndex); Alive(entry))
            return entry;
    return std::nullopt;
}

QList<TBarNode*> TPendingMessages::Nodes() const
{
    QList<TBarNode*> nodes;
    for (const TEntry& e : Entries())
        if (TBarNode* node = NodeOf(e))
            nodes << node;
    return nodes;
}
