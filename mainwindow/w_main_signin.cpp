// Tform_main: the road from the login panel to the signed-in main window and back.
#include "mainwindow/w_main.h"

#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/NetAutoCheck.h"
#include "core/QvDb.h"
#include "core/SeverInfo.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "core/WriteLog.h"
#include "core/u_Resource.h"
#include "core/u_Utils.h"
#include "filetransfer/UModDispatch.h"
#include "mainwindow/SignInRules.h"
#include "mainwindow/UpdatePrograms.h"
#include "mainwindow/UserSettingsLogin.h"
#include "platform/Gbk.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

// The login panel's fields as the saved-login helpers see them.
TLoginPanelState panelState(const Tform_main& form)
{
    TLoginPanelState state;
    state.Account = form.ComboBox_userid->currentText();
    state.Password = form.spSkinPasswordEdit1->text();
    state.CompanyId = form.Edit_compid->text();
    state.SavePassword = form.RememberPass->isChecked();
    state.AutoLogin = form.AutoLoginCheckRadioBox->isChecked();
    for (int i = 0; i < form.ComboBox_userid->count(); ++i)
        state.Accounts << form.ComboBox_userid->itemText(i);
    return state;
}

} // namespace

void Tform_main::WireSession()
{
    LoadGateSettings();
    TLoginPanelState state;
    if (LoadAccountBox(state)) {
        const QSignalBlocker block(ComboBox_userid);
        ComboBox_userid->addItems(state.Accounts);
        ComboBox_userid->setCurrentText(state.Account);
    }
    connect(ComboBox_userid, &QComboBox::currentTextChanged, this, [this] { ComboBox_useridChange(); });
    if (!ComboBox_userid->currentText().isEmpty())
        ComboBox_useridChange();
    connect(Button_login, &QPushButton::clicked, this, [this] { Button_loginClick(); });
    connect(Timer7, &QTimer::timeout, this, [this] { Timer7Timer(); });
    connect(Label_gate, &QLabel::linkActivated, this, [this] { Label_gateClick(); });
    connect(Timer_Server, &QTimer::timeout, this, [this] {
        if (QvClient && QvClient->Status != 1) {
            QvClient->PostAction(std::make_unique<TQvCheckFriendListAction>(QvClient));
            QvClient->PostAction(std::make_unique<TQvQueryAccuAction>(QvClient));
        }
    });

    WireSubsystems();
}

void Tform_main::DispatchServerCommand(quint8 code, const QByteArray& body)
{
    if (Dispatcher)
        Dispatcher->Dispatch(code, body);
}

void Tform_main::ComboBox_useridChange()
{
    const QString cleaned = signin::CleanAccountText(ComboBox_userid->currentText());
    if (cleaned != ComboBox_userid->currentText()) {
        const QSignalBlocker block(ComboBox_userid);
        ComboBox_userid->setCurrentText(cleaned);
    }
    TLoginPanelState state = panelState(*this);
    LoadLoginSettings(cleaned, state);
    Edit_compid->setText(state.CompanyId);
    spSkinPasswordEdit1->setText(state.Password);
    RememberPass->setChecked(state.SavePassword);
    AutoLoginCheckRadioBox->setChecked(state.AutoLogin);
}

void Tform_main::Timer7Timer()
{
    Timer7->stop();
    Button_loginClick();
}

void Tform_main::Label_gateClick()
{
    TSkinMessage::Show(this, QStringLiteral("网关与代理设置请编辑 config/Im.ini（设置对话框尚未完成）。"));
}

void Tform_main::Button_loginClick()
{
    if (!QvClient)
        return;
    if (Button_login->text() != QStringLiteral("登录")) {
        // A sign-in runs: cancel it.
        Button_login->setEnabled(false);
        QvClient->SetActive(false);
        QvClient->Disconnect();
        if (panel_login->isVisible() && Probe) {
            Probe->Cancelled = true;
            Probe->Cancel();
        }
        Button_login->setEnabled(true);
        SetLoginControlsVisible(true);
        return;
    }

    if (ComboBox_userid->currentText().trimmed().isEmpty()) {
        TSkinMessage::Show(this, QStringLiteral("请输入用户名"));
        ComboBox_userid->setFocus();
        return;
    }
    if (spSkinPasswordEdit1->text().isEmpty()) {
        TSkinMessage::Show(this, QStringLiteral("请输入用户密码"));
        spSkinPasswordEdit1->setFocus();
        return;
    }
    if (Edit_compid->text().trimmed().isEmpty()) {
        TSkinMessage::Show(this, QStringLiteral("请输入登录企业代码"));
        Edit_compid->setFocus();
        return;
    }
    if (!IsSafeAccountName(ComboBox_userid->currentText())) {
        TSkinMessage::Show(this, QStringLiteral("无效用户"));
        ComboBox_userid->setFocus();
        return;
    }

    const TTransResult transfer = InitTransModule(ProgramDir, ProgramDir + QStringLiteral("temp"));
    if (!transfer.ok) {
        AppLog().Add(transfer.error);
        TSkinMessage::Show(this, transfer.error, TMessageKind::Error);
        return;
    }

    QvClient->UserName = ComboBox_userid->currentText();
    QvClient->Password = spSkinPasswordEdit1->text();
    QvClient->CompanyCode = Edit_compid->text();

    FillSignInServerList(*ServerList, UseGate, GateIp, GatePort);
    SetLoginControlsVisible(false);

    if (!Probe)
        Probe = std::make_unique<TNetAutoCheck>();
    Probe->SetProxyFromSettings();
    Probe->Cancelled = false;
    Probe->Servers = ServerList;
    Probe->OnDone = [this](TNetAutoCheck&) { ConnectAndLogin(); };
    m_mainUIEntered = false;
    FirstSignIn = true;
    Probe->Start();
}

QString Tform_main::LoginFragment(int status) const
{
    return QStringLiteral(
               "<软件版本号>%1</软件版本号><本机ip>%2</本机ip><监听端口>%3</监听端口><状态>%4</状态>")
        .arg(VersionInfo.Build)
        .arg(QvClient->LocalIP)
        .arg(QvClient->ListenPort)
        .arg(status);
}

void Tform_main::PostLogin()
{
    auto login = std::make_unique<TQvLoginAction>(QvClient);
    login->LoginFragment = LoginFragment(ChosenStatus);
    PostWithLoginFailure(std::move(login));
}

void Tform_main::PostWithLoginFailure(std::unique_ptr<TQvAction> action)
{
    QPointer<Tform_main> self(this);
    action->OnFail = [self](TQvAction*) {
        if (self)
            self->LoginActionFailed();
    };
    QvClient->PostAction(std::move(action));
}

void Tform_main::ConnectAndLogin()
{
    switch (LoginStatusImage) {
    case 0:
        ChosenStatus = 0;
        break;
    case 1:
        ChosenStatus = 3;
        break;
    case 2:
        ChosenStatus = 2;
        break;
    default:
        break;
    }
    const int winner = Probe ? Probe->WinnerIndex : -1;
    if (winner >= 0 && winner < ServerList->Count) {
        QvClient->SetHost(ServerList->Hosts[winner]);
        QvClient->SetPort(ServerList->Ports[winner].toInt());
    }
    if (ProxyClass != 0)
        QvClient->SetUseProxy(true);

    if (!QvClient->Connected() && !QvClient->Connect(QvClient->ConnectTimeout, true)) {
        bool connected = false;
        for (int i = 0; i < ServerList->Count && !connected; ++i) {
            QCoreApplication::processEvents();
            if (Button_login->text() == QStringLiteral("登录"))
                return; // cancelled meanwhile
            QvClient->SetHost(ServerList->Hosts[i]);
            QvClient->SetPort(ServerList->Ports[i].toInt());
            connected = QvClient->Connect(QvClient->ConnectTimeout, true);
        }
        if (!connected) {
            LoginFailText = signin::NetworkFailureText;
            HandleLoginFailure();
            return;
        }
    }
    if (Button_login->text() == QStringLiteral("登录"))
        return; // cancelled while connecting
    QvClient->SetActive(true);
    QvClient->LocalIP = TQvClient::DetectLocalIP();
    PostLogin();
}

void Tform_main::HandleLoginReply(const QString& body)
{
    LastAliveTime = QDateTime::currentDateTime();
    const auto status = signin::LoginReplyStatus(body);
    if (!status)
        return;
    switch (signin::ReplyKind(*status)) {
    case signin::TReplyKind::Success: {
        bool ok = false;
        const qint64 id = GetXmlTagText(body, QStringLiteral("用户编号")).trimmed().toLongLong(&ok);
        QvClient->UserId = QString::number(ok ? id : 0);
        ApplyLoginProfile(*QvClient, GetXmlTagText(body, QStringLiteral("状态描述")));
        if (DataModule1)
            DataModule1->PendingSendTasks.clear();
        if (FirstSignIn)
            StartFirstSession();
        else
            ResumeSession();
        return;
    }
    case signin::TReplyKind::Redirect: {
        QString host;
        int port = 0;
        if (QvClient->Connected())
            QvClient->Disconnect();
        if (signin::ParseRedirect(GetXmlTagText(body, QStringLiteral("状态描述")), host, port)) {
            QvClient->SetHost(host);
            QvClient->SetPort(port);
            QvClient->Connect(QvClient->ConnectTimeout, true);
        }
        PostLogin();
        return;
    }
    case signin::TReplyKind::VersionRefused:
        LoginFailText = signin::VersionRefusedText + GetXmlTagText(body, QStringLiteral("状态描述"));
        HandleLoginFailure();
        return;
    case signin::TReplyKind::Refused:
        LoginFailText = signin::RefusalText(*status);
        if (FirstSignIn)
            HandleLoginFailure();
        else
            TSkinMessage::Show(this, LoginFailText);
        return;
    }
}

void Tform_main::LoginActionFailed()
{
    LoginFailText = signin::NetworkFailureText;
    HandleLoginFailure();
}

void Tform_main::HandleLoginFailure()
{
    if (QvClient->Connected())
        QvClient->Disconnect();
    ChangePresence(1);
    if (!LoginFailText.contains(signin::VersionRefusedText)) {
        TSkinMessage::Show(this, LoginFailText);
    } else {
        const QString address = LoginFailText.mid(signin::VersionRefusedText.size());
        const bool pending = !PendingMessages.IsEmpty();
        if (pending &&
            TSkinMessage::Show(this, QStringLiteral("您的版本已经过期需要升级，您还有未读消息，确定升级吗？"),
                               TMessageKind::Question) != mrYes)
            return;
        StartUpdateProgram(address);
        if (!pending)
            TSkinMessage::Show(this, QStringLiteral("您的版本已经过期，请升级"));
        m_mainUIEntered = false;
        ShowLoginScreen();
    }
    LoginFailText.clear();
    SetLoginControlsVisible(true);
    Probe.reset();
}

void Tform_main::StartFirstSession()
{
    QvClient->PostAction(std::make_unique<TQvSwapUserInfoAction>(QvClient));
    QvClient->PostAction(std::make_unique<TQvGetFriendAction>(QvClient));
    PostWithLoginFailure(std::make_unique<TQvGetMeetingAction>(QvClient));
    QvClient->PostAction(std::make_unique<TQvQueryAccuAction>(QvClient));

    UserDir = AccountFolder(QvClient->UserName);
    if (LocalDatabase) {
        LocalDatabase->Account = QvClient->UserName;
        LocalDatabase->UserType = QString(QvClient->UserType);
        QString error;
        if (!LocalDatabase->OpenUser(&error))
            AppLog().Add(QStringLiteral("打开数据库失败: ") + error);
    }
    TLoginPanelState state = panelState(*this);
    SaveLoginSettings(state);
    activateWindow();
}

void Tform_main::ResumeSession()
{
    FriendListMark = -1;
    QvClient->SetStatus(quint8(ChosenStatus));
    QvClient->PostAction(std::make_unique<TQvGetFriendAction>(QvClient));
    QvClient->PostAction(std::make_unique<TQvGetMeetingAction>(QvClient));
    QvClient->PostAction(std::make_unique<TQvBeginWorkAction>(QvClient));
    LoginTransServer(QvClient->UserId.toLongLong(), QvClient->UserName, QvClient->HeaderKey, {});
    if (!Timer_AutoConnect->isActive())
        Timer_AutoConnect->start();
}

void Tform_main::ClientReconnected()
{
    // The receive thread has a new link: sign in again with the same account.
    if (!m_mainUIEntered)
        return;
    FirstSignIn = false;
    if (!Timer_AutoConnect->isActive())
        Timer_AutoConnect->start();
    PostLogin();
}

void Tform_main::ChangePresence(int presence)
{
    // Presence changes on the user's behalf come with the session upkeep; the sign-in only
    // ever drops to offline here.
    if (!QvClient)
        return;
    QvClient->SetStatus(quint8(presence));
    ShowOwnName();
}
