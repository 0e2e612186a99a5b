#pragma once
// The nodes of a directory tree (groups and members with their data) and the small
// types the directory's model, reader and control share. Everything runs on the main
// thread.
#include "core/ContactRecords.h"
#include "platform/WindowMessages.h"

#include <QCollatorSortKey>
#include <QList>
#include <QString>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class TUCGroupBar;
class TGroupBarModel;

// Where InsertMember and MoveNode put a node relative to another.
enum TVTNodeAttachMode {
    amNoWhere = 0,
    amInsertBefore = 1,
    amInsertAfter = 2,
    amAddChildFirst = 3,
    amAddChildLast = 4,
};

// Item kinds of member nodes (on groups: the kind of the list the group belongs to).
namespace itemkind {
constexpr int Colleague = 1;
constexpr int MeetingRoom = 2;
constexpr int Chat = 3;
constexpr int Customer = 4;
constexpr int Vote = 6;
} // namespace itemkind

// The list that built a node (ListKind); 0 for nodes made by the main window.
namespace listkind {
constexpr int Organisation = 1;
constexpr int MeetingRooms = 2;
constexpr int Chats = 3;
constexpr int Votes = 6;
} // namespace listkind

namespace nodetype {
constexpr quint8 Group = 0;
constexpr quint8 Member = 1;
} // namespace nodetype

// Row heights of the directory.
constexpr int RowHeight = 25;
constexpr int CardHeight = 60;

// A record waiting on a member (a new vote's sign); conversations keep their unread lines in
// the store (session/Conversations), not here.
using TQueuedMessage = std::unique_ptr<TMessageRecordBase>;

// The data of one node.
struct TGroupBarNodeData {
    // Colleague id, meeting-room/chat/vote name, group id or customer record number.
    // Changed through TUCGroupBar::SetNodeID so that lookups stay indexed.
    const QString& ID() const { return m_id; }
    QString Caption;
    int ImageIndex = 0;
    int FlashState = 0; // 0 quiet; 1 and 2 the two phases of a flashing member or blinking group
    int ItemKind = 0;
    TItemData ItemData;
    std::deque<TQueuedMessage> MessageQueue; // members only
    quint8 NodeType = nodetype::Group;
    int IsOutside = 0;

private:
    friend class TGroupBarModel;
    QString m_id;
};

// One node of a directory tree.
class TBarNode {
public:
    TGroupBarNodeData Data;
    int ListKind = 0;
    int CardState = 0;      // 0 ordinary row, 1 shown as card, 2 card armed by a click
    int Height = RowHeight; // row height in pixels

    TBarNode* Parent() const { return m_parent; }
    int Row() const { return m_row; }
    int ChildCount() const { return int(m_children.size()); }
    TBarNode* Child(int row) const { return m_children[size_t(row)].get(); }
    bool IsGroup() const { return Data.NodeType == nodetype::Group; }
    bool IsMember() const { return Data.NodeType == nodetype::Member; }
    bool IsRegistered() const { return m_registered; }
    // True when this node lies below the given node.
    bool HasAncestor(const TBarNode* node) const;

private:
    friend class TGroupBarModel;
    TBarNode* m_parent = nullptr;
    std::vector<std::unique_ptr<TBarNode>> m_children;
    int m_row = 0;
    bool m_registered = false;
    quint64 m_regSeq = 0;   // registration order of a group
    int m_pendingShare = 0; // queued messages counted in PendingCount and not yet taken back
    // Hashes of a colleague's Base64 fields at the last load of the organisation and of the
    // texts they were read as (0: none), so that a reload reads only what changed.
    size_t m_loadedRaw = 0;
    size_t m_loadedRead = 0;
    // Collation key of the caption it was made for.
    mutable std::optional<QCollatorSortKey> m_sortKey;
    mutable QString m_sortKeyCaption;
};

// An (ID, record) entry of the member enumerations.
struct TMemberEntry {
    QString ID;
    TItemData Data;
};
using TMemberList = QList<TMemberEntry>;
using TNodeList = QList<TBarNode*>;

// Outcome of an operation that can fail on bad input.
struct TBarResult {
    bool ok = true;
    QString error;
    explicit operator bool() const { return ok; }
    static TBarResult Fail(const QString& text) { return {false, text}; }
};
