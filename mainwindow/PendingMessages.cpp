/*
 * Keeps waiting-message entries as a directory plus an id and finds their nodes on demand through
 * the directory's FindMemberNode, so entries survive directory reloads. Prune, Newest and Nodes
 * use the same lookup to skip or drop entries whose id is gone.
 */
#include "mainwindow/PendingMessages.h"

#include "mainwindow/uUCGroupBar.h"

namespace {
bool isColleague(const TBarNode* node)
{
    return node->Data.ItemKind == itemkind::Colleague;
}

bool sameEntry(const TPendingMessages::TEntry& e, const TBarNode* node)
{
    // An entry matches a node only when both the id and the colleague flag agree, so a colleague
    // and a meeting with the same id stay apart. A null node matches nothing.
    return node && e.Colleague == isColleague(node) && e.Id == node->Data.ID();
}
} // namespace

void TPendingMessages::Add(int imageIndex, const TBarNode* node, TUCGroupBar* bar)
{
    // A null node or bar adds no entry.
    if (!node || !bar)
        return;
    m_entries.append({imageIndex, bar, node->Data.ID(), isColleague(node)});
}

int TPendingMessages::Remove(const TBarNode* node)
{
    // Every matching entry goes, so a node queued three times returns 3.
    return int(m_entries.removeIf([node](const TEntry& e) { return sameEntry(e, node); }));
}

TBarNode* TPendingMessages::NodeOf(const TEntry& entry)
{
    if (!entry.Bar || entry.Id.isEmpty())
        return nullptr;
    return entry.Bar->FindMemberNode(entry.Id);
}

void TPendingMessages::Prune()
{
    m_entries.removeIf([](const TEntry& e) { return !Alive(e); });
}

const TPendingMessages::TEntry* TPendingMessages::Newest() const
{
    // Walks from the end, since the newest entry is last.
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it)
        if (Alive(*it))
            return &*it;
    return nullptr;
}

QList<TBarNode*> TPendingMessages::Nodes() const
{
    QList<TBarNode*> nodes;
    for (const TEntry& e : m_entries)
        if (TBarNode* node = NodeOf(e))
            nodes << node;
    return nodes;
}

TUCGroupBar* TPendingMessages::BarOf(const TBarNode* node) const
{
    for (const TEntry& e : m_entries)
        if (sameEntry(e, node))
            return e.Bar;
    return nullptr;
}
