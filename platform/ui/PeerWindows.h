#pragma once
// The main windows of the other clients running on this display. Each client keeps a small file
// with its main window's place ("x y width height", the client area) in a folder of the user's runtime
// folder, one folder per display, and removes it when it ends; the file of a process that has ended is passed
// over and removed. A main window that would open exactly on another client's is cascaded off it as windows
// of one client are (placement::AvoidExactCover).
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

class QTimer;
class QWidget;

namespace placement {

class TPeerWindows {
public:
    // The folder of this display's clients: TAVIMO_PEER_WINDOWS when set; else the runtime
    // folder's "tavimouc-windows/<display>"; empty (nothing kept) for the off-screen platforms.
    static QString DefaultFolder();

    explicit TPeerWindows(QString folder = DefaultFolder());
    ~TPeerWindows();
    TPeerWindows(const TPeerWindows&) = delete;
    TPeerWindows& operator=(const TPeerWindows&) = delete;

    // Stores this client's main-window place.
    void Publish(const QRect& place);
    // The places of the other running clients' main windows.
    QList<QRect> Others() const;

private:
    QString m_folder;
    QString m_own; // this client's file
};

// Keeps a main window apart from the other clients' main windows: when it is first shown and
// when Place() is called (after the window took a stored place) it moves off an exactly covered
// place, and the place it ends at is published whenever it moves or changes its size.
class TPeerWindowKeeper : public QObject {
    Q_OBJECT
public:
    TPeerWindowKeeper(QWidget* window, QString folder = TPeerWindows::DefaultFolder());
    void Place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    TPeerWindows m_peers;
    QTimer* m_publish;
    bool m_placed = false;
};

} // namespace placement
