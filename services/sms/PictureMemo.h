#pragma once
// The SMS editor control: a multi-line edit that paints its own background, with an optional
// picture drawn in a band along one side (or over the whole area). Qt paints through one
// back buffer, so typing repaints without flicker.
#include <QPixmap>
#include <QPlainTextEdit>
#include <functional>

class TPictureMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    enum class TAlign { Top, Bottom, Left, Right, Client };

    explicit TPictureMemo(QWidget* parent = nullptr);

    const QPixmap& Picture() const { return m_picture; }
    void SetPicture(const QPixmap& picture);
    TAlign BackgroundAlign = TAlign::Client;
    std::function<void()> OnPictureChange;
    // Key release (the window's Alt+S).
    std::function<void(QKeyEvent*)> OnKeyUp;

    // The band the picture takes in area: top or bottom the full width and the height scaled to
    // it, left or right the full height and the width scaled to it, client the whole area.
    static QRect PictureBand(const QRect& area, const QSize& picture, TAlign align);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QPixmap m_picture;
};
