#pragma once
// TForm_systemset, "系统设置": the own profile and picture, the preferences of User.cfg,
// the hotkeys, the automatic replies, the password, the database backup and the gateway
// and proxy settings of config/Im.ini. Full mode (after sign-in, non-modal, single
// instance "系统设置", network page hidden) or network-only mode (from the sign-in
// panel, modal, only the network page). The rules live in mainwindow/SettingsModel.h.
#include "mainwindow/SettingsModel.h"
#include "platform/ui/ToolWindow.h"

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class TQvAction;

class TForm_systemset : public TToolWindow {
    Q_OBJECT
public:
    enum Page { PagePersonal, PageGeneral, PageTransfer, PageHotkeys, PageBackup, PagePassword, PageNetwork };

    explicit TForm_systemset(QWidget* owner = nullptr);
    ~TForm_systemset() override;

    static inline const QString RegistryName = QStringLiteral("系统设置");

    // Full mode: the "网络连接" button hidden. Network-only: only the network page.
    void SetNetworkOnly(bool networkOnly);
    bool NetworkOnly() const { return m_networkOnly; }
    // Fills every page (FormShow); called on the first show, tests call it directly.
    void FormShow();

    // Where requests go; the session by default. Tests replace it. Their answers and
    // failures are the session's (its accepted / failed signals), so the dialog may be
    // closed by the time either comes. After the general page's settings (the automatic
    // away among them) were saved, the owner's window is told (WM_SETTINGS_SAVED).
    std::function<void(std::unique_ptr<TQvAction>)> PostAction;
    // The account's database file for backup and restore; the signed-in account's by default.
    QString DatabasePath;
    // Program file and working folder of the start-with-desktop entry.
    QString ProgramFile;

    int CurrentPage = 0;

    // Handlers.
    void Button1Click();       // 确定
    void Button2Click();       // 取消
    void spSkinButton3Click(); // 应用
    void spSkinSpeedButton1Click(int tag);
    void spSkinButton2Click(); // 更改图片..
    void spSkinButton1Click(); // 清除头像
    void Button3Click();       // 增加
    void Button4Click();       // 编辑
    void Button5Click();       // 删除
    void ListBox1Click();
    void ComboBox1Change();
    void Button6Click();       // sound file
    void spSkinButton4Click(); // 更改目录
    void spSkinButton5Click(); // 浏览...
    void spSkinButton7Click(); // 备份数据
    void spSkinButton6Click(); // 恢复数据
    void Edit1KeyDown(QLineEdit* box, int keyCode, bool ctrl, bool alt, bool shift);
    void RadioButton2Click();
    void spSkinCheckRadioBox13Click();
    void spSkinCheckRadioBox9Click();
    void spSkinComboBox2Change();
    void Edit2Exit();
    void spSkinEdit8Exit();

    // Saving single pages (also used by "确定").
    void SavePersonal();
    void SaveGeneral();
    void SaveTransfer();
    bool SaveHotkeys();
    void ChangePassword();
    bool SaveNetwork();
    // Sends the picture file as the own picture; false (with the message) when refused.
    bool SendPicture(const QString& file);

    // Tests answer the file, folder and text dialogs through these.
    std::function<QString(const QString& caption, const QString& filter)> AskFile;
    std::function<QString(const QString& caption)> AskFolder;
    std::function<bool(const QString& caption, const QString& prompt, const QString& def, QString* text)>
        AskText;

    // Controls.
    QList<QToolButton*> NavButtons;
    QStackedWidget* Pages = nullptr;
    QPushButton *OkButton = nullptr, *CancelButton = nullptr, *ApplyButton = nullptr;
    QLabel* Picture = nullptr;
    QLineEdit *UserIdEdit = nullptr, *NameEdit = nullptr, *DepartmentEdit = nullptr, *PostEdit = nullptr;
    QComboBox* SexCombo = nullptr;
    QLineEdit *MobileEdit = nullptr, *PhoneEdit = nullptr, *FaxEdit = nullptr, *EmailEdit = nullptr,
              *EmergencyEdit = nullptr;
    QCheckBox *AutoLoginCheck = nullptr, *ClearSessionCheck = nullptr, *StartupCheck = nullptr,
              *SaveTalkLogCheck = nullptr, *SaveMeetingLogCheck = nullptr, *SoundCheck = nullptr,
              *AutoLeaveCheck = nullptr, *AutoAnswerCheck = nullptr;
    QLineEdit *ClearDaysEdit = nullptr, *SoundFileEdit = nullptr, *LeaveMinutesEdit = nullptr;
    QListWidget *ListBox1 = nullptr, *ComboBox1 = nullptr; // reply lines and their numbers
    QCheckBox* ResumeCheck = nullptr;
    QLineEdit* SavePathEdit = nullptr;
    QRadioButton *DefaultKeyRadio = nullptr, *CustomKeyRadio = nullptr, *DefaultScreenRadio = nullptr,
                 *CustomScreenRadio = nullptr, *EnterSendRadio = nullptr, *CtrlEnterSendRadio = nullptr,
                 *HideOnCloseRadio = nullptr, *ExitOnCloseRadio = nullptr;
    QLineEdit *KeyEdit = nullptr, *ScreenKeyEdit = nullptr;
    QCheckBox *AutoOpenCheck = nullptr, *ShakeCheck = nullptr;
    QLineEdit* BackupDirEdit = nullptr;
    QLineEdit *OldPassEdit = nullptr, *NewPassEdit = nullptr, *ConfirmPassEdit = nullptr;
    QCheckBox* UseGateCheck = nullptr;
    QLineEdit *GateIpEdit = nullptr, *GatePortEdit = nullptr;
    QComboBox* ProxyCombo = nullptr;
    QLineEdit *ProxyHostEdit = nullptr, *ProxyPortEdit = nullptr, *ProxyUserEdit = nullptr,
              *ProxyPassEdit = nullptr;

protected:
    void showEvent(class QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPages();
    QWidget* BuildPersonalPage();
    QWidget* BuildGeneralPage();
    QWidget* BuildTransferPage();
    QWidget* BuildHotkeyPage();
    QWidget* BuildBackupPage();
    QWidget* BuildPasswordPage();
    QWidget* BuildNetworkPage();
    void Refuse(const QString& text, QWidget* focus, int page);
    bool CheckHotkeyBoxes();
    void SaveAnswerList();
    QStringList AnswerLines() const;
    void Post(std::unique_ptr<TQvAction> action, const QString& failText);
    QString AccountFolder() const;
    void ShowOwnPicture(const QString& file);

    bool m_networkOnly = false;
    bool m_filled = false;
};

// Opens the settings dialog in full mode (single instance "系统设置").
void OpenSettingsDialog(QWidget* owner);
// Shows the settings dialog in network-only mode and returns when it is closed.
void RunNetworkSettings(QWidget* owner);
