#pragma once
// 企业彩信: one MMS (a file of the MMS editor with its pictures and sound, or a ready ".3gp"
// video) to a few mobile numbers typed or picked, with a title and an optional send time.
// The size is checked against the account's limit; the job (kind 75) carries the uploads.
#include "platform/ui/ToolWindow.h"
#include "services/mms/MmsJob.h"
#include "services/sms/Recipients.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class QToolButton;

class TForm_sendmobilemms : public TToolWindow {
    Q_OBJECT
public:
    explicit TForm_sendmobilemms(QWidget* owner);

    // "0" address-book customers, "2" colleagues (also the picker's mode).
    QString Mode = QStringLiteral("2");
    TRecipientList Recipients;
    mms::TParts Parts;

    QLineEdit* Edit1 = nullptr;          // the numbers
    QToolButton* SpeedButton1 = nullptr; // 接收号码
    QLineEdit* spSkinEdit1 = nullptr;    // the title
    QCheckBox* AtTimeEnable = nullptr;
    QDateEdit* AtDate = nullptr;
    QTimeEdit* AtTime = nullptr;
    QLabel* PreviewView = nullptr;
    QPlainTextEdit* memo1 = nullptr;
    QLabel* Label19 = nullptr;                 // size
    QLabel* Label18 = nullptr;                 // frames
    QPushButton* spSkinSpeedButton1 = nullptr; // 新建/编辑彩信
    QPushButton* spSkinSpeedButton2 = nullptr; // 从彩信库选择
    QPushButton* Button5 = nullptr;            // 清空
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void FormShow();
    qint64 UpdateSizeLabels();
    // Reads an MMS file into the parts; false when it cannot be read.
    bool LoadMmsFile(const QString& path);
    void SpeedButton1Click();
    void spSkinSpeedButton1Click();
    void spSkinSpeedButton2Click();
    void Button5Click();
    void OkBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowFirstFrame();
    bool m_shown = false;
};
