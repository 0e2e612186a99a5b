#pragma once
// What the one-to-one and the group chat window share: the display Memo2 and the input
// box, the right-hand panel with its modes, the title picture, the member list, the
// registration in OpenWindows and TalkWindowHandles, and the window messages of the
// main window that both handle in the same way.
//
// Sending and history are not built yet: their commands tell the user so, and the
// window never claims to have sent anything. Files go through the transfer page.
#include "conversations/TalkMembers.h"
#include "platform/ui/ToolWindow.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>

class QLabel;
class QListWidget;
class TTransferPage;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QTextEdit;
class QTimer;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;
class TTalkHistoryPane;

// Modes of the right-hand panel.
namespace rightpanel {
constexpr int Card = 0;
constexpr int MemberList = 1;
constexpr int History = 2;
constexpr int Transfers = 3;
} // namespace rightpanel

class TTalkWindow : public TToolWindow {
    Q_OBJECT
public:
    // The window is made owned by the main window (owner) with its own task-bar entry.
    explicit TTalkWindow(QWidget* owner);
    ~TTalkWindow() override;

    TTalkMemberList Members;

    // Title strip.
    QWidget* spSkinPanel4 = nullptr;
    QLabel* Image_titlepanel = nullptr;
    // Left pane: display, tool strip, input box and buttons.
    QTextBrowser* Memo2 = nullptr;
    QWidget* spSkinPanel3 = nullptr;
    QTextEdit* memo_talk = nullptr;
    QPushButton* Button3 = nullptr;       // "关闭(&C)"
    QPushButton* Button4 = nullptr;       // "发送(&S)"
    QPushButton* spSkinButton1 = nullptr; // "↓"
    QToolButton* FaceButton = nullptr;    // "表情"
    QToolButton* HistoryButton = nullptr; // "消息记录"
    QToolButton* SpeedButton4 = nullptr;  // "发送文件"
    // Right panel and its pages.
    QStackedWidget* Panel_Right = nullptr;
    QWidget* PanelInfo = nullptr;
    QWidget* PanelFriendList = nullptr;
    QLabel* Label_GroupHeard = nullptr;
    QListWidget* ListView1 = nullptr;
    TTalkHistoryPane* HistoryPane = nullptr; // history page: pages, search, "查看更多记录"
    QTextBrowser* TaskList = nullptr;        // its display
    TTransferPage* Panel_SendFile = nullptr;

    // The OpenWindows key the window registered when shown (empty: none).
    const QString& WindowKey() const { return m_windowKey; }
    // The right panel's current mode (rightpanel::*).
    int RightPanelMode() const { return m_rightMode; }
    bool Shaking() const { return m_shaking; }

    // Loads skins/<colour>/ImageTitle.jpg into the title picture when it exists.
    void LoadTitlePicture(const QString& colour);
    // Sorts online members first and redraws the member list with its heading
    // "人员名单 (online/count)".
    void RefreshMembers();

    // The send command: the input must not be empty; a window that cannot send says so.
    virtual void Button4Click();
    // "发送文件": a window that sends files overrides it; others say it is not available.
    virtual void SpeedButton4Click();

protected:
    // Called once, at the first show, before the window appears.
    virtual void FormShow() = 0;
    // Whose stored messages the history page shows: a colleague id, or a meeting id when
    // HistoryOfMeeting; empty: none.
    virtual QString HistoryContactId() const { return {}; }
    virtual bool HistoryOfMeeting() const { return false; }
    // True while the file-transfer library runs a transfer of this window.
    virtual bool HasRunningTransfers() const { return false; }
    // Ends the window's transfers (the user chose to close during a transfer).
    virtual void StopTransfers() {}
    // Window messages of one kind of window; true when handled.
    virtual bool HandleTalkMessage(TWindowMessageEvent& message);
    // Shows a mode of the right panel; modes a window lacks are ignored.
    void SwitchRightPanel(int mode);
    bool m_hasCard = false;

    // Registers key = handle in OpenWindows unless the key is already there.
    void RegisterWindowKey(const QString& key);
    void UnregisterWindow();

    // Appends a header line and the content of a received message to Memo2.
    void AppendReceivedHeader(const QString& text, const QColor& colour);
    void AppendMessageContent(const QByteArray& content);
    void ScrollToEnd();
    // A status of the file-transfer library (WM_TRANSFER_STATUS); see TransferStatus.
    virtual void TransferStatus(const QString& text);
    // A file offer: the file page becomes the area of (offerKey, sender), with the accept bar.
    void ShowTransferOffer(const QString& offerKey, const QString& senderId);
    // Flashes the window when it is minimised or not active.
    void FlashIfInactive();
    // Moves the window up, left, down and right five times; closing is refused meanwhile.
    void ShakeWindow();

    QHBoxLayout* m_titleButtons = nullptr;
    QHBoxLayout* m_tools = nullptr;

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool HandleWindowMessage(TWindowMessageEvent& message) override;

private:
    void BuildLayout();
    void ShowEmoticonPicker();
    bool AnswerTransferQuery(TWindowMessageEvent& message);

    QString m_windowKey;
    bool m_shownOnce = false;
    bool m_shaking = false;
    int m_shakeStep = 0;
    QTimer* m_shakeTimer = nullptr;
    int m_rightMode = -1;
};
