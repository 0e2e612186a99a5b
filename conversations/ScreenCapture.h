#pragma once
// In-process screen capture: a frameless overlay over the whole screen shows a still of
// it; the user drags a rectangle and releases the mouse (or presses Enter) to take it,
// Esc or a right click cancels. Used by the chat windows' "截取屏幕".
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <functional>

class TScreenCapture : public QWidget {
    Q_OBJECT
public:
    // The still to select from (normally the primary screen's grab).
    explicit TScreenCapture(const QPixmap& still);

    // Called once with the selected part, or a null image when cancelled; the overlay then
    // closes and frees itself.
    std::function<void(const QImage& picture)> OnDone;

    // Grabs the primary screen (a null pixmap where no screen can be read).
    static QPixmap GrabScreen();
    // The selection as the overlay holds it (normalised, inside the still).
    QRect Selection() const;
    void SetSelection(const QRect& rect);
    void Finish(bool take);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPixmap m_still;
    QPoint m_from, m_to;
    bool m_dragging = false;
    bool m_done = false;
};

// The screen-capture hotkey of the settings: a letter and its modifiers. The chat window
// uses it only with Ctrl or Alt among them (none or Shift alone is ignored).
struct TCaptureHotkey {
    QString Letter = QStringLiteral("A");
    bool Ctrl = true;
    bool Alt = true;
    bool Shift = false;

    // From the account's User.cfg ("ScreenQuickKey", "ScreenQuickKeyCtrl", ...).
    static TCaptureHotkey FromUserConfig();
    bool Matches(int key, Qt::KeyboardModifiers modifiers) const;
    // "屏幕截图 Ctrl + Alt + A": the hint of the capture button.
    QString Hint() const;
};

// Saves the picture as Clipboard.jpg in the program folder (JPEG quality 50) and returns
// the path; empty when it could not be written.
QString SaveCapturedPicture(const QImage& picture);
