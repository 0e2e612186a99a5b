#pragma once
// TGroupBarModel: the item model behind one directory: node storage, the group registry
// and the id index. It knows nothing of the control that shows it; the control sets what
// the model needs (pictures, drag rules, a hook before nodes leave).
#include "mainwindow/DirectoryIcons.h"
#include "mainwindow/GroupBarNode.h"

#include <QAbstractItemModel>
#include <QHash>
#include <functional>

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

    explicit TGroupBarModel(QObject* parent = nullptr);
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

    // What the model shows and allows: the picture list of members (not owned, may be
    // null), dragging of every row and drops on groups.
    void SetImages(const TDirectoryImages* images) { m_images = images; }
    const TDirectoryImages* Images() const { return m_images; }
    void SetDragAllowed(bool on) { m_dragAllowed = on; }
    void SetAcceptDrop(bool on) { m_acceptDrop = on; }
    // Called with a node before it and its subtree leave the model (also on RemoveAll).
    void SetRemovalHook(std::function<void(TBarNode*)> hook) { m_removalHook = std::move(hook); }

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

    // Colleagues directly under the group (nullptr = under every registered group) that
    // count as online: 0, 2, 3 and 4, hidden (1) and mobile (5) on request. Appends.
    void OnlineMembers(TMemberList& list, const TBarNode* group, bool includeHidden,
                       bool includeMobile) const;
    // "[online/total]" for a colleague group, "[total]" for any other; empty without members.
    QString GroupCountText(const TBarNode* group) const;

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

    const TDirectoryImages* m_images = nullptr;
    bool m_dragAllowed = false;
    bool m_acceptDrop = false;
    std::function<void(TBarNode*)> m_removalHook;
    std::unique_ptr<TBarNode> m_root;
    std::vector<TBarNode*> m_groups;
    quint64 m_nextRegSeq = 1;
    QHash<QString, QList<TBarNode*>> m_idIndex;
    int m_bulkDepth = 0;
};
