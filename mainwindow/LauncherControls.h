#pragma once
// The main window's controls that open other features through the launcher table: the
// main menu ("PopupMainMenu"), the buttons of the top bar and, in the bottom bar, "菜单"
// ("MenuButton") and the enterprise actions. Every control runs its launcher id through the
// given launch function. Menu entries and buttons are named after their handlers'
// controls ("Mi_Tools1", "spSkinSpeedButton27", ...).
#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QToolButton;
class QWidget;

class TLauncherControls : public QObject {
    Q_OBJECT
public:
    using TLaunch = std::function<void(const QString& launcherId)>;
    // The menus belong to window; the buttons go at the end of the two bars.
    TLauncherControls(QWidget* window, QWidget* topBar, QWidget* bottomBar, TLaunch launch);

    QMenu* MainMenu() const { return m_mainMenu; }
    QToolButton* MenuButton() const { return m_menuButton; }

private:
    QAction* AddItem(QMenu* menu, const QString& caption, const QString& id);

    TLaunch m_launch;
    QMenu* m_mainMenu = nullptr;
    QToolButton* m_menuButton = nullptr;
};
