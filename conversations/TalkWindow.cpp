/*
 * Builds and runs the chat window shared by colleague and meeting conversations: a message
 * display, an input box with its tools and send buttons, and a right-hand stack of card, member
 * list, history and transfer pages. The constructor lists the window handle with the account and
 * subscribes to the conversations' LineAdded signal; RegisterWindowKey later binds the window to
 * one chat key so the lines of that chat reach ShowLine, and UnregisterWindow, run on close and in
 * the destructor, undoes both. Window geometry is read from and written to the account's User.cfg
 * under a caller-given prefix. Messages from the rest of the program arrive through
 * HandleWindowMessage, and PrepareMessage checks every send before it leaves.
 */
#include "conversations/TalkWindow.h"

#include "conversations/ContactItemService.h"
#include "conversations/LinkDispatcher.h"
#include "conversations/LinkStateService.h"
#include "conversations/ScreenCapture.h"
#include "conversations/TalkHistoryPane.h"
#include "conversations/TransferPanel.h"
#include "conversations/TransferPanelOffline.h"
#include "conversations/URichEdit.h"
#include "conversations/URicheditFun.h"
#include "conversations/w_gif.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "filetransfer/UModDispatch.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "platform/TalkMessages.h"
#include "platform/ui/WindowPlacement.h"
#include "session/Conversations.h"
#include "session/Session.h"
#include "session/UserSettings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

constexpr int RightPanelWidth = 185;
constexpr int HistoryPanelWidth = 285;
// Twenty 40 ms steps make the shake last about 800 ms, and each round of four moves brings the
// window back to where it began.
constexpr int ShakeSteps = 20; // five rounds of up, left, down, right
constexpr int ShakeOffset = 6;
constexpr int ShakePauseMs = 40;

// A skin colour names one folder under skins/: no separators, no "..".
bool IsSafeFolderName(const QString& name)
{
    // Rejecting separators and the dot names keeps the resolved path to one folder directly under
    // skins/.
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != QStringLiteral("..") &&
           name != QStringLiteral(".");
}

} // namespace

TTalkWindow::TTalkWindow(QWidget* owner) : TToolWindow(QString(), owner)
{
    BuildLayout();
    // Listed among the account's talk window handles for the window's lifetime; UnregisterWindow
    // removes it.
    if (CurrentAccount().Data)
        CurrentAccount().Data->TalkWindowHandles.Add(HandleOf(this));
    // A window opened while the link is not up shows the banner at once.
    if (CurrentLinkState() != linkstate::Up)
        ShowLinkState(CurrentLinkState());
    // The lines of its chat routed to the open window arrive through the conversations. Each
    // is written as it comes; those of one turn of the event loop are laid out and drawn once.
    connect(&Conversations(), &TConversations::LineAdded, this,
            [this](const QString& key, const TChatLine& line) {
                // Only lines routed to a window, only after RegisterWindowKey set a key, and only
                // for this window's chat key are shown.
                if (line.State != TLineState::Window || WindowKey().isEmpty() || key != ChatKey())
                    return;
                BatchLinesOfThisTurn();
                ShowLine(line);
            });
}

void TTalkWindow::BatchLinesOfThisTurn()
{
    // One batch per event-loop turn: the first line creates it and later lines of the same turn
    // reuse it.
    if (m_turnBatch)
        return;
    m_turnBatch = std::make_unique<TLineBatch>(Memo2);
    // The queued call runs after the current turn and ends the batch, so the lines it collected
    // are laid out and drawn together.
    QMetaObject::invokeMethod(
        this, [this] { m_turnBatch.reset(); }, Qt::QueuedConnection);
}

void TTalkWindow::ShowLinkState(int state, bool notSent)
{
    // The not-sent text takes precedence over the state text; it is asked for when a send was held
    // back.
    const QString text = notSent ? linkstate::NotSentText : LinkStateText(state);
    LinkBanner->setText(text);
    LinkBanner->setStyleSheet(state == linkstate::Lost
                                  ? QStringLiteral("color: #b00000; background: #fff4d0")
                                  : QStringLiteral("color: #006000; background: #e8f8e8"));
    // The banner hides whenever its text is empty.
    LinkBanner->setVisible(!text.isEmpty());
}

TTalkWindow::~TTalkWindow()
{
    // The batch refers to Memo2, a child that still exists at this point of the destructor, so it
    // is ended first.
    m_turnBatch.reset();
    UnregisterWindow();
}

void TTalkWindow::BuildLayout()
{
    resize(565, 502);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);

    spSkinPanel4 = new QWidget(this);
    m_titleButtons = new QHBoxLayout(spSkinPanel4);
    m_titleButtons->setContentsMargins(0, 0, 0, 0);
    Image_titlepanel = new QLabel(spSkinPanel4);
    Image_titlepanel->setMinimumHeight(24);
    m_titleButtons->addWidget(Image_titlepanel, 1);
    SpeedButton4 = new QToolButton(spSkinPanel4);
    SpeedButton4->setText(QStringLiteral("发送文件"));
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    root->addWidget(spSkinPanel4);

    LinkBanner = new QLabel(this);
    LinkBanner->setObjectName(QStringLiteral("LinkBanner"));
    LinkBanner->setWordWrap(true);
    LinkBanner->hide();
    root->addWidget(LinkBanner);

    auto* spSkinSplitter1 = new QSplitter(Qt::Horizontal, this);
    auto* spSkinSplitter2 = new QSplitter(Qt::Vertical, spSkinSplitter1);
    m_leftSplitter = spSkinSplitter2;
    Memo2 = new TMessageView(spSkinSplitter2);
    Memo2->setOpenLinks(false);
    Memo2->setOpenExternalLinks(false);
    auto* links = new TLinkClickWatcher(Memo2);
    connect(links, &TLinkClickWatcher::linkClicked, this,
            [this](const QString& text, Qt::MouseButton button, bool own) {
                if (button != Qt::LeftButton)
                    return;
                if (!own)
                    DispatchMessageLink(text);
                else if (!HandleLinkCommand(text))
                    DispatchLinkClick(text, this);
            });

    auto* panel_leftdown = new QWidget(spSkinSplitter2);
    panel_leftdown->setMinimumHeight(110);
    auto* down = new QVBoxLayout(panel_leftdown);
    down->setContentsMargins(0, 0, 0, 0);
    spSkinPanel3 = new QWidget(panel_leftdown);
    m_tools = new QHBoxLayout(spSkinPanel3);
    m_tools->setContentsMargins(0, 0, 0, 0);
    FaceButton = new QToolButton(spSkinPanel3);
    FaceButton->setText(QStringLiteral("表情"));
    connect(FaceButton, &QToolButton::clicked, this, [this] { ShowEmoticonPicker(); });
    HistoryButton = new QToolButton(spSkinPanel3);
    HistoryButton->setText(QStringLiteral("消息记录"));
    connect(HistoryButton, &QToolButton::clicked, this, [this] { HistoryButtonClick(); });
    down->addWidget(spSkinPanel3);
    auto* input = new TMessageInput(panel_leftdown);
    // A paste counts as handled only when PasteFromClipboard inserted something.
    input->ClipboardPaste = [this] { return !PasteFromClipboard().isEmpty(); };
    memo_talk = input;
    memo_talk->setAcceptRichText(true);
    connect(memo_talk, &QTextEdit::textChanged, this, [this] { KeepChatFontWhenEmpty(); });
    down->addWidget(memo_talk, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button3 = new QPushButton(QStringLiteral("关闭(&C)"), panel_leftdown);
    Button4 = new QPushButton(QStringLiteral("发送(&S)"), panel_leftdown);
    spSkinButton1 = new QPushButton(QStringLiteral("↓"), panel_leftdown);
    spSkinButton1->setMaximumWidth(24);
    buttons->addWidget(Button3);
    buttons->addWidget(Button4);
    buttons->addWidget(spSkinButton1);
    down->addLayout(buttons);
    connect(Button3, &QPushButton::clicked, this, &QWidget::close);
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(spSkinButton1, &QPushButton::clicked, this, [this] { spSkinButton1Click(QCursor::pos()); });
    // The menu itself is made at its first use: a popup is a window of its own, and a
    // talk window should not bring one along until the user asks for it.
    Enter1 = new QAction(QStringLiteral("按Enter键发送消息"), this);
    N8 = new QAction(QStringLiteral("按Ctrl+Enter键发送消息"), this);
    // Both send-key items are checkable and share one handler, which sets both marks from the
    // stored flag.
    for (QAction* item : {Enter1, N8}) {
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this] { SendKeyItemClick(); });
    }
    // The composer reads memo_talk, so it is made after the input exists.
    Composer = TTalkComposer(memo_talk);
    // Key presses in the input go through eventFilter to memo_talkKeyDown.
    memo_talk->installEventFilter(this);
    WireEditMenus();
    // The display gets three parts of the left splitter's spare height for every part the input
    // area gets.
    spSkinSplitter2->setStretchFactor(0, 3);
    spSkinSplitter2->setStretchFactor(1, 1);

    Panel_Right = new QStackedWidget(spSkinSplitter1);
    Panel_Right->setFixedWidth(RightPanelWidth);
    PanelInfo = new QWidget(Panel_Right);
    Panel_Right->addWidget(PanelInfo);
    PanelFriendList = new QWidget(Panel_Right);
    auto* list = new QVBoxLayout(PanelFriendList);
    list->setContentsMargins(0, 0, 0, 0);
    Label_GroupHeard = new QLabel(QStringLiteral("人员名单"), PanelFriendList);
    ListView1 = new QListWidget(PanelFriendList);
    list->addWidget(Label_GroupHeard);
    list->addWidget(ListView1, 1);
    Panel_Right->addWidget(PanelFriendList);
    HistoryPane = new TTalkHistoryPane(Panel_Right);
    TaskList = HistoryPane->TaskList;
    Panel_Right->addWidget(HistoryPane);
    Panel_SendFile = new TTransferPage(Panel_Right);
    Panel_Right->addWidget(Panel_SendFile);
    QWidget* bar = Panel_SendFile->AcceptBar;
    // The accept bar carries the offer key and sender as properties set by ShowTransferOffer, so
    // both buttons act on the latest offer.
    connect(Panel_SendFile->AcceptAllButton, &QPushButton::clicked, this, [bar] {
        AcceptAllTransFiles(bar->property("offerKey").toString(), bar->property("sender").toString(),
                            TransSaveDir());
        bar->hide();
    });
    connect(Panel_SendFile->SaveAllButton, &QPushButton::clicked, this, [this, bar] {
        // Cancelling the folder dialog leaves the offer waiting and the bar shown.
        const QString folder =
            QFileDialog::getExistingDirectory(this, QStringLiteral("请选择文件保存的路径"));
        if (folder.isEmpty())
            return;
        AcceptAllTransFiles(bar->property("offerKey").toString(), bar->property("sender").toString(),
                            folder + u'/');
        bar->hide();
    });
    spSkinSplitter1->setStretchFactor(0, 1);
    root->addWidget(spSkinSplitter1, 1);

    m_shakeTimer = new QTimer(this);
    m_shakeTimer->setInterval(ShakePauseMs);
    connect(m_shakeTimer, &QTimer::timeout, this, [this] {
        static constexpr int dx[4] = {0, -ShakeOffset, 0, ShakeOffset};
        static constexpr int dy[4] = {-ShakeOffset, 0, ShakeOffset, 0};
        // Steps 0 to 3 move up, left, down and right by 6 pixels, and the pattern repeats.
        const int step = m_shakeStep % 4;
        move(pos() + QPoint(dx[step], dy[step]));
        // After the twentieth move the timer stops and the window may be closed again.
        if (++m_shakeStep >= ShakeSteps) {
            m_shakeTimer->stop();
            m_shaking = false;
        }
    });
}

TTalkGeometry ReadTalkGeometry(const TIniFile& ini, const QString& prefix)
{
    const QString section = QStringLiteral("CurrentConfig");
    TTalkGeometry g;
    g.Max = ini.ReadInteger(section, prefix + QStringLiteral("Max"), 0) == 1;
    // A maximised window keeps the default place and size, so the other keys are not read.
    if (g.Max)
        return g; // opens at the default place and size, then maximised
    g.Height = ini.ReadInteger(section, prefix + QStringLiteral("Height"), g.Height);
    g.Width = ini.ReadInteger(section, prefix + QStringLiteral("Width"), g.Width);
    g.Top = ini.ReadInteger(section, prefix + QStringLiteral("Top"), g.Top);
    // The left edge lives under the key suffix "Lef"; reading and writing must use the same key.
    g.Left = ini.ReadInteger(section, prefix + QStringLiteral("Lef"), g.Left);
    g.LeftDownHeight = ini.ReadInteger(section, prefix + QStringLiteral("LeftDownHeight"), g.LeftDownHeight);
    return g;
}

void WriteTalkGeometry(TIniFile& ini, const QString& prefix, const TTalkGeometry& g)
{
    const QString section = QStringLiteral("CurrentConfig");
    ini.WriteInteger(section, prefix + QStringLiteral("Max"), g.Max ? 1 : 0);
    // Writing Max alone leaves the last stored normal geometry in place for the next unmaximised
    // open.
    if (g.Max)
        return;
    ini.WriteInteger(section, prefix + QStringLiteral("Height"), g.Height);
    ini.WriteInteger(section, prefix + QStringLiteral("Width"), g.Width);
    ini.WriteInteger(section, prefix + QStringLiteral("Top"), g.Top);
    ini.WriteInteger(section, prefix + QStringLiteral("Lef"), g.Left);
    ini.WriteInteger(section, prefix + QStringLiteral("RightPanelWidth"), g.RightPanelWidth);
    ini.WriteInteger(section, prefix + QStringLiteral("LeftDownHeight"), g.LeftDownHeight);
}

void TTalkWindow::ApplyStoredGeometry(const QString& prefix)
{
    if (CurrentAccount().UserDir.isEmpty())
        return;
    const TTalkGeometry g =
        ReadTalkGeometry(TIniFile(CurrentAccount().UserDir + QStringLiteral("User.cfg")), prefix);
    setGeometry(g.Left, g.Top, g.Width, g.Height);
    // Before layout the splitter has no height, so the stored window height less 60 is used; with
    // a stored height of 502 and an input height of 120 the sizes become 322 and 120.
    const int total = m_leftSplitter->height() > 0 ? m_leftSplitter->height() : g.Height - 60;
    // max(0, …) keeps the upper pane from getting a negative size when the stored input height
    // exceeds the total.
    m_leftSplitter->setSizes({std::max(0, total - g.LeftDownHeight), g.LeftDownHeight});
    if (g.Max)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TTalkWindow::StoreGeometry(const QString& prefix)
{
    if (CurrentAccount().UserDir.isEmpty())
        return;
    TTalkGeometry g;
    g.Max = isMaximized();
    // While history shows, the window is 100 pixels wider than with the other panes; removing 100
    // stores the usual width, so 665 is stored as 565.
    const int less = m_rightMode == rightpanel::History ? 100 : 0;
    const QRect frame = geometry();
    g.Height = frame.height();
    g.Width = frame.width() - less;
    g.Top = frame.top();
    g.Left = frame.left();
    g.RightPanelWidth = std::max(1, Panel_Right->width()) - less;
    const QList<int> sizes = m_leftSplitter->sizes();
    // The input area's height is the splitter's second size; any other count of sizes keeps the
    // default.
    g.LeftDownHeight = sizes.size() == 2 ? sizes.at(1) : g.LeftDownHeight;
    TIniFile ini(CurrentAccount().UserDir + QStringLiteral("User.cfg"));
    WriteTalkGeometry(ini, prefix, g);
}

void TTalkWindow::RegisterWindowKey(const QString& key)
{
    // No account data, an empty key or a key already open in another window leaves this window
    // without a key.
    if (!CurrentAccount().Data || key.isEmpty() || CurrentAccount().Data->OpenWindows.Contains(key))
        return;
    CurrentAccount().Data->OpenWindows.Add(key, HandleOf(this));
    m_windowKey = key;
    // The conversations route the lines of the chat it shows to it.
    if (Conversations().ShowChat(ChatKey(), this))
        m_shownChat = ChatKey();
}

void TTalkWindow::UnregisterWindow()
{
    if (!CurrentAccount().Data)
        return;
    if (!m_windowKey.isEmpty()) {
        // exchange clears m_shownChat while passing its old value, so a second unregister hides
        // nothing.
        Conversations().HideChat(std::exchange(m_shownChat, {}), this);
        CurrentAccount().Data->OpenWindows.Remove(m_windowKey, HandleOf(this));
    }
    // Clearing the key makes the destructor's later call skip the open-window removal.
    m_windowKey.clear();
    CurrentAccount().Data->TalkWindowHandles.Remove(HandleOf(this));
}

void TTalkWindow::showEvent(QShowEvent* event)
{
    // The setup runs on the first show only; showing again after a hide skips it.
    if (!m_shownOnce) {
        m_shownOnce = true;
        CaptureKey = TCaptureHotkey::FromUserConfig();
        ApplyChatFont();
        FormShow();
        memo_talk->setFocus();
    }
    TToolWindow::showEvent(event);
}

void TTalkWindow::closeEvent(QCloseEvent* event)
{
    // A close during a shake is ignored, so the shake timer never moves a closing window.
    if (m_shaking) {
        event->ignore();
        return;
    }
    if (HasRunningTransfers()) {
        // Declining keeps the window open and the transfers running.
        if (!TSkinMessage::Ask(QStringLiteral("您还有文件在传输，是否终止?"))) {
            event->ignore();
            return;
        }
        StopTransfers();
    }
    // Unregistering on close stops the chat's lines from reaching this window right away, before
    // it is destroyed.
    UnregisterWindow();
    HistoryPane->StopSearch();
    TToolWindow::closeEvent(event);
}

void TTalkWindow::LoadTitlePicture(const QString& colour)
{
    if (!IsSafeFolderName(colour))
        return;
    const QString path =
        programfolder::Resolve(AppPaths().SkinsDir + colour + QStringLiteral("/ImageTitle.jpg"));
    // A missing file or one that fails to load leaves the current title picture.
    if (!QFileInfo(path).isFile())
        return;
    QPixmap picture;
    if (picture.load(path))
        Image_titlepanel->setPixmap(picture);
}

void TTalkWindow::RefreshMembers()
{
    // A redraw keeps the members the user selected and where the list stood.
    QStringList selected;
    for (const QListWidgetItem* item : ListView1->selectedItems())
        selected << item->data(Qt::UserRole).toString();
    const int scrolled = ListView1->verticalScrollBar()->value();
    // stable_sort puts online members first and keeps the existing order inside each group.
    std::stable_sort(Members.begin(), Members.end(), [](const TTalkMember& a, const TTalkMember& b) {
        return MemberOnline(a) && !MemberOnline(b);
    });
    const auto online = std::count_if(Members.cbegin(), Members.cend(), MemberOnline);
    // With 3 of 5 members online the heading reads "人员名单 (3/5)".
    Label_GroupHeard->setText(QStringLiteral("人员名单 (%1/%2)").arg(online).arg(Members.size()));
    ListView1->clear();
    for (const TTalkMember& member : Members) {
        auto* item = new QListWidgetItem(ListView1);
        FillContactItem(item, member);
        const TMemberContact contact = MemberContact(member);
        item->setToolTip(QStringLiteral("部门:") + contact.GroupName + QStringLiteral("\r\n手机:") +
                         contact.Mobile);
        // Selection is restored by id, so it follows members that the sort moved.
        item->setSelected(selected.contains(member.Id));
    }
    ListView1->verticalScrollBar()->setValue(scrolled);
}

int rightpanel::AfterHistoryButton(bool transfersListed, int shown, int resting)
{
    // While transfers are listed, the button toggles between the transfer page and history.
    if (transfersListed)
        return shown == Transfers ? History : Transfers;
    // Otherwise history closes back to the resting panel and any other page opens history.
    return shown == History ? resting : History;
}

int TTalkWindow::RestingPanel() const
{
    // The card shows only when the window has one and exactly one member.
    return m_hasCard && Members.size() == 1 ? rightpanel::Card : rightpanel::MemberList;
}

void TTalkWindow::ShowRestingPanel()
{
    // While transfers run, the transfer page stays.
    if (!HasRunningTransfers())
        SwitchRightPanel(RestingPanel());
}

void TTalkWindow::HistoryButtonClick()
{
    HistoryPane->StopSearch();
    SwitchRightPanel(rightpanel::AfterHistoryButton(HasRunningTransfers(), m_rightMode, RestingPanel()));
}

void TTalkWindow::SwitchRightPanel(int mode)
{
    switch (mode) {
    case rightpanel::Card:
        // Without a card the call does nothing, leaving mode and width unchanged.
        if (!m_hasCard)
            return;
        Panel_Right->setCurrentWidget(PanelInfo);
        break;
    case rightpanel::MemberList:
        Panel_Right->setCurrentWidget(PanelFriendList);
        break;
    case rightpanel::History: {
        const QString id = HistoryContactId();
        // The history scope is set only for a known contact id; the pane is shown either way.
        if (!id.isEmpty())
            HistoryPane->Open(HistoryOfMeeting() ? THistoryScope::meeting(id) : THistoryScope::colleague(id));
        Panel_Right->setCurrentWidget(HistoryPane);
        break;
    }
    case rightpanel::Transfers:
        // An empty transfer page is not shown.
        if (Panel_SendFile->ItemCount() == 0)
            return;
        Panel_Right->setCurrentWidget(Panel_SendFile);
        break;
    default:
        return;
    }
    // The history pane is 100 pixels wider than the other panes: outside the maximised state
    // the window grows by as much while it shows, so the left pane keeps its width (and the
    // stored width, which leaves the 100 out, stays the same).
    const bool wasHistory = m_rightMode == rightpanel::History;
    const bool isHistory = mode == rightpanel::History;
    Panel_Right->setFixedWidth(isHistory ? HistoryPanelWidth : RightPanelWidth);
    // Switching from the member list to history outside the maximised and full-screen states
    // widens a 565-pixel window to 665; switching back narrows it again.
    if (wasHistory != isHistory && !isMaximized() && !isFullScreen())
        resize(width() + (isHistory ? 1 : -1) * (HistoryPanelWidth - RightPanelWidth), height());
    m_rightMode = mode;
}

void TTalkWindow::spSkinButton1Click(const QPoint& at)
{
    // The marks are set from the stored flag each time the menu opens, so they match a change made
    // in another window.
    const bool ctrlEnter = CurrentAccount().Prefs.CtrlEnterSend;
    Enter1->setChecked(!ctrlEnter);
    N8->setChecked(ctrlEnter);
    // The menu is created on its first use and kept.
    if (!spSkinPopupMenu2) {
        spSkinPopupMenu2 = new QMenu(this);
        spSkinPopupMenu2->addAction(Enter1);
        spSkinPopupMenu2->addAction(N8);
    }
    spSkinPopupMenu2->popup(at);
}

void TTalkWindow::SendKeyItemClick()
{
    // Both marks flip whichever item was chosen (QAction toggled the chosen one already).
    const bool ctrlEnter = !CurrentAccount().Prefs.CtrlEnterSend;
    Enter1->setChecked(!ctrlEnter);
    N8->setChecked(ctrlEnter);
    // StoreCtrlEnterSend also writes the new flag to User.cfg.
    StoreCtrlEnterSend(ctrlEnter);
}

bool TTalkWindow::memo_talkKeyDown(QKeyEvent* key)
{
    // The capture hotkey is checked first, so it wins over a send key with the same combination.
    if (CaptureKey.Matches(key->key(), key->modifiers())) {
        CaptureScreen();
        return true;
    }
    if (!TTalkComposer::IsSendKey(*key, CurrentAccount().Prefs.CtrlEnterSend))
        return false;
    Button4Click();
    return true;
}

bool TTalkWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == memo_talk && event->type() == QEvent::KeyPress)
        return memo_talkKeyDown(static_cast<QKeyEvent*>(event));
    return TToolWindow::eventFilter(watched, event);
}

void TTalkWindow::CaptureScreen()
{
    const QPixmap still = TScreenCapture::GrabScreen();
    if (still.isNull())
        return;
    auto* overlay = new TScreenCapture(still);
    // The overlay can finish after this window has closed; the QPointer is null then and the
    // picture is dropped.
    QPointer<TTalkWindow> self(this);
    overlay->OnDone = [self](const QImage& picture) {
        if (self)
            self->InsertCapturedPicture(picture);
    };
    placement::BringForward(overlay);
    overlay->setFocus();
}

void TTalkWindow::InsertCapturedPicture(const QImage& picture)
{
    const QString path = SaveCapturedPicture(picture);
    if (!path.isEmpty())
        InsertPictureObject(memo_talk, path, 0);
    // The Clipboard.jpg file in the program folder is removed whether or not the insert worked.
    QFile::remove(AppPaths().ProgramDir + QStringLiteral("Clipboard.jpg"));
    memo_talk->setFocus();
}

void TTalkWindow::ShowEmoticonPicker()
{
    TForm_gif* picker = EmoticonPicker.data();
    if (!picker)
        return; // the main view makes the picker before any chat opens
    // A picker already showing stays where it is.
    if (picker->isVisible())
        return;
    const QPoint buttonTop = FaceButton->mapToGlobal(QPoint(0, 0));
    // The picker's bottom meets the face button's top, and its left edge lines up with the
    // window's.
    picker->move(frameGeometry().left(), buttonTop.y() - picker->height());
    picker->TargetWindow = HandleOf(this);
    picker->show();
}

void TTalkWindow::ScrollToEnd()
{
    // During a batch the scroll is left to the batch's end.
    if (m_turnBatch)
        return; // the lines of this turn: the batch stands on the last one as it ends
    Memo2->moveCursor(QTextCursor::End);
    Memo2->verticalScrollBar()->setValue(Memo2->verticalScrollBar()->maximum());
}

void TTalkWindow::FlashIfInactive()
{
    if (isMinimized() || !isActiveWindow())
        QApplication::alert(this);
}

void TTalkWindow::ShakeWindow()
{
    if (m_shaking)
        return;
    m_shaking = true;
    m_shakeStep = 0;
    m_shakeTimer->start();
}

void TTalkWindow::ShowTransferOffer(const QString& offerKey, const QString& senderId)
{
    // The offer key and sender are stored on the accept bar for its accept and save-all buttons.
    RegisterTransArea(offerKey, senderId, Panel_SendFile);
    Panel_SendFile->AcceptBar->setProperty("offerKey", offerKey);
    Panel_SendFile->AcceptBar->setProperty("sender", senderId);
    Panel_SendFile->AcceptBar->show();
    SwitchRightPanel(rightpanel::Transfers);
}

void TTalkWindow::TransferStatus(const QString& text)
{
    // "所有传完" means every transfer ended: the right panel returns to its resting page.
    if (text == QStringLiteral("所有传完")) {
        ShowRestingPanel();
        return;
    }
    // "true" only hides the accept bar.
    if (text == QStringLiteral("true")) {
        Panel_SendFile->AcceptBar->hide();
        return;
    }
    // notice + byte 0xFF + path; the path is empty for a sent file.
    const int mark = text.indexOf(QChar(0xFF));
    // The notice keeps the 0xFF byte here and loses it when written, and the path follows the
    // byte; a text without 0xFF is written as it is.
    const QString notice = mark >= 0 ? text.left(mark + 1) : text;
    const QString path = mark >= 0 ? text.mid(mark + 1) : QString();
    if (!path.isEmpty()) {
        // A received file gets links to open it or its folder, both on the same path.
        AppendFileLinks(Memo2, QString(notice).remove(QChar(0xFF)), QStringLiteral("打开文件"), path,
                        QStringLiteral("或"), QStringLiteral("打开文件夹"), path);
    } else {
        QString line = text;
        AppendColoredLine(line.remove(QChar(0xFF)), Memo2, Qt::black);
    }
    ScrollToEnd();
}

bool TTalkWindow::AnswerTransferQuery(TWindowMessageEvent& message)
{
    // Only what still moves or waits for an answer holds the user back (下线, 退出): an offer
    // its sender withdrew, a refused or a failed transfer stays listed with its status.
    if (!HasUnfinishedTransTasksIn(Panel_SendFile))
        return true;
    // A result of 1 tells the asker that transfers are unfinished, and the owner window gets the
    // same answer posted.
    message.result = 1;
    if (QWidget* owner = parentWidget())
        PostMessage(HandleOf(owner), WM_TRANSFER_QUERY, 1, 1);
    return true;
}

bool TTalkWindow::HandleTalkMessage(TWindowMessageEvent&)
{
    // Returns false here, so every message reaches the switch below.
    return false;
}

bool TTalkWindow::HandleWindowMessage(TWindowMessageEvent& message)
{
    if (HandleTalkMessage(message))
        return true;
    switch (message.message()) {
    case WM_START_SEND_FILE:
        SpeedButton4Click();
        return true;
    case WM_TRANSFER_STATUS: {
        const TMessageTexts texts = TakeMessageTexts(message);
        TransferStatus(texts.WParamText);
        // The note is stored with the meeting id for meeting history, with an empty id otherwise.
        StoreTransferNote(texts.WParamText, texts.LParamText,
                          HistoryOfMeeting() ? HistoryContactId() : QString());
        return true;
    }
    case WM_SKIN_CHANGED:
        LoadTitlePicture(TakeMessageTexts(message).WParamText);
        return true;
    case WM_TRANSFER_QUERY:
        return AnswerTransferQuery(message);
    case WM_FACE_SELECTED: {
        const int face = int(message.wParam());
        // Face numbers outside 0 to FaceCount-1 are swallowed without effect.
        if (face < 0 || face >= FaceCount)
            return true;
        // Faces are one-based from here on: face 0 inserts picture code 1, or the text code
        // FaceCode(1) when the picture cannot be inserted.
        if (!InsertPictureObject(memo_talk, FacePicturePath(face), face + 1))
            memo_talk->insertPlainText(FaceCode(face + 1));
        memo_talk->setFocus();
        return true;
    }
    case WM_PICTURE_SELECTED:
        InsertPictureObject(memo_talk, TakeMessageTexts(message).WParamText, 0);
        memo_talk->setFocus();
        return true;
    default:
        return false;
    }
}

bool TTalkWindow::PrepareMessage(TOutgoingMessage& message)
{
    // While the link is lost nothing would leave: the text stays in the input.
    if (CurrentLinkState() == linkstate::Lost && OwnStatus() != presence::Offline) {
        // While the link is lost and the user is not offline, the banner shows the not-sent text
        // and no other check runs.
        ShowLinkState(linkstate::Lost, true);
        memo_talk->setFocus();
        return false;
    }
    const TSendRefusal refusal = Composer.Prepare(message, OwnStatus(), AppClock().now());
    if (refusal == TSendRefusal::None)
        return true;
    // A busy refusal stays silent, since a send is already under way.
    if (refusal != TSendRefusal::Busy)
        TSkinMessage::Show(this, TTalkComposer::RefusalText(refusal));
    // An empty input gets the focus back so the user can type.
    if (refusal == TSendRefusal::Empty)
        memo_talk->setFocus();
    return false;
}
