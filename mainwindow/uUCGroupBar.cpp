// TUCGroupBar: construction, settings and the reactions to the pointer.
#include "mainwindow/uUCGroupBar.h"

#include "mainwindow/uGroupTreeView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>
#include <utility>

// Builds the model first and wires its hooks and signals, then creates the tree and delegate. The
// selection model is connected only after setModel, because the tree creates its selection model
// there.
TUCGroupBar::TUCGroupBar(QWidget* owner) : QWidget(owner), m_model(std::make_unique<TGroupBarModel>())
{
    // Each node the model is about to remove is passed to NodesAboutToBeRemoved while the node
    // still exists.
    m_model->SetRemovalHook([this](TBarNode* node) { NodesAboutToBeRemoved(node); });
    connect(m_model.get(), &TGroupBarModel::waitingChanged, this, &TUCGroupBar::WaitingChanged);
    // The flash timer is re-evaluated whenever the model's count of pending items changes.
    connect(m_model.get(), &TGroupBarModel::pendingCountChanged, this, [this] { UpdateFlashTimer(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tree = new TUCRootTree(this, this);
    layout->addWidget(m_tree);
    m_delegate = new TGroupBarDelegate(this, m_tree);
    m_tree->setItemDelegate(m_delegate);
    m_tree->setModel(m_model.get());
    // A group row shows the count of its members, and the model is changed without the
    // control (session/): the view repaints the rows that changed and lays out the rows that
    // came, went or moved, and the group rows above each change are repainted here, once per
    // turn for a burst of changes.
    connect(m_model.get(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft) { GroupsAboveChanged(topLeft.parent()); });
    // One lambda serves both inserted and removed rows, since both signals start with the parent
    // index; Qt's connect drops the trailing first/last arguments.
    const auto rows = [this](const QModelIndex& parent) { GroupsAboveChanged(parent); };
    connect(m_model.get(), &QAbstractItemModel::rowsInserted, this, rows);
    connect(m_model.get(), &QAbstractItemModel::rowsRemoved, this, rows);
    // A move changes the counts under both the old and the new parent, so the groups above each
    // are marked.
    connect(m_model.get(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex& from, int, int, const QModelIndex& to) {
                GroupsAboveChanged(from);
                GroupsAboveChanged(to);
            });
    // Rows a selection spans are sorted with a layout change, which the selection follows.
    m_model->SetRowsHeldHook([this](const TBarNode* parent, int first, int last) {
        // There is nothing held when the tree or its selection model is missing, e.g. after the
        // destructor has nulled m_tree.
        if (!m_tree || !m_tree->selectionModel())
            return false;
        const QModelIndex p = m_model->IndexOf(parent);
        // Overlap test of a selection range against first..last under the same parent: a range of
        // rows 2–4 with first=4, last=6 overlaps, since 2 <= 6 and 4 >= 4.
        for (const QItemSelectionRange& r : m_tree->selectionModel()->selection())
            if (r.parent() == p && r.top() <= last && r.bottom() >= first)
                return true;
        return false;
    });

    // A flash phase every 500 ms; a hover is reported after the pointer rests one second on a
    // member.
    m_flashTimer.setInterval(500);
    m_hoverTimer.setInterval(1000);
    connect(&m_flashTimer, &QTimer::timeout, this, &TUCGroupBar::FlashTick);
    connect(&m_hoverTimer, &QTimer::timeout, this, &TUCGroupBar::HoverTimerFired);
    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TUCGroupBar::SelectionChanged);
    connect(m_tree, &QTreeView::collapsed, this,
            [this](const QModelIndex& i) { NodeCollapsed(m_model->NodeOf(i)); });
    connect(m_tree, &QTreeView::expanded, this,
            [this](const QModelIndex& i) { NodeExpanded(m_model->NodeOf(i)); });
}

// The timers stop first so no tick reaches a half-destroyed bar. m_tree is nulled before Clear, so
// the m_tree checks in the row-held hook, RepaintChangedGroups and UpdateRowUniformity skip the
// view while the model is emptied.
TUCGroupBar::~TUCGroupBar()
{
    m_flashTimer.stop();
    m_hoverTimer.stop();
    // The view goes before the model it shows.
    m_tree->setModel(nullptr);
    delete m_tree;
    m_tree = nullptr;
    Clear();
}

// Reparents into the panel, reusing its layout or giving it a margin-free vertical one; a null
// panel is ignored.
void TUCGroupBar::PlaceIn(QWidget* panel)
{
    if (!panel)
        return;
    setParent(panel);
    if (panel->layout())
        panel->layout()->addWidget(this);
    else {
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(this);
    }
    // The directory's own slim scroll bar.
    m_tree->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical{background:#F4F6F9;width:10px;margin:0;border:none;}"
        "QScrollBar::handle:vertical{background:#C9D3DF;min-height:24px;border-radius:4px;margin:1px;}"
        "QScrollBar::handle:vertical:hover{background:#A9B8CA;}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
        "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}"));
    show();
}

void TUCGroupBar::SetCardMode(bool on)
{
    // Setting the current mode again does nothing, so no relayout is done.
    if (on == m_cardMode)
        return;
    m_cardMode = on;
    // New members get the mode's default height; the walk below resets every existing member at
    // any depth. Turning card mode on makes all of them CardHeight; turning it off returns all but
    // m_cardNode to RowHeight.
    m_model->SetNewMemberHeight(DefaultNodeHeight());
    // Held in a std::function so the lambda can call itself recursively.
    std::function<void(TBarNode*)> walk = [&](TBarNode* n) {
        for (int i = 0; i < n->ChildCount(); ++i) {
            TBarNode* c = n->Child(i);
            if (c->IsMember())
                c->Height = c == m_cardNode ? CardHeight : DefaultNodeHeight();
            walk(c);
        }
    };
    walk(Root());
    // Card mode always breaks uniform row heights, so the flag is recomputed before the rows are
    // laid out again.
    UpdateRowUniformity();
    m_tree->RelayoutRows();
    m_tree->viewport()->update();
    // Focus is only taken when the tree accepts focus and is visible.
    if (m_tree->focusPolicy() != Qt::NoFocus && m_tree->isVisible())
        m_tree->setFocus();
}

void TUCGroupBar::SetSmallImages(const TDirectoryImages* images)
{
    m_smallImages = images;
    // The model is told of zero pictures when the list is removed.
    m_model->SetPictureCount(images ? images->Count() : 0);
    m_tree->viewport()->update();
}

void TUCGroupBar::SetLargeImages(const TDirectoryImages* images)
{
    m_largeImages = images;
    m_tree->viewport()->update();
}

void TUCGroupBar::SetStateImages(const TDirectoryImages* images)
{
    m_stateImages = images;
    m_tree->viewport()->update();
}

void TUCGroupBar::SetSelectionColor(const QColor& color)
{
    // The same colour is used with and without focus, so the selection looks the same either way.
    m_tree->Colors.FocusedSelectionColor = color;
    m_tree->Colors.UnfocusedSelectionColor = color;
}

void TUCGroupBar::SetSelectionBorderColor(const QColor& color)
{
    m_tree->Colors.FocusedSelectionBorderColor = color;
    m_tree->Colors.UnfocusedSelectionBorderColor = color;
}

void TUCGroupBar::SetHotColor(const QColor& color)
{
    m_tree->Colors.SelectionRectangleBlendColor = color;
}

void TUCGroupBar::SetHotBorderColor(const QColor& color)
{
    m_tree->Colors.SelectionRectangleBorderColor = color;
}

void TUCGroupBar::SetStatusCallback(std::function<void(const QStringList&)> callback)
{
    m_model->SetStatusCallback(std::move(callback));
}

void TUCGroupBar::SetMenus(QMenu* groupMenu, QMenu* memberMenu, QMenu* multiMenu, QMenu* emptyMenu)
{
    m_groupMenu = groupMenu;
    m_memberMenu = memberMenu;
    m_multiMenu = multiMenu;
    m_emptyMenu = emptyMenu;
}

void TUCGroupBar::BringToFront()
{
    raise();
    m_tree->raise();
}

void TUCGroupBar::RepaintAll()
{
    update();
    m_tree->viewport()->update();
}

void TUCGroupBar::GroupsAboveChanged(const QModelIndex& parent)
{
    // Walks from the changed parent up to the top level, recording each ancestor once. A member
    // added under group B inside group A marks B, then A. A change at the top level has an invalid
    // parent and marks nothing. Persistent indices follow the rows if they move before the
    // repaint.
    for (QModelIndex group = parent; group.isValid(); group = group.parent())
        if (!m_changedGroups.contains(group))
            m_changedGroups.append(QPersistentModelIndex(group));
    if (!m_changedGroups.isEmpty())
        m_repaintGroups.Request();
}

void TUCGroupBar::RepaintChangedGroups()
{
    // The list is emptied before anything else, so a change during the repaint starts a new batch,
    // and a hidden tree drops the batch instead of keeping it.
    const QList<QPersistentModelIndex> groups = std::exchange(m_changedGroups, {});
    if (!m_tree || !m_tree->isVisible())
        return;
    // Only the groups on screen are repainted; asking the tree where the others are would
    // look through all its rows.
    if (const auto shown = m_tree->ShownRows()) {
        for (const TUCRootTree::TShownRow& row : *shown)
            if (groups.contains(row.Index))
                m_tree->viewport()->update(row.Rect);
        return;
    }
    // Fallback when the tree gives no shown rows: each group still in the model is repainted;
    // indices of removed rows are invalid and skipped.
    for (const QPersistentModelIndex& group : groups)
        if (group.isValid())
            m_tree->update(group);
}

QWidget* TUCGroupBar::SelfOwner() const
{
    return m_tree->SelfOwner;
}

void TUCGroupBar::SetSelfOwner(QWidget* owner)
{
    m_tree->SelfOwner = owner;
}

void TUCGroupBar::SetDragAllowed(bool on)
{
    // The bar's flag, the model and the tree's drag setting are kept in step.
    m_dragAllowed = on;
    m_model->SetDragAllowed(on);
    m_tree->setDragEnabled(on);
}

void TUCGroupBar::SetAcceptDrop(bool on)
{
    m_acceptDrop = on;
    m_model->SetAcceptDrop(on);
}

bool TUCGroupBar::IsSingleSelectedMember(const TBarNode* node) const
{
    // True only for m_cardNode, which ApplyRowState sets.
    return node && node == m_cardNode;
}

bool TUCGroupBar::IsCardNode(const TBarNode* node) const
{
    // Groups are never cards; in card mode every member is one.
    return node && node->IsMember() && (m_cardMode || node == m_cardNode);
}

// --- Selection-driven row state ---

void TUCGroupBar::SetHeight(TBarNode* node, int height)
{
    // Repeated heights return early, so no relayout or delegate notice is made.
    if (!node || node->Height == height)
        return;
    node->Height = height;
    UpdateRowUniformity();
    m_delegate->NotifyHeightChanged(m_model->IndexOf(node));
}

void TUCGroupBar::UpdateRowUniformity()
{
    // Outside card mode every row is RowHeight high except the member shown as a card.
    const bool uniform = !m_cardMode && !(m_cardNode && m_cardNode->Height != RowHeight);
    // Switching the flag costs a full relayout, so it is only done when the flag changes. Outside
    // card mode, a card at CardHeight makes the rows non-uniform; deselecting it makes them
    // uniform again.
    if (!m_tree || m_tree->uniformRowHeights() == uniform)
        return;
    m_tree->setUniformRowHeights(uniform);
    m_tree->RelayoutRows();
}

void TUCGroupBar::ApplyRowState()
{
    // The single selected member is shown as a card; any other member is an
    // ordinary row of the default height.
    TBarNode* single = nullptr;
    const QModelIndexList selected = m_tree->selectionModel()->selectedIndexes();
    // A card exists only when exactly one index is selected and it is a member; a single selected
    // group gives none.
    if (selected.size() == 1) {
        TBarNode* n = m_model->NodeOf(selected.first());
        if (n && n->IsMember())
            single = n;
    }
    // The previous card shrinks to the default height and loses its card state.
    if (m_cardNode && m_cardNode != single) {
        SetHeight(m_cardNode, DefaultNodeHeight());
        m_cardNode->CardState = 0;
    }
    if (single) {
        SetHeight(single, CardHeight);
        // State 1 marks a freshly selected card, which TreeClicked turns into 2. A card already
        // armed keeps its state.
        if (single->CardState == 0)
            single->CardState = 1;
    }
    m_cardNode = single;
    UpdateRowUniformity();
}

void TUCGroupBar::SelectionChanged()
{
    // Guards against re-entry: the Deselect below emits selectionChanged again.
    if (m_inSelectionChange)
        return;
    m_inSelectionChange = true;
    // A group selected together with one of its own members gives way to the member.
    const TNodeList ordered = SelectedInTreeOrder();
    QItemSelection drop;
    // In tree order a group's first child directly follows it. With selection [G, M], where M is
    // in G, G is deselected and M alone becomes the card.
    for (int i = 0; i + 1 < ordered.size(); ++i) {
        TBarNode* n = ordered[i];
        if (n->ChildCount() > 0 && ordered[i + 1]->Parent() == n) {
            const QModelIndex idx = m_model->IndexOf(n);
            drop.select(idx, idx);
        }
    }
    if (!drop.isEmpty())
        m_tree->selectionModel()->select(drop, QItemSelectionModel::Deselect);
    ApplyRowState();
    m_inSelectionChange = false;
    // The group of the selected member is highlighted too.
    m_tree->viewport()->update();
}

// --- Pointer handling ---

void TUCGroupBar::StopHover()
{
    m_hoverTimer.stop();
}

void TUCGroupBar::HotChanged(TBarNode* oldNode, TBarNode* newNode)
{
    // Leaving a node ends its hover at once. Entering any node restarts the one-second timer;
    // HoverTimerFired decides whether the node is a member.
    if (oldNode) {
        StopHover();
        if (OnHoverEnd)
            OnHoverEnd(this, oldNode);
    }
    if (newNode)
        m_hoverTimer.start();
}

void TUCGroupBar::MouseLeftTree()
{
    m_hoverTimer.stop();
}

void TUCGroupBar::HoverTimerFired()
{
    // During rubber-band selection or dragging, the hover is cancelled rather than retried.
    if (m_tree->IsDrawSelecting() || m_tree->IsDragging()) {
        m_hoverTimer.stop();
        return;
    }
    TBarNode* hot = m_tree->HotNode();
    // On a group or empty space the timer keeps running and checks again at its next tick.
    if (hot && hot->IsMember()) {
        m_hoverTimer.stop();
        if (OnMemberHover)
            OnMemberHover(this, hot);
    }
}

// Returns 1 for the right icon and 2 for the left, using the rects the delegate recorded at its
// last paint; the right one is tested first.
int TUCGroupBar::HitCardIcon(const QPoint& pos) const
{
    TBarNode* node = GetSelectedMember();
    if (!node)
        return 0;
    const TCardIconRects icons = CardIconRects(node);
    if (icons.Right.contains(pos))
        return 1;
    if (icons.Left.contains(pos))
        return 2;
    return 0;
}

void TUCGroupBar::TreeClicked(const QPoint& pos)
{
    if (OnTreeClick)
        OnTreeClick(m_tree);
    TBarNode* node = GetSelectedMember();
    if (!node)
        return;
    // The click that made the card (state 1) only arms it. Later clicks while it is armed and full
    // height report icon hits.
    if (node->CardState == 1) {
        node->CardState = 2; // the click that selected the member only arms its card
    } else if (node->CardState == 2 && node->Height == CardHeight) {
        const int icon = HitCardIcon(pos);
        if (icon != 0 && OnCardIconClick)
            OnCardIconClick(this, node, icon);
    }
}

void TUCGroupBar::TreeMouseMoved(const QPoint& pos)
{
    Q_UNUSED(pos);
    // Clearing m_flashTag clears FlashFlag.
    if (m_cardNode && m_cardNode->Height == CardHeight) {
        m_flashTag = 0;
        m_tree->UpdateNode(m_cardNode); // redraws the icons' hover frames
    }
}

void TUCGroupBar::TreeDoubleClicked(const QPoint& pos)
{
    const QModelIndexList selected = m_tree->selectionModel()->selectedIndexes();
    // Needs exactly one selected index; a double-click on a card icon opens nothing.
    if (selected.size() != 1)
        return;
    if (HitCardIcon(pos) != 0 || !OnNodeDblClick)
        return;
    TBarNode* node = m_model->NodeOf(selected.first());
    if (!node)
        return;
    // The node's waiting state is cleared before the handler runs.
    m_model->ClearWaiting(node);
    OnNodeDblClick(this, node);
}

QMenu* TUCGroupBar::ChoosePopupMenu(TBarNode* node)
{
    // A right-click on empty space clears the selection first. QPointer::data() yields null for a
    // menu that was deleted.
    if (!node) {
        ClearSelection();
        return m_emptyMenu;
    }
    m_hoverTimer.stop();
    // With two or more nodes selected, the multi menu wins whatever node was clicked.
    if (SelectedCount() >= 2)
        return m_multiMenu;
    return node->IsMember() ? m_memberMenu.data() : m_groupMenu.data();
}

void TUCGroupBar::NodeCollapsed(TBarNode* node)
{
    // Every member at any depth drops to RowHeight, even in card mode. NodeExpanded restores only
    // m_cardNode.
    if (!node)
        return;
    // No card stays open inside a closed group.
    std::function<void(TBarNode*)> walk = [&](TBarNode* n) {
        for (int i = 0; i < n->ChildCount(); ++i) {
            TBarNode* c = n->Child(i);
            if (c->IsMember())
                SetHeight(c, RowHeight);
            walk(c);
        }
    };
    walk(node);
}

void TUCGroupBar::NodeExpanded(TBarNode* node)
{
    if (!node)
        return;
    // Changed lets the view repaint the row that stopped blinking.
    if (node->Data.FlashState != 0) {
        node->Data.FlashState = 0; // an open group does not blink
        m_model->Changed(node);
    }
    if (m_cardNode && m_cardNode->HasAncestor(node))
        SetHeight(m_cardNode, CardHeight);
}

bool TUCGroupBar::CanDrop(const QObject* sourceTree, TBarNode* target) const
{
    // Only moves inside this directory: what a drop from another directory should do
    // is not settled, so it is refused.
    return m_acceptDrop && sourceTree == m_tree && target && target->IsGroup();
}

bool TUCGroupBar::DropNodes(const QObject* sourceTree, TBarNode* target, TVTNodeAttachMode mode)
{
    // amNoWhere is refused like any drop CanDrop rejects.
    if (!CanDrop(sourceTree, target) || mode == amNoWhere)
        return false;
    // The selection in tree order, without nodes whose ancestor is selected too.
    const TNodeList ordered = SelectedInTreeOrder();
    TNodeList moving;
    // Nodes under another selected node travel with it. The target and its ancestors are excluded,
    // so a group is never moved into itself. Example: selection [G, M1 in G, M2]: M1 is skipped,
    // so [G, M2] moves.
    for (TBarNode* n : ordered) {
        bool underSelected = false;
        for (TBarNode* other : ordered)
            if (other != n && n->HasAncestor(other)) {
                underSelected = true;
                break;
            }
        if (!underSelected && n != target && !target->HasAncestor(n))
            moving.append(n);
    }
    if (moving.isEmpty())
        return false;
    // Nodes put after the target keep their order: each goes after the one before it.
    TBarNode* anchor = target;
    // With amInsertAfter, G goes after T, then M2 after G; other modes keep T as the anchor for
    // every node.
    for (TBarNode* n : moving) {
        MoveNode(n, anchor, mode);
        if (mode == amInsertAfter)
            anchor = n;
    }
    if (OnNodesDropped)
        OnNodesDropped(this, moving, target);
    // The target is expanded so the moved nodes are visible.
    Expand(target);
    return true;
}
