#pragma once
// The conversations whose messages wait, in arrival order: one entry per waiting message,
// each with the picture of the sender (an index of the small image list) and the directory
// entry whose queue holds it, named by its directory and id, never by its node: after a
// reload of the directory an entry finds the node of the same id, or none. The newest
// entry is the last.
#include <QList>
#include <QString>

class TBarNode;
class TUCGroupBar;

class TPendingMessages {
public:
    struct TEntry {
        int ImageIndex = 0;
        TUCGroupBar* Bar = nullptr; // the directory of the entry
        QString Id;                 // the entry's id
        bool Colleague = false;     // a colleague's entry (else a meeting's, a chat's or a vote's)
    };

    void Add(int imageIndex, const TBarNode* node, TUCGroupBar* bar);
    // Removes every entry of the node's directory entry; returns how many went.
    int Remove(const TBarNode* node);
    // Drops the entries whose id no longer exists in their directory.
    void Prune();
    void Clear() { m_entries.clear(); }

    bool IsEmpty() const { return m_entries.isEmpty(); }
    int Count() const { return int(m_entries.size()); }
    const QList<TEntry>& Entries() const { return m_entries; }
    // The newest entry whose id still exists (nullptr when none).
    const TEntry* Newest() const;
    // The node of every entry in order, found by id now (entries without one are left out).
    QList<TBarNode*> Nodes() const;
    // The bar of a node that has an entry, nullptr when none.
    TUCGroupBar* BarOf(const TBarNode* node) const;
    // The node that holds the entry's id in its directory now (nullptr when none).
    static TBarNode* NodeOf(const TEntry& entry);
    static bool Alive(const TEntry& entry) { return NodeOf(entry) != nullptr; }

private:
    QList<TEntry> m_entries;
};
