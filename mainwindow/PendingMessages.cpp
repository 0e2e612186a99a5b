#include "mainwindow/PendingMessages.h"

#include "mainwindow/uUCGroupBar.h"

void TPendingMessages::Add(int imageIndex, TBarNode* node, TUCGroupBar* bar)
{
    if (!node)
        return;
    m_entries.append({imageIndex, node, bar, node->Data.ID()});
}

int TPendingMessages::Remove(const TBarNode* node)
{
    return int(m_entries.removeIf([node](const TEntry& e) { return e.Node == node; }));
}

bool TPendingMessages::Alive(const TEntry& entry)
{
    if (!entry.Node || !entry.Bar)
        return false;
    return entry.Bar->Model()->MembersWithId(entry.Id).contains(entry.Node);
}

void TPendingMessages::Prune()
{
    m_entries.removeIf([](const TEntry& e) { return !Alive(e); });
}

const TPendingMessages::TEntry* TPendingMessages::Newest() const
{
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it)
        if (Alive(*it))
            return &*it;
    return nullptr;
}

QList<TBarNode*> TPendingMessages::Nodes() const
{
    QList<TBarNode*> nodes;
    for (const TEntry& e : m_entries)
        if (Alive(e))
            nodes << e.Node;
    return nodes;
}

TUCGroupBar* TPendingMessages::BarOf(const TBarNode* node) const
{
    for (const TEntry& e : m_entries)
        if (e.Node == node)
            return e.Bar;
    return nullptr;
}
