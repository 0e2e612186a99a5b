#pragma once
// Which windows of the program stand in the top layer, above other programs' windows. A
// window kept above other programs (the main window) stands there while it, or another
// program, is active; while another window of this program is active (one opened from it, or
// one the person went to) it leaves the top layer, so that window stands in front of it, and
// takes it back when it or another program becomes active. The program's other windows are
// ordinary windows: what the person goes to afterwards, another program included, comes in
// front of them.
#include <QObject>
#include <QPointer>

class QWidget;

namespace placement {

// Whether a window kept above other programs stands in the top layer while active is the
// program's active window (null while another program, or none, is active).
bool StandsInTopLayer(const QWidget* kept, const QWidget* active);
// The program's active window as far as the top layer is concerned: none when the one Qt last
// called active is no longer on the screen (a window closed while active hands the keys to
// whatever the window manager chooses, another program included, and Qt may never hear of it).
QWidget* ActiveWindowShown();

// Keeps window above other programs from now on, leaving and taking back the top layer as
// StandsInTopLayer says whenever the active window changes. The widget keeps
// Qt::WindowStaysOnTopHint (what the program asked for); only its window on the screen changes
// layer, without being made anew.
void KeepAboveOtherPrograms(QWidget* window);

// The watcher KeepAboveOtherPrograms gives the window (its child). It looks again whenever the
// active window changes and whenever a window of the program is hidden (closed).
class TTopLayerKeeper : public QObject {
    Q_OBJECT
public:
    explicit TTopLayerKeeper(QWidget* window);
    // Puts the window in or out of the top layer as the active window asks now.
    void Apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace placement
