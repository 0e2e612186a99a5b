#pragma once
// The conversations whose messages wait, in arrival order: one entry per waiting message,
// each with the picture of the sender (an index of the small image list) and the directory
// node whose queue holds it. The newest entry is the last. The list keeps node handles, not
// texts; a handle is only given out while its node still exists in its directory.
#include <QList>
#include <QString>

class TBarNode;
class TUCGroupBar;

class TPendingMessages {
public:
    struct TEntry {
        int ImageIndex = 0;
        TBarNode* Node = nullptr;
        TUCGroupBar* Bar = nullptr; // the directory of the node
        QString Id;                 // the node's ID when it was added
    };

    void Add(int imageIndex, TBarNode* node, TUCGroupBar* bar);
    // Removes every entry of the node; returns how many went.
    int Remove(const TBarNode* node);
    // Drops the entries whose node no longer exists in its directory.
    void Prune();
    void Clear() { m_entries.clear(); }

    bool IsEmpty() const { return m_entries.isEmpty(); }
    int Count() const { return int(m_entries.size()); }
    const QList<TEntry>& Entries() const { return m_entries; }
    // The newest entry whose node still exists (nullptr when none).
    const TEntry* Newest() const;
    // The node of every entry in order (nodes that no longer exist are left out).
    QList<TBarNode*> Nodes() const;
    // The bar of a node that has an entry, nullptr when none.
    TUCGroupBar* BarOf(const TBarNode* node) const;
    // Whether the entry's node is still in its directory.
    static bool Alive(const TEntry& entry);

private:
    QList<TEntry> m_entries;
};
