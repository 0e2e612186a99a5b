#pragma once
// The main window's search box and its drop-down list: typing searches (two characters
// or more), Up/Down move in the list, Enter or a click chooses, Escape stops and hides.
// Colleague lines are red, customer lines blue. The choice is reported; the window opens
// the contact. The box sits in a frame of three skin pictures; the right one is the search
// button.
#include "mainwindow/QuickSearch.h"

#include <QObject>
#include <memory>

class QLineEdit;
class QListWidget;
class QWidget;
class TImageEx;
class TUCGroupBar;

class TQuickSearchBox : public QObject {
    Q_OBJECT
public:
    static constexpr const char* Placeholder = "搜索好友和通讯录";

    // Works on the given edit and list (owned by the window).
    TQuickSearchBox(QLineEdit* edit, QListWidget* list, QObject* parent = nullptr);

    // The box ("Edit1") in its frame ("SearchFrame": "Image_FindLeft", "Image_FindCenter"
    // under the box, "Image_FindRight") second in the top bar, and its list
    // ("FindResultList") over the window; the list drops under the box, as wide as the
    // window allows.
    static std::unique_ptr<TQuickSearchBox> Build(QWidget* window, QWidget* topBar);

    TQuickSearch& Search() { return m_search; }
    QLineEdit* Edit() const { return m_edit; }
    // The box with its frame pictures (the edit alone when built without them).
    QWidget* Frame() const;
    // Loads the frame pictures of a skin; a missing file keeps that picture. The box is as
    // wide as the centre picture at most.
    void SetFramePictures(const QString& left, const QString& centre, const QString& right);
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
    // A click on one of the frame pictures.
    void frameClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_edit;
    QListWidget* m_list;
    TQuickSearch m_search;
    TImageEx* m_left = nullptr;
    TImageEx* m_centre = nullptr;
    TImageEx* m_right = nullptr;
};

// The colleagues of a directory as the search reads them (each node once, in directory order).
QList<TSearchColleague> SearchColleagues(TUCGroupBar& bar);
