#pragma once
// TForm_gif: the emoticon picker. Its tab "默认" holds the 105 built-in faces; a click
// on a face sends the chat window that opened it WM_FACE_SELECTED (wParam = face
// number 0..104) and hides the picker. One picker serves every chat window: the main
// window creates it when it enters its main user interface and frees it with itself;
// EmoticonPicker points to it meanwhile.
#include <QPointer>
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

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillDefaultPage(QWidget* page);
    QList<TImageEx*> m_cells;
};

// The one picker of the running program (null before the main user interface).
extern QPointer<TForm_gif> EmoticonPicker;
