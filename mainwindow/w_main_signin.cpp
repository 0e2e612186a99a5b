// Tform_main: the road from the login panel to the signed-in main window and back.
#include "mainwindow/w_main.h"

#include "mainwindow/w_systemset.h"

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
#include "mainwindow/w_systemset.h"
#include "platform/Gbk.h"
#include "platform/MessageBox.h"
#include "platform/ui/WindowPlacement.h"
#include "session/SignInRules.h"
#include "session/UpdatePrograms.h"
#include "session/UserSettingsLogin.h"

#include <QPointer>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

// Creates the sign-in flow only when the account has both a client and a server list; the other
// handlers here check SignIn before use. WireTransfers, reached through WireSubsystems at the end,
// installs its peer callback only when SignIn exists, so the flow is created first.
void Tform_main::WireSession()
{
    if (CurrentAccount().Client && CurrentAccount().Servers) {
        SignIn = std::make_unique<TSignInFlow>(*CurrentAccount().Client, *CurrentAccount().Servers, *this);
        SignIn->TransferProgramDir = AppPaths().ProgramDir;
    }
    LoadGateSettings();
    TellUnreadableSignIn(AppPaths().GlobalConfigPath);
    TLoginPanelState state;
    // The saved accounts are filled in with signals blocked, and the change handler is connected
    // only afterwards. The handler is then run once by hand, so the fields show the settings of
    // the preselected account.
    if (LoadAccountBox(state)) {
        const QSignalBlocker block(ComboBox_userid);
        ComboBox_userid->addItems(state.Accounts);
        ComboBox_userid->setCurrentText(state.Account);
    }
    connect(ComboBox_userid, &QComboBox::currentTextChanged, this, [this] { ComboBox_useridChange(); });
    if (!ComboBox_userid->currentText().isEmpty())
        ComboBox_useridChange();
    connect(Button_login, &QPushButton::clicked, this, [this] { Button_loginClick(); });
    // Enter in the password or the company code signs in as the button does.
    for (QLineEdit* field : {spSkinPasswordEdit1, Edit_compid})
        connect(field, &QLineEdit::returnPressed, this, [this] {
            // Enter does nothing while the button is disabled (a sign-in is running, or
            // ShowMainView has disabled it) or hidden, so it cannot start a second sign-in.
            if (Button_login->isEnabled() && Button_login->isVisible())
                Button_login->click();
        });
    connect(Timer7, &QTimer::timeout, this, [this] { Timer7Timer(); });
    connect(Label_gate, &QLabel::linkActivated, this, [this] { Label_gateClick(); });
    // Timer_Server is started by ShowMainView; each tick is handed to the sign-in flow when there
    // is one.
    connect(Timer_Server, &QTimer::timeout, this, [this] {
        if (SignIn)
            SignIn->ServerTick();
    });

    WireSubsystems();
}

void Tform_main::ComboBox_useridChange()
{
    // The cleaned text is written back with signals blocked, so that setting it does not re-enter
    // this handler; the settings are then read under the cleaned name.
    const QString cleaned = signin::CleanAccountText(ComboBox_userid->currentText());
    if (cleaned != ComboBox_userid->currentText()) {
        const QSignalBlocker block(ComboBox_userid);
        ComboBox_userid->setCurrentText(cleaned);
    }
    TLoginPanelState state = LoginPanelState();
    LoadLoginSettings(cleaned, state);
    // Each account has its own settings file, so an unreadable file is reported as soon as that
    // account is chosen, not only at sign-in.
    TellUnreadableSignIn(LoginSettingsPath(cleaned));
    Edit_compid->setText(state.CompanyId);
    spSkinPasswordEdit1->setText(state.Password);
    RememberPass->setChecked(state.SavePassword);
    AutoLoginCheckRadioBox->setChecked(state.AutoLogin);
}

void Tform_main::TellUnreadableSignIn(const QString& iniPath)
{
    // Each path is reported at most once per window. A path is recorded only when a notice was
    // actually shown, so a file that reads fine now can still be reported later.
    if (iniPath.isEmpty() || m_unreadableSignInTold.contains(iniPath))
        return;
    const QString notice = UnreadableSignInNotice(iniPath);
    if (notice.isEmpty())
        return;
    m_unreadableSignInTold << iniPath;
    TSkinMessage::Notify(this, notice, TMessageKind::Warning);
}

// The auto-login timer stops itself before clicking, so the saved login is tried once per start;
// SavedLoginForgotten stops it as well.
void Tform_main::Timer7Timer()
{
    Timer7->stop();
    Button_loginClick();
}

void Tform_main::Label_gateClick()
{
    RunNetworkSettings(this);
}

void Tform_main::Button_loginClick()
{
    if (SignIn)
        SignIn->LoginClicked(
            {ComboBox_userid->currentText(), spSkinPasswordEdit1->text(), Edit_compid->text()});
}

void Tform_main::ClientReconnected()
{
    SignIn->ClientReconnected();
}

void Tform_main::ChangePresence(int presence)
{
    // When a presence object exists, it takes the change; the sign-in flow gets it only when there
    // is none.
    if (Presence)
        Presence->ChangePresence(presence);
    else if (SignIn)
        SignIn->ChangePresence(presence);
}

QString Tform_main::LoginFragment(int status) const
{
    return SignIn->LoginFragment(status);
}

// ---- ISignInView ----

// The sign-in reaches these from the login reply's and the failure's handlers: nothing here
// waits for the user.
void Tform_main::ShowFailure(const QString& text)
{
    TSkinMessage::Notify(this, text, TMessageKind::Warning);
}

bool Tform_main::AskYesNo(const QString& question)
{
    // The only question is the update of a refused version. It is answered later: "No" for
    // now (the inputs stay hidden, "取消" restores the panel), and a "Yes" runs the failure
    // handling again with that answer, as long as that sign-in still runs.
    if (m_upgradeAccepted)
        return true;
    // The failure text is captured now, because the flow's LoginFailText may change before the
    // user answers; it is put back before the failure handling runs again.
    const QString failText = SignIn ? SignIn->LoginFailText : QString();
    TSkinMessage::Notify(this, question, TMessageKind::Question, QStringLiteral("提示"),
                         [self = QPointer<Tform_main>(this), failText](int answer) {
                             Tform_main* form = self.data();
                             // A closed window, or any answer other than Yes, leaves the refusal
                             // as it is.
                             if (!form || answer != mrYes)
                                 return;
                             TSignInFlow* flow = form->SignIn.get();
                             if (!flow || !flow->Running())
                                 return;
                             // The flag makes the re-entered AskYesNo return true at once instead
                             // of asking again; clearing it afterwards makes later questions ask
                             // the user again.
                             form->m_upgradeAccepted = true;
                             flow->LoginFailText = failText;
                             flow->HandleLoginFailure();
                             form->m_upgradeAccepted = false;
                         });
    return false;
}

void Tform_main::FocusField(TSignInField field)
{
    switch (field) {
    case TSignInField::Account:
        ComboBox_userid->setFocus();
        break;
    case TSignInField::Password:
        spSkinPasswordEdit1->setFocus();
        break;
    case TSignInField::CompanyCode:
        Edit_compid->setFocus();
        break;
    }
}

void Tform_main::SetLoginButtonEnabled(bool enabled)
{
    Button_login->setEnabled(enabled);
}

bool Tform_main::LoginPanelVisible() const
{
    return panel_login->isVisible();
}

int Tform_main::StatusButtonImage() const
{
    return LoginStatusImage;
}

void Tform_main::ShowOwnPresence()
{
    ShowOwnName();
}

void Tform_main::AccountAccepted()
{
    TLoginPanelState state = LoginPanelState();
    // The panel's current values are saved once the server accepts the account, so a failed
    // sign-in leaves the stored settings unchanged.
    SaveLoginSettings(state);
    placement::BringForward(this); // a sign-in of its own (a saved login) leaves the keys be
}

void Tform_main::StartReconnectDisplay()
{
    // QTimer::start on a running timer restarts its interval, so it is started only when it is
    // idle.
    if (!Timer_AutoConnect->isActive())
        Timer_AutoConnect->start();
}

void Tform_main::SavedLoginForgotten()
{
    // Both boxes are cleared and the pending auto-login is stopped, so the forgotten login is not
    // tried again.
    RememberPass->setChecked(false);
    AutoLoginCheckRadioBox->setChecked(false);
    Timer7->stop();
}
