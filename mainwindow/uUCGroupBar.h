#pragma once
// TUCGroupBar: the contact-directory control of the main window. One bar shows one
// directory (colleagues, meetings, address book, recent contacts): a tree of groups
// and members with pictures, presence, flashing for waiting messages, an enlarged card
// for the selected member, context menus and drag and drop.
//
// The nodes live in an item model (TGroupBarModel) and are shown by a tree view
// (TUCRootTree, uGroupTreeView.h). Node handles (TBarNode*) stay valid until the node is
// deleted; nullptr stands for "none" and, where an operation says so, for the top level.
// Everything runs on the main thread.
#include "core/ContactRecords.h"
#include "mainwindow/DirectoryIcons.h"
#include "mainwindow/GroupTree.h"
#include "platform/WindowMessages.h"

#include <QAbstractItemModel>
#include <QCollator>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QPainter;
class TUCGroupBar;
class TUCRootTree;
class TGroupBarDelegate;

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

// A received message record waiting on a member for its conversation window.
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
    QRect RightIconRect; // card icons, tree client (viewport) coordinates
    QRect LeftIconRect;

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
    // Collation key of the caption it was made for.
    mutable std::optional<QCollatorSortKey> m_sortKey;
    mutable QString m_sortKeyCaption;
    friend class TUCGroupBar;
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

// The item model behind one directory: nodes, the group registry and the id index.
class TGroupBarModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        NodeTypeRole,
        ItemKindRole,
        ListKindRole,
        ImageIndexRole,
        FlashStateRole,
        StatusRole,
        SexRole,
        MobileRole,
        PhoneRole,
        CountTextRole,
        CardStateRole,
    };

    explicit TGroupBarModel(TUCGroupBar* bar);
    ~TGroupBarModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

    TBarNode* Root() const { return m_root.get(); }
    TBarNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TBarNode* node) const;

    // Structure. Insert takes the node (and any subtree it holds) at the row of the
    // parent (nullptr = root). Move fails for a move into the node's own subtree.
    TBarNode* Insert(TBarNode* parent, int row, std::unique_ptr<TBarNode> node);
    bool Move(TBarNode* node, TBarNode* newParent, int row);
    void Remove(TBarNode* node);
    void RemoveAll();
    void Changed(TBarNode* node);
    void ChangedChildren(TBarNode* parent);
    void SetID(TBarNode* node, const QString& id);

    // Loads that add many nodes to an empty model announce them as one reset.
    void BeginBulkLoad();
    void EndBulkLoad();

    // Group registry in creation order.
    void Register(TBarNode* group);
    const std::vector<TBarNode*>& Groups() const { return m_groups; }

    // The first member, groups in registry order and children in tree order, that is a
    // direct child of a registered group and whose ID matches case-insensitively.
    TBarNode* FindMember(const QString& id) const;
    // Every member directly under a registered group whose ID matches.
    TNodeList MembersWithId(const QString& id) const;

    // Stable sort of the children of the given parents (nullptr = top level), announced
    // as one change; false when no order changed.
    bool SortParents(const QList<TBarNode*>& parents,
                     const std::function<bool(const TBarNode*, const TBarNode*)>& less);
    void SortAll(const std::function<bool(const TBarNode*, const TBarNode*)>& less);

private:
    static QString Fold(const QString& id) { return id.toCaseFolded(); }
    void IndexSubtree(TBarNode* node);
    void UnindexSubtree(TBarNode* node);
    void Unindex(TBarNode* node, const QString& id);
    void Renumber(TBarNode* parent, int from);
    static std::vector<int>
    SortPermutation(const TBarNode* parent,
                    const std::function<bool(const TBarNode*, const TBarNode*)>& less);
    void ApplyPermutation(TBarNode* parent, const std::vector<int>& perm);
    void ApplyOrders(std::vector<std::pair<TBarNode*, std::vector<int>>>& changes, bool everything);

    TUCGroupBar* m_bar;
    std::unique_ptr<TBarNode> m_root;
    std::vector<TBarNode*> m_groups;
    quint64 m_nextRegSeq = 1;
    QHash<QString, QList<TBarNode*>> m_idIndex;
    int m_bulkDepth = 0;
};

class TUCGroupBar : public QWidget {
    Q_OBJECT
public:
    explicit TUCGroupBar(QWidget* owner = nullptr);
    ~TUCGroupBar() override;

    // --- Set-up ---
    void PlaceIn(QWidget* panel);
    void SetCardMode(bool on);
    bool CardMode() const { return m_cardMode; }
    int DefaultNodeHeight() const { return m_cardMode ? CardHeight : RowHeight; }
    void SetSmallImages(const TDirectoryImages* images);
    void SetLargeImages(const TDirectoryImages* images);
    void SetStateImages(const TDirectoryImages* images);
    const TDirectoryImages* SmallImages() const { return m_smallImages; }
    const TDirectoryImages* LargeImages() const { return m_largeImages; }
    const TDirectoryImages* StateImages() const { return m_stateImages; }
    // The list the tree draws plain rows from: the large one in card mode.
    const TDirectoryImages* TreeImages() const { return m_cardMode ? m_largeImages : m_smallImages; }
    void SetSelectionColor(const QColor& color);
    void SetSelectionBorderColor(const QColor& color);
    void SetHotColor(const QColor& color);
    void SetHotBorderColor(const QColor& color);
    void SetStatusCallback(std::function<void(const QStringList&)> callback);
    void SetMenus(QMenu* groupMenu, QMenu* memberMenu, QMenu* multiMenu, QMenu* emptyMenu);
    void BringToFront();
    void RepaintAll();
    QWidget* SelfOwner() const;
    void SetSelfOwner(QWidget* owner);

    bool SortEnabled() const { return m_sortEnabled; }
    void SetSortEnabled(bool on) { m_sortEnabled = on; }
    bool DragAllowed() const { return m_dragAllowed; }
    void SetDragAllowed(bool on);
    bool AcceptDrop() const { return m_acceptDrop; }
    void SetAcceptDrop(bool on) { m_acceptDrop = on; }
    const QString& OwnGateway() const { return m_ownGateway; }
    void SetOwnGateway(const QString& gateway) { m_ownGateway = gateway; }

    // --- Structure ---
    TBarNode* AddGroup(const QString& caption, TGroupBarNodeData** data = nullptr);
    TBarNode* AddSubGroup(const QString& caption, TGroupBarNodeData** data, TBarNode* parent);
    TBarNode* AddMember(TBarNode* group, const QString& caption, TGroupBarNodeData** data = nullptr);
    TBarNode* InsertMember(TBarNode* node, const QString& caption, TGroupBarNodeData** data,
                           TVTNodeAttachMode mode);
    void MoveNode(TBarNode* node, TBarNode* target, TVTNodeAttachMode mode);
    void MergeGroup(TBarNode* source, TBarNode* target);
    void DeleteGroup(TBarNode* group);
    bool DeleteMember(TBarNode* member);
    void Clear();
    void SortAll();
    // Presence changes re-sort their groups shortly after (see ResortAround); this
    // sorts them now. Nothing is pending once it returns.
    void SortPending();
    bool SortIsPending() const { return m_sortTimer.isActive(); }
    static constexpr int PresenceSortDelayMs = 100;

    // Changes of node data that the view must show (and the id index must follow).
    void SetNodeID(TBarNode* node, const QString& id);
    void SetNodeCaption(TBarNode* node, const QString& caption);
    void SetNodeImageIndex(TBarNode* node, int index);
    void NodeChanged(TBarNode* node);

    // --- Lookups ---
    TGroupBarNodeData* GetNodeData(TBarNode* node) const;
    QString GetNodeID(TBarNode* node) const;
    TBarNode* FindMemberNode(const QString& id) const;
    TGroupBarNodeData* FindMemberData(const QString& id) const;
    TBarNode* FindGroupByCaption(const QString& caption) const;
    TBarNode* FindGroupByID(const QString& id) const;
    TBarNode* GetGroup(int index) const;
    int GroupCount() const;
    void GetGroups(TNodeList& list) const;

    // --- Selection ---
    int SelectedCount() const;
    TBarNode* GetNextSelected(TBarNode* node) const;
    TBarNode* GetSelectedMember() const;
    QString GetSelectedMemberID() const; // empty when there is no selected member
    TBarNode* GetSelectedGroup() const;
    void GetSelectedNodes(TNodeList& list, bool expandGroups) const;
    void GetSelectedMembers(TMemberList& list, bool expandGroups) const;
    // Selects the node (adding it to the selection when add is true) and shows it.
    void SelectNode(TBarNode* node, bool add = false);
    void ClearSelection();
    void Expand(TBarNode* node, bool expand = true);
    bool IsExpanded(TBarNode* node) const;
    void FullExpand();

    // --- Enumeration (both only append) ---
    void GetMemberList(TMemberList& list, TBarNode* group, bool recursive) const;
    void GetMemberNodes(TNodeList& list, TBarNode* group, bool recursive) const;

    // --- Copies for other threads (records never leave the main thread) ---
    QList<QPair<QString, TFriendUser>> SnapshotMemberList(TBarNode* group, bool recursive) const;
    QList<TFriendUser> SnapshotOnlineMembers(bool includeHidden, bool includeMobile) const;

    // --- Messages and flashing ---
    template <class T> TBarResult QueueMessage(const QString& id, std::unique_ptr<T> record)
    {
        if (!record)
            return {};
        return QueueMessageRecord(id, std::make_unique<TMessageRecord<T>>(std::move(record)));
    }
    template <class T> bool QueueMessage(TBarNode* node, std::unique_ptr<T> record)
    {
        if (!record)
            return false;
        return QueueMessageRecord(node, std::make_unique<TMessageRecord<T>>(std::move(record)));
    }
    TBarResult QueueMessageRecord(const QString& id, TQueuedMessage record);
    bool QueueMessageRecord(TBarNode* node, TQueuedMessage record);
    // Takes the oldest queued record of the member (for the conversation window).
    TQueuedMessage TakeQueuedMessage(TBarNode* node);
    template <class T> std::unique_ptr<T> TakeQueued(TBarNode* node)
    {
        TQueuedMessage holder = TakeQueuedMessage(node);
        if (auto* typed = dynamic_cast<TMessageRecord<T>*>(holder.get()))
            return std::move(typed->record);
        return nullptr;
    }
    int QueuedCount(TBarNode* node) const;
    void ClearNodeFlash(TBarNode* node);
    void AddPending(int n);
    void TakePending(int n);
    int PendingCount() const { return m_pendingCount; }
    bool FlashTimerActive() const { return m_flashTimer.isActive(); }
    bool FlashFlag() const { return m_flashTag == 99; }
    // One step of the flash timer: the next phase of every flashing row.
    void FlashTick();

    // --- Lists of the server ---
    TBarResult LoadList(const QString& text, int kind);
    TBarResult LoadList(const QByteArray& text936, int kind);
    bool ListLoaded(int kind) const;

    // --- Presence, profile and counts ---
    TBarResult UpdateMemberStatus(const QString& text);
    void UpdateMemberInfo(const QString& text, int kind);
    void SetAllOffline(bool repaint);
    void SetMemberImageIndex(const QString& id, int index);
    void GetOnlineMembers(TMemberList& list, TBarNode* group, bool includeHidden, bool includeMobile) const;
    QString GroupCountText(TBarNode* group) const;
    // The colleague's picture index (ContactRecords.h).
    static int StatusImageIndex(const TFriendUser& user) { return ::StatusImageIndex(user); }
    int FlashingChildCount(TBarNode* group) const;

    // --- Group tree export ---
    TGroupTree* BuildGroupTree();

    // --- Events (skipped when unset) ---
    std::function<void(TUCGroupBar*, TBarNode*)> OnMemberHover;
    std::function<void(TUCGroupBar*, TBarNode*)> OnHoverEnd;
    std::function<void(TUCGroupBar*, TBarNode*)> OnNodeDblClick;
    std::function<void(TUCGroupBar*, QPainter&, const QRect&, TBarNode*)> OnPaintCard;
    std::function<void(TUCGroupBar*, const TNodeList&, TBarNode*)> OnNodesDropped;
    std::function<void(TUCGroupBar*, TBarNode*, int)> OnCardIconClick;
    std::function<void(TUCRootTree*)> OnTreeClick;

    // --- Pointer handling, called by the tree ---
    int HitCardIcon(const QPoint& pos) const;
    void HotChanged(TBarNode* oldNode, TBarNode* newNode);
    void MouseLeftTree();
    void HoverTimerFired();
    void TreeClicked(const QPoint& pos);
    void TreeMouseMoved(const QPoint& pos);
    void TreeDoubleClicked(const QPoint& pos);
    // The menu for a right-click at the node (nullptr = empty space); clears the
    // selection on empty space. nullptr when no menu is set for the case.
    QMenu* ChoosePopupMenu(TBarNode* node);
    void NodeCollapsed(TBarNode* node);
    void NodeExpanded(TBarNode* node);
    // Drop rules: whether a drop of the source tree's nodes at the target is accepted,
    // and the drop itself (true when nodes were moved).
    bool CanDrop(const QObject* sourceTree, TBarNode* target) const;
    bool DropNodes(const QObject* sourceTree, TBarNode* target, TVTNodeAttachMode mode);
    bool HoverTimerActive() const { return m_hoverTimer.isActive(); }

    TGroupBarModel* Model() const { return m_model.get(); }
    TUCRootTree* Tree() const { return m_tree; }
    TBarNode* Root() const { return m_model->Root(); }

    // Painting helpers used by the delegate.
    bool IsCardNode(const TBarNode* node) const;
    bool IsSingleSelectedMember(const TBarNode* node) const;

private:
    friend class TGroupBarModel;
    void NodesAboutToBeRemoved(TBarNode* node);
    void ReleaseMember(TBarNode* node);
    bool CompareLess(const TBarNode* a, const TBarNode* b) const;
    int StatusRank(const TBarNode* node) const;
    const QCollatorSortKey& SortKey(const TBarNode* node) const;
    void ResortAround(const TNodeList& nodes);
    void SelectionChanged();
    void ApplyRowState();
    void SetHeight(TBarNode* node, int height);
    void StopHover();
    TNodeList SelectedInTreeOrder() const;
    void CollectMembers(TBarNode* group, bool recursive, const std::function<void(TBarNode*)>& fn,
                        bool subgroupsToo) const;
    std::unique_ptr<TBarNode> NewNode(const QString& caption, quint8 type) const;
    // Node data changed: announced at once, or collected while a list loads.
    void Touch(TBarNode* node);
    void MarkUnsorted(TBarNode* parent);

    // List loaders (uUCGroupBar_lists.cpp).
    TBarResult LoadOrganisation(const QString& text);
    TBarResult LoadMeetingList(const QString& text, int kind);

    std::unique_ptr<TGroupBarModel> m_model;
    TUCRootTree* m_tree = nullptr; // child widget
    TGroupBarDelegate* m_delegate = nullptr;
    QTimer m_flashTimer;
    QTimer m_hoverTimer;
    QTimer m_sortTimer;
    int m_flashTag = 0; // 99 while the flash flag is set
    int m_pendingCount = 0;
    bool m_sortEnabled = false;
    bool m_dragAllowed = false;
    bool m_acceptDrop = false;
    bool m_cardMode = false;
    QString m_ownGateway;
    bool m_loaded[7] = {};
    const TDirectoryImages* m_smallImages = nullptr;
    const TDirectoryImages* m_largeImages = nullptr;
    const TDirectoryImages* m_stateImages = nullptr;
    QPointer<QMenu> m_groupMenu, m_memberMenu, m_multiMenu, m_emptyMenu;
    std::function<void(const QStringList&)> m_onStatusImageChanged;
    TGroupTree m_groupTree;
    QCollator m_collator;
    TBarNode* m_cardNode = nullptr; // the member shown as card by selection
    QList<TBarNode*> m_flashing;    // members with FlashState above 0
    bool m_inSelectionChange = false;
    QSet<TBarNode*>* m_batch = nullptr; // parents whose rows changed during a load
    QSet<TBarNode*> m_unsorted;         // parents changed since they were last sorted
};
