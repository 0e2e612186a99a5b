#pragma once
// The main window's search box and its drop-down list: typing searches (two characters
// or more), Up/Down move in the list, Enter or a click chooses, Escape stops and hides.
// Colleague lines are red, customer lines blue. The choice is reported; the window opens
// the contact.
#include "mainwindow/QuickSearch.h"

#include <QObject>
#include <memory>

class QLineEdit;
class QListWidget;
class QWidget;
class TUCGroupBar;

class TQuickSearchBox : public QObject {
    Q_OBJECT
public:
    static constexpr const char* Placeholder = "搜索好友和通讯录";

    // Works on the given edit and list (owned by the window).
    TQuickSearchBox(QLineEdit* edit, QListWidget* list, QObject* parent = nullptr);

    // The box ("Edit1") second in the top bar and its list ("FindResultList") over the
    // window; the list drops under the box, as wide as the window allows.
    static std::unique_ptr<TQuickSearchBox> Build(QWidget* window, QWidget* topBar);

    TQuickSearch& Search() { return m_search; }
    QLineEdit* Edit() const { return m_edit; }
    bool SearchArmed = false;

    void Edit1Click();
    void Edit1Change();
    // True when the key was used.
    bool Edit1KeyDown(int key);
    void ShowFindResults(const QList<TSearchLine>& lines);
    void FindResultListListBoxClick();
    void Image_FindRightClick();
    // Stops a running search and hides the list (page switch, close).
    void StopAndHide();

signals:
    // kind 1 colleague, 2 customer; id the colleague's id or the customer's record number.
    void contactChosen(int kind, const QString& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_edit;
    QListWidget* m_list;
    TQuickSearch m_search;
};

// The colleagues of a directory as the search reads them (each node once, in directory order).
QList<TSearchColleague> SearchColleagues(TUCGroupBar& bar);
