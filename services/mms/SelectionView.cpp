/*
 * Shows a picture at its own size and keeps one selection rectangle clipped to it. A press inside
 * the selection starts a move, and a press elsewhere starts a new rectangle from that point. Mouse
 * moves and the release feed SetSelection, which emits selectionChanged only for a changed,
 * non-empty rectangle.
 */
#include "services/mms/SelectionView.h"

#include <QMouseEvent>
#include <QPainter>

namespace mms {

TSelectionView::TSelectionView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SourceView"));
    setCursor(Qt::CrossCursor);
}

void TSelectionView::SetPicture(const QImage& picture)
{
    m_picture = picture;
    m_selection = QRect();
    setFixedSize(picture.size());
    update();
}

void TSelectionView::SetSelection(const QRect& selection)
{
    // Normalising first lets a drag go up or left. The intersection keeps the rectangle within the
    // picture: (-5,-5) to (20,20) on a 10x10 picture becomes 0,0 10x10.
    const QRect inside = selection.normalized() & m_picture.rect();
    if (inside == m_selection)
        return;
    m_selection = inside;
    update();
    if (!m_selection.isEmpty())
        emit selectionChanged(m_selection);
}

void TSelectionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_picture);
    if (m_selection.isEmpty())
        return;
    painter.setPen(QPen(Qt::white, 1));
    // A white line with a black dashed line drawn over it stays visible on light and dark
    // pictures. The -1 adjustment puts the outline inside the rectangle.
    painter.drawRect(m_selection.adjusted(0, 0, -1, -1));
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(m_selection.adjusted(0, 0, -1, -1));
}

void TSelectionView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    m_moving = m_selection.contains(at);
    m_drawing = !m_moving;
    // For a move, the anchor is the grip offset from the top-left corner, so the rectangle does
    // not jump to the cursor.
    m_anchor = m_moving ? at - m_selection.topLeft() : at;
}

void TSelectionView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_moving) {
        QRect moved = m_selection;
        moved.moveTopLeft(at - m_anchor);
        // Kept inside the picture whole.
        moved.moveLeft(std::clamp(moved.left(), 0, std::max(0, m_picture.width() - moved.width())));
        moved.moveTop(std::clamp(moved.top(), 0, std::max(0, m_picture.height() - moved.height())));
        SetSelection(moved);
    } else if (m_drawing) {
        SetSelection(QRect(m_anchor, at));
    }
}

void TSelectionView::mouseReleaseEvent(QMouseEvent* event)
{
    // The release position is applied as a final move before the drag flags are cleared.
    mouseMoveEvent(event);
    m_moving = m_drawing = false;
}

} // namespace mms
