/*
 * Settings tool window with seven pages: personal info, general, file transfer, hotkeys, backup,
 * password and network. Navigation buttons switch a stacked widget by page tag. FormShow fills
 * every control once, on the first show, from the current account's preferences, client record,
 * network settings and per-user ini file. "确定" validates, then saves every page and finally the
 * network. "应用" saves only the page on screen. Saves update CurrentAccount().Prefs, write the ini
 * file, and post profile or picture changes as actions to the current session. In network-only
 * mode just the network page is reachable, and only the network is saved.
 */
#include "mainwindow/w_systemset.h"

#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "core/U_Actions.h"
#include "core/U_Actions_text.h"
#include "core/U_BaseClass.h"
#include "platform/GlobalHotkey.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/SafeWrite.h"
#include "platform/WindowMessages.h"
#include "session/Session.h"
#include "session/UserSettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace settings;

namespace {

// Indexed by page tag. The order must match the order pages are added in BuildPages, because the
// Page constants index both NavButtons and the stacked widget.
const char* const kNavCaptions[] = {"个人信息", "常规",     "文件传输", "热键",
                                    "数据备份", "密码修改", "网络连接"};

// The digitsOnly property is what eventFilter checks to drop non-digit characters. The filter
// object passed in is the dialog itself.
QLineEdit* NumberBox(QWidget* parent, int maxLength, QObject* filter)
{
    auto* box = new QLineEdit(parent);
    box->setMaxLength(maxLength);
    box->installEventFilter(filter);
    box->setProperty("digitsOnly", true);
    return box;
}

// The global message hotkey the dialog registers; kept for the program's lifetime.
TGlobalHotkey& MessageHotkey()
{
    // Created on first use and parented to the application object. It serves only when the owner
    // has no "MainHotkey" child to register with.
    static TGlobalHotkey* hotkey = new TGlobalHotkey(QCoreApplication::instance());
    return *hotkey;
}

} // namespace

TForm_systemset::TForm_systemset(QWidget* owner) : TToolWindow(RegistryName, owner)
{
    setWindowTitle(QStringLiteral("系统设置"));
    resize(608, 575);
    // With no current session the action is not posted, and the unique_ptr destroys it.
    PostAction = [](std::unique_ptr<TQvAction> action) {
        if (TSession* session = CurrentSession())
            session->Post(std::move(action));
    };
    // With no database, DatabasePath stays empty and backup or restore then receives an empty
    // path.
    if (CurrentAccount().Database)
        DatabasePath = TQvDatabase::PathOfConnection(CurrentAccount().Database->UserConnectionString());
    ProgramFile = QCoreApplication::applicationFilePath();
    // The file, folder and text prompts are held in function members, so every handler below asks
    // through them rather than calling the Qt dialogs directly.
    AskFile = [this](const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(this, caption, QString(), filter);
    };
    AskFolder = [this](const QString& caption) { return QFileDialog::getExistingDirectory(this, caption); };
    AskText = [this](const QString& caption, const QString& prompt, const QString& def, QString* text) {
        bool ok = false;
        *text = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, def, &ok);
        return ok;
    };
    BuildPages();
    // Runs after BuildPages because it indexes NavButtons and Pages. It hides the network and
    // transfer buttons and shows the personal page.
    SetNetworkOnly(false);
}

TForm_systemset::~TForm_systemset() = default;

void TForm_systemset::BuildPages()
{
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    outer->addLayout(row, 1);
    auto* nav = new QVBoxLayout;
    nav->setSpacing(0);
    for (int tag = 0; tag < 7; ++tag) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromUtf8(kNavCaptions[tag]));
        button->setFixedSize(151, 25);
        button->setAutoRaise(true);
        // tag is captured by value, so each button switches to its own page.
        connect(button, &QToolButton::clicked, this, [this, tag] { spSkinSpeedButton1Click(tag); });
        nav->addWidget(button);
        NavButtons << button;
    }
    nav->addStretch();
    row->addLayout(nav);
    Pages = new QStackedWidget(this);
    // Add order defines the page indices: 0 personal, 1 general, 2 transfer, 3 hotkeys, 4 backup,
    // 5 password, 6 network.
    Pages->addWidget(BuildPersonalPage());
    Pages->addWidget(BuildGeneralPage());
    Pages->addWidget(BuildTransferPage());
    Pages->addWidget(BuildHotkeyPage());
    Pages->addWidget(BuildBackupPage());
    Pages->addWidget(BuildPasswordPage());
    Pages->addWidget(BuildNetworkPage());
    row->addWidget(Pages, 1);
    // The file-transfer page is reached only through "确定".
    NavButtons[PageTransfer]->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OkButton = new QPushButton(QStringLiteral("确定"), this);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("取消"), this);
    ApplyButton = new QPushButton(QStringLiteral("应用"), this);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(ApplyButton);
    outer->addLayout(buttons);
    connect(OkButton, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(ApplyButton, &QPushButton::clicked, this, [this] { spSkinButton3Click(); });
}

QWidget* TForm_systemset::BuildPersonalPage()
{
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    Picture = new QLabel(page);
    // The fixed 64×64 size is also the target size when ShowOwnPicture scales the image.
    Picture->setFixedSize(64, 64);
    auto* change = new QPushButton(QStringLiteral("更改图片.."), page);
    auto* clear = new QPushButton(QStringLiteral("清除头像"), page);
    connect(change, &QPushButton::clicked, this, [this] { spSkinButton2Click(); });
    connect(clear, &QPushButton::clicked, this, [this] { spSkinButton1Click(); });
    auto* pictureRow = new QHBoxLayout;
    pictureRow->addWidget(Picture);
    pictureRow->addWidget(change);
    pictureRow->addWidget(clear);
    form->addRow(pictureRow);
    UserIdEdit = new QLineEdit(page);
    // Display only. Its text is the user id sent with every profile, password and picture action.
    UserIdEdit->setReadOnly(true);
    NameEdit = new QLineEdit(page);
    SexCombo = new QComboBox(page);
    SexCombo->addItems({QStringLiteral("男"), QStringLiteral("女")});
    DepartmentEdit = new QLineEdit(page);
    // Department and post are shown but never read back when saving.
    DepartmentEdit->setEnabled(false);
    PostEdit = new QLineEdit(page);
    PostEdit->setEnabled(false);
    // Phone, mobile and fax accept only digits through eventFilter, up to 20 characters.
    MobileEdit = NumberBox(page, 20, this);
    PhoneEdit = NumberBox(page, 20, this);
    FaxEdit = NumberBox(page, 20, this);
    EmailEdit = new QLineEdit(page);
    EmailEdit->setMaxLength(50);
    EmergencyEdit = new QLineEdit(page);
    EmergencyEdit->setMaxLength(50);
    form->addRow(QStringLiteral("用户号码"), UserIdEdit);
    form->addRow(QStringLiteral("姓名"), NameEdit);
    form->addRow(QStringLiteral("性别"), SexCombo);
    form->addRow(QStringLiteral("部门"), DepartmentEdit);
    form->addRow(QStringLiteral("职务"), PostEdit);
    form->addRow(QStringLiteral("手机号码"), MobileEdit);
    form->addRow(QStringLiteral("电话号码"), PhoneEdit);
    form->addRow(QStringLiteral("传真号码"), FaxEdit);
    form->addRow(QStringLiteral("电子邮件"), EmailEdit);
    form->addRow(QStringLiteral("应急电话"), EmergencyEdit);
    return page;
}

QWidget* TForm_systemset::BuildGeneralPage()
{
    auto* page = new QWidget(this);
    auto* box = new QVBoxLayout(page);
    AutoLoginCheck = new QCheckBox(QStringLiteral("自动登录"), page);
    StartupCheck = new QCheckBox(QStringLiteral("开机启动"), page);
    ClearSessionCheck = new QCheckBox(QStringLiteral("清理"), page);
    // Two digits allow 0 to 99 days. Edit2Exit puts "5" back when the box is left empty.
    ClearDaysEdit = NumberBox(page, 2, this);
    connect(ClearDaysEdit, &QLineEdit::editingFinished, this, [this] { Edit2Exit(); });
    auto* clearRow = new QHBoxLayout;
    clearRow->addWidget(ClearSessionCheck);
    clearRow->addWidget(ClearDaysEdit);
    clearRow->addWidget(new QLabel(QStringLiteral("天不活动多人会话"), page));
    SaveTalkLogCheck = new QCheckBox(QStringLiteral("保存聊天记录"), page);
    SaveMeetingLogCheck = new QCheckBox(QStringLiteral("保存主题讨论记录"), page);
    SoundCheck = new QCheckBox(QStringLiteral("启用消息到达声音提醒"), page);
    SoundFileEdit = new QLineEdit(page);
    SoundFileEdit->setReadOnly(true);
    auto* browse = new QPushButton(QStringLiteral("浏览"), page);
    connect(browse, &QPushButton::clicked, this, [this] { Button6Click(); });
    auto* soundRow = new QHBoxLayout;
    soundRow->addWidget(new QLabel(QStringLiteral("声音文件"), page));
    soundRow->addWidget(SoundFileEdit);
    soundRow->addWidget(browse);
    AutoLeaveCheck = new QCheckBox(QStringLiteral("自动转换状态"), page);
    LeaveMinutesEdit = NumberBox(page, 2, this);
    connect(LeaveMinutesEdit, &QLineEdit::editingFinished, this, [this] { spSkinEdit8Exit(); });
    auto* leaveRow = new QHBoxLayout;
    leaveRow->addWidget(AutoLeaveCheck);
    leaveRow->addWidget(LeaveMinutesEdit);
    leaveRow->addWidget(new QLabel(QStringLiteral("分钟鼠标键盘无动作时切换到离开"), page));
    AutoAnswerCheck = new QCheckBox(QStringLiteral("离开时自动回复(50字以内)"), page);
    ListBox1 = new QListWidget(page);
    // Despite its name this is a list of row numbers 1..n beside ListBox1. The two lists' current
    // rows are kept in step by ListBox1Click and ComboBox1Change.
    ComboBox1 = new QListWidget(page);
    ComboBox1->setMaximumWidth(40);
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
    connect(ComboBox1, &QListWidget::currentRowChanged, this, [this] { ComboBox1Change(); });
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(ComboBox1);
    listRow->addWidget(ListBox1, 1);
    auto* listButtons = new QHBoxLayout;
    // Caption-to-handler table. Each member-function pointer is copied into its button's lambda by
    // init-capture.
    for (const auto& [caption, handler] :
         {std::pair<const char*, void (TForm_systemset::*)()>{"增加", &TForm_systemset::Button3Click},
          {"编辑", &TForm_systemset::Button4Click},
          {"删除", &TForm_systemset::Button5Click}}) {
        auto* button = new QPushButton(QString::fromUtf8(caption), page);
        connect(button, &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
        listButtons->addWidget(button);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{AutoLoginCheck, StartupCheck})
        box->addWidget(w);
    box->addLayout(clearRow);
    box->addWidget(SaveTalkLogCheck);
    box->addWidget(SaveMeetingLogCheck);
    box->addWidget(SoundCheck);
    box->addLayout(soundRow);
    box->addLayout(leaveRow);
    box->addWidget(AutoAnswerCheck);
    box->addWidget(new QLabel(QStringLiteral("留言选择"), page));
    box->addLayout(listRow, 1);
    box->addLayout(listButtons);
    return page;
}

QWidget* TForm_systemset::BuildTransferPage()
{
    auto* page = new QWidget(this);
    auto* box = new QVBoxLayout(page);
    ResumeCheck = new QCheckBox(QStringLiteral("当别人给我传送文件时，启用断点续传机制"), page);
    SavePathEdit = new QLineEdit(page);
    SavePathEdit->setReadOnly(true);
    auto* change = new QPushButton(QStringLiteral("更改目录"), page);
    connect(change, &QPushButton::clicked, this, [this] { spSkinButton4Click(); });
    box->addWidget(ResumeCheck);
    box->addWidget(SavePathEdit);
    box->addWidget(change);
    box->addStretch();
    return page;
}

QWidget* TForm_systemset::BuildHotkeyPage()
{
    auto* page = new QWidget(this);
    auto* box = new QVBoxLayout(page);
    auto* message = new QGroupBox(QStringLiteral("消息热键"), page);
    auto* messageBox = new QVBoxLayout(message);
    DefaultKeyRadio = new QRadioButton(QStringLiteral("默认热键"), message);
    CustomKeyRadio = new QRadioButton(QStringLiteral("自定义热键"), message);
    KeyEdit = new QLineEdit(message);
    // The filter turns every key press in this box into a captured hotkey text instead of typed
    // characters.
    KeyEdit->installEventFilter(this);
    auto* keyGroup = new QButtonGroup(message);
    keyGroup->addButton(DefaultKeyRadio);
    keyGroup->addButton(CustomKeyRadio);
    connect(CustomKeyRadio, &QRadioButton::clicked, this, [this] { RadioButton2Click(); });
    // "无" marks "no custom key". RadioButton2Click clears it again when the custom radio is
    // chosen.
    connect(DefaultKeyRadio, &QRadioButton::clicked, this, [this] {
        KeyEdit->setText(QStringLiteral("无"));
        KeyEdit->setEnabled(false);
    });
    messageBox->addWidget(DefaultKeyRadio);
    messageBox->addWidget(new QLabel(QStringLiteral("CTRL + ALT + S"), message));
    messageBox->addWidget(CustomKeyRadio);
    messageBox->addWidget(KeyEdit);
    AutoOpenCheck = new QCheckBox(QStringLiteral("来消息自动弹出"), message);
    EnterSendRadio = new QRadioButton(QStringLiteral("按回车键发送消息"), message);
    CtrlEnterSendRadio = new QRadioButton(QStringLiteral("按Ctrl+回车键发送消息"), message);
    auto* sendGroup = new QButtonGroup(message);
    sendGroup->addButton(EnterSendRadio);
    sendGroup->addButton(CtrlEnterSendRadio);
    ShakeCheck = new QCheckBox(QStringLiteral("启用接收消息抖动"), message);
    for (QWidget* w :
         std::initializer_list<QWidget*>{AutoOpenCheck, EnterSendRadio, CtrlEnterSendRadio, ShakeCheck})
        messageBox->addWidget(w);
    box->addWidget(message);

    auto* screen = new QGroupBox(QStringLiteral("屏幕截图"), page);
    auto* screenBox = new QVBoxLayout(screen);
    DefaultScreenRadio = new QRadioButton(QStringLiteral("默认热键   CTRL + ALT + A"), screen);
    CustomScreenRadio = new QRadioButton(QStringLiteral("自定义热键"), screen);
    ScreenKeyEdit = new QLineEdit(screen);
    // Same capture as KeyEdit, for the screenshot hotkey.
    ScreenKeyEdit->installEventFilter(this);
    auto* screenGroup = new QButtonGroup(screen);
    screenGroup->addButton(DefaultScreenRadio);
    screenGroup->addButton(CustomScreenRadio);
    connect(CustomScreenRadio, &QRadioButton::clicked, this, [this] { spSkinCheckRadioBox13Click(); });
    connect(DefaultScreenRadio, &QRadioButton::clicked, this, [this] {
        ScreenKeyEdit->setText(QStringLiteral("无"));
        ScreenKeyEdit->setEnabled(false);
    });
    screenBox->addWidget(DefaultScreenRadio);
    screenBox->addWidget(CustomScreenRadio);
    screenBox->addWidget(ScreenKeyEdit);
    screenBox->addStretch();
    box->addWidget(screen, 1);

    // "关闭主面板时": kept hidden, still shown from and saved to the setting.
    auto* close = new QGroupBox(QStringLiteral("关闭主面板时"), page);
    auto* closeBox = new QVBoxLayout(close);
    HideOnCloseRadio = new QRadioButton(QStringLiteral("隐藏到任务栏通知区，不退出程序"), close);
    ExitOnCloseRadio = new QRadioButton(QStringLiteral("退出程序"), close);
    closeBox->addWidget(HideOnCloseRadio);
    closeBox->addWidget(ExitOnCloseRadio);
    close->hide();
    box->addWidget(close);
    return page;
}

QWidget* TForm_systemset::BuildBackupPage()
{
    auto* page = new QWidget(this);
    auto* box = new QVBoxLayout(page);
    BackupDirEdit = new QLineEdit(page);
    BackupDirEdit->setReadOnly(true);
    auto* browse = new QPushButton(QStringLiteral("浏览..."), page);
    auto* restore = new QPushButton(QStringLiteral("恢复数据"), page);
    auto* backup = new QPushButton(QStringLiteral("备份数据"), page);
    connect(browse, &QPushButton::clicked, this, [this] { spSkinButton5Click(); });
    connect(restore, &QPushButton::clicked, this, [this] { spSkinButton6Click(); });
    connect(backup, &QPushButton::clicked, this, [this] { spSkinButton7Click(); });
    auto* dirRow = new QHBoxLayout;
    dirRow->addWidget(BackupDirEdit);
    dirRow->addWidget(browse);
    box->addLayout(dirRow);
    auto* actions = new QHBoxLayout;
    actions->addWidget(restore);
    actions->addWidget(backup);
    box->addLayout(actions);
    box->addStretch();
    return page;
}

QWidget* TForm_systemset::BuildPasswordPage()
{
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    // Loops over the addresses of the three members so one body creates and configures each edit.
    // Each is limited to 12 characters and masked.
    for (QLineEdit** edit : {&OldPassEdit, &NewPassEdit, &ConfirmPassEdit}) {
        *edit = new QLineEdit(page);
        (*edit)->setMaxLength(12);
        (*edit)->setEchoMode(QLineEdit::Password);
    }
    form->addRow(QStringLiteral("原密码"), OldPassEdit);
    form->addRow(QStringLiteral("新密码"), NewPassEdit);
    form->addRow(QStringLiteral("确认密码"), ConfirmPassEdit);
    return page;
}

QWidget* TForm_systemset::BuildNetworkPage()
{
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    UseGateCheck = new QCheckBox(QStringLiteral("启用网关"), page);
    connect(UseGateCheck, &QCheckBox::clicked, this, [this] { spSkinCheckRadioBox9Click(); });
    GateIpEdit = new QLineEdit(page);
    GatePortEdit = new QLineEdit(page);
    ProxyCombo = new QComboBox(page);
    ProxyCombo->addItems({QStringLiteral("不使用代理"), QStringLiteral("Socks5代理")});
    // activated fires only on user choice. FormShow calls spSkinComboBox2Change itself after
    // setting the index programmatically.
    connect(ProxyCombo, &QComboBox::activated, this, [this] { spSkinComboBox2Change(); });
    ProxyHostEdit = new QLineEdit(page);
    ProxyPortEdit = new QLineEdit(page);
    ProxyUserEdit = new QLineEdit(page);
    ProxyPassEdit = new QLineEdit(page);
    ProxyPassEdit->setEchoMode(QLineEdit::Password);
    form->addRow(UseGateCheck);
    form->addRow(QStringLiteral("登录服务器："), GateIpEdit);
    form->addRow(QStringLiteral("端口："), GatePortEdit);
    form->addRow(QStringLiteral("代理类型："), ProxyCombo);
    form->addRow(QStringLiteral("地址："), ProxyHostEdit);
    form->addRow(QStringLiteral("端口："), ProxyPortEdit);
    form->addRow(QStringLiteral("用户名："), ProxyUserEdit);
    form->addRow(QStringLiteral("密码："), ProxyPassEdit);
    return page;
}

void TForm_systemset::SetNetworkOnly(bool networkOnly)
{
    m_networkOnly = networkOnly;
    for (int tag = 0; tag < NavButtons.size(); ++tag) {
        // Network-only shows just the network button. Otherwise every button except network and
        // transfer is shown.
        const bool visible = networkOnly ? tag == PageNetwork : tag != PageNetwork && tag != PageTransfer;
        NavButtons[tag]->setVisible(visible);
    }
    if (networkOnly) {
        // Set only when switching on and never reset. RunNetworkSettings calls this before show,
        // so the modality applies to that showing.
        setWindowModality(Qt::ApplicationModal);
        spSkinSpeedButton1Click(PageNetwork);
    } else {
        spSkinSpeedButton1Click(PagePersonal);
    }
}

void TForm_systemset::showEvent(QShowEvent* event)
{
    // Lazy fill on the first show only. Later shows keep whatever the user left in the controls.
    if (!m_filled)
        FormShow();
    TToolWindow::showEvent(event);
}

QString TForm_systemset::AccountFolder() const
{
    // Paths are built by appending "face/self" and similar directly, with no separator, to this
    // value.
    return CurrentAccount().UserDir;
}

void TForm_systemset::ShowOwnPicture(const QString& file)
{
    QImage image;
    // Tries JPEG first, then Qt's format detection. An empty path or an unloadable file falls back
    // to the default face resource.
    if (!file.isEmpty() && (image.load(file, "JPEG") || image.load(file)))
        Picture->setPixmap(QPixmap::fromImage(image).scaled(Picture->size(), Qt::KeepAspectRatio));
    else
        Picture->setPixmap(QPixmap(QStringLiteral(":/images/default_face.png")));
}

void TForm_systemset::FormShow()
{
    m_filled = true;
    StartupCheck->setChecked(AutostartEnabled());

    // The network fields are filled first because network-only mode returns right after them.
    const TNetworkInput net = CurrentNetwork();
    UseGateCheck->setChecked(net.UseGate);
    GateIpEdit->setText(net.GateIp);
    GatePortEdit->setText(net.GatePort);
    // The gate edits start writable whatever UseGate says. Only clicking the checkbox makes them
    // read-only.
    GateIpEdit->setReadOnly(false);
    GatePortEdit->setReadOnly(false);
    // A stored proxy class outside the combo's range falls back to 0, "不使用代理".
    ProxyCombo->setCurrentIndex(net.ProxyClass >= 0 && net.ProxyClass < ProxyCombo->count() ? net.ProxyClass
                                                                                            : 0);
    ProxyHostEdit->setText(net.ProxyHost);
    ProxyPortEdit->setText(net.ProxyPort);
    ProxyUserEdit->setText(net.ProxyUser);
    ProxyPassEdit->setText(net.ProxyPass);
    // With no proxy, this clears and disables the four proxy edits just loaded above.
    if (ProxyCombo->currentIndex() == 0)
        spSkinComboBox2Change();
    if (m_networkOnly)
        return;

    ShowOwnPicture(AccountFolder().isEmpty() ? QString() : AccountFolder() + QStringLiteral("face/self"));
    spSkinSpeedButton1Click(PagePersonal);
    if (CurrentAccount().Client) {
        UserIdEdit->setText(CurrentAccount().Client->UserId);
        NameEdit->setText(CurrentAccount().Client->DisplayName);
        // Sex 1 selects "女". Any other value selects "男".
        SexCombo->setCurrentIndex(CurrentAccount().Client->Sex == 1 ? 1 : 0);
        DepartmentEdit->setText(CurrentAccount().Client->Department);
        PostEdit->setText(CurrentAccount().Client->Post);
        MobileEdit->setText(CurrentAccount().Client->Mobile);
        PhoneEdit->setText(CurrentAccount().Client->Phone);
        FaxEdit->setText(CurrentAccount().Client->Fax);
        EmailEdit->setText(CurrentAccount().Client->Email);
        EmergencyEdit->setText(CurrentAccount().Client->EmergencyPhone);
    }
    const TUserPreferences& p = CurrentAccount().Prefs;
    ClearSessionCheck->setChecked(p.EnableClearSession);
    ClearDaysEdit->setText(QString::number(p.ClearSessionDay));
    SaveTalkLogCheck->setChecked(p.SaveTalkLog);
    SaveMeetingLogCheck->setChecked(p.SaveMeetingLog);
    SoundCheck->setChecked(p.AlertEnableSoundOnNewMsg);
    SoundFileEdit->setText(p.SoundFile);
    AutoLeaveCheck->setChecked(p.EnableAutoChangeLeave);
    LeaveMinutesEdit->setText(QString::number(p.AutoChangeLeaveMinute));
    AutoAnswerCheck->setChecked(p.EnalbeAutoAnswer);
    ResumeCheck->setChecked(p.EnablePasueSendFile);
    SavePathEdit->setText(p.DefaltFileSavePath);
    BackupDirEdit->setText(p.BackUpDatabaseDir);
    AutoOpenCheck->setChecked(p.AutoOpenTalkOther);
    ShakeCheck->setChecked(p.EnableDouDong);
    (p.CtrlEnterSend ? CtrlEnterSendRadio : EnterSendRadio)->setChecked(true);
    // Values other than 1 or 2 leave both close-behaviour radios unchecked.
    if (p.EnalbeExit == 1)
        HideOnCloseRadio->setChecked(true);
    else if (p.EnalbeExit == 2)
        ExitOnCloseRadio->setChecked(true);

    const TIniFile ini(usercfg::PathIn(AccountFolder()));
    const QString account = CurrentAccount().Client ? CurrentAccount().Client->UserName : QString();
    // Auto-login is stored per account, in a section named by the user name. That name is empty
    // when there is no client.
    AutoLoginCheck->setChecked(ini.ReadInteger(account, QStringLiteral("EnableAutoLogin"), 0) == 1);

    const TAnswerList answers = ReadAnswerList(ini, p.AutoAnswerMsg);
    ListBox1->clear();
    ComboBox1->clear();
    ListBox1->addItems(answers.Lines);
    // Row numbers run 1..n alongside the reply lines. Three replies give "1", "2", "3".
    for (int i = 1; i <= answers.Lines.size(); ++i)
        ComboBox1->addItem(QString::number(i));
    // Selecting the row fires ListBox1Click, which moves ComboBox1 to the same row.
    ListBox1->setCurrentRow(answers.Selected);

    const auto showKey = [](const THotKey& key, const THotKey& def, QRadioButton* defRadio,
                            QRadioButton* custom, QLineEdit* box) {
        // A key equal to the default checks the default radio and shows "无" in a disabled box. Any
        // other key checks the custom radio and shows its text.
        const bool isDefault = key == def;
        (isDefault ? defRadio : custom)->setChecked(true);
        box->setEnabled(!isDefault);
        box->setText(isDefault ? QStringLiteral("无") : HotKeyBoxText(key));
    };
    showKey({p.QuickKey, p.QuickKeyCtrl, p.QuickKeyAlt, p.QuickKeyShift}, DefaultMessageHotKey(),
            DefaultKeyRadio, CustomKeyRadio, KeyEdit);
    showKey({p.ScreenQuickKey, p.ScreenQuickKeyCtrl, p.ScreenQuickKeyAlt, p.ScreenQuickKeyShift},
            DefaultScreenHotKey(), DefaultScreenRadio, CustomScreenRadio, ScreenKeyEdit);
}

bool TForm_systemset::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Every key press in either hotkey box is swallowed here. The box text is then replaced by
        // CaptureText, so nothing is typed normally.
        if (watched == KeyEdit || watched == ScreenKeyEdit) {
            const Qt::KeyboardModifiers m = key->modifiers();
            int code = key->key();
            // Letters and digits by their upper-case code; function keys map past 'Z' as
            // their virtual-key codes do (F1 = 112).
            if (code >= Qt::Key_F1 && code <= Qt::Key_F24)
                code = 112 + (code - Qt::Key_F1);
            else if (code > 0xff)
                code = 0;
            Edit1KeyDown(static_cast<QLineEdit*>(watched), code, m & Qt::ControlModifier, m & Qt::AltModifier,
                         m & Qt::ShiftModifier);
            return true;
        }
        // Ctrl+A selects all as in every other box; other characters are filtered.
        if (watched->property("digitsOnly").toBool() && !key->matches(QKeySequence::SelectAll) &&
            !key->text().isEmpty() && !AcceptNumberKey(key->text().front()))
            return true; // Edit8KeyPress: dropped
    }
    return TToolWindow::eventFilter(watched, event);
}

void TForm_systemset::Edit1KeyDown(QLineEdit* box, int keyCode, bool ctrl, bool alt, bool shift)
{
    box->setText(CaptureText(keyCode, ctrl, alt, shift));
}

void TForm_systemset::RadioButton2Click()
{
    if (KeyEdit->text() == QStringLiteral("无"))
        KeyEdit->clear();
    KeyEdit->setEnabled(true);
    KeyEdit->setFocus();
}

void TForm_systemset::spSkinCheckRadioBox13Click()
{
    if (ScreenKeyEdit->text() == QStringLiteral("无"))
        ScreenKeyEdit->clear();
    ScreenKeyEdit->setEnabled(true);
    ScreenKeyEdit->setFocus();
}

void TForm_systemset::spSkinSpeedButton1Click(int tag)
{
    // Tags outside the page range are ignored. CurrentPage is what "应用" uses to decide what to
    // save.
    if (tag < 0 || tag >= Pages->count())
        return;
    Pages->setCurrentIndex(tag);
    CurrentPage = tag;
    for (int i = 0; i < NavButtons.size(); ++i)
        NavButtons[i]->setAutoRaise(i != tag);
}

void TForm_systemset::Refuse(const QString& text, QWidget* focus, int page)
{
    // Shows the message, then brings its page forward and focuses the offending box so the user
    // lands on the error.
    TSkinMessage::Show(this, text);
    spSkinSpeedButton1Click(page);
    if (focus)
        focus->setFocus();
}

bool TForm_systemset::CheckHotkeyBoxes()
{
    THotKey key;
    // Only boxes whose custom radio is checked are parsed. The parsed key is discarded; this is a
    // check run before anything is saved.
    for (const auto& [radio, box] :
         {std::pair{CustomKeyRadio, KeyEdit}, std::pair{CustomScreenRadio, ScreenKeyEdit}})
        if (radio->isChecked() && !ParseHotKeyBox(box->text(), &key)) {
            Refuse(QStringLiteral("定义快捷键，请按键"), box, PageHotkeys);
            return false;
        }
    return true;
}

// Validation runs before any save, so a missing name, a bad hotkey or a bad gateway leaves every
// setting untouched. In network-only mode only the gateway is checked.
void TForm_systemset::Button1Click()
{
    if (!m_networkOnly) {
        if (NameEdit->text().isEmpty()) {
            Refuse(QStringLiteral("姓名不能为空"), NameEdit, PagePersonal);
            return;
        }
        if (!CheckHotkeyBoxes())
            return;
    }
    if (UseGateCheck->isChecked()) {
        TNetworkInput gate;
        // Only the gateway fields are checked here. The proxy fields are checked later, inside
        // settings::SaveNetwork.
        gate.UseGate = true;
        gate.GateIp = GateIpEdit->text();
        gate.GatePort = GatePortEdit->text();
        const TNetworkError error = CheckNetwork(gate);
        if (error != TNetworkError::None) {
            // NoServer focuses the server box. Every other error focuses the port box.
            Refuse(NetworkErrorText(error), error == TNetworkError::NoServer ? GateIpEdit : GatePortEdit,
                   PageNetwork);
            return;
        }
    }
    if (!m_networkOnly) {
        SavePersonal();
        SaveGeneral();
        SaveTransfer();
        if (!SaveHotkeys())
            return;
    }
    // The network is saved last. If it fails, the pages saved just before keep their changes and
    // the window stays open on the network page.
    if (SaveNetwork()) {
        TSkinMessage::Show(this, QStringLiteral("保存成功"));
        close();
    } else {
        spSkinSpeedButton1Click(PageNetwork);
    }
}

void TForm_systemset::Button2Click()
{
    close();
}

void TForm_systemset::spSkinButton3Click()
{
    // The backup page has no case, because its buttons act at once. The password page saves only
    // through here, since "确定" never calls ChangePassword.
    switch (CurrentPage) {
    case PagePersonal:
        if (NameEdit->text().isEmpty()) {
            Refuse(QStringLiteral("姓名不能为空"), NameEdit, PagePersonal);
            return;
        }
        SavePersonal();
        break;
    case PageGeneral:
        SaveGeneral();
        break;
    case PageTransfer:
        SaveTransfer();
        break;
    case PageHotkeys:
        SaveHotkeys();
        break;
    case PagePassword:
        ChangePassword();
        break;
    case PageNetwork:
        SaveNetwork();
        break;
    default:
        break;
    }
}

void TForm_systemset::Post(std::unique_ptr<TQvAction> action, const QString& failText)
{
    // Both results are the session's: the answer applies the change (a new password
    // included), a failure shows its text without waiting for the user.
    action->FailText = failText;
    const QPointer<TSession> session = CurrentSession();
    // Captures a QPointer, so a reply arriving after the session is destroyed is ignored.
    action->OnResponse = [session](TQvAction* sender) {
        if (session)
            session->Succeeded(sender);
    };
    // An empty failText, as ChangePassword passes, attaches no failure handler at all.
    if (!failText.isEmpty())
        action->OnFail = [session](TQvAction* sender) {
            if (session)
                session->Failed(sender);
        };
    // With no PostAction set, the action is destroyed unposted.
    if (PostAction)
        PostAction(std::move(action));
}

void TForm_systemset::SavePersonal()
{
    TProfileInput input;
    input.Name = NameEdit->text();
    // Combo index 0 is "男", so index 0 means male.
    input.Male = SexCombo->currentIndex() == 0;
    input.Email = EmailEdit->text();
    input.Phone = PhoneEdit->text();
    input.Mobile = MobileEdit->text();
    input.Fax = FaxEdit->text();
    input.EmergencyPhone = EmergencyEdit->text();
    input.OldPassword = OldPassEdit->text();
    input.NewPassword = NewPassEdit->text();
    input.ConfirmPassword = ConfirmPassEdit->text();
    auto action = std::make_unique<TQvModifySelfAction>(CurrentAccount().Client);
    // The password edits and the stored password travel with every profile save, alongside the
    // displayed user id.
    action->ProfileElements = ProfileFragment(
        input, CurrentAccount().Client ? CurrentAccount().Client->Password : QString(), UserIdEdit->text());
    Post(std::move(action), QStringLiteral("个人信息修改失败"));
}

void TForm_systemset::ChangePassword()
{
    const TPasswordCheck check =
        CheckPasswordChange(OldPassEdit->text(), NewPassEdit->text(), ConfirmPassEdit->text(),
                            CurrentAccount().Client ? CurrentAccount().Client->Password : QString());
    if (check != TPasswordCheck::Ok) {
        // WrongOld focuses the old-password box and NoConfirm the confirm box. Any other refusal
        // focuses the new-password box.
        QLineEdit* focus = check == TPasswordCheck::WrongOld    ? OldPassEdit
                           : check == TPasswordCheck::NoConfirm ? ConfirmPassEdit
                                                                : NewPassEdit;
        Refuse(PasswordCheckText(check), focus, PagePassword);
        return;
    }
    auto action = std::make_unique<TQvModifySelfAction>(CurrentAccount().Client);
    action->ProfileElements = PasswordFragment(NewPassEdit->text(), UserIdEdit->text());
    Post(std::move(action), QString());
}

QStringList TForm_systemset::AnswerLines() const
{
    // Lines in list order. This is what the ini file receives on each add, edit or delete.
    QStringList lines;
    for (int i = 0; i < ListBox1->count(); ++i)
        lines << ListBox1->item(i)->text();
    return lines;
}

void TForm_systemset::SaveGeneral()
{
    // The in-memory preferences are updated first and then mirrored to the ini file, so both agree
    // after a save.
    TUserPreferences& p = CurrentAccount().Prefs;
    p.SaveTalkLog = SaveTalkLogCheck->isChecked();
    p.SaveMeetingLog = SaveMeetingLogCheck->isChecked();
    p.EnableAutoChangeLeave = AutoLeaveCheck->isChecked();
    // Text that does not parse as a number is stored as 0.
    p.AutoChangeLeaveMinute = LeaveMinutesEdit->text().toInt();
    p.EnalbeAutoAnswer = AutoAnswerCheck->isChecked();
    // The selected reply becomes the auto-answer message. With no selection an empty string is
    // stored.
    p.AutoAnswerMsg = ListBox1->currentItem() ? ListBox1->currentItem()->text() : QString();
    p.AlertEnableSoundOnNewMsg = SoundCheck->isChecked();
    p.SoundFile = SoundFileEdit->text();
    p.EnableClearSession = ClearSessionCheck->isChecked();
    p.ClearSessionDay = ClearDaysEdit->text().toInt();

    TIniFile ini(usercfg::PathIn(AccountFolder()));
    const QString& s = usercfg::Section;
    ini.WriteInteger(CurrentAccount().Client ? CurrentAccount().Client->UserName : QString(),
                     QStringLiteral("EnableAutoLogin"), AutoLoginCheck->isChecked() ? 1 : 0);
    ini.WriteInteger(s, QStringLiteral("SaveTalkLog"), p.SaveTalkLog);
    ini.WriteInteger(s, QStringLiteral("SaveMeetingLog"), p.SaveMeetingLog);
    ini.WriteInteger(s, QStringLiteral("EnableAutoChangeLeave"), p.EnableAutoChangeLeave);
    ini.WriteInteger(s, QStringLiteral("AutoChangeLeaveMinute"), p.AutoChangeLeaveMinute);
    ini.WriteInteger(s, QStringLiteral("EnalbeAutoAnswer"), p.EnalbeAutoAnswer);
    ini.WriteString(s, QStringLiteral("AutoAnswerMsg"), p.AutoAnswerMsg);
    ini.WriteInteger(s, QStringLiteral("AlertEnableSoundOnNewMsg"), p.AlertEnableSoundOnNewMsg);
    ini.WriteString(s, QStringLiteral("SoundFile"), p.SoundFile);
    ini.WriteInteger(s, QStringLiteral("EnableClearSession"), p.EnableClearSession);
    ini.WriteInteger(s, QStringLiteral("ClearSessionDay"), p.ClearSessionDay);

    // A failure to write the entry is not reported.
    const bool wanted = StartupCheck->isChecked();
    // The autostart entry is touched only when the checkbox differs from its current state.
    if (wanted != AutostartEnabled())
        SetAutostart(wanted, ProgramFile, AppPaths().ProgramDir);
    // Without an owner widget, no settings-saved notice is sent.
    if (QWidget* owner = parentWidget())
        SendMessage(HandleOf(owner->window()), WM_SETTINGS_SAVED);
}

void TForm_systemset::SaveTransfer()
{
    CurrentAccount().Prefs.EnablePasueSendFile = ResumeCheck->isChecked();
    CurrentAccount().Prefs.DefaltFileSavePath = SavePathEdit->text();
    // Prefs are updated before the ini write and before ApplyFileSavePath runs, so both see the
    // new values.
    TIniFile ini(usercfg::PathIn(AccountFolder()));
    ini.WriteInteger(usercfg::Section, QStringLiteral("EnablePasueSendFile"),
                     CurrentAccount().Prefs.EnablePasueSendFile);
    ini.WriteString(usercfg::Section, QStringLiteral("DefaltFileSavePath"),
                    CurrentAccount().Prefs.DefaltFileSavePath);
    ApplyFileSavePath();
}

bool TForm_systemset::SaveHotkeys()
{
    // Starting from the defaults means a checked default radio saves the default key, whatever the
    // box shows.
    THotKey message = DefaultMessageHotKey();
    THotKey screen = DefaultScreenHotKey();
    if ((CustomKeyRadio->isChecked() && !ParseHotKeyBox(KeyEdit->text(), &message)) ||
        (CustomScreenRadio->isChecked() && !ParseHotKeyBox(ScreenKeyEdit->text(), &screen))) {
        Refuse(QStringLiteral("定义快捷键，请按键"), CustomKeyRadio->isChecked() ? KeyEdit : ScreenKeyEdit,
               PageHotkeys);
        return false;
    }
    TUserPreferences& p = CurrentAccount().Prefs;
    p.QuickKey = message.Key;
    p.QuickKeyCtrl = message.Ctrl;
    p.QuickKeyAlt = message.Alt;
    p.QuickKeyShift = message.Shift;
    p.AutoOpenTalkOther = AutoOpenCheck->isChecked();
    p.EnableDouDong = ShakeCheck->isChecked();
    p.CtrlEnterSend = CtrlEnterSendRadio->isChecked();
    p.ScreenQuickKey = screen.Key;
    p.ScreenQuickKeyCtrl = screen.Ctrl;
    p.ScreenQuickKeyAlt = screen.Alt;
    p.ScreenQuickKeyShift = screen.Shift;
    // With neither radio checked, the stored close behaviour is left as it was.
    if (HideOnCloseRadio->isChecked())
        p.EnalbeExit = 1;
    else if (ExitOnCloseRadio->isChecked())
        p.EnalbeExit = 2;

    TIniFile ini(usercfg::PathIn(AccountFolder()));
    const QString& s = usercfg::Section;
    ini.WriteString(s, QStringLiteral("QuickKey"), p.QuickKey);
    ini.WriteInteger(s, QStringLiteral("QuickKeyCtrl"), p.QuickKeyCtrl);
    ini.WriteInteger(s, QStringLiteral("QuickKeyAlt"), p.QuickKeyAlt);
    ini.WriteInteger(s, QStringLiteral("QuickKeyShift"), p.QuickKeyShift);
    ini.WriteInteger(s, QStringLiteral("AutoOpenTalkOther"), p.AutoOpenTalkOther);
    ini.WriteInteger(s, QStringLiteral("EnableDouDong"), p.EnableDouDong);
    ini.WriteInteger(s, QStringLiteral("CtrlEnterSend"), p.CtrlEnterSend);
    ini.WriteString(s, QStringLiteral("ScreenQuickKey"), p.ScreenQuickKey);
    ini.WriteInteger(s, QStringLiteral("ScreenQuickKeyCtrl"), p.ScreenQuickKeyCtrl);
    ini.WriteInteger(s, QStringLiteral("ScreenQuickKeyAlt"), p.ScreenQuickKeyAlt);
    ini.WriteInteger(s, QStringLiteral("ScreenQuickKeyShift"), p.ScreenQuickKeyShift);
    ini.WriteInteger(s, QStringLiteral("EnalbeExit"), p.EnalbeExit);

    // The message hotkey takes effect at once; without a display it is only stored.
    const QString letter = HotKeyLetter(p.QuickKey, QStringLiteral("S"));
    // The owner's "MainHotkey" child is preferred. Otherwise the process-wide hotkey object is
    // used.
    TGlobalHotkey* mainHotkey =
        parentWidget() ? parentWidget()->findChild<TGlobalHotkey*>(QStringLiteral("MainHotkey")) : nullptr;
    (mainHotkey ? *mainHotkey : MessageHotkey())
        .Register(TGlobalHotkey::AddAtom(QStringLiteral("QVHotKey")), letter.front(),
                  HotKeyModifiers(p.QuickKeyCtrl, p.QuickKeyAlt, p.QuickKeyShift));
    return true;
}

bool TForm_systemset::SaveNetwork()
{
    // Positional initialisation, so the order must follow TNetworkInput's members: gate flag, IP,
    // port, proxy class, host, port, user, password.
    TNetworkInput input{UseGateCheck->isChecked(),  GateIpEdit->text(),    GatePortEdit->text(),
                        ProxyCombo->currentIndex(), ProxyHostEdit->text(), ProxyPortEdit->text(),
                        ProxyUserEdit->text(),      ProxyPassEdit->text()};
    const TNetworkError error = settings::SaveNetwork(input);
    if (error == TNetworkError::None)
        return true;
    // Same focus rule as in Button1Click: NoServer goes to the IP box, any other error to the port
    // box.
    Refuse(NetworkErrorText(error), error == TNetworkError::NoServer ? GateIpEdit : GatePortEdit,
           PageNetwork);
    return false;
}

void TForm_systemset::spSkinCheckRadioBox9Click()
{
    const bool on = UseGateCheck->isChecked();
    // Only read-only is toggled. The boxes stay enabled and keep their text either way.
    GateIpEdit->setReadOnly(!on);
    GatePortEdit->setReadOnly(!on);
}

void TForm_systemset::spSkinComboBox2Change()
{
    const bool proxy = ProxyCombo->currentIndex() != 0;
    for (QLineEdit* edit : {ProxyHostEdit, ProxyPortEdit, ProxyUserEdit, ProxyPassEdit}) {
        edit->setEnabled(proxy);
        // Turning the proxy off wipes the four fields, so reselecting a proxy cannot show stale
        // input.
        if (!proxy)
            edit->clear();
    }
    if (proxy) {
        // Turning the proxy on refills the fields from the account's server record, not from what
        // the user typed before.
        ProxyHostEdit->setText(CurrentAccount().Server.ProxyHost);
        ProxyPortEdit->setText(QString::number(CurrentAccount().Server.ProxyPort));
        ProxyUserEdit->setText(CurrentAccount().Server.ProxyUser);
        ProxyPassEdit->setText(CurrentAccount().Server.ProxyPass);
    }
}

void TForm_systemset::Edit2Exit()
{
    // Only an empty box is reset. Any other digits, including "0", are kept.
    if (ClearDaysEdit->text().isEmpty())
        ClearDaysEdit->setText(QStringLiteral("5"));
}

void TForm_systemset::spSkinEdit8Exit()
{
    bool ok = false;
    const int minutes = LeaveMinutesEdit->text().toInt(&ok);
    // A box that does not parse, such as "", is reset to "5". "0" is kept.
    if (!ok || minutes < 0)
        LeaveMinutesEdit->setText(QStringLiteral("5"));
}

// ---- automatic replies -----------------------------------------------------------------------

void TForm_systemset::SaveAnswerList()
{
    // Called after every add, edit and delete, so the reply list is written at once, independent
    // of "确定" or "应用".
    TIniFile ini(usercfg::PathIn(AccountFolder()));
    WriteAnswerList(ini, AnswerLines());
}

void TForm_systemset::Button3Click()
{
    QString text;
    // Cancelling the prompt changes nothing.
    if (!AskText(QStringLiteral("请输入自动回复的内容"), QStringLiteral("内容    "), QString(), &text))
        return;
    QStringList lines = AnswerLines();
    // AddAnswer may refuse the text, and then nothing changes. On success the widget takes the
    // line as AddAnswer left it in lines.
    if (!AddAnswer(lines, text))
        return;
    ListBox1->addItem(lines.back());
    // The next row number is appended. With 3 rows, "4" is added.
    ComboBox1->addItem(QString::number(ComboBox1->count() + 1));
    SaveAnswerList();
}

void TForm_systemset::Button4Click()
{
    const int row = ListBox1->currentRow();
    if (row < 0)
        return;
    QString text;
    if (!AskText(QStringLiteral("请输入自动回复的内容"), QStringLiteral("内容    "),
                 ListBox1->item(row)->text(), &text))
        return;
    QStringList lines = AnswerLines();
    // EditAnswer vets the change on a copy. The widget then shows the text as typed.
    if (!EditAnswer(lines, row, text))
        return;
    ListBox1->item(row)->setText(text);
    SaveAnswerList();
}

void TForm_systemset::Button5Click()
{
    const int row = ListBox1->currentRow();
    if (row < 0)
        return;
    delete ListBox1->takeItem(row);
    // The last number is dropped, not the selected row's, so the numbers stay 1..n. Deleting one
    // of 3 rows leaves "1" and "2".
    if (ComboBox1->count() > 0)
        delete ComboBox1->takeItem(ComboBox1->count() - 1);
    SaveAnswerList();
}

void TForm_systemset::ListBox1Click()
{
    const int row = ListBox1->currentRow();
    // The row check makes the sync stop after one step, because the other list's handler then
    // finds the rows already equal.
    if (row >= 0 && row < ComboBox1->count() && ComboBox1->currentRow() != row)
        ComboBox1->setCurrentRow(row);
}

void TForm_systemset::ComboBox1Change()
{
    const int row = ComboBox1->currentRow();
    // Mirror of ListBox1Click, with the same guard against ping-pong.
    if (row >= 0 && row < ListBox1->count() && ListBox1->currentRow() != row)
        ListBox1->setCurrentRow(row);
}

// ---- files and folders -----------------------------------------------------------------------

void TForm_systemset::Button6Click()
{
    const QString file = AskFile(QStringLiteral("声音文件"), QStringLiteral("声音文件(*.wav)"));
    // An empty result from a cancelled dialog changes nothing.
    if (file.isEmpty())
        return;
    if (!IsUsableSoundFile(file)) {
        TSkinMessage::Show(this, QStringLiteral("请选择一个声音文件(*.wav)"));
        return;
    }
    SoundFileEdit->setText(file);
}

void TForm_systemset::spSkinButton4Click()
{
    const QString folder = AskFolder(QStringLiteral("选择保存路径"));
    // Only a folder accepted by IsUsableFolder replaces the shown save path.
    if (IsUsableFolder(folder))
        SavePathEdit->setText(folder);
}

void TForm_systemset::spSkinButton5Click()
{
    const QString folder = AskFolder(QStringLiteral("选择保存路径"));
    // Only a folder accepted by IsUsableFolder replaces the shown backup directory.
    if (IsUsableFolder(folder))
        BackupDirEdit->setText(folder);
}

void TForm_systemset::spSkinButton7Click()
{
    const QString folder = BackupDirEdit->text();
    if (folder.isEmpty()) {
        TSkinMessage::Show(this, QStringLiteral("请选择需要备份到的目录"));
        return;
    }
    // The directory is recorded in the preferences and the ini file before the backup runs, so it
    // is kept even when the backup fails.
    CurrentAccount().Prefs.BackUpDatabaseDir = folder;
    TIniFile(usercfg::PathIn(AccountFolder()))
        .WriteString(usercfg::Section, QStringLiteral("BackUpDatabaseDir"), folder);
    TSkinMessage::Show(this, BackupDatabaseTo(DatabasePath, folder) ? QStringLiteral("备份成功")
                                                                    : QStringLiteral("备份失败"));
}

void TForm_systemset::spSkinButton6Click()
{
    if (BackupDirEdit->text().isEmpty())
        return;
    // Nothing is restored unless the user answers yes.
    if (TSkinMessage::Show(this, QStringLiteral("恢复时请保证所有的窗口都已关闭"), TMessageKind::Question) !=
        mrYes)
        return;
    // Restores from the stored backup directory, which only "备份数据" or FormShow sets, not from a
    // folder just browsed to. The edit only has to be non-empty.
    TSkinMessage::Show(this, RestoreDatabaseFrom(DatabasePath, CurrentAccount().Prefs.BackUpDatabaseDir)
                                 ? QStringLiteral("恢复成功，请重新登录")
                                 : QStringLiteral("恢复失败"));
}

// ---- own picture -----------------------------------------------------------------------------

bool TForm_systemset::SendPicture(const QString& file)
{
    const QFileInfo info(file);
    // The size limit is checked only for a file that exists. A larger file is refused with a
    // message.
    if (info.exists() && info.size() > MaxPictureBytes) {
        TSkinMessage::Show(this, QStringLiteral("文件太大，不能超过100k"));
        return false;
    }
    const QString folder = AccountFolder();
    // With no account folder, or when the copy or reopen fails, the call returns false and shows
    // nothing.
    if (folder.isEmpty())
        return false;
    QDir().mkpath(folder + QStringLiteral("face"));
    const QString target = folder + QStringLiteral("face/self");
    if (!safewrite::CopyFile(file, target))
        return false;
    // The local copy is shown before the upload is posted. A failed upload leaves the new picture
    // displayed locally.
    ShowOwnPicture(target);
    QFile copy(target);
    if (!copy.open(QIODevice::ReadOnly))
        return false;
    auto action = std::make_unique<TQvSendHeadImageAction>(CurrentAccount().Client);
    action->PictureUserId = UserIdEdit->text().toLongLong();
    action->Kind = 0;
    // The bytes read back from the local copy are Base64-encoded into the action.
    action->Picture = qvbody::Base64Bytes(copy.readAll());
    Post(std::move(action), QStringLiteral("头像上传失败，请重新上传"));
    return true;
}

void TForm_systemset::spSkinButton2Click()
{
    const QString file =
        AskFile(QStringLiteral("更改图片.."),
                QStringLiteral("All (*.jpg *.jpeg *.bmp);;JPEG Image File (*.jpg);;JPEG Image File "
                               "(*.jpeg);;Bitmaps (*.bmp)"));
    if (!file.isEmpty())
        SendPicture(file);
}

void TForm_systemset::spSkinButton1Click()
{
    // The default face is shown and the local file removed before the server is told to clear the
    // picture.
    ShowOwnPicture(QString());
    if (!AccountFolder().isEmpty())
        QFile::remove(AccountFolder() + QStringLiteral("face/self"));
    auto action = std::make_unique<TQvModifySelfAction>(CurrentAccount().Client);
    action->ProfileElements = ClearPictureFragment(UserIdEdit->text());
    Post(std::move(action), QStringLiteral("头像清除失败"));
}

// ---- openers ---------------------------------------------------------------------------------

void OpenSettingsDialog(QWidget* owner)
{
    // The dialog is built only through the factory lambda, with owner captured for it.
    OpenToolWindow<TForm_systemset>(TForm_systemset::RegistryName,
                                    [owner] { return new TForm_systemset(owner); });
}

void RunNetworkSettings(QWidget* owner)
{
    // QPointer goes null if the dialog is destroyed, which the check after show relies on.
    QPointer<TForm_systemset> dialog = new TForm_systemset(owner);
    dialog->SetNetworkOnly(true);
    QEventLoop loop;
    // The loop ends only when the dialog object is destroyed. A window that merely hides on close
    // would leave this call blocked.
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    dialog->show();
    // If the dialog was already destroyed during show, destroyed has already fired and exec would
    // never return, so the loop is skipped.
    if (dialog)
        loop.exec();
}
