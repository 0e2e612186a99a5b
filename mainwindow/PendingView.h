#pragma once
// TPendingView: what the user sees of the pending list. It listens to the conversations'
// PendingChanged: while something waits the tray icon blinks with the newest entry's picture
// and the arrival pop-up lists the entries (it appears from the tray, or by itself where the
// desktop has no tray, and then the window's title counts the waiting entries).
#include "core/TurnBatch.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
class TBarNode;
class TDirectoryImages;
class IArrivalPopup;
class TPendingMessages;
class TQvTrayIcon;

class TPendingView : public QObject {
    Q_OBJECT
public:
    // window: the main window (its title and icon); images: the small image list.
    TPendingView(QWidget* window, TPendingMessages& pending, const TDirectoryImages& images);
    ~TPendingView() override;

    void SetPopup(IArrivalPopup* popup);
    // The tray icon ("TrayIcon"), made once; nullptr before and after the window closes.
    void CreateTrayIcon();
    TQvTrayIcon* Tray() const { return m_tray; }
    void DropTrayIcon();

    // The tray, the title and the pop-up after entries went (or their ids left the directory).
    void Refresh();
    // The title with the link's state and, without a tray, the number of waiting entries.
    void UpdateWaitingTitle();
    // WM_TRAY_BLINK: the tray cycles (on) or shows the window's icon.
    void Blink(bool on);

    void TrayDblClick();
    void TrayMouseMove();
    void TrayMouseExit();
    void ShowArrivalPopup();

signals:
    // The tray was activated while something waits: the newest entry's conversation opens.
    void openRequested(TBarNode* node);

private:
    // Once per turn while a burst of network events changes the list (see TTurnCall).
    void PendingChanged();
    void Update();
    // fresh: how many entries came since the last update.
    void Added(int fresh);
    // The arrival pop-up while it exists.
    IArrivalPopup* Popup() const;

    QWidget* m_window;
    TPendingMessages& m_pending;
    const TDirectoryImages& m_images;
    QPointer<QWidget> m_popup;
    TQvTrayIcon* m_tray = nullptr;
    QString m_baseTitle;
    int m_count = 0;
    TTurnCall m_update{this, [this] { Update(); }};
};
