#pragma once
// TForm_ShowSimpleArriveMessage: the small pop-up above the tray (caption "新消息")
// listing the conversations with waiting messages: one button per conversation with
// the number of its messages. Made once at start-up and kept hidden; the main window
// shows it (after RebuildList) and feeds it while it is visible. It hides itself
// 800 ms (Timer2) after the mouse left it, and when nothing is left to list.
//
// A conversation is named by the key of its directory entry as the main window gives it
// (TNodeHandle: which directory and the entry's id, never empty), never by a node: an
// entry that left a reloaded directory opens nothing. WM_NEW_MESSAGE and
// WM_MEETING_REMOVED carry the key as their record. The pop-up reads the waiting messages
// and reaches the conversations through the hooks the main window sets.
#include "conversations/ConversationServices.h"
#include "platform/WindowMessages.h"

#include <QList>
#include <QPair>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QPushButton;
class QTimer;
class QToolButton;

class TForm_ShowSimpleArriveMessage : public QWidget, public IArrivalPopup {
    Q_OBJECT
public:
    using TNodeHandle = QString;
    using TNodeCount = QPair<TNodeHandle, int>;

    static constexpr int RowPitch = 22;
    static constexpr int PopupWidth = IArrivalPopup::Width;

    explicit TForm_ShowSimpleArriveMessage(QWidget* owner = nullptr);

    QPushButton* Label_ignore = nullptr; // "预览"
    QPushButton* Label_SeeAll = nullptr; // "查看全部"
    QTimer* Timer2 = nullptr;            // 800 ms, off until the mouse leaves
    // Set while the main window opens or previews every conversation: new entries are
    // not listed meanwhile.
    bool Busy = false;

    // Hooks of the main window.
    // The node of every waiting message, in order (one entry per message).
    std::function<QList<TNodeHandle>()> PendingSource;
    // Sets a button's caption for a node; the button's tool tip holds the count.
    std::function<void(QAbstractButton* button, const TNodeHandle& node)> FitContactButton;
    // Removes every waiting entry of a node.
    std::function<void(const TNodeHandle& node)> RemovePending;
    // Opens the node's conversation (which also takes its waiting entries).
    std::function<void(const TNodeHandle& node)> OpenNodeConversation;
    // Shows the waiting messages of the nodes in the preview.
    std::function<void(const QList<TNodeHandle>& nodes)> PreviewNodes;
    // Runs after the pop-up hid itself.
    std::function<void()> OnHidden;

    // The distinct nodes of the entries in order with their counts; once maxRows nodes
    // are collected, later entries are not counted, even those of collected nodes.
    static QList<TNodeCount> CollectPending(const QList<TNodeHandle>& entries, int maxRows);
    // Rows that fit the screen's free area with the pop-up's frame, its buttons and a gap.
    int MaxRows() const;

    // One button per collected node; closes the pop-up when nothing waits.
    void RebuildList() override;
    QWidget* Widget() override { return this; }
    bool IsBusy() const override { return Busy; }
    void CloseNow() override;
    // Buttons in use (visible), in creation order.
    QList<QToolButton*> VisibleButtons() const;
    static TNodeHandle NodeOf(const QAbstractButton* button);
    // A meeting left the directory: its entries leave the pop-up.
    void MeetingRemoved(const TNodeHandle& node);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QToolButton* GetFreeButton();
    void LayoutButtons();
    void AssignButton(QToolButton* button, const TNodeHandle& node, int count, int row);
    void HideAndClose();
    void ButtonClick(QToolButton* button);
    void SeeAllClick();
    void PreviewClick();
    void Timer2Timer();
    QList<TNodeHandle> PendingEntries() const;
    QList<TNodeHandle> DistinctNodes() const;
    void NewMessage(const TNodeHandle& node);

    QList<QToolButton*> m_buttons;

public:
    // A meeting node left the directory: its entries go from the pop-up.
};
