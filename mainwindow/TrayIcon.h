#pragma once
// TQvTrayIcon: the program's icon in the desktop's notification area. It can cycle through
// a list of icons (the main window blinks it so while messages wait) and reports the
// user's actions on it.
//
// On Linux the icon lives in a freedesktop tray (QSystemTrayIcon). Such trays report no
// hover and many no double click, so a single click counts as the activation (OnDblClick)
// and the context-menu request or a middle click as the request for the arrival pop-up
// (OnMouseMove). Where the desktop has no tray (Available() false) the icon is kept but
// never shown, and the owner falls back on its own window (see Tform_main).
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QTimer;

class TQvTrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TQvTrayIcon(QObject* owner);
    ~TQvTrayIcon() override;

    // Whether the desktop offers a notification area.
    static bool Available();

    // The icons to cycle through (IconIndex chooses one).
    void SetIconList(const QList<QIcon>& icons);
    QList<QIcon>& IconList() { return m_icons; }
    void SetIcon(const QIcon& icon);
    QIcon Icon() const { return m_icon; }
    void SetIconIndex(int index);
    int IconIndex() const { return m_index; }
    void SetCycleIcons(bool on);
    bool CycleIcons() const { return m_cycle; }
    void SetCycleInterval(int ms);
    int CycleInterval() const { return m_interval; }
    // Whether the icons cycle (the window asked for it and an interval is set).
    bool Cycling() const;
    // Whether the cycle's timer runs: only while the icon is shown in a notification area.
    bool CycleTimerActive() const;
    void SetHint(const QString& hint);
    QString Hint() const { return m_hint; }
    void SetShowHint(bool on);
    void SetIconVisible(bool on);
    bool IconVisible() const { return m_visible; }
    // Shows the icon again with its current picture and tip.
    void Refresh();
    // One step of the cycle: the next icon of the list.
    void CycleTick();
    // The menu of the icon's context click (the presence menu once signed in); the
    // context click then opens it instead of asking for the arrival pop-up.
    void SetMenu(QMenu* menu);
    QMenu* Menu() const { return m_menu; }
    // A balloon message of the tray; false when there is no tray to show it.
    bool ShowMessage(const QString& title, const QString& text);

    // The user's actions.
    std::function<void()> OnDblClick;
    std::function<void()> OnMouseMove;
    std::function<void()> OnMouseExit;
    std::function<void()> OnMessageClicked;

private:
    void apply();
    void UpdateTimer();

    std::unique_ptr<QSystemTrayIcon> m_tray;
    QTimer* m_timer = nullptr;
    QMenu* m_menu = nullptr;
    QList<QIcon> m_icons;
    QIcon m_icon;
    QString m_hint;
    int m_index = 0;
    int m_interval = 0;
    bool m_cycle = false;
    bool m_showHint = true;
    bool m_visible = false;
};
