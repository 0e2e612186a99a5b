#pragma once
// The pending list of the conversations (session/Conversations) over the directories: each
// entry with the picture of the sender (an index of the small image list) and the directory
// entry it stands for, named by its directory's model and id, never by its node: after a
// reload of the directory an entry finds the node of the same id, or none. The newest
// entry is the last.
#include <QList>
#include <QString>

#include <optional>

class TBarNode;
class TConversations;
class TGroupBarModel;

class TPendingMessages {
public:
    struct TEntry {
        int ImageIndex = 0;
        TGroupBarModel* Directory = nullptr; // the directory of the entry
        QString Id;                          // the entry's id
        bool Colleague = false;              // a colleague's entry (else a meeting's, a chat's or a vote's)
    };

    // A view of the process's conversations, or of the given ones; with the directories it
    // resolves entries in (else each is named by the first Add of its kind, or SetDirectories).
    TPendingMessages();
    explicit TPendingMessages(TConversations& store) : m_store(&store) {}
    TPendingMessages(TGroupBarModel& colleagues, TGroupBarModel& meetings);
    void SetDirectories(TGroupBarModel* colleagues, TGroupBarModel* meetings);

    // An entry for the node (of the colleague directory, else the meeting directory: its model).
    void Add(int imageIndex, const TBarNode* node, TGroupBarModel* directory);
    // An entry for a node of the directories the view was given.
    void Add(int imageIndex, const TBarNode* node);
    // Removes every entry of the node's directory entry; returns how many went.
    int Remove(const TBarNode* node);
    // Drops the entries whose id no longer exists in their directory.
    void Prune();

    bool IsEmpty() const;
    int Count() const;
    QList<TEntry> Entries() const;
    // The newest entry whose id still exists (none when none).
    std::optional<TEntry> Newest() const;
    // The node of every entry in order, found by id now (entries without one are left out).
    QList<TBarNode*> Nodes() const;
    // The node that holds the entry's id in its directory now (nullptr when none).
    static TBarNode* NodeOf(const TEntry& entry);
    static bool Alive(const TEntry& entry) { return NodeOf(entry) != nullptr; }
    // The key of a node's entry ("1:" colleague, "2:" anything of the meeting directory).
    static QString KeyOf(const TBarNode* node);

private:
    TEntry EntryOf(const QString& key, int imageIndex) const;

    TConversations* m_store;
    TGroupBarModel* m_colleagues = nullptr;
    TGroupBarModel* m_meetings = nullptr;
};
