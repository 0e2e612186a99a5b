#pragma once
// 发送短信: one SMS text to a few numbers typed or picked, as a normal, voice or long SMS,
// with an optional signature and scheduled time. The job goes to the server (or, when the
// installation configured one, to the outside SMS library) and the window closes.
#include "platform/ui/ToolWindow.h"
#include "services/sms/SmsServices.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class QToolButton;
class TQvAction;

class TForm_sendmobilesms : public TToolWindow {
    Q_OBJECT
public:
    explicit TForm_sendmobilesms(QWidget* owner);

    // "0" address-book customers, "2" colleagues (also the picker's mode).
    QString Mode = QStringLiteral("2");
    TRecipientList Recipients;

    // Where jobs go (the session, reporting success and failure); set by the main window.
    static std::function<void(std::unique_ptr<TQvAction> action)> PostJob;

    QLineEdit* Edit1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QGroupBox* groupbox1 = nullptr;
    QPlainTextEdit* memo1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QCheckBox* AtTimeEnable = nullptr;
    QDateEdit* AtDate = nullptr;
    QTimeEdit* AtTime = nullptr;
    QCheckBox* spSkinCheckRadioBox2 = nullptr; // 个性签名
    QLineEdit* spSkinEdit1 = nullptr;
    QRadioButton* spSkinCheckRadioBox3 = nullptr; // 签名前置
    QRadioButton* spSkinCheckRadioBox4 = nullptr; // 签名后置
    QPushButton* Button1 = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void FormShow();
    void CountText();
    void SignatureClick();
    void SpeedButton1Click();
    void Button1Click();
    void OkBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QDateTime ScheduledMoment() const;
    bool m_shown = false;
};
