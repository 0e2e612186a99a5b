#pragma once
// TForm_gif: the emoticon picker. Its tab "默认" holds the 105 built-in faces; a click
// on a face sends the chat window that opened it WM_FACE_SELECTED (wParam = face
// number 0..104) and hides the picker. One picker serves every chat window: the main
// window creates it when it enters its main user interface and frees it with itself;
// EmoticonPicker points to it meanwhile.
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "platform/WindowMessages.h"

class QLabel;
class QPushButton;
class QTabWidget;
class TImageEx;

class TForm_gif : public QWidget {
    Q_OBJECT
public:
    explicit TForm_gif(QWidget* owner);

    // Name of a built-in face (its hint), empty outside 0..104.
    static QString FaceName(int face);

    HWND TargetWindow = 0;
    int LastPageIndex = 0;

    QTabWidget* PageControl = nullptr;
    QPushButton* ManageButton = nullptr; // "表情管理"
    QLabel* PageLabel = nullptr;         // "1/1"
    QPushButton* PriorButton = nullptr;  // "上页"
    QPushButton* NextButton = nullptr;   // "下页"

    // The cell of built-in face n on the first tab.
    TImageEx* FaceCell(int face) const;
    // Sends the target window the face and hides the picker.
    void FaceClick(int face);
    // A cell's click: a built-in face, a custom face's picture path (tag 999 with a path),
    // or nothing (a free custom cell); the picker hides in every case.
    void CellClick(TImageEx* cell);

    // Custom-face groups (the tabs after "默认"): a tab of 105 free cells and the group's
    // folder; removing frees the first tab of the caption.
    void AddGroupPage(const QString& group);
    void RemoveGroupPage(const QString& group);
    // Adds to the account's face.xml (a group, and a face when the name is not empty).
    bool AddFaceToXml(const QString& group, const QString& face);
    // Captions of the custom tabs in order.
    QStringList GroupNames() const;
    // The cells of a tab (0 "默认").
    QList<TImageEx*> Cells(int tab) const;
    // Paging of a custom tab: "上页" and "下页".
    void PriorPage();
    void NextPage();
    // Opens the emoticon manager, or focuses it when it is open.
    void OpenManager();

    static constexpr int CustomTag = 999;
    static constexpr int CellsPerPage = 105;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillDefaultPage(QWidget* page);
    QList<TImageEx*> FillPage(QWidget* page, bool builtIn);
    void TabChanged(int index);
    void ShowCustomPage(int page);
    QList<TImageEx*> m_cells;
    QList<QList<TImageEx*>> m_customCells; // per custom tab
};

// The one picker of the running program (null before the main user interface).
extern QPointer<TForm_gif> EmoticonPicker;
