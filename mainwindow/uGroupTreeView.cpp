/*
 * Paints and drives the directory tree. TUCRootTree draws each row's highlight frame itself, then
 * hands the row's content to TGroupBarDelegate, which draws group captions, member captions and
 * the taller card rows. Both read nodes, images and selection through the TUCGroupBar they are
 * given, and the tree reports clicks, hover, menus and drops back to it. The tree keeps the hot
 * node and the drop target as raw node pointers, which ForgetNode clears before a node goes away.
 * While all rows share one height, data changes are repainted by placing rows from their position;
 * otherwise QTreeView's own handling runs.
 */
#include "mainwindow/uGroupTreeView.h"

#include "mainwindow/uDrawFunction.h"

#include <QAccessible>
#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

// Drags whose data lacks this format are refused by DragSource, so only drags started by a
// TUCRootTree are accepted.
const char* const TUCRootTree::MimeType = "application/x-tavimo-directory-nodes";

namespace {

// Fills of the highlighting, top and bottom colours ($BBGGRR in the directory's terms).
const QColor SelectionFillTop = BgrColor(0xFBEFDF);
const QColor SelectionFillBottom = BgrColor(0xFFFFFF);
const QColor HotFillTop = BgrColor(0xF4D7B9);
const QColor HotFillBottom = BgrColor(0xFFF2E3);
const QColor IconFrameColor = BgrColor(0xDFB790);
// The caption of a blinking group in its second phase (clRed).
const QColor WaitingCaptionColor = BgrColor(0x0000FF);

// Counts the valid indexes from i up through its ancestors: a top-level row gives 1, an invalid
// index 0.
int Depth(QModelIndex i)
{
    int depth = 0;
    for (; i.isValid(); i = i.parent())
        ++depth;
    return depth;
}

// Whether row a comes before row b in a tree laid out parents first.
bool ComesBefore(QModelIndex a, QModelIndex b)
{
    // Column 0 stands for the whole row. Both indexes are lifted to the same depth, then climbed
    // together until they are siblings, whose row numbers decide the order. If lifting makes them
    // equal, one holds the other, and the shallower one comes first.
    a = a.siblingAtColumn(0);
    b = b.siblingAtColumn(0);
    int da = Depth(a), db = Depth(b);
    const bool bDeeper = db > da;
    for (; da > db; --da)
        a = a.parent();
    for (; db > da; --db)
        b = b.parent();
    if (a == b) // one is the other or holds it, and a holder comes first
        return bDeeper;
    while (a.parent() != b.parent()) {
        a = a.parent();
        b = b.parent();
    }
    return a.row() < b.row();
}

} // namespace

// --- TUCRootTree ---

TUCRootTree::TUCRootTree(TUCGroupBar* bar, QWidget* parent) : QTreeView(parent), m_bar(bar)
{
    // Expanding, drawing and hover are done by this class and the bar: branches are not drawn,
    // double clicks do not expand, groups open on a plain click, and mouse tracking feeds the hot
    // row. Drops are accepted while dragging stays off, so drags start only through startDrag.
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(Indent);
    setUniformRowHeights(true); // until a card shows (TUCGroupBar::UpdateRowUniformity)
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoScroll(true);
    setAnimated(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragEnabled(false);
    setDefaultDropAction(Qt::MoveAction);
    setAttribute(Qt::WA_Hover, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);
    header()->setStretchLastSection(true);
}

// Maps a viewport point to the bar's node through the model. What NodeOf returns for an invalid
// index (a point below the last row) is up to the model.
TBarNode* TUCRootTree::NodeAt(const QPoint& viewportPos) const
{
    return m_bar->Model()->NodeOf(indexAt(viewportPos));
}

bool TUCRootTree::IsDrawSelecting() const
{
    return state() == DragSelectingState;
}

// Also true while this tree's own drag runs, during which the view may already have left
// DraggingState.
bool TUCRootTree::IsDragging() const
{
    return m_dragging || state() == DraggingState;
}

// Counts the node's ancestors that have a parent themselves, so children of the invisible root get
// 0. A null node or the root itself would give -1, which is clamped to 0.
int TUCRootTree::Level(const TBarNode* node)
{
    int level = -1;
    for (const TBarNode* n = node; n && n->Parent(); n = n->Parent())
        ++level;
    return std::max(0, level);
}

// The row spans the whole viewport width, not just the indented item, because the highlight frames
// are painted across the full width.
QRect TUCRootTree::RowRect(const TBarNode* node) const
{
    const QModelIndex idx = m_bar->Model()->IndexOf(node);
    if (!idx.isValid())
        return {};
    const QRect item = visualRect(idx);
    if (item.isEmpty())
        return {};
    return QRect(0, item.y(), viewport()->width(), item.height());
}

// Example: level 2, indent 15 gives 30, less 5 is 25. A row at (0, 10) sized 200 x 20 gives left
// 27, right 198 and bottom 29, so the frame runs from (27, 10) to (197, 28): 171 x 19.
QRect TUCRootTree::FrameRect(const QRect& row, int level, int indent)
{
    int l = level * indent;
    if (l > 5)
        l -= 5;
    // Corners as a GDI rectangle: right and bottom edges excluded.
    const int left = row.left() + l + 2;
    const int right = row.left() + row.width() - 2;
    const int bottom = row.top() + row.height() - 1;
    return QRect(QPoint(left, row.top()), QPoint(right - 1, bottom - 1));
}

TVTNodeAttachMode TUCRootTree::DropModeAt(const QRect& row, int y)
{
    if (row.isEmpty() || y < row.top() || y > row.bottom())
        return amNoWhere;
    const int quarter = std::max(1, row.height() / 4);
    if (y < row.top() + quarter)
        return amInsertBefore;
    if (y > row.bottom() - quarter)
        return amInsertAfter;
    return amAddChildLast;
}

// Only the hot node and the drop target are held as pointers. Clearing the hot node goes through
// SetHot, so its row is repainted and the bar hears of the change.
void TUCRootTree::ForgetNode(const TBarNode* node)
{
    if (m_hot == node)
        SetHot(nullptr);
    if (m_dropTarget == node)
        m_dropTarget = nullptr;
}

void TUCRootTree::UpdateNode(const TBarNode* node)
{
    const QRect r = RowRect(node);
    if (!r.isEmpty())
        viewport()->update(r);
}

// Needs one row height and per-pixel scrolling, because rows are then found purely by arithmetic.
// The delayed layout runs first, so indexAt sees the current rows. An empty model gives an empty
// list, not nullopt.
std::optional<QList<TUCRootTree::TShownRow>> TUCRootTree::ShownRows()
{
    if (!uniformRowHeights() || verticalScrollMode() != ScrollPerPixel || !model())
        return std::nullopt;
    executeDelayedItemsLayout();
    QList<TShownRow> rows;
    const QModelIndex first = model()->index(0, 0, rootIndex());
    if (!first.isValid())
        return rows;
    // Rows of one height lie one under the other from the top of the scrolled content.
    const int step = itemDelegateForIndex(first)->sizeHint(QStyleOptionViewItem(), first).height();
    // A zero height would make the loop below never end, so this case also falls back on the tree.
    if (step <= 0)
        return std::nullopt;
    const int width = viewport()->width();
    const int height = viewport()->height();
    rows.reserve(height / step + 2);
    // The first row may be cut off at the top. Example: offset 45 and step 20 give tops -5, 15,
    // 35, …. The partly hidden row is looked up at y 0 but keeps its true rectangle. The loop
    // stops at the first point below the last row.
    for (int top = -(verticalOffset() % step); top < height; top += step) {
        const QModelIndex i = indexAt(QPoint(0, std::max(top, 0)));
        if (!i.isValid())
            break;
        rows.append({i.siblingAtColumn(0), QRect(0, top, width, step)});
    }
    return rows;
}

// Only a range of siblings under one parent can be matched against the shown rows by row number.
// The other conditions rule out layouts or states in which the tree's own handling is needed.
bool TUCRootTree::RowsPlaced(const QModelIndex& topLeft, const QModelIndex& bottomRight) const
{
    return topLeft.isValid() && bottomRight.isValid() && topLeft.parent() == bottomRight.parent() &&
           uniformRowHeights() && verticalScrollMode() == ScrollPerPixel && !rootIndex().isValid() &&
           state() != EditingState && !QAccessible::isActive();
}

// With no row at the top of the viewport nothing is shown. The range is out of sight when it ends
// before the first shown row or starts after the last one. A collapsed ancestor anywhere above it
// means its rows are not laid out at all.
bool TUCRootTree::OutOfSight(const QModelIndex& topLeft, const QModelIndex& bottomRight) const
{
    const QModelIndex first = indexAt(QPoint(0, 0));
    if (!first.isValid())
        return true;
    const QModelIndex last = indexAt(QPoint(0, viewport()->height() - 1));
    if (ComesBefore(bottomRight, first) || (last.isValid() && ComesBefore(last, topLeft)))
        return true;
    for (QModelIndex p = topLeft.parent(); p.isValid(); p = p.parent())
        if (!isExpanded(p))
            return true;
    return false;
}

// Every path either hands the change to QTreeView unchanged or repaints only the shown rows of the
// range; nothing else in the view is touched.
void TUCRootTree::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                              const QList<int>& roles)
{
    // The tree finds a changed row by looking through the rows it lays out, all ten thousand
    // of a large company, and repaints all it shows for a range of rows. Rows of one height
    // are found on screen by their position and a row's place among the others by its
    // ancestors: rows out of sight, most of those a presence change touches, cost nothing,
    // and only the changed rows on screen are repainted.
    if (!RowsPlaced(topLeft, bottomRight)) {
        QTreeView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    if (!isVisible() || OutOfSight(topLeft, bottomRight))
        return; // a hidden tree is laid out and painted afresh when it shows
    // The checks in RowsPlaced passed, but the row height may still be unusable, so nullopt falls
    // back here too.
    const std::optional<QList<TShownRow>> shown = ShownRows();
    if (!shown) {
        QTreeView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // A shown row matches the change only if it is among the same parent's children and its row
    // number lies in the range.
    const QModelIndex parent = topLeft.parent();
    for (const TShownRow& row : *shown)
        if (row.Index.row() >= topLeft.row() && row.Index.row() <= bottomRight.row() &&
            row.Index.parent() == parent)
            viewport()->update(row.Rect);
}

// Both the old and the new rows are repainted, since the hover frame leaves one and lands on the
// other. The bar is told after m_hot is updated, so HotNode already returns the new node.
void TUCRootTree::SetHot(TBarNode* node)
{
    if (node == m_hot)
        return;
    TBarNode* old = m_hot;
    m_hot = node;
    if (old)
        UpdateNode(old);
    if (node)
        UpdateNode(node);
    m_bar->HotChanged(old, node);
}

// The cases are checked in order and the first two return, so a drop target or selected row never
// also shows the hover or group frames. The hover frame and the frame of the selected member's
// group can both be painted on one row.
void TUCRootTree::PaintHighlight(QPainter& p, const QRect& row, const TBarNode* node) const
{
    const QModelIndex idx = m_bar->Model()->IndexOf(node);
    const bool selected = selectionModel()->isSelected(idx);
    const int level = Level(node);
    const QRect frame = FrameRect(row, level);
    const int radius = SelectionCurveRadius / 2;
    auto drawFrame = [&](const QColor& brush, const QColor& pen) {
        if (frame.height() <= 0 || frame.width() <= 0)
            return;
        p.setPen(QPen(pen, 0));
        p.setBrush(brush);
        // An outline drawn around a rectangle covers one pixel more than it.
        p.drawRoundedRect(frame.adjusted(0, 0, -1, -1), radius, radius);
    };
    auto fill = [&](const QColor& top, const QColor& bottom) {
        const QRect inner(QPoint(frame.left() + 1, frame.top() + 1),
                          QPoint(frame.right() - 1, frame.bottom() - 1));
        if (inner.height() > 0 && inner.width() > 0)
            DrawGradient(p, inner, glVertical, top, bottom, 1);
    };

    // 1. The drop target during a drag.
    if (m_dragging || m_dropTarget) {
        // During a drag the selected rows being moved are drawn like the target. The box reaches
        // the row's bottom, covering the line FrameRect leaves off.
        if (node == m_dropTarget || selected) {
            const QRect target(frame.topLeft(), QPoint(frame.right(), row.bottom()));
            p.setPen(QPen(Colors.DropTargetBorderColor, 0));
            p.setBrush(Colors.DropTargetColor);
            if (target.height() > 0)
                p.drawRoundedRect(target.adjusted(0, 0, -1, -1), radius, radius);
            return;
        }
    }
    // 2. A selected node.
    if (selected) {
        // An open popup counts as focus, so the selection keeps its focused colours while a
        // context menu from this tree is showing.
        const bool focused = hasFocus() || QApplication::activePopupWidget() != nullptr;
        drawFrame(focused ? Colors.FocusedSelectionColor : Colors.UnfocusedSelectionColor,
                  focused ? Colors.FocusedSelectionBorderColor : Colors.UnfocusedSelectionBorderColor);
        fill(SelectionFillTop, SelectionFillBottom);
        return;
    }
    // 3. The row under the mouse, and the group of the selected member.
    if (m_mouseInside && m_hot == node && !IsDrawSelecting() && !IsDragging()) {
        // The hover frame is withheld while a rubber band or a drag runs, since hot tracking then
        // follows the pointer over many rows.
        drawFrame(Colors.SelectionRectangleBlendColor, Colors.SelectionRectangleBorderColor);
        fill(HotFillTop, HotFillBottom);
    }
    // The first selected node marks its parent group with a softer frame that uses the blend
    // colour for both brush and pen.
    TBarNode* first = m_bar->GetNextSelected(nullptr);
    if (first && first->Parent() == node) {
        drawFrame(Colors.SelectionRectangleBlendColor, Colors.SelectionRectangleBlendColor);
        fill(SelectionFillTop, SelectionFillBottom);
    }
}

// The highlight is painted first across the full viewport width. The delegate then gets a
// rectangle moved right by level × Indent and by the header's scroll offset. Example: a level-2
// row starts its content at 30. The save and restore pairs keep the pen and brush of one painter
// from leaking into the other.
void TUCRootTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const
{
    TBarNode* node = m_bar->Model()->NodeOf(index);
    if (!node)
        return;
    const QRect row(0, option.rect.y(), viewport()->width(), option.rect.height());
    painter->save();
    PaintHighlight(*painter, row, node);
    painter->restore();

    const int indent = Level(node) * Indent;
    QStyleOptionViewItem opt = option;
    opt.rect = QRect(indent - header()->offset(), row.y(), std::max(0, row.width() - indent), row.height());
    // Sets the selected flag from the selection model, which the delegate can read from the
    // option.
    if (selectionModel()->isSelected(index))
        opt.state |= QStyle::State_Selected;
    painter->save();
    itemDelegateForIndex(index)->paint(painter, opt, index);
    painter->restore();
}

// Marks a press that began in this tree, so the release only acts on clicks that started here.
void TUCRootTree::mousePressEvent(QMouseEvent* event)
{
    m_pressedInside = true;
    QTreeView::mousePressEvent(event);
}

void TUCRootTree::mouseMoveEvent(QMouseEvent* event)
{
    m_mousePos = event->position().toPoint();
    m_mouseInside = true;
    // The hot row follows the mouse before the view handles the move, so the bar's TreeMouseMoved
    // sees the updated hover.
    SetHot(NodeAt(m_mousePos));
    QTreeView::mouseMoveEvent(event);
    m_bar->TreeMouseMoved(m_mousePos);
}

void TUCRootTree::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // The release that ends a double click must not toggle the group again, so the flag is read
    // and cleared before anything else.
    const bool wasDouble = m_pressWasDouble;
    m_pressWasDouble = false;
    QTreeView::mouseReleaseEvent(event);
    // Right and middle releases, and releases of presses made elsewhere, stop after the view's own
    // handling.
    if (event->button() != Qt::LeftButton || !m_pressedInside)
        return;
    m_pressedInside = false;
    m_bar->TreeClicked(pos);
    // A plain click on a group opens or closes it.
    TBarNode* node = NodeAt(pos);
    // Shift or Ctrl clicks only change the selection, and leave the group as it is.
    if (!wasDouble && node && node->IsGroup() &&
        !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
        setExpanded(m_bar->Model()->IndexOf(node), !isExpanded(m_bar->Model()->IndexOf(node)));
    // Repaint after the click (hover frames, the card that was armed).
    viewport()->update();
}

// Sets both flags for the release that follows: it still counts as a press inside, but it will not
// toggle a group.
void TUCRootTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_pressWasDouble = true;
    m_pressedInside = true;
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        m_bar->TreeDoubleClicked(event->position().toPoint());
}

bool TUCRootTree::viewportEvent(QEvent* event)
{
    // The bar hears exactly one of two things. SetHot reports the end of the hover through
    // HotChanged, and MouseLeftTree is called only when no row was hot.
    if (event->type() == QEvent::Leave) {
        m_mouseInside = false;
        if (m_hot)
            SetHot(nullptr); // leaving from a row ends the hover on that row
        else
            m_bar->MouseLeftTree();
    } else if (event->type() == QEvent::Enter) {
        m_mouseInside = true;
    }
    return QTreeView::viewportEvent(event);
}

// The bar chooses the menu, which may depend on the node under the pointer (possibly none). The
// event is accepted even when no menu is shown.
void TUCRootTree::contextMenuEvent(QContextMenuEvent* event)
{
    TBarNode* node = NodeAt(event->pos());
    QMenu* menu = m_bar->ChoosePopupMenu(node);
    if (menu)
        menu->popup(event->globalPos());
    event->accept();
}

// The data carries only the tree's handle as a decimal number; the selection itself is read back
// from the source tree at drop time. The const_cast is there because HandleOf takes a non-const
// tree.
QMimeData* TUCRootTree::mimeData() const
{
    if (!m_bar->DragAllowed() || m_bar->SelectedCount() == 0)
        return nullptr;
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(MimeType),
                  QByteArray::number(qulonglong(HandleOf(const_cast<TUCRootTree*>(this)))));
    return mime;
}

// The actions the view offers are ignored: the drag is always a move. exec blocks until the drop
// ends, and m_dragging keeps PaintHighlight in its drop-target mode meanwhile.
void TUCRootTree::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions);
    QMimeData* mime = mimeData(); // owned by the drag
    if (!mime)
        return;
    auto* drag = new QDrag(this); // deletes itself after exec
    drag->setMimeData(mime);
    if (TBarNode* first = m_bar->GetNextSelected(nullptr)) {
        const QFontMetrics fm(TGroupBarDelegate::RowFont());
        // The drag picture is the first selected node's caption, padded 6 pixels left and right
        // and 3 above and below.
        QPixmap pm(fm.horizontalAdvance(first->Data.Caption) + 12, fm.height() + 6);
        pm.fill(QColor(0xE6, 0xF1, 0xFC));
        QPainter p(&pm);
        p.setFont(TGroupBarDelegate::RowFont());
        p.setPen(QColor(0x1F, 0x4A, 0x80));
        p.drawText(pm.rect(), Qt::AlignCenter, first->Data.Caption);
        p.end();
        drag->setPixmap(pm);
    }
    m_dragging = true;
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    // After the drag ends, the drag state and the target are cleared and every row is repainted,
    // so no target box stays behind.
    m_dragging = false;
    m_dropTarget = nullptr;
    viewport()->update();
}

// Gives nullptr for foreign data and for a handle that is not a number. Otherwise it returns
// whatever object WindowOf finds for the handle.
const QObject* TUCRootTree::DragSource(const QMimeData* mime) const
{
    if (!mime || !mime->hasFormat(QString::fromLatin1(MimeType)))
        return nullptr;
    bool ok = false;
    const HWND handle = HWND(mime->data(QString::fromLatin1(MimeType)).toULongLong(&ok));
    return ok ? WindowOf(handle) : nullptr;
}

// Only drags whose source can be resolved enter the tree. Whether a given target accepts the drop
// is decided later in dragMoveEvent.
void TUCRootTree::dragEnterEvent(QDragEnterEvent* event)
{
    if (DragSource(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TUCRootTree::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Scroll when the pointer nears an edge.
    const int edge = 16;
    // Scrolls 8 pixels for each move event within 16 pixels of the top or bottom edge, so holding
    // the pointer there keeps scrolling only as long as it moves.
    if (pos.y() < edge)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 8);
    else if (pos.y() > viewport()->height() - edge)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 8);

    TBarNode* target = NodeAt(pos);
    // Repaints the old and the new target rows only when the target changes.
    if (target != m_dropTarget) {
        if (m_dropTarget)
            UpdateNode(m_dropTarget);
        m_dropTarget = target;
        if (target)
            UpdateNode(target);
    }
    m_dropMode = DropModeAt(RowRect(target), pos.y());
    // The bar decides per source and target. The drop mode computed above plays no part in that
    // decision.
    if (m_bar->CanDrop(DragSource(event->mimeData()), target)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TUCRootTree::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (m_dropTarget)
        UpdateNode(m_dropTarget);
    m_dropTarget = nullptr;
    event->accept();
}

// The mode is computed again from the drop point rather than taken from the last move. The target
// is cleared before the bar moves nodes, so no pointer to a moved node stays in the tree.
void TUCRootTree::dropEvent(QDropEvent* event)
{
    const QPoint pos = event->position().toPoint();
    TBarNode* target = NodeAt(pos);
    const TVTNodeAttachMode mode = DropModeAt(RowRect(target), pos.y());
    m_dropTarget = nullptr;
    if (m_bar->DropNodes(DragSource(event->mimeData()), target, mode)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    viewport()->update();
}

// Selection colours depend on focus, so the whole viewport is repainted when focus arrives or
// leaves.
void TUCRootTree::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    viewport()->update();
}

void TUCRootTree::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

// --- TGroupBarDelegate ---

TGroupBarDelegate::TGroupBarDelegate(TUCGroupBar* bar, QObject* parent)
    : QStyledItemDelegate(parent), m_bar(bar)
{
}

// Built once on first use and shared by every row and by the drag picture. The families are tried
// in the listed order, so systems without the first face fall back to the later CJK faces.
QFont TGroupBarDelegate::RowFont()
{
    static const QFont font = [] {
        QFont f;
        f.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei"),
                       QStringLiteral("Noto Sans CJK SC")});
        f.setPointSize(9);
        return f;
    }();
    return font;
}

int TGroupBarDelegate::TextHeight(const QPainter& p)
{
    // The em height of the font: what a 9-point Song face measures as its text height.
    // Faces with taller line spacing would push the card's third line out of its row.
    return QFontInfo(p.font()).pixelSize();
}

// The text starts after the image margin, a 16-pixel picture and the text margin: 22 pixels in
// from the content's left. Example: content at 30 gives text at 52. Its right edge never falls
// left of its left edge, so a narrow row gives an empty rectangle, never a negative one.
QRect TGroupBarDelegate::TextRect(const QRect& content, const TBarNode* node)
{
    Q_UNUSED(node);
    const int left = content.left() + TUCRootTree::ImageMargin + 16 + TUCRootTree::TextMargin;
    return QRect(QPoint(left, content.top()),
                 QPoint(std::max(left, content.right() - TUCRootTree::TextMargin), content.bottom()));
}

// Icons are 16 × 16 and 5 pixels below the text top. The left one starts 80 pixels into the text,
// the right one at 106, leaving a 10-pixel gap.
QRect TGroupBarDelegate::LeftIconRect(const QRect& textRect)
{
    return QRect(textRect.left() + 80, textRect.top() + 5, 16, 16);
}

QRect TGroupBarDelegate::RightIconRect(const QRect& textRect)
{
    return QRect(textRect.left() + 106, textRect.top() + 5, 16, 16);
}

// Groups, and indexes without a node, get the fixed row height, and members get their own Height.
// A card's height therefore reaches the view only after sizeHintChanged.
QSize TGroupBarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TBarNode* node = m_bar->Model()->NodeOf(index);
    const int h = !node ? RowHeight : node->IsGroup() ? RowHeight : node->Height;
    return QSize(std::max(option.rect.width(), 100), h);
}

void TGroupBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    TBarNode* node = m_bar->Model()->NodeOf(index);
    if (!node)
        return;
    // Each row starts with the row font and a black pen, which the group and card painters then
    // change as needed.
    painter->setFont(RowFont());
    painter->setPen(Qt::black);
    if (node->IsGroup())
        PaintGroup(*painter, option.rect, node);
    else
        PaintMember(*painter, option.rect, node);
}

// The state image shows index 1 for an expanded group and 0 for a collapsed one, centred in the
// row's height.
void TGroupBarDelegate::PaintGroup(QPainter& p, const QRect& content, TBarNode* node) const
{
    if (const TDirectoryImages* states = m_bar->StateImages()) {
        const int state = m_bar->IsExpanded(node) ? 1 : 0;
        const int y = content.top() + (content.height() - states->ImageSize().height()) / 2;
        states->Draw(p, content.left() + TUCRootTree::ImageMargin, y, state);
    }
    // A collapsed group with flashing members blinks between its two phases. The row always
    // reads: phase 1 draws the caption in the waiting colour instead of leaving the row empty,
    // which showed a bare arrow for half of every blink.
    if (node->Data.FlashState == 1)
        p.setPen(WaitingCaptionColor);
    // The count text follows the caption after two spaces, and the whole line is cut with an
    // ellipsis to the text width.
    const QRect text = TextRect(content, node);
    const QString caption = node->Data.Caption + QStringLiteral("  ") + m_bar->GroupCountText(node);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(caption, Qt::ElideRight, text.width()));
}

// Only a single selected member uses the large images; every other member uses the tree images.
void TGroupBarDelegate::PaintMember(QPainter& p, const QRect& content, TBarNode* node) const
{
    const bool card = m_bar->IsCardNode(node);
    const TDirectoryImages* images =
        m_bar->IsSingleSelectedMember(node) ? m_bar->LargeImages() : m_bar->TreeImages();
    if (images) {
        int x = content.left() + TUCRootTree::ImageMargin;
        int y = content.top() + (content.height() - images->ImageSize().height()) / 2;
        // A member with waiting messages jiggles by one pixel per flash step.
        if (m_bar->FlashFlag() && node->Data.FlashState >= 1) {
            // Flash state 1 moves the picture up and left by one pixel, and any higher state moves
            // it down and right.
            const int d = node->Data.FlashState == 1 ? -1 : 1;
            x += d;
            y += d;
        }
        images->Draw(p, x, y, node->Data.ImageIndex);
    }
    const QRect text = TextRect(content, node);
    if (!card) {
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(node->Data.Caption, Qt::ElideRight, text.width()));
        return;
    }
    // Meeting room, chat and vote cards are painted by OnPaintCard when it is set. Otherwise they
    // fall through to the kinds below, and no case below matches them.
    const int kind = node->Data.ItemKind;
    if (m_bar->OnPaintCard &&
        (kind == itemkind::MeetingRoom || kind == itemkind::Chat || kind == itemkind::Vote)) {
        m_bar->OnPaintCard(m_bar, p, text, node);
        return;
    }
    // If the item data does not convert to the expected user type, the card row shows only its
    // picture.
    if (const TFriendUser* user = kind == itemkind::Colleague ? AsFriend(node->Data.ItemData) : nullptr) {
        PaintColleagueCard(p, text, *user);
        PaintCardIcons(p, text, node, user->Mobile);
    } else if (const TCustomerUser* c =
                   kind == itemkind::Customer ? AsCustomer(node->Data.ItemData) : nullptr) {
        PaintCustomerCard(p, text, *c);
        PaintCardIcons(p, text, node, c->Mobile);
    }
}

// Lines sit 6 pixels below the top and then one text height plus 6 apart. Example: with h 12 they
// land at 6, 24 and 42. A member with no name uses 13 as the height.
void TGroupBarDelegate::PaintColleagueCard(QPainter& p, const QRect& textRect, const TFriendUser& user)
{
    const int l = textRect.left(), t = textRect.top();
    const int line = p.fontMetrics().height();
    int h = user.Name.isEmpty() ? 0 : TextHeight(p);
    if (h == 0)
        h = 13;
    const int w = std::max(0, textRect.width());
    p.setPen(QColor(0, 0, 255));
    p.drawText(QRect(l, t + 6, w, line), Qt::AlignLeft | Qt::AlignTop, user.Name);
    p.setPen(Qt::black);
    p.drawText(QRect(l, t + h + 12, w, line), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("手机: ") + user.Mobile);
    p.drawText(QRect(l, t + 2 * h + 18, w, line), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("电话: ") + user.Phone);
}

// The customer card is packed tighter: lines at 4, h + 8 and 2h + 12. Example: with h 12 they land
// at 4, 20 and 36.
void TGroupBarDelegate::PaintCustomerCard(QPainter& p, const QRect& textRect, const TCustomerUser& customer)
{
    const int l = textRect.left(), t = textRect.top();
    const int line = p.fontMetrics().height();
    const int h = TextHeight(p);
    const int w = std::max(0, textRect.width());
    p.setPen(QColor(0, 0, 255));
    p.drawText(QRect(l, t + 4, w, line), Qt::AlignLeft | Qt::AlignTop, customer.Name);
    p.setPen(Qt::black);
    p.drawText(QRect(l, t + h + 8, w, line), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("手机: ") + customer.Mobile);
    p.drawText(QRect(l, t + 2 * h + 12, w, line), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("电话: ") + customer.Phone);
}

// The rectangles are handed to the bar on every paint, so hit tests use the icon positions of the
// last painting.
void TGroupBarDelegate::PaintCardIcons(QPainter& p, const QRect& textRect, TBarNode* node,
                                       const QString& mobile) const
{
    const TDirectoryImages* small = m_bar->SmallImages();
    if (!small || mobile.isEmpty()) {
        // Icons never painted: clicks on the card report none.
        m_bar->SetCardIconRects(node, {});
        return;
    }
    const QRect left = LeftIconRect(textRect);
    const QRect right = RightIconRect(textRect);
    small->Draw(p, left.left(), left.top(), small->Count() - 12);
    small->Draw(p, right.left(), right.top(), small->Count() - 11);
    m_bar->SetCardIconRects(node, {left, right});
    // The icon under the mouse gets a thin frame reaching 2 pixels beyond it at the left and top
    // and 1 at the right and bottom, drawn without antialiasing so it stays crisp.
    const QPoint mouse = m_bar->Tree()->MousePos();
    for (const QRect& r : {left, right}) {
        if (!r.contains(mouse))
            continue;
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(IconFrameColor, 0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(-2, -2, 1, 1), 1, 1);
        p.restore();
    }
}
