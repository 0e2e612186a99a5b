// TUCGroupBar: groups and members, lookups, selection, enumeration, sorting, the
// message queues and the group tree export.
#include "mainwindow/uUCGroupBar.h"

#include "mainwindow/uGroupTreeView.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QSet>
#include <algorithm>

// --- Structure ---

TBarNode* TUCGroupBar::AddGroup(const QString& caption, TGroupBarNodeData** nodeData)
{
    // A null parent makes the model add the group at top level.
    return AddSubGroup(caption, nodeData, nullptr);
}

TBarNode* TUCGroupBar::AddSubGroup(const QString& caption, TGroupBarNodeData** nodeData, TBarNode* parent)
{
    // nodeData is an optional out-parameter that receives the new node's Data, or null when the
    // model returns no node.
    TBarNode* node = m_model->AddGroup(caption, parent);
    if (nodeData)
        *nodeData = node ? &node->Data : nullptr;
    return node;
}

TBarNode* TUCGroupBar::AddMember(TBarNode* group, const QString& caption, TGroupBarNodeData** nodeData)
{
    TBarNode* node = m_model->AddMember(group, caption);
    if (nodeData)
        *nodeData = node ? &node->Data : nullptr;
    return node;
}

TBarNode* TUCGroupBar::InsertMember(TBarNode* node, const QString& caption, TGroupBarNodeData** nodeData,
                                    TVTNodeAttachMode mode)
{
    // Cleared first so that every early return leaves it null.
    if (nodeData)
        *nodeData = nullptr;
    if (!node || node == Root())
        return nullptr;
    TBarNode* parent = nullptr;
    int row = 0;
    // Example with node at row 3: before inserts at row 3 and pushes node to 4, after inserts at
    // 4, child first at 0 of node, child last at node's current child count. A null node, the root
    // or an unknown mode gives null.
    switch (mode) {
    case amInsertBefore:
        parent = node->Parent();
        row = node->Row();
        break;
    case amInsertAfter:
        parent = node->Parent();
        row = node->Row() + 1;
        break;
    case amAddChildFirst:
        parent = node;
        row = 0;
        break;
    case amAddChildLast:
        parent = node;
        row = node->ChildCount();
        break;
    default:
        return nullptr;
    }
    TBarNode* added = m_model->InsertMemberAt(parent, row, caption);
    if (nodeData)
        *nodeData = &added->Data;
    return added;
}

void TUCGroupBar::MoveNode(TBarNode* node, TBarNode* target, TVTNodeAttachMode mode)
{
    if (!node || node == Root())
        return;
    // A null target means the root, so the add-child modes put node at the root's top level.
    if (!target)
        target = Root();
    // A move the tree cannot make (into the node's own subtree, beside the root) is ignored.
    switch (mode) {
    // Before and after place node among target's siblings, which the root has none of, so those
    // modes do nothing when target is the root.
    case amInsertBefore:
        if (target != Root())
            m_model->Move(node, target->Parent(), target->Row());
        break;
    case amInsertAfter:
        if (target != Root())
            m_model->Move(node, target->Parent(), target->Row() + 1);
        break;
    case amAddChildFirst:
        m_model->Move(node, target, 0);
        break;
    case amAddChildLast:
        m_model->Move(node, target, target->ChildCount());
        break;
    default:
        break;
    }
    // node->Parent() is read after the move, so the parent that now holds node is marked for
    // sorting.
    m_model->MarkUnsorted(node->Parent());
}

void TUCGroupBar::MergeGroup(TBarNode* source, TBarNode* target)
{
    if (!source || !target || !source->IsGroup() || !target->IsGroup())
        return;
    // Merging a group into itself or into one of its own subgroups would delete the target.
    if (source == target || target->HasAncestor(source))
        return;
    // Each move takes child 0 out of source, so index 0 is always the next one, and appending at
    // the end keeps the children's order.
    while (source->ChildCount() > 0)
        m_model->Move(source->Child(0), target, target->ChildCount());
    // source is empty by now, so only the group itself is removed. SortAll then orders the
    // appended children among the target's own.
    DeleteGroup(source);
    SortAll();
}

void TUCGroupBar::DeleteGroup(TBarNode* group)
{
    if (!group || group == Root())
        return;
    m_model->Remove(group);
}

bool TUCGroupBar::DeleteMember(TBarNode* member)
{
    return m_model->DeleteMember(member);
}

void TUCGroupBar::Clear()
{
    BuildGroupTree();
    m_groupTree.Clear();
    m_model->RemoveAll();
    // The nodes are gone, so the card node reference is dropped and row uniformity recomputed.
    m_cardNode = nullptr;
    UpdateRowUniformity();
}

void TUCGroupBar::NodesAboutToBeRemoved(TBarNode* node)
{
    // Called before the model removes a subtree. It visits node and every descendant, drops each
    // from the card icons, the flashing list, the card node and the tree view, and collects them
    // all in gone.
    QSet<const TBarNode*> gone;
    std::function<void(TBarNode*)> walk = [&](TBarNode* n) {
        gone.insert(n);
        m_cardIcons.remove(n);
        if (n->IsMember())
            m_flashing.removeAll(n); // the model gave its pending share back
        if (n == m_cardNode) {
            m_cardNode = nullptr;
            UpdateRowUniformity();
        }
        if (m_tree)
            m_tree->ForgetNode(n);
        for (int i = 0; i < n->ChildCount(); ++i)
            walk(n->Child(i));
    };
    walk(node);
    // Export nodes of the group tree no longer point at deleted directory nodes.
    m_groupTree.ForEach([&](TGroupNode* g) {
        if (gone.contains(g->TreeNode))
            g->TreeNode = nullptr;
    });
}

// --- Sorting ---

void TUCGroupBar::SortAll()
{
    m_model->SortAll();
}

void TUCGroupBar::SortPending()
{
    m_model->SortPending();
}

// --- Node data the view shows ---

void TUCGroupBar::SetNodeID(TBarNode* node, const QString& id)
{
    m_model->SetID(node, id);
}

void TUCGroupBar::SetNodeCaption(TBarNode* node, const QString& caption)
{
    m_model->SetCaption(node, caption);
}

void TUCGroupBar::SetNodeImageIndex(TBarNode* node, int index)
{
    m_model->SetImageIndex(node, index);
}

void TUCGroupBar::NodeChanged(TBarNode* node)
{
    m_model->Changed(node);
}

// --- Lookups ---

TGroupBarNodeData* TUCGroupBar::GetNodeData(TBarNode* node) const
{
    if (!node || node == Root())
        return nullptr;
    return &node->Data;
}

QString TUCGroupBar::GetNodeID(TBarNode* node) const
{
    const TGroupBarNodeData* d = GetNodeData(node);
    return d ? d->ID() : QString();
}

TBarNode* TUCGroupBar::FindMemberNode(const QString& id) const
{
    // On a miss the OnMemberMissing callback, when set, gets a chance to supply the member, and
    // the lookup is tried once more.
    TBarNode* node = m_model->FindMember(id);
    if (!node && OnMemberMissing) {
        OnMemberMissing(id);
        node = m_model->FindMember(id);
    }
    return node;
}

TGroupBarNodeData* TUCGroupBar::FindMemberData(const QString& id) const
{
    TBarNode* node = FindMemberNode(id);
    return node ? &node->Data : nullptr;
}

TBarNode* TUCGroupBar::FindGroupByCaption(const QString& caption) const
{
    return m_model->FindGroupByCaption(caption);
}

TBarNode* TUCGroupBar::FindGroupByID(const QString& id) const
{
    return m_model->FindGroupByID(id);
}

TBarNode* TUCGroupBar::GetGroup(int index) const
{
    const auto& groups = m_model->Groups();
    // Any index is accepted; outside the group list gives null.
    if (index < 0 || index >= int(groups.size()))
        return nullptr;
    return groups[size_t(index)];
}

int TUCGroupBar::GroupCount() const
{
    return int(m_model->Groups().size());
}

void TUCGroupBar::GetGroups(TNodeList& list) const
{
    list.clear();
    for (TBarNode* g : m_model->Groups())
        list.append(g);
}

// --- Selection ---

namespace {

// Rows from the top level down to the node.
QVarLengthArray<int, 8> PathOf(const TBarNode* node)
{
    QVarLengthArray<int, 8> path;
    // Walks up until a node without a parent, which is left out, then reverses. Example: a member
    // at row 2 in a top-level group at row 1 gives [1, 2].
    for (const TBarNode* n = node; n && n->Parent(); n = n->Parent())
        path.append(n->Row());
    std::reverse(path.begin(), path.end());
    return path;
}

bool TreeOrderLess(const TBarNode* a, const TBarNode* b)
{
    const auto pa = PathOf(a), pb = PathOf(b);
    // Comparing row paths gives depth-first order: [1] is a prefix of [1, 0], so a group sorts
    // before its children, and [1, 5] sorts before [2].
    return std::lexicographical_compare(pa.begin(), pa.end(), pb.begin(), pb.end());
}

} // namespace

TNodeList TUCGroupBar::SelectedInTreeOrder() const
{
    TNodeList list;
    if (!m_tree)
        return list;
    const QModelIndexList selected = m_tree->selectionModel()->selectedIndexes();
    // Indexes without a node are skipped.
    for (const QModelIndex& i : selected)
        if (TBarNode* n = m_model->NodeOf(i))
            list.append(n);
    std::sort(list.begin(), list.end(), TreeOrderLess);
    return list;
}

int TUCGroupBar::SelectedCount() const
{
    return m_tree ? int(m_tree->selectionModel()->selectedIndexes().size()) : 0;
}

TBarNode* TUCGroupBar::GetNextSelected(TBarNode* node) const
{
    // A null node or the root gives the first selected node in tree order. Otherwise the result is
    // the first selected node after node, even when node itself is not selected, and null past the
    // last.
    const TNodeList ordered = SelectedInTreeOrder();
    if (!node || node == Root())
        return ordered.isEmpty() ? nullptr : ordered.first();
    for (TBarNode* n : ordered)
        if (TreeOrderLess(node, n))
            return n;
    return nullptr;
}

TBarNode* TUCGroupBar::GetSelectedMember() const
{
    TBarNode* first = GetNextSelected(nullptr);
    return first && first->IsMember() ? first : nullptr;
}

QString TUCGroupBar::GetSelectedMemberID() const
{
    TBarNode* m = GetSelectedMember();
    return m ? m->Data.ID() : QString();
}

TBarNode* TUCGroupBar::GetSelectedGroup() const
{
    TBarNode* first = GetNextSelected(nullptr);
    if (!first)
        return nullptr;
    if (first->IsGroup())
        return first;
    // With a member selected, its parent group is returned, unless the member sits directly under
    // the root.
    TBarNode* p = first->Parent();
    return p == Root() ? nullptr : p;
}

void TUCGroupBar::GetSelectedNodes(TNodeList& list, bool expandGroups) const
{
    list.clear();
    // With fewer than two nodes selected the list stays empty; a single selection is read through
    // GetSelectedMember or GetSelectedGroup.
    if (SelectedCount() < 2)
        return;
    // expandGroups replaces a selected group with the members of it and all its subgroups;
    // otherwise the group node itself is listed.
    for (TBarNode* n : SelectedInTreeOrder()) {
        if (n->IsMember())
            list.append(n);
        else if (expandGroups)
            CollectMembers(
                n, true, [&](TBarNode* m) { list.append(m); }, false);
        else
            list.append(n);
    }
}

void TUCGroupBar::GetSelectedMembers(TMemberList& list, bool expandGroups) const
{
    list.clear();
    if (SelectedCount() < 2)
        return;
    // Unlike GetSelectedNodes, a group is skipped here when expandGroups is false, since the list
    // holds only member entries.
    for (TBarNode* n : SelectedInTreeOrder()) {
        if (n->IsMember())
            list.append({n->Data.ID(), n->Data.ItemData});
        else if (expandGroups)
            CollectMembers(
                n, true,
                [&](TBarNode* m) {
                    list.append({m->Data.ID(), m->Data.ItemData});
                },
                false);
    }
}

void TUCGroupBar::SelectNode(TBarNode* node, bool add)
{
    if (!node || node == Root())
        return;
    const QModelIndex idx = m_model->IndexOf(node);
    // add extends the current selection; otherwise the selection is replaced. The node also
    // becomes current and is scrolled into view.
    auto flags = add ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect;
    m_tree->selectionModel()->setCurrentIndex(idx, flags);
    m_tree->scrollTo(idx);
}

void TUCGroupBar::ClearSelection()
{
    m_tree->selectionModel()->clearSelection();
}

void TUCGroupBar::Expand(TBarNode* node, bool expand)
{
    if (!node || node == Root())
        return;
    m_tree->setExpanded(m_model->IndexOf(node), expand);
}

bool TUCGroupBar::IsExpanded(TBarNode* node) const
{
    return node && node != Root() && m_tree->isExpanded(m_model->IndexOf(node));
}

void TUCGroupBar::FullExpand()
{
    m_tree->expandAll();
}

// --- Enumeration ---

void TUCGroupBar::CollectMembers(TBarNode* group, bool recursive, const std::function<void(TBarNode*)>& fn,
                                 bool subgroupsToo) const
{
    // Recursive walks descend into subgroups and never pass them to fn. Non-recursive walks pass
    // direct subgroups only when subgroupsToo is set and ignore them otherwise.
    for (int i = 0; i < group->ChildCount(); ++i) {
        TBarNode* c = group->Child(i);
        if (c->IsMember())
            fn(c);
        else if (recursive)
            CollectMembers(c, true, fn, subgroupsToo);
        else if (subgroupsToo)
            fn(c);
    }
}

void TUCGroupBar::GetMemberList(TMemberList& list, TBarNode* group, bool recursive) const
{
    m_model->MemberList(list, group, recursive);
}

void TUCGroupBar::GetMemberNodes(TNodeList& list, TBarNode* group, bool recursive) const
{
    auto add = [&](TBarNode* m) { list.append(m); };
    if (group) {
        CollectMembers(group, recursive, add, true);
        return;
    }
    // A null group walks each group that m_model->Groups() lists.
    for (TBarNode* g : m_model->Groups())
        CollectMembers(g, recursive, add, true);
}

QList<QPair<QString, TFriendUser>> TUCGroupBar::SnapshotMemberList(TBarNode* group, bool recursive) const
{
    TMemberList members;
    GetMemberList(members, group, recursive);
    // Copies the TFriendUser values, so the snapshot does not depend on the directory afterwards.
    // Entries whose data AsFriend does not take as a friend are dropped.
    QList<QPair<QString, TFriendUser>> copy;
    copy.reserve(members.size());
    for (const TMemberEntry& e : members)
        if (const TFriendUser* u = AsFriend(e.Data))
            copy.append({e.ID, *u});
    return copy;
}

QList<TFriendUser> TUCGroupBar::SnapshotOnlineMembers(bool includeHidden, bool includeMobile) const
{
    TMemberList members;
    GetOnlineMembers(members, nullptr, includeHidden, includeMobile);
    QList<TFriendUser> copy;
    copy.reserve(members.size());
    for (const TMemberEntry& e : members)
        if (const TFriendUser* u = AsFriend(e.Data))
            copy.append(*u);
    return copy;
}

// --- Messages and flashing ---

TBarResult TUCGroupBar::QueueMessageRecord(const QString& id, TQueuedMessage record)
{
    // A null record is ignored and reported as success. The id is trimmed before lookup, and an
    // unknown member gives a failure naming it.
    if (!record)
        return {};
    const QString key = id.trimmed();
    TBarNode* node = FindMemberNode(key);
    if (!node)
        return TBarResult::Fail(QStringLiteral("没找到该用户的数据[ID: %1]").arg(key));
    m_model->QueueMessageRecord(node, std::move(record));
    return {};
}

void TUCGroupBar::ClearNodeFlash(TBarNode* node)
{
    m_model->ClearWaiting(node);
}

void TUCGroupBar::WaitingChanged(TBarNode* node, bool waiting)
{
    // Keeps m_flashing free of duplicates, so each node is advanced once per FlashTick.
    if (!waiting)
        m_flashing.removeAll(node);
    else if (!m_flashing.contains(node))
        m_flashing.append(node);
}

void TUCGroupBar::UpdateFlashTimer()
{
    // The timer runs only while messages are pending, the bar is visible and its window is not
    // minimized. showEvent, hideEvent and window state changes all call this to re-check.
    if (m_model->PendingCount() > 0 && isVisible() && !window()->isMinimized()) {
        if (!m_flashTimer.isActive())
            m_flashTimer.start();
    } else {
        m_flashTimer.stop();
    }
}

void TUCGroupBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The top-level window can change when the bar is reparented, so the filter moves to the new
    // one, and its minimize and restore events reach UpdateFlashTimer.
    if (QWidget* top = window(); top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        top->installEventFilter(this);
        m_watchedWindow = top;
    }
    UpdateFlashTimer();
}

bool TUCGroupBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        UpdateFlashTimer();
    return QWidget::eventFilter(watched, event);
}

void TUCGroupBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    UpdateFlashTimer();
}

void TUCGroupBar::FlashTick()
{
    m_flashTag = 99;
    QList<TBarNode*> groups;
    for (TBarNode* n : std::as_const(m_flashing)) {
        // Members jiggle: phase 1 one pixel up-left, phase 2 one pixel down-right.
        n->Data.FlashState = n->Data.FlashState >= 2 ? 1 : 2;
        m_model->Changed(n);
        TBarNode* p = n->Parent();
        // Each parent group is collected once, however many of its members flash.
        if (p && p != Root() && !groups.contains(p))
            groups.append(p);
    }
    for (TBarNode* g : groups) {
        // A collapsed group with flashing members blinks: 2 draws its caption as usual, 1 in
        // the waiting colour.
        int next = 0;
        // A collapsed group with flashing children alternates 2 and 1, starting from 2 when it was
        // 0. An expanded group, or one with none flashing, goes to 0. Changed is sent only when
        // the value differs.
        if (!IsExpanded(g) && m_model->FlashingChildCount(g) > 0)
            next = g->Data.FlashState == 2 ? 1 : 2;
        if (next != g->Data.FlashState) {
            g->Data.FlashState = next;
            m_model->Changed(g);
        }
    }
}

// --- Group tree export ---

TGroupTree* TUCGroupBar::BuildGroupTree()
{
    m_groupTree.Clear();
    // Members are ignored, and a subgroup with IsOutside 1 is left out together with everything
    // below it. Top-level groups below are exported whatever their IsOutside.
    std::function<void(TGroupNode*, TBarNode*)> addSubgroups = [&](TGroupNode* exported, TBarNode* dir) {
        for (int i = 0; i < dir->ChildCount(); ++i) {
            TBarNode* c = dir->Child(i);
            if (!c->IsGroup() || c->Data.IsOutside == 1)
                continue;
            TGroupNode* e = m_groupTree.AddChild(exported);
            e->TreeNode = c;
            e->Caption = c->Data.Caption;
            e->ID = c->Data.ID();
            addSubgroups(e, c);
        }
    };
    TBarNode* root = Root();
    for (int i = 0; i < root->ChildCount(); ++i) {
        TBarNode* top = root->Child(i);
        if (!top->IsGroup())
            continue;
        TGroupNode* e = m_groupTree.AddChild(nullptr);
        e->TreeNode = top;
        e->Caption = top->Data.Caption;
        e->ID = top->Data.ID();
        addSubgroups(e, top);
    }
    // The member tree is returned. The next BuildGroupTree or Clear empties it.
    return &m_groupTree;
}
