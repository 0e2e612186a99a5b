#pragma once
// TForm_lookview: the preview (caption "预览"): unread messages of several
// conversations in one display, each under a header with a "回复" link that opens its
// conversation. Registered in OpenWindows as "预览" and as the preview of the conversations
// (TConversations::ShowPreview) from creation to close; while it is open it shows the
// ordinary lines that the chat router routes to it (the conversations' lines with
// TLineState::Preview).
#include "platform/ui/ToolWindow.h"

#include <QList>

class QLabel;
class QPushButton;
class QTextBrowser;
struct TChatLine;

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

    // A line of a chat (its key among the conversations) under its reply header.
    void ShowLine(const QString& chatKey, const TChatLine& line);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateCount();
};
