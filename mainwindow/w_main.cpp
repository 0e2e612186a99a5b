/*
 * Builds the main window and controls when its screens appear. The constructor installs
 * ExitProcess and calls FormCreate. FormCreate places the login panel and the main panels in one
 * vertical layout, wires the session, applies any branding and selects the first tab. The first
 * show runs FormShow, which shows the login screen and, if auto-login is checked, starts the
 * one-shot Timer7. Window messages go to HandleMainWindowMessage before Qt's default handling.
 * Closing needs FormCloseQuery to agree before FormClose runs. The destructor clears the
 * conversations and unhooks the session and transfer callbacks while the members still exist.
 */
#include "mainwindow/w_main.h"

#include "filetransfer/UModDispatch.h"

#include "conversations/ContactItemService.h"
#include "conversations/LinkStateService.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/NetAutoCheck.h"
#include "core/U_BaseClass.h"
#include "core/WriteLog.h"
#include "core/u_Resource.h"
#include "mainwindow/DirectoryCommands.h"
#include "mainwindow/PendingView.h"
#include "mainwindow/TrayIcon.h"
#include "platform/MainThread.h"
#include "platform/WindowMessages.h"
#include "platform/ui/PeerWindows.h"
#include "platform/ui/TopLayer.h"
#include "session/UserSettingsLogin.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Indexed by presence tag 0 to 2, in the same order as statusIcon's colours and LoginStatusImage.
const char* const kStatusCaptions[] = {"在线", "离开", "隐身"};

// The round presence badge shown on the status button and in menus.
QIcon statusIcon(int image)
{
    static const QColor colours[] = {QColor(0x38, 0xA1, 0x69), QColor(0xD6, 0x9E, 0x2E),
                                     QColor(0x71, 0x80, 0x96)};
    // The 10x10 ellipse at (1,1) leaves a one-pixel margin on each side of the transparent 12x12
    // pixmap for the antialiased white pen.
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // qBound keeps the index within the three colours; for example, an image of 5 draws colour 2
    // instead of reading past the array.
    painter.setBrush(colours[qBound(0, image, 2)]);
    painter.setPen(Qt::white);
    painter.drawEllipse(1, 1, 10, 10);
    return QIcon(pixmap);
}

} // namespace

Tform_main::Tform_main(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("form_main"));
    // The message loop ends and main returns the code: every owner then stops its threads
    // and frees in order. Any thread may ask (the update program's quit request arrives on
    // the quit listener's thread).
    ExitProcess = [](int code) {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    };
    FormCreate();
}

Tform_main::~Tform_main()
{
    // The conversations end with the window, while its members still stand: the pending view
    // and the arrival pop-up hear of the cleared list and ask this window for its entries.
    if (RecentContacts)
        Conversations().Clear();
    // The session object and the file-transfer library outlive this window: what they could
    // still call back into it is stopped or unhooked before its members go.
    ShutdownTransModule(); // logout, the library's threads joined, its callback (this) gone
    // The client's handlers are cleared only when a client exists; otherwise they could still call
    // into this window after its members are gone.
    if (CurrentAccount().Client) {
        CurrentAccount().Client->SetOnReceive({});
        CurrentAccount().Client->OnPeerReceive = {};
        CurrentAccount().Client->OnReconnect = {};
        CurrentAccount().Client->OnStatusChanged = {};
    }
}

void Tform_main::FormCreate()
{
    SetLinkState(linkstate::Up); // a new session starts with the link up
    setWindowTitle(AppTitle().isEmpty() ? QStringLiteral("Tavimo UC Beta") : AppTitle());
    setWindowFlag(Qt::WindowStaysOnTopHint);
    placement::KeepAboveOtherPrograms(this); // not above the client's own window in front of it
    setMinimumWidth(300);
    resize(300, 600);
    // Puts the window 10 px from the right of the primary screen's available width and 50 px down;
    // for example, a width of 1920 gives x = 1920 - 300 - 10 = 1610.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().width() - width() - 10, 50);
    m_peerWindows = new placement::TPeerWindowKeeper(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildMainPanels();
    // The layout adds the login panel first, above the top, left, pages and bottom panels.
    // ShowLoginScreen hides the latter while signed out.
    BuildLoginPanel();
    layout->addWidget(panel_login);
    layout->addWidget(Panel_top);
    layout->addWidget(Panel_left);
    layout->addWidget(Pages, 1);
    layout->addWidget(Panel_bottom);
    WireSession();
    BuildOwnPicture();
    // ArrangeBars comes after the wiring and the own picture, because it lays out the top and
    // bottom bars once every unit has added its controls.
    ArrangeBars();
    if (Branding().OemMode)
        ApplyBranding();
    SelectTab(1);
}

void Tform_main::BuildLoginPanel()
{
    panel_login = new QWidget(this);
    panel_login->setObjectName(QStringLiteral("panel_login"));
    auto* outer = new QVBoxLayout(panel_login);
    outer->setContentsMargins(20, 30, 20, 20);

    Png_login = new QLabel(panel_login);
    Png_login->setObjectName(QStringLiteral("Png_login"));
    Png_login->setToolTip(QStringLiteral("更改状态"));
    Png_login->setAlignment(Qt::AlignCenter);
    Png_login->setText(QStringLiteral("<span style='font-size:28px;color:#2B6CB0'>Tavimo</span>"));
    Png_login->setMinimumHeight(120);
    outer->addWidget(Png_login);

    Image_login = new QLabel(panel_login);
    Image_login->setObjectName(QStringLiteral("Image_login"));
    Image_login->setFixedSize(186, 185);
    Image_login->setScaledContents(true);
    Image_login->setAlignment(Qt::AlignCenter);
    // The path is formed by direct concatenation, so ProgramDir must end with a separator. If the
    // GIF is missing, a plain text note is shown instead.
    const QString gif = AppPaths().ProgramDir + QStringLiteral("pic/logining.gif");
    if (QFileInfo::exists(gif)) {
        auto* movie = new QMovie(gif, {}, Image_login);
        Image_login->setMovie(movie);
        movie->start();
    } else {
        Image_login->setText(QStringLiteral("正在登录..."));
    }
    // Stays hidden until SetLoginControlsVisible(false) shows it in place of the login fields.
    Image_login->hide();
    outer->addWidget(Image_login, 0, Qt::AlignHCenter);

    auto* grid = new QGridLayout;
    Label_userid = new QLabel(QStringLiteral("账号："), panel_login);
    Label_userid->setObjectName(QStringLiteral("Label_userid"));
    ComboBox_userid = new QComboBox(panel_login);
    ComboBox_userid->setObjectName(QStringLiteral("ComboBox_userid"));
    ComboBox_userid->setEditable(true);
    Label_userpass = new QLabel(QStringLiteral("密码："), panel_login);
    Label_userpass->setObjectName(QStringLiteral("Label_userpass"));
    spSkinPasswordEdit1 = new QLineEdit(panel_login);
    spSkinPasswordEdit1->setObjectName(QStringLiteral("spSkinPasswordEdit1"));
    spSkinPasswordEdit1->setEchoMode(QLineEdit::Password);
    Label_compid = new QLabel(QStringLiteral("企业代码："), panel_login);
    Label_compid->setObjectName(QStringLiteral("Label_compid"));
    Edit_compid = new QLineEdit(panel_login);
    Edit_compid->setObjectName(QStringLiteral("Edit_compid"));
    Label_loginstatus = new QLabel(QStringLiteral("状态"), panel_login);
    Label_loginstatus->setObjectName(QStringLiteral("Label_loginstatus"));
    Button_loginstatus = new QToolButton(panel_login);
    Button_loginstatus->setObjectName(QStringLiteral("Button_loginstatus"));
    Button_loginstatus->setText(QStringLiteral("在线  ▼"));
    Button_loginstatus->setIcon(statusIcon(0));
    Button_loginstatus->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    grid->addWidget(Label_userid, 0, 0);
    grid->addWidget(ComboBox_userid, 0, 1);
    grid->addWidget(Label_userpass, 1, 0);
    grid->addWidget(spSkinPasswordEdit1, 1, 1);
    grid->addWidget(Label_compid, 2, 0);
    grid->addWidget(Edit_compid, 2, 1);
    grid->addWidget(Label_loginstatus, 3, 0);
    grid->addWidget(Button_loginstatus, 3, 1, Qt::AlignLeft);
    outer->addLayout(grid);

    RememberPass = new QCheckBox(QStringLiteral("保存密码"), panel_login);
    RememberPass->setObjectName(QStringLiteral("RememberPass"));
    AutoLoginCheckRadioBox = new QCheckBox(QStringLiteral("自动登录"), panel_login);
    AutoLoginCheckRadioBox->setObjectName(QStringLiteral("AutoLoginCheckRadioBox"));
    auto* checks = new QHBoxLayout;
    checks->addWidget(RememberPass);
    checks->addWidget(AutoLoginCheckRadioBox);
    outer->addLayout(checks);

    Button_login = new QPushButton(QStringLiteral("登录"), panel_login);
    Button_login->setObjectName(QStringLiteral("Button_login"));
    Button_login->setDefault(true);
    outer->addWidget(Button_login);

    Label_gate = new QLabel(QStringLiteral("<a href='#'>网关设置</a>"), panel_login);
    Label_gate->setObjectName(QStringLiteral("Label_gate"));
    outer->addWidget(Label_gate, 0, Qt::AlignLeft);
    outer->addStretch();

    PopupMenu8 = new QMenu(this);
    PopupMenu8->setObjectName(QStringLiteral("PopupMenu8"));
    // Each of the three items captures its own tag by value, so it passes that index to
    // MenuItem1Click.
    for (int tag = 0; tag < 3; ++tag) {
        QAction* item = PopupMenu8->addAction(statusIcon(tag), QString::fromUtf8(kStatusCaptions[tag]));
        connect(item, &QAction::triggered, this, [this, tag] { MenuItem1Click(tag); });
    }
    connect(Button_loginstatus, &QToolButton::clicked, this, [this] { PopupMenu8->popup(QCursor::pos()); });

    Timer7 = new QTimer(this);
    Timer7->setObjectName(QStringLiteral("Timer7"));
    // Single-shot with a 1 ms interval, so when FormShow starts it for auto-login, the timeout
    // fires from the event loop after the first show has finished.
    Timer7->setInterval(1);
    Timer7->setSingleShot(true);
}

void Tform_main::BuildMainPanels()
{
    Panel_top = new QWidget(this);
    Panel_top->setObjectName(QStringLiteral("Panel_top"));
    auto* top = new QHBoxLayout(Panel_top);
    top->setContentsMargins(10, 8, 10, 8);
    Label_ShowLoginerName = new QLabel(Panel_top);
    Label_ShowLoginerName->setObjectName(QStringLiteral("Label_ShowLoginerName"));
    top->addWidget(Label_ShowLoginerName, 1);
    buttonnotread = new QLabel(QStringLiteral("0"), Panel_top);
    buttonnotread->setObjectName(QStringLiteral("buttonnotread"));
    buttonnotread->setToolTip(QStringLiteral("未读短信"));
    top->addWidget(buttonnotread);

    // Navigation icons: each shows a page.
    Panel_left = new QWidget(this);
    Panel_left->setObjectName(QStringLiteral("Panel_left"));
    auto* nav = new QHBoxLayout(Panel_left);
    nav->setContentsMargins(2, 2, 2, 2);
    nav->setSpacing(0);
    const char* const hints[] = {"即时通讯", "通讯录", "统一通信", "企业短信", "办公助理"};
    for (int tag = 0; tag < 5; ++tag) {
        auto* icon = new QToolButton(Panel_left);
        icon->setText(QString::fromUtf8(hints[tag]));
        icon->setToolTip(QString::fromUtf8(hints[tag]));
        icon->setAutoRaise(true);
        icon->setStyleSheet(QStringLiteral("QToolButton { font-size: 11px; padding: 3px 2px; }"));
        icon->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Every navigation click hides the skin list first. Tag 3 runs a launcher instead of
        // switching page, and the other four tags go to ShowPage with their index.
        connect(icon, &QToolButton::clicked, this, [this, tag] {
            ShowSkinList(false);
            if (tag == 3)
                Launch(QStringLiteral("spPngImageView4Click"));
            else
                ShowPage(tag);
        });
        nav->addWidget(icon);
    }

    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    SmallImageList = BuildSmallImageList();
    StateImages = BuildStateImageList();
    // The bars receive the addresses of SmallImageList and StateImages, so both lists are built
    // first and are members that live as long as the window.
    Bars = CreateDirectoryBars(this, &SmallImageList, &StateImages);
    BuildPages();

    Panel_bottom = new QWidget(this);
    Panel_bottom->setObjectName(QStringLiteral("Panel_bottom"));

    Timer_Server = new QTimer(this);
    Timer_Server->setObjectName(QStringLiteral("Timer_Server"));
    // Timer_Server repeats every 60 s and Timer_AutoConnect every 1 s, while Timer6 fires only
    // once, 60 s after it starts.
    Timer_Server->setInterval(60000);
    Timer_AutoConnect = new QTimer(this);
    Timer_AutoConnect->setObjectName(QStringLiteral("Timer_AutoConnect"));
    Timer_AutoConnect->setInterval(1000);
    Timer6 = new QTimer(this);
    Timer6->setObjectName(QStringLiteral("Timer6"));
    Timer6->setInterval(60000);
    Timer6->setSingleShot(true);
}

TLoginPanelState Tform_main::LoginPanelState() const
{
    TLoginPanelState state;
    // The editable combo's current text is whatever was typed, even if it is not one of the saved
    // entries. Accounts lists every entry in combo order.
    state.Account = ComboBox_userid->currentText();
    state.Password = spSkinPasswordEdit1->text();
    state.CompanyId = Edit_compid->text();
    state.SavePassword = RememberPass->isChecked();
    state.AutoLogin = AutoLoginCheckRadioBox->isChecked();
    for (int i = 0; i < ComboBox_userid->count(); ++i)
        state.Accounts << ComboBox_userid->itemText(i);
    return state;
}

void Tform_main::MenuItem1Click(int tag)
{
    // Stores the chosen index for StatusButtonImage and shows the matching icon and caption; tag
    // comes from the three-item presence menu.
    LoginStatusImage = tag;
    Button_loginstatus->setIcon(statusIcon(tag));
    Button_loginstatus->setText(QString::fromUtf8(kStatusCaptions[tag]) + QStringLiteral("  ▼"));
}

void Tform_main::SetLoginControlsVisible(bool visible)
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{Label_userid, ComboBox_userid, Label_userpass, spSkinPasswordEdit1,
                                         Label_compid, Edit_compid, Label_loginstatus, Button_loginstatus,
                                         Png_login, RememberPass, AutoLoginCheckRadioBox, Label_gate})
        w->setVisible(visible);
    // The animation label always shows the opposite of the fields, so signing in swaps the form
    // for the animation.
    Image_login->setVisible(!visible);
    // Pending events are processed so the swap is painted before the caller continues.
    QCoreApplication::processEvents();
    // While the fields are hidden, the login button reads as cancel.
    Button_login->setText(visible ? QStringLiteral("登录") : QStringLiteral("取消"));
}

void Tform_main::ShowLoginScreen()
{
    Panel_left->hide();
    Panel_top->hide();
    Panel_bottom->hide();
    Pages->hide();
    Timer_Server->stop();
    Timer_AutoConnect->stop();
    // Timer_Leave may not have been created yet, so it is checked before stopping, unlike the
    // other timers.
    if (Timer_Leave)
        Timer_Leave->stop();
    Timer_HideShow->stop();
    // The presence menu belongs to a signed-in session: the tray goes back to having none.
    if (TQvTrayIcon* tray = m_pendingView ? m_pendingView->Tray() : nullptr)
        tray->SetMenu(nullptr);
    panel_login->show();
    panel_login->raise();
}

void Tform_main::FormShow()
{
    ShowLoginScreen();
    // Auto-login depends on the checkbox state at the first show only.
    if (AutoLoginCheckRadioBox->isChecked())
        Timer7->start();
}

void Tform_main::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // m_shown limits FormShow to the first show, so later re-shows do not reset the window to the
    // login screen.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

bool Tform_main::event(QEvent* event)
{
    // When the message handler returns true, the event is consumed and Qt's default handling is
    // skipped.
    if (DispatchWindowMessage(
            event, [this](TWindowMessageEvent& message) { return HandleMainWindowMessage(message); }))
        return true;
    return QWidget::event(event);
}

void Tform_main::closeEvent(QCloseEvent* event)
{
    // Closing ends the whole program at once (FormClose): the network loops see the
    // closing flag and the process leaves with exit code 1.
    if (!FormCloseQuery()) {
        // A refused close leaves the window open and skips FormClose entirely.
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
}
