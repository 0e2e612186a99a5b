#pragma once
// A picture at its own size with one rectangular selection the user draws with the mouse,
// moves by dragging it, and draws again to size it.
#include <QImage>
#include <QRect>
#include <QWidget>

namespace mms {

class TSelectionView : public QWidget {
    Q_OBJECT
public:
    explicit TSelectionView(QWidget* parent = nullptr);

    void SetPicture(const QImage& picture); // the selection goes
    const QImage& Picture() const { return m_picture; }
    // The selection within the picture; empty while there is none.
    QRect Selection() const { return m_selection; }
    void SetSelection(const QRect& selection);

    QSize sizeHint() const override { return m_picture.size(); }

signals:
    void selectionChanged(const QRect& selection);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_picture;
    QRect m_selection;
    QPoint m_anchor;
    bool m_moving = false;
    bool m_drawing = false;
};

} // namespace mms
