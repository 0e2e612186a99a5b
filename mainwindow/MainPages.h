#pragma once
// The pages behind the main window's navigation icons: the directory page (its tab
// pictures over the colleague, meeting and recent-contact trees), the address-book page,
// the unified-communication buttons and the office tools. The page picks what is shown and
// where the tab pictures and grid buttons go; the main window says what a click does.
#include "mainwindow/DirectoryBars.h"
#include "mainwindow/MainLayout.h"

#include <QObject>
#include <array>
#include <functional>

class QStackedWidget;
class QToolButton;
class QWidget;
class TImageEx;

class TMainPages : public QObject {
    Q_OBJECT
public:
    // Fills pages (0 directories, 1 address book, 2 unified communication, 3 empty, 4 office
    // tools); a grid button runs launch with its launcher id.
    TMainPages(QStackedWidget* pages, const TDirectoryBars& bars,
               std::function<void(const QString& id)> launch);

    // Shows page 0, 1, 2 or 4 (any other index changes nothing) and arranges it.
    void ShowPage(int index, int fallbackWidth);
    // Loads the tab pictures of a colour with the picture's tab selected (-1: none changes).
    void DrawTabPictures(const QString& colour, int tag);
    // A directory tab (1-9) selected in a colour; other tags change nothing.
    void SelectTab(const QString& colour, int tag);
    // The tree of a directory tab comes forward; false for a tag of no directory tab.
    bool ShowDirectoryOf(int tag);
    void ShowColleagues();
    void TabPictureEnter(const QString& colour, int tag);
    void TabPictureLeave(const QString& colour, int tag);
    // The spacer pictures share the width of their strip.
    void SizeTabPictures();
    // The grid buttons follow the pages' width (fallbackWidth while it has none).
    void LayoutPanels(int fallbackWidth);

signals:
    void tabClicked(int tag);
    void tabEntered(int tag);
    void tabLeft(int tag);

private:
    void SetTabPicture(int tag, const QString& colour, const QString& name);

    QStackedWidget* m_pages;
    TDirectoryBars m_bars;
    std::function<void(const QString&)> m_launch;
    QWidget* m_imPage = nullptr;
    QWidget* m_addressPage = nullptr;
    QWidget* m_panelOa = nullptr;    // page 2: the unified-communication buttons
    QWidget* m_panelTools = nullptr; // page 4: the office tools
    QStackedWidget* m_imBars = nullptr;
    std::array<TImageEx*, mainlayout::TabPictureCount + 1> m_tabPictures{}; // 1-15
    mainlayout::TTabPictures m_tabStates;
    QList<QToolButton*> m_oaButtons;   // spSkinSpeedButton15-21
    QList<QToolButton*> m_toolButtons; // spSkinSpeedButton5-14
};

// Each directory with nothing to show says so (a note over the tree, "EmptyNote").
void AddEmptyDirectoryNotes(const TDirectoryBars& bars);

// One page button: caption under a round badge of its initial.
QToolButton* PageGridButton(QWidget* parent, const QString& name, const QString& caption);
// A round badge with the initial of a caption.
QIcon InitialBadge(const QString& caption);
