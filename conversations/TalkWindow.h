#pragma once
// What the one-to-one and the group chat window share: the display Memo2 and the input
// box, the right-hand panel with its modes, the title picture, the member list, the
// registration in OpenWindows and TalkWindowHandles, and the window messages of the
// main window that both handle in the same way.
//
// The send keys of the input box and their menu ("↓") are here; what a send command does
// is each window's own (Button4Click). Files go through the transfer page.
#include "conversations/ScreenCapture.h"
#include "conversations/TalkMembers.h"
#include "conversations/TalkSender.h"
#include "platform/ui/ToolWindow.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QTextCharFormat>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class TTransferPage;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTextBrowser;
class QTextEdit;
class QTimer;
class QToolButton;
class QAction;
class TLineBatch;
class QHBoxLayout;
class QFont;
class QImage;
class QKeyEvent;
class QMenu;
class QVBoxLayout;
class TTalkHistoryPane;

class TIniFile;
struct TChatLine;

// Geometry of a chat window in the account's User.cfg, [CurrentConfig], keys prefix +
// "Max", "Height", "Width", "Top", "Lef", "RightPanelWidth" (written only) and
// "LeftDownHeight".
struct TTalkGeometry {
    bool Max = false;
    int Height = 502;
    int Width = 565;
    int Top = 176;
    int Left = 166;
    int RightPanelWidth = 185;
    int LeftDownHeight = 175;
};
TTalkGeometry ReadTalkGeometry(const TIniFile& ini, const QString& prefix);
// A maximised window writes only prefix + "Max" (1).
void WriteTalkGeometry(TIniFile& ini, const QString& prefix, const TTalkGeometry& geometry);

// Modes of the right-hand panel.
namespace rightpanel {
constexpr int Card = 0;
constexpr int MemberList = 1;
constexpr int History = 2;
constexpr int Transfers = 3;
// What "消息记录" shows next from the mode shown: while the window lists transfers, the
// history when the transfer page shows and the transfer page otherwise; without transfers,
// the resting mode (card or member list) when the history shows and the history otherwise.
int AfterHistoryButton(bool transfersListed, int shown, int resting);
} // namespace rightpanel

class TTalkWindow : public TToolWindow {
    Q_OBJECT
public:
    // The window is made owned by the main window (owner) with its own task-bar entry.
    explicit TTalkWindow(QWidget* owner);
    ~TTalkWindow() override;
    // Shows the state of the server link (linkstate) above the display.
    void ShowLinkState(int state, bool notSent = false);

    TTalkMemberList Members;

    // Title strip.
    QWidget* spSkinPanel4 = nullptr;
    QLabel* Image_titlepanel = nullptr;
    // Left pane: display, tool strip, input box and buttons.
    QTextBrowser* Memo2 = nullptr;
    QLabel* LinkBanner = nullptr; // the link to the server: lost, reconnecting, back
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
    // The card (one colleague) or the member list, unless the window lists transfers: the
    // transfer page then stays where the user can answer them.
    void ShowRestingPanel();
    // "消息记录" (see rightpanel::AfterHistoryButton); a running history search ends first.
    void HistoryButtonClick();

    // The send command; each window sends its own way.
    virtual void Button4Click() = 0;
    // "发送文件": the user picks the files, which then go as SendFiles sends them.
    virtual void SpeedButton4Click();
    // Files to the members (a drop, the send command): refused while the offline panel
    // uploads; then CheckFileRecipients decides: nothing when the user declined or nobody is
    // present without offline files. Each file goes to every member (SendFileTo: directly to
    // the present, a notice to the absent), the transfer page shows when someone was present
    // (or always, see TransfersShownWithoutRecipients), and with absent members and offline
    // files on the files also go to the offline store.
    void SendFiles(const QStringList& paths);
    // A paste into the input box of what the clipboard holds: copied files go as SendFiles
    // sends them ("Insert File"), a copied picture goes into the input box ("Insert Gif");
    // empty when the clipboard holds neither and the box pastes as usual.
    QString PasteFromClipboard();
    // The send-key menu of "↓" at a screen position; the check marks follow the flag.
    void spSkinButton1Click(const QPoint& at);
    QMenu* spSkinPopupMenu2 = nullptr; // made at the first use
    QAction* Enter1 = nullptr;         // "按Enter键发送消息"
    QAction* N8 = nullptr;             // "按Ctrl+Enter键发送消息"
    // Choosing either item of the send-key menu: flips the marks and stores the flag.
    void SendKeyItemClick();

    // "发送短信" to the whole window: the single-SMS window with every member whose mobile
    // is longer than 8 characters; with none, "无可发送手机号码".
    void SendSmsToMembers();
    // "字体": the input box's font and colour, kept as the chat font (the account's ChatFont) and in
    // the account's User.cfg ("FontName", "FontSize", "FontColor", "FontStyle").
    void ChooseInputFont();
    void ApplyInputFont(const QFont& font, const QColor& colour);
    // The input box writes in the chat font and its colour (at show, after "字体").
    void ApplyChatFont();
    // "插入图片": a picture file into the input box.
    void InsertPictureFile();
    // "截取屏幕" and its hotkey: a selection over a still of the screen goes into the
    // input box as a JPEG picture.
    void CaptureScreen();
    void InsertCapturedPicture(const QImage& picture);

    // "添加表情": the selected picture of the control into the add-face dialog.
    void SaveFaceFromSelection(QTextEdit* edit);
    // "另存为文件": the selected picture of the control to a file the user names.
    void SavePictureAs(QTextEdit* edit);

protected:
    // Called once, at the first show, before the window appears.
    virtual void FormShow() = 0;
    // The window's chat among the conversations (session/Conversations; empty: none) and a
    // line of it that the main window routed to this open window.
    virtual QString ChatKey() const { return {}; }
    virtual void ShowLine(const TChatLine&) {}
    // One file to every member (see SendFiles); offline upload of files for absent members.
    virtual void SendFileTo(const QString&) {}
    virtual void StartOfflineSend(const QStringList&) {}
    virtual bool TransfersShownWithoutRecipients() const { return false; }
    // The folder the file chooser opens in (the last one used by windows of this kind).
    virtual QString& LastFileFolder();
    // Whose stored messages the history page shows: a colleague id, or a meeting id when
    // HistoryOfMeeting; empty: none.
    virtual QString HistoryContactId() const { return {}; }
    virtual bool HistoryOfMeeting() const { return false; }
    // True while the file-transfer library runs a transfer of this window.
    virtual bool HasRunningTransfers() const { return false; }
    // Ends the window's transfers (the user chose to close during a transfer).
    virtual void StopTransfers() {}
    // A link of the display that names a command of the window; true when it was one.
    virtual bool HandleLinkCommand(const QString&) { return false; }
    // Window messages of one kind of window; true when handled.
    virtual bool HandleTalkMessage(TWindowMessageEvent& message);
    // Shows a mode of the right panel; modes a window lacks are ignored.
    void SwitchRightPanel(int mode);
    // The mode the panel rests in: the card of a one-to-one chat, else the member list.
    int RestingPanel() const;
    bool m_hasCard = false;

    // Registers key = handle in OpenWindows unless the key is already there.
    void RegisterWindowKey(const QString& key);
    // Places the window as User.cfg says (maximised: default size, then maximised) and
    // writes its geometry back when it closes (width less 100 while the history shows).
    void ApplyStoredGeometry(const QString& prefix);
    void StoreGeometry(const QString& prefix);
    void UnregisterWindow();

    void ScrollToEnd();
    // A status of the file-transfer library (WM_TRANSFER_STATUS); see TransferStatus.
    virtual void TransferStatus(const QString& text);
    // A file offer: the file page becomes the area of (offerKey, sender), with the accept bar.
    void ShowTransferOffer(const QString& offerKey, const QString& senderId);
    // Flashes the window when it is minimised or not active.
    void FlashIfInactive();
    // Moves the window up, left, down and right five times; closing is refused meanwhile.
    void ShakeWindow();

    TTalkComposer Composer{nullptr};
    // Takes the input box's content as the next message; false (the reason said, the input
    // box focused when it was empty) when it may not be sent now.
    bool PrepareMessage(TOutgoingMessage& message);
    // The screen-capture hotkey of the settings, read at the first show.
    TCaptureHotkey CaptureKey;
    // Key presses of the input box; true when the key was used up.
    virtual bool memo_talkKeyDown(QKeyEvent* key);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QHBoxLayout* m_titleButtons = nullptr;
    QHBoxLayout* m_tools = nullptr;

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool HandleWindowMessage(TWindowMessageEvent& message) override;

private:
    void BuildLayout();
    // Opens one edit of the display for the received lines of this turn of the event loop
    // (see TLineBatch), ended on the next turn; the lines are written at once and in order
    // with whatever else the window writes meanwhile.
    void BatchLinesOfThisTurn();
    void WireEditMenus();
    void ShowEditMenu(QTextEdit* edit, const QPoint& at);
    // Saves the selected picture under the temporary folder; its kind (0 gif, 1 bmp,
    // 2 jpg, 3 jpeg) or -1.
    int ExtractSelectedPicture(QTextEdit* edit, QString* file);
    void ShowEmoticonPicker();
    bool AnswerTransferQuery(TWindowMessageEvent& message);
    // The decision of SendFiles; choose: the user picks the files after the check.
    void OfferFiles(QStringList paths, bool choose);

    QString m_windowKey;
    QString m_shownChat; // the chat registered with the conversations (session/Conversations)
    bool m_shownOnce = false;
    QTextCharFormat m_inputFormat; // the chat font and colour of the input box
    void KeepChatFontWhenEmpty();
    bool m_shaking = false;
    int m_shakeStep = 0;
    QTimer* m_shakeTimer = nullptr;
    int m_rightMode = -1;
    QSplitter* m_leftSplitter = nullptr;
    std::unique_ptr<TLineBatch> m_turnBatch; // the received lines of this turn
};
