/*
 * Implements the directory's tree model. Nodes own their children through unique_ptr, each node
 * keeps its parent pointer and row, and every QModelIndex carries its parent node as the internal
 * pointer. Insert, Move and Remove renumber rows, keep the case-folded id index in step and emit
 * row signals, unless a bulk load is open and its closing reset covers them. Groups join a
 * registry in creation order, and that order decides which node FindMember returns. Sorting first
 * works out stable permutations per level, then announces them as data changes, a single row move
 * or a layout change.
 */
#include "session/directory/GroupBarModel.h"

#include <algorithm>
#include <numeric>

// Walks parent links up to the root; a node is not its own ancestor. Move uses this to refuse a
// move into the node's own subtree.
bool TBarNode::HasAncestor(const TBarNode* node) const
{
    for (const TBarNode* p = m_parent; p; p = p->m_parent)
        if (p == node)
            return true;
    return false;
}

TGroupBarModel::TGroupBarModel(QObject* parent)
    : QAbstractItemModel(parent), m_root(std::make_unique<TBarNode>()),
      m_collator(QLocale(QLocale::Chinese, QLocale::China))
{
    m_collator.setCaseSensitivity(Qt::CaseSensitive);
    // The single-shot timer gathers presence changes that arrive within the delay into one
    // SortPending call.
    m_sortTimer.setInterval(PresenceSortDelayMs);
    m_sortTimer.setSingleShot(true);
    connect(&m_sortTimer, &QTimer::timeout, this, &TGroupBarModel::SortPending);
}

TGroupBarModel::~TGroupBarModel() = default;

// An index names a row of a parent (the parent node is its pointer), so the rows of a level
// can change places without the view laying out the tree again (see SortInPlace).
TBarNode* TGroupBarModel::NodeOf(const QModelIndex& index) const
{
    // An index from another model is refused; the row check refuses an index whose row no longer
    // exists under its parent.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const TBarNode* parent = static_cast<const TBarNode*>(index.internalPointer());
    if (!parent || index.row() >= parent->ChildCount())
        return nullptr;
    return parent->Child(index.row());
}

// The root and detached nodes have no index. The index is built from m_row, so rows must be
// renumbered after every structural change.
QModelIndex TGroupBarModel::IndexOf(const TBarNode* node) const
{
    if (!node || node == m_root.get() || !node->m_parent)
        return {};
    return createIndex(node->m_row, 0, node->m_parent);
}

QModelIndex TGroupBarModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const TBarNode* p = parent.isValid() ? NodeOf(parent) : m_root.get();
    // A parent in any column but the first has no children, as columnCount reports.
    if (!p || parent.column() > 0 || row >= p->ChildCount())
        return {};
    return createIndex(row, 0, p);
}

QModelIndex TGroupBarModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.model() != this)
        return {};
    const TBarNode* p = static_cast<const TBarNode*>(child.internalPointer());
    // Top-level items carry the root pointer, so their parent is the invalid index.
    if (!p || p == m_root.get())
        return {};
    return IndexOf(p);
}

int TGroupBarModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const TBarNode* p = parent.isValid() ? NodeOf(parent) : m_root.get();
    return p ? p->ChildCount() : 0;
}

int TGroupBarModel::columnCount(const QModelIndex& parent) const
{
    return parent.column() > 0 ? 0 : 1;
}

bool TGroupBarModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_root->ChildCount() > 0;
    if (parent.column() > 0)
        return false;
    const TBarNode* node = NodeOf(parent);
    // A group shows an expand arrow even while it is empty.
    return node && (node->IsGroup() || node->ChildCount() > 0);
}

QVariant TGroupBarModel::data(const QModelIndex& index, int role) const
{
    TBarNode* node = NodeOf(index);
    if (!node)
        return {};
    const TGroupBarNodeData& d = node->Data;
    const TFriendUser* user = AsFriend(d.ItemData);
    switch (role) {
    case Qt::DisplayRole:
        // A group shows its caption, two spaces and its count, e.g. "Sales  [3/10]"; without
        // members the count text is empty.
        if (node->IsGroup())
            return d.Caption + QStringLiteral("  ") + GroupCountText(node);
        return d.Caption;
    case Qt::ToolTipRole:
        return {};
    case IdRole:
        return d.ID();
    case NodeTypeRole:
        return int(d.NodeType);
    case ItemKindRole:
        return d.ItemKind;
    case ListKindRole:
        return node->ListKind;
    case ImageIndexRole:
        return d.ImageIndex;
    case FlashStateRole:
        return d.FlashState;
    case StatusRole:
        // Status and sex exist only for friend records; other rows give an invalid QVariant.
        return user ? QVariant(user->Status) : QVariant();
    case SexRole:
        return user ? QVariant(user->Sex) : QVariant();
    case MobileRole:
        // Mobile and phone come from a friend record, else a customer record, else nothing.
        if (user)
            return user->Mobile;
        if (const TCustomerUser* c = AsCustomer(d.ItemData))
            return c->Mobile;
        return {};
    case PhoneRole:
        if (user)
            return user->Phone;
        if (const TCustomerUser* c = AsCustomer(d.ItemData))
            return c->Phone;
        return {};
    case CountTextRole:
        return node->IsGroup() ? GroupCountText(node) : QString();
    case CardStateRole:
        return node->CardState;
    default:
        return {};
    }
}

Qt::ItemFlags TGroupBarModel::flags(const QModelIndex& index) const
{
    const TBarNode* node = NodeOf(index);
    if (!node)
        return Qt::NoItemFlags;
    // Every row may be dragged while dragging is on, but only groups take drops.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_dragAllowed)
        f |= Qt::ItemIsDragEnabled;
    if (node->IsGroup() && m_acceptDrop)
        f |= Qt::ItemIsDropEnabled;
    return f;
}

void TGroupBarModel::Renumber(TBarNode* parent, int from)
{
    // Rows before from keep their numbers. Inserting at row 2 of 5 children renumbers rows 2
    // through 5.
    for (int i = std::max(0, from); i < parent->ChildCount(); ++i)
        parent->m_children[size_t(i)]->m_row = i;
}

TBarNode* TGroupBarModel::Insert(TBarNode* parent, int row, std::unique_ptr<TBarNode> node)
{
    if (!parent)
        parent = m_root.get();
    // An out-of-range row is clamped: -1 inserts first and 99 appends.
    row = std::clamp(row, 0, parent->ChildCount());
    // Inside a bulk load no row signals go out, because the reset at its end covers them.
    const bool signal = m_bulkDepth == 0;
    if (signal)
        beginInsertRows(IndexOf(parent), row, row);
    TBarNode* raw = node.get();
    raw->m_parent = parent;
    parent->m_children.insert(parent->m_children.begin() + row, std::move(node));
    Renumber(parent, row);
    // Member ids of the whole inserted subtree enter the index, not only the top node's.
    IndexSubtree(raw);
    if (signal)
        endInsertRows();
    return raw;
}

bool TGroupBarModel::Move(TBarNode* node, TBarNode* newParent, int row)
{
    if (!newParent)
        newParent = m_root.get();
    if (!node || node == m_root.get() || node == newParent || newParent->HasAncestor(node))
        return false;
    TBarNode* oldParent = node->m_parent;
    const int from = node->m_row;
    row = std::clamp(row, 0, newParent->ChildCount());
    // The destination row counts positions before removal, so row from and row from+1 under the
    // same parent both leave the node where it is; beginMoveRows would refuse both.
    if (oldParent == newParent && (row == from || row == from + 1))
        return true; // already there
    const bool signal = m_bulkDepth == 0;
    // When the view refuses the move, nothing has been changed yet.
    if (signal && !beginMoveRows(IndexOf(oldParent), from, from, IndexOf(newParent), row))
        return false;
    std::unique_ptr<TBarNode> owned = std::move(oldParent->m_children[size_t(from)]);
    oldParent->m_children.erase(oldParent->m_children.begin() + from);
    Renumber(oldParent, from);
    // After the erase the later rows have shifted up by one. A node at row 1 sent to row 4 of the
    // same parent lands at index 3.
    if (oldParent == newParent && row > from)
        --row;
    owned->m_parent = newParent;
    newParent->m_children.insert(newParent->m_children.begin() + row, std::move(owned));
    Renumber(newParent, row);
    if (signal)
        endMoveRows();
    return true;
}

void TGroupBarModel::Remove(TBarNode* node)
{
    if (!node || node == m_root.get() || !node->m_parent)
        return;
    // Waiting shares and the hook run while the subtree is still in the tree. The index and the
    // registry are cleared before the node is destroyed, so neither keeps a pointer to a freed
    // node.
    ForgetWaiting(node);
    if (m_removalHook)
        m_removalHook(node);
    UnindexSubtree(node);
    // Unregister every group of the subtree in one pass over the registry.
    bool anyGroup = false;
    // Clears the registered flag and any pending-sort entry for every node of the subtree.
    std::function<void(TBarNode*)> mark = [&](TBarNode* n) {
        if (n->m_registered) {
            n->m_registered = false;
            anyGroup = true;
        }
        m_unsorted.remove(n);
        for (auto& c : n->m_children)
            mark(c.get());
    };
    mark(node);
    // One pass over the registry drops every group that was just unregistered.
    if (anyGroup)
        std::erase_if(m_groups, [](TBarNode* g) { return !g->m_registered; });

    TBarNode* parent = node->m_parent;
    const int row = node->m_row;
    const bool signal = m_bulkDepth == 0;
    if (signal)
        beginRemoveRows(IndexOf(parent), row, row);
    std::unique_ptr<TBarNode> owned = std::move(parent->m_children[size_t(row)]);
    parent->m_children.erase(parent->m_children.begin() + row);
    Renumber(parent, row);
    if (signal)
        endRemoveRows();
    // The node, its subtree, queues and (last references to) records go here.
}

void TGroupBarModel::RemoveAll()
{
    // The hook sees each top-level node, last row first, before the reset destroys the whole tree.
    for (int i = m_root->ChildCount() - 1; i >= 0; --i) {
        ForgetWaiting(m_root->Child(i));
        if (m_removalHook)
            m_removalHook(m_root->Child(i));
    }
    beginResetModel();
    m_root->m_children.clear();
    m_groups.clear();
    m_idIndex.clear();
    m_unsorted.clear();
    endResetModel();
}

void TGroupBarModel::Changed(TBarNode* node)
{
    // A bulk load announces nothing per node; its reset covers the change.
    if (m_bulkDepth > 0 || !node || node == m_root.get())
        return;
    const QModelIndex i = IndexOf(node);
    Q_EMIT dataChanged(i, i);
}

void TGroupBarModel::ChangedChildren(TBarNode* parent)
{
    if (!parent)
        parent = m_root.get();
    // An empty level has no row range to announce.
    if (m_bulkDepth > 0 || parent->ChildCount() == 0)
        return;
    const QModelIndex p = IndexOf(parent);
    Q_EMIT dataChanged(index(0, 0, p), index(parent->ChildCount() - 1, 0, p));
}

void TGroupBarModel::SetID(TBarNode* node, const QString& id)
{
    if (!node || node == m_root.get())
        return;
    if (node->Data.m_id == id)
        return;
    // A detached node is not indexed; Insert indexes its id when it is placed in the tree.
    const bool indexed = node->m_parent != nullptr;
    if (indexed)
        Unindex(node, node->Data.m_id);
    node->Data.m_id = id;
    // Only members with a non-empty id enter the index.
    if (indexed && node->IsMember() && !id.isEmpty())
        m_idIndex[Fold(id)].append(node);
    Changed(node);
}

void TGroupBarModel::BeginBulkLoad()
{
    // Loads may nest. Begin, Begin, End, End gives one beginResetModel and one endResetModel.
    if (m_bulkDepth++ == 0)
        beginResetModel();
}

void TGroupBarModel::EndBulkLoad()
{
    // An End without a matching Begin is ignored.
    if (m_bulkDepth > 0 && --m_bulkDepth == 0)
        endResetModel();
}

void TGroupBarModel::Register(TBarNode* group)
{
    if (!group || group->m_registered)
        return;
    group->m_registered = true;
    // The sequence only grows, so it keeps creation order among groups even after others are
    // removed.
    group->m_regSeq = m_nextRegSeq++;
    m_groups.push_back(group);
}

QString TGroupBarModel::Fold(const QString& id)
{
    // Colleague ids are digits: text without capitals or other than ASCII folds to itself.
    for (const QChar c : id)
        if (c.unicode() >= 0x80 || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            return id.toCaseFolded();
    // "AB12" folds to "ab12", and "ab12" comes back unchanged, so both reach the same index entry.
    return id;
}

void TGroupBarModel::IndexSubtree(TBarNode* node)
{
    if (node->IsMember() && !node->Data.m_id.isEmpty())
        m_idIndex[Fold(node->Data.m_id)].append(node);
    for (auto& c : node->m_children)
        IndexSubtree(c.get());
}

void TGroupBarModel::Unindex(TBarNode* node, const QString& id)
{
    if (id.isEmpty())
        return;
    auto it = m_idIndex.find(Fold(id));
    if (it == m_idIndex.end())
        return;
    // The key is dropped once its list is empty, so lookups never meet an empty entry.
    it->removeAll(node);
    if (it->isEmpty())
        m_idIndex.erase(it);
}

void TGroupBarModel::UnindexSubtree(TBarNode* node)
{
    Unindex(node, node->Data.m_id);
    for (auto& c : node->m_children)
        UnindexSubtree(c.get());
}

TBarNode* TGroupBarModel::FindMember(const QString& id) const
{
    auto it = m_idIndex.constFind(Fold(id));
    if (it == m_idIndex.cend())
        return nullptr;
    TBarNode* best = nullptr;
    // The order of the index list does not matter. The lowest registration sequence of the parent
    // wins, and within one parent the lowest row wins. Nodes outside a registered group are
    // skipped.
    for (TBarNode* n : *it) {
        const TBarNode* p = n->m_parent;
        if (!p || !p->m_registered || !n->IsMember())
            continue;
        if (!best || p->m_regSeq < best->m_parent->m_regSeq ||
            (p == best->m_parent && n->m_row < best->m_row))
            best = n;
    }
    return best;
}

TNodeList TGroupBarModel::MembersWithId(const QString& id) const
{
    TNodeList out;
    auto it = m_idIndex.constFind(Fold(id));
    if (it == m_idIndex.cend())
        return out;
    for (TBarNode* n : *it)
        if (n->m_parent && n->m_parent->m_registered && n->IsMember())
            out.append(n);
    return out;
}

std::vector<int> TGroupBarModel::SortPermutation(const TBarNode* parent, const TLess& less)
{
    const auto& ch = parent->m_children;
    // A level in order already (a reload that changed nothing, a push that kept a row in its
    // place) is found so in one pass: a stable sort would leave it as it is.
    bool sorted = true;
    for (size_t i = 1; sorted && i < ch.size(); ++i)
        sorted = !less(ch[i].get(), ch[i - 1].get());
    if (sorted)
        return {};
    std::vector<int> perm(ch.size());
    std::iota(perm.begin(), perm.end(), 0);
    std::stable_sort(perm.begin(), perm.end(),
                     [&](int a, int b) { return less(ch[size_t(a)].get(), ch[size_t(b)].get()); });
    // An identity result is reported as empty too, so callers never act on it.
    for (size_t i = 0; i < perm.size(); ++i)
        if (perm[i] != int(i))
            return perm;
    return {}; // unchanged
}

void TGroupBarModel::ApplyPermutation(TBarNode* parent, const std::vector<int>& perm)
{
    // perm must name every old row exactly once; each unique_ptr moves into its new slot, and the
    // rows are then renumbered from 0.
    std::vector<std::unique_ptr<TBarNode>> sorted;
    sorted.reserve(perm.size());
    for (int i : perm)
        sorted.push_back(std::move(parent->m_children[size_t(i)]));
    parent->m_children = std::move(sorted);
    Renumber(parent, 0);
}

bool TGroupBarModel::SortParentsBy(const QList<TBarNode*>& parents, const TLess& less)
{
    // Work out every new order on plain pointers before announcing anything.
    std::vector<std::pair<TBarNode*, std::vector<int>>> changes;
    for (TBarNode* p : parents) {
        if (!p)
            p = m_root.get();
        // A level with fewer than two children cannot change order.
        if (p->ChildCount() < 2)
            continue;
        std::vector<int> perm = SortPermutation(p, less);
        if (!perm.empty())
            changes.emplace_back(p, std::move(perm));
    }
    if (changes.empty())
        return false;
    // SortInPlace applies and announces what it can and leaves only the rest in changes.
    SortInPlace(changes);
    if (changes.empty())
        return true;

    // One node moved up or down within one parent: announced as a row move.
    if (changes.size() == 1 && m_bulkDepth == 0) {
        auto& [parent, perm] = changes.front();
        const int n = int(perm.size());
        // Trims the unchanged ends. perm {0,3,1,2} moves old row 3 up to row 1, giving Move(child
        // 3, row 1). perm {1,2,0,3} moves row 0 down, giving Move(child 0, row 3), since Move
        // counts rows before removal.
        int first = 0, last = n - 1;
        while (perm[size_t(first)] == first)
            ++first;
        while (perm[size_t(last)] == last)
            --last;
        bool movedUp = perm[size_t(first)] == last;
        for (int i = first + 1; movedUp && i <= last; ++i)
            movedUp = perm[size_t(i)] == i - 1;
        bool movedDown = !movedUp && perm[size_t(last)] == first;
        for (int i = first; movedDown && i < last; ++i)
            movedDown = perm[size_t(i)] == i + 1;
        if (movedUp)
            return Move(parent->Child(last), parent, first);
        if (movedDown)
            return Move(parent->Child(first), parent, last + 1);
    }
    // Any other mix of changes is announced as one layout change of the affected parents.
    ApplyOrders(changes, false);
    return true;
}

void TGroupBarModel::SortInPlace(std::vector<std::pair<TBarNode*, std::vector<int>>>& changes)
{
    // During a bulk load nothing is applied here. ApplyOrders applies every order without signals,
    // and the closing reset covers it.
    if (m_bulkDepth > 0)
        return;
    // Rows of plain members that no selection spans change places as data: the view
    // repaints them and lays out nothing, and indexes held on them follow their nodes. The
    // rest are left to the caller, which announces a move or a new layout.
    std::vector<std::pair<TBarNode*, std::vector<int>>> rest;
    std::vector<std::pair<TBarNode*, std::pair<int, int>>> done;
    for (auto& change : changes) {
        TBarNode* parent = change.first;
        const std::vector<int>& perm = change.second;
        int first = 0, last = int(perm.size()) - 1;
        while (first <= last && perm[size_t(first)] == first)
            ++first;
        while (last >= first && perm[size_t(last)] == last)
            --last;
        bool plain = true;
        for (int r = first; plain && r <= last; ++r) {
            const TBarNode* c = parent->Child(r);
            // A group or a node with children in the moved span sends the whole level back to the
            // caller.
            plain = c->IsMember() && c->ChildCount() == 0;
        }
        if (plain && m_rowsHeld && m_rowsHeld(parent, first, last))
            plain = false;
        if (!plain) {
            rest.push_back(std::move(change));
            continue;
        }
        QModelIndexList from, to;
        const QModelIndex p = IndexOf(parent);
        for (int r = first; r <= last; ++r) {
            // The persistent index at old row perm[r] is moved to row r, so held indexes stay on
            // the same nodes.
            from.append(index(perm[size_t(r)], 0, p)); // the node that comes to row r
            to.append(index(r, 0, p));
        }
        changePersistentIndexList(from, to);
        ApplyPermutation(parent, perm);
        done.emplace_back(parent, std::pair{first, last});
    }
    changes = std::move(rest);
    // Announced in the order of the tree's levels, so the view finds each row near the last.
    std::sort(done.begin(), done.end(),
              [](const auto& a, const auto& b) { return a.first->m_regSeq < b.first->m_regSeq; });
    // One dataChanged per level, covering only the span of rows that moved.
    for (const auto& [parent, rows] : done) {
        const QModelIndex p = IndexOf(parent);
        Q_EMIT dataChanged(index(rows.first, 0, p), index(rows.second, 0, p));
    }
}

void TGroupBarModel::ApplyOrders(std::vector<std::pair<TBarNode*, std::vector<int>>>& changes,
                                 bool everything)
{
    const bool signal = m_bulkDepth == 0;
    QList<QPersistentModelIndex> parents;
    if (!everything)
        for (auto& change : changes) {
            // Any change at the top level, or everything set, leaves the parent list empty, which
            // announces the whole model.
            if (change.first == m_root.get()) {
                parents.clear(); // the top level: announce the whole model
                break;
            }
            parents.append(QPersistentModelIndex(IndexOf(change.first)));
        }
    if (signal)
        Q_EMIT layoutAboutToBeChanged(parents, QAbstractItemModel::VerticalSortHint);
    // The nodes the persistent indexes name, taken before their rows change.
    std::vector<std::pair<QModelIndex, TBarNode*>> persistent;
    // Each persistent index is paired with its node before the rows change, then repointed at that
    // node's new row. An index whose node is gone is left alone.
    if (signal)
        for (const QModelIndex& i : persistentIndexList())
            persistent.emplace_back(i, NodeOf(i));
    for (auto& [parent, perm] : changes)
        ApplyPermutation(parent, perm);
    if (signal) {
        for (const auto& [i, node] : persistent)
            if (node && node->m_row != i.row())
                changePersistentIndex(i, createIndex(node->m_row, i.column(), node->m_parent));
        Q_EMIT layoutChanged(parents, QAbstractItemModel::VerticalSortHint);
    }
}

void TGroupBarModel::SortAllBy(const TLess& less)
{
    // Work out every new order before announcing anything.
    std::vector<std::pair<TBarNode*, std::vector<int>>> changes;
    // Walks the whole tree, groups included, and announces every changed level in one layout
    // change.
    std::function<void(TBarNode*)> walk = [&](TBarNode* p) {
        if (p->ChildCount() > 1) {
            std::vector<int> perm = SortPermutation(p, less);
            if (!perm.empty())
                changes.emplace_back(p, std::move(perm));
        }
        for (auto& c : p->m_children)
            walk(c.get());
    };
    walk(m_root.get());
    if (!changes.empty())
        ApplyOrders(changes, true);
}

void TGroupBarModel::MemberList(TMemberList& list, const TBarNode* group, bool recursive) const
{
    const std::function<void(const TBarNode*)> collect = [&](const TBarNode* g) {
        for (int i = 0; i < g->ChildCount(); ++i) {
            const TBarNode* c = g->Child(i);
            // Non-member children are entered only when recursive. Without a group, each
            // registered group is collected in registry order.
            if (c->IsMember())
                list.append({c->Data.ID(), c->Data.ItemData});
            else if (recursive)
                collect(c);
        }
    };
    if (group) {
        collect(group);
        return;
    }
    for (const TBarNode* g : m_groups)
        collect(g);
}

void TGroupBarModel::OnlineMembers(TMemberList& list, const TBarNode* group, bool includeHidden,
                                   bool includeMobile) const
{
    auto scan = [&](const TBarNode* g) {
        for (int i = 0; i < g->ChildCount(); ++i) {
            const TBarNode* c = g->Child(i);
            if (c->Data.ItemKind != itemkind::Colleague)
                continue;
            const TFriendUser* user = AsFriend(c->Data.ItemData);
            if (!user)
                continue;
            const int s = user->Status;
            // Only colleagues with a friend record count. Hidden and mobile presence count only
            // when asked.
            if (s == presence::Online || s == presence::Away || s == 4 ||
                (s == presence::Hidden && includeHidden) || (s == presence::Mobile && includeMobile))
                list.append({c->Data.ID(), c->Data.ItemData});
        }
    };
    if (group) {
        scan(group);
        return;
    }
    for (const TBarNode* g : m_groups)
        scan(g);
}

int TGroupBarModel::MemberTotal(const TBarNode* group) const
{
    if (!group)
        return 0;
    // The hook's count wins. With no hook or a negative answer, the group's direct member rows are
    // counted.
    int total = m_memberCount ? m_memberCount(group) : -1;
    if (total < 0) {
        total = 0;
        for (int i = 0; i < group->ChildCount(); ++i)
            if (group->Child(i)->IsMember())
                ++total;
    }
    return total;
}

bool TGroupBarModel::HasMembers() const
{
    return std::any_of(m_groups.begin(), m_groups.end(),
                       [this](const TBarNode* g) { return g->IsRegistered() && MemberTotal(g) > 0; });
}

QString TGroupBarModel::GroupCountText(const TBarNode* group) const
{
    if (!group)
        return {};
    const int total = MemberTotal(group);
    // A group without members shows no count at all.
    if (total == 0)
        return {};
    if (group->Data.ItemKind == itemkind::Colleague) {
        TMemberList online;
        // Online here includes mobile but not hidden colleagues; 3 of 10 gives "[3/10]".
        OnlineMembers(online, group, false, true);
        return QStringLiteral("[%1/%2]").arg(online.size()).arg(total);
    }
    return QStringLiteral("[%1]").arg(total);
}
