#pragma once
// TImageEx: a picture control that also reports the mouse entering and leaving it.
// Each event is called with the control, after the standard handling, when set.
#include <QLabel>
#include <functional>

class TImageEx : public QLabel {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TImageEx* sender)>;

    explicit TImageEx(QWidget* parent = nullptr);

    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnClick;

    // The picture stretched to the control's size.
    void SetPicture(const QPixmap& picture);
    int Tag = 0;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
