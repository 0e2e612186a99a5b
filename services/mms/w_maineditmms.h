#pragma once
// 编辑彩信: composes an MMS of up to ten frames (picture, text, seconds) and one sound, shows
// its size against the account's limit, previews it, and writes it as an MMS file whose
// pictures and sound are copies in the resource folder. Opened modally by the MMS send
// window, which reads ResultFile afterwards.
#include "services/mms/MmsComposer.h"
#include "services/mms/MmsJob.h"
#include "services/mms/MmsPreview.h"

#include <QDialog>
#include <array>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace mms {
class ISoundPlayer;
}

class TForm_maineditmms : public QDialog {
    Q_OBJECT
public:
    explicit TForm_maineditmms(QWidget* owner);
    ~TForm_maineditmms() override;

    // Set by the caller before showing.
    QString FilePrefix;
    mms::TParts Parts;
    QString SoundFilter; // e.g. "*.wav;*.mid"
    QLabel* Label_limit = nullptr;
    // The file written, empty when none.
    QString ResultFile;
    bool StopPreview = false;

    mms::TComposer Composer;
    std::unique_ptr<mms::ISoundPlayer> SoundPlayer;

    QLabel* PreviewView = nullptr;
    std::array<QLabel*, mms::MaxFrames> FrameViews{}; // Panel1 .. Panel10
    std::array<QLabel*, mms::MaxFrames> PageLabels{}; // 第一页 .. 第十页
    QLabel* Label_totelsize = nullptr;
    QLabel* Label_voicesize = nullptr;
    QLabel* Label_picsize = nullptr;
    QLabel* Label_currentpage = nullptr;
    QPlainTextEdit* Memolarge = nullptr;
    QSpinBox* SecondSize = nullptr;
    QPushButton* Button3 = nullptr;       // <<
    QPushButton* spSkinButton5 = nullptr; // the frame number
    QPushButton* spSkinButton6 = nullptr; // >>
    QPushButton* spSkinButton1 = nullptr; // 编辑图片和文字
    QPushButton* Button4 = nullptr;       // 选择铃声
    QPushButton* Button2 = nullptr;       // 清除铃声
    QPushButton* Button6 = nullptr;       // 彩信库
    QPushButton* Button1 = nullptr;       // 预览 / 停止
    QPushButton* Button7 = nullptr;       // 保存
    QPushButton* Button8 = nullptr;       // 确定
    QPushButton* Button9 = nullptr;       // 取消
    QTimer* PreviewTimer = nullptr;

    void FormShow();
    void ShowFrame();
    void SelectFrame(int frame);
    qint64 UpdateTotalSize();
    void ClearPicture(int frame);
    void ClearText(int frame);
    void EditPicture();
    void ChooseSound();
    void ClearSound();
    void LoadMmsFile();
    void Preview();
    void PreviewTick();
    bool SaveToMmsFile(const QString& path);
    void Button7Click();
    void Button8Click();
    void Button9Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void StopRunningPreview();
    void ShowPicture(const QImage& picture);
    void RefreshFrameView(int frame);
    qint64 Limit() const;
    mms::TPreview m_preview;
    int m_previewFrame = 0;
    bool m_shown = false;
};
