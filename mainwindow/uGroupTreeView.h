#pragma once
// TUCRootTree: the tree view of a directory, with its own highlighting of the selected
// row, the row under the mouse and the group of the selected member (frames with
// curved corners filled by vertical gradients), hot tracking, the card rows and drag
// and drop between the nodes of one directory. TGroupBarDelegate paints the rows.
#include "mainwindow/uUCGroupBar.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <optional>

class QMimeData;

// Colours of the highlighting (Qt colours; the directory's settings give them as $BBGGRR).
struct TTreeColors {
    QColor FocusedSelectionColor{0xF2, 0xF2, 0xF2};
    QColor UnfocusedSelectionColor{0xF2, 0xF2, 0xF2};
    QColor FocusedSelectionBorderColor{0xD3, 0xD3, 0xD3};
    QColor UnfocusedSelectionBorderColor{0xD3, 0xD3, 0xD3};
    QColor SelectionRectangleBlendColor{0xE5, 0xE5, 0xE5};  // brush of the hot row
    QColor SelectionRectangleBorderColor{0xD3, 0xD3, 0xD3}; // pen of the hot row
    QColor DropTargetColor{0xCC, 0xE4, 0xF7};
    QColor DropTargetBorderColor{0x6A, 0xA8, 0xE0};
};

// A colour written as $BBGGRR.
inline QColor BgrColor(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

class TUCRootTree : public QTreeView {
    Q_OBJECT
public:
    static constexpr int Indent = 15;
    static constexpr int TextMargin = 4;
    static constexpr int ImageMargin = 2;
    // The data format of a drag out of a directory: the handle of the source tree.
    static const char* const MimeType;

    TUCRootTree(TUCGroupBar* bar, QWidget* parent);

    TUCGroupBar* Bar() const { return m_bar; }
    TTreeColors Colors;
    int SelectionCurveRadius = 4;
    // A control reference kept for drop targets of other windows.
    QPointer<QWidget> SelfOwner;

    // The data of a drag of the selected rows (owned by the caller): the tree's handle under
    // MimeType, which the drop targets resolve to the tree and its selection. nullptr when
    // the directory allows no drag or nothing is selected.
    QMimeData* mimeData() const;
    TBarNode* NodeAt(const QPoint& viewportPos) const;
    TBarNode* HotNode() const { return m_hot; }
    QPoint MousePos() const { return m_mousePos; }
    bool MouseInside() const { return m_mouseInside; }
    bool IsDrawSelecting() const;
    bool IsDragging() const;
    TBarNode* DropTarget() const { return m_dropTarget; }
    // The row of the node in viewport coordinates (empty when not shown).
    QRect RowRect(const TBarNode* node) const;
    // The level of a node: 0 for top-level nodes.
    static int Level(const TBarNode* node);
    // The highlighting frame of a row: from (left + L + 2, top) to (right - 2, bottom - 1)
    // with L = level x indent, less 5 when that exceeds 5.
    static QRect FrameRect(const QRect& row, int level, int indent = Indent);
    // Drop mode for a pointer at height y over the row: above, on or below the node.
    static TVTNodeAttachMode DropModeAt(const QRect& row, int y);
    // Forgets pointers to a node that is about to be deleted.
    void ForgetNode(const TBarNode* node);
    // Recomputes the row layout after row heights changed.
    void RelayoutRows() { scheduleDelayedItemsLayout(); }
    // Repaints the row of one node.
    void UpdateNode(const TBarNode* node);
    // A row on screen and its rectangle in viewport coordinates.
    struct TShownRow {
        QModelIndex Index; // column 0
        QRect Rect;
    };
    // The rows on screen, top to bottom, found by their position; nothing while rows differ
    // in height (a card shows), when only the tree knows where each row is.
    std::optional<QList<TShownRow>> ShownRows();

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Whether the rows of a change can be placed on screen without the tree's help.
    bool RowsPlaced(const QModelIndex& topLeft, const QModelIndex& bottomRight) const;
    bool OutOfSight(const QModelIndex& topLeft, const QModelIndex& bottomRight) const;
    void SetHot(TBarNode* node);
    const QObject* DragSource(const QMimeData* data) const;
    void PaintHighlight(QPainter& p, const QRect& row, const TBarNode* node) const;

    TUCGroupBar* m_bar;
    TBarNode* m_hot = nullptr;
    TBarNode* m_dropTarget = nullptr;
    TVTNodeAttachMode m_dropMode = amNoWhere;
    bool m_dragging = false;
    QPoint m_mousePos{-1, -1};
    bool m_mouseInside = false;
    bool m_pressedInside = false;
    bool m_pressWasDouble = false;
};

class TGroupBarDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TGroupBarDelegate(TUCGroupBar* bar, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void NotifyHeightChanged(const QModelIndex& index) { Q_EMIT sizeHintChanged(index); }

    // The font of every row: 宋体 9 points, with the CJK fonts of the system behind it.
    static QFont RowFont();
    // The text rectangle of a row: what follows the pictures in the content rectangle.
    static QRect TextRect(const QRect& content, const TBarNode* node);
    // The text height the cards space their lines by.
    static int TextHeight(const QPainter& p);
    // Card painters; L and T are the top-left of the text rectangle.
    static void PaintColleagueCard(QPainter& p, const QRect& textRect, const TFriendUser& user);
    static void PaintCustomerCard(QPainter& p, const QRect& textRect, const TCustomerUser& customer);
    // The two card icons and their hit rectangles (viewport coordinates).
    static QRect LeftIconRect(const QRect& textRect);
    static QRect RightIconRect(const QRect& textRect);

private:
    void PaintGroup(QPainter& p, const QRect& content, TBarNode* node) const;
    void PaintMember(QPainter& p, const QRect& content, TBarNode* node) const;
    void PaintCardIcons(QPainter& p, const QRect& textRect, TBarNode* node, const QString& mobile) const;

    TUCGroupBar* m_bar;
};
