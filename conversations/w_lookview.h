#pragma once
// TForm_lookview: the preview (caption "预览"): unread messages of several
// conversations in one display, each under a header with a "回复" link that opens its
// conversation. Registered in OpenWindows as "预览" from creation to close; while it is
// open the main window sends it the ordinary messages that arrive (WM_NEW_MESSAGE,
// wParam record: lParam 0 a TFriendTalkRecieve, 1 a TMeetingTalkRecieve), which it
// shows and frees.
#include "platform/ui/ToolWindow.h"

#include <QList>

class QLabel;
class QPushButton;
class QTextBrowser;

class TForm_lookview : public TToolWindow {
    Q_OBJECT
public:
    // The key of a previewed conversation's directory entry, as the main window gives it
    // (which directory and the entry's id; never a node).
    using TNodeHandle = QString;

    explicit TForm_lookview(QWidget* owner = nullptr);

    QTextBrowser* Memo1 = nullptr;
    QLabel* Label1 = nullptr;       // "共有" n "条信息"
    QPushButton* Button1 = nullptr; // "回复全部"
    QPushButton* Button2 = nullptr; // "忽略全部"
    QList<TNodeHandle> ReplyNodes;
    // Opens the conversation of a previewed node ("回复全部"); set by the main window.
    std::function<void(const TNodeHandle& node)> OpenNode;

    // Messages shown: one per reply header.
    int MessageCount() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool HandleWindowMessage(TWindowMessageEvent& message) override;

private:
    void ShowRecord(TWindowMessageEvent& message);
    void UpdateCount();
};
