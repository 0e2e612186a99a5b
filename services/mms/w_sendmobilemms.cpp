/*
 * Runs the MMS send window. The constructor builds the number entry, title, first-frame preview,
 * size labels, send-time controls and buttons, and connects the buttons to their handlers. Parts
 * holds the message. It is filled from a library file, from a file the modal editor writes, or
 * from a ".3gp" video. After each change UpdateSizeLabels runs, and for MMS files ShowFirstFrame
 * runs too. OkBtnClick gathers the fields into a send form, checks it, builds and posts a job,
 * then closes the window. OpenMmsWindow makes a fresh window on each call.
 */
#include "services/mms/w_sendmobilemms.h"

#include "core/DataModule.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "services/mms/MmsServices.h"
#include "services/mms/w_maineditmms.h"
#include "services/sms/ContactDrops.h"
#include "services/sms/SendControls.h"
#include "services/sms/SmsServices.h"
#include "services/sms/w_formselectcustomer.h"
#include "services/sms/w_sendmobilesms.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("企业彩信");

// Returns a new button owned by parent, with its object name set from a Latin-1 name.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

// Not a single-instance window: every opening has a window of its own.
TForm_sendmobilemms::TForm_sendmobilemms(QWidget* owner) : TToolWindow(QString(), owner)
{
    setObjectName(QStringLiteral("TForm_sendmobilemms"));
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Creates the resource folder, and any missing parents, before files are read from or built
    // against it; an existing folder is left as it is.
    QDir().mkpath(mms::ResourceFolder());
    auto* layout = new QVBoxLayout(this);

    const TNumberEntry numbers = AddNumberEntry(this, layout);
    Edit1 = numbers.Edit;
    SpeedButton1 = numbers.Pick;
    // The drop handler gets the addresses of Mode and Recipients rather than copies, so it works
    // on the values OpenMmsWindow assigns after construction.
    sms::AcceptContactDrops(Edit1, sms::TNumberField::Mobile, &Mode, &Recipients);

    auto* title = new QHBoxLayout;
    title->addWidget(new QLabel(QStringLiteral("彩信标题"), this));
    spSkinEdit1 = new QLineEdit(this);
    spSkinEdit1->setObjectName(QStringLiteral("spSkinEdit1"));
    spSkinEdit1->setMaxLength(100);
    title->addWidget(spSkinEdit1, 1);
    layout->addLayout(title);

    auto* preview = new QGroupBox(QStringLiteral("彩信预览"), this);
    auto* previewLayout = new QHBoxLayout(preview);
    PreviewView = new QLabel(preview);
    PreviewView->setObjectName(QStringLiteral("PreviewView"));
    PreviewView->setAlignment(Qt::AlignCenter);
    // The preview is half the composer's maximum picture size in each direction, and
    // ShowFirstFrame scales pictures to this size.
    PreviewView->setFixedSize(mms::TComposer::MaxWidth / 2, mms::TComposer::MaxHeight / 2);
    memo1 = new QPlainTextEdit(preview);
    memo1->setObjectName(QStringLiteral("memo1"));
    memo1->setReadOnly(true);
    previewLayout->addWidget(PreviewView);
    previewLayout->addWidget(memo1, 1);
    layout->addWidget(preview, 1);

    auto* labels = new QHBoxLayout;
    Label19 = new QLabel(this);
    Label19->setObjectName(QStringLiteral("Label19"));
    Label18 = new QLabel(this);
    Label18->setObjectName(QStringLiteral("Label18"));
    labels->addWidget(Label19);
    labels->addWidget(Label18);
    labels->addStretch(1);
    spSkinSpeedButton1 = Button(this, "spSkinSpeedButton1", QStringLiteral("新建/编辑彩信"));
    spSkinSpeedButton2 = Button(this, "spSkinSpeedButton2", QStringLiteral("从彩信库选择"));
    Button5 = Button(this, "Button5", QStringLiteral("清空"));
    labels->addWidget(spSkinSpeedButton1);
    labels->addWidget(spSkinSpeedButton2);
    labels->addWidget(Button5);
    layout->addLayout(labels);

    auto* at = new QHBoxLayout;
    const TSendTimeControls sendTime = MakeSendTimeControls(this);
    AtTimeEnable = sendTime.Enable;
    AtDate = sendTime.Date;
    AtTime = sendTime.Time;
    at->addWidget(AtTimeEnable);
    at->addWidget(AtDate);
    at->addWidget(AtTime);
    at->addStretch(1);
    layout->addLayout(at);

    auto* buttons = new QHBoxLayout;
    OkBtn = Button(this, "OkBtn", QStringLiteral("发送(&S)"));
    CancelBtn = Button(this, "CancelBtn", QStringLiteral("取消(&C)"));
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    resize(520, 460);

    connect(SpeedButton1, &QToolButton::clicked, this, &TForm_sendmobilemms::SpeedButton1Click);
    connect(spSkinSpeedButton1, &QPushButton::clicked, this, &TForm_sendmobilemms::spSkinSpeedButton1Click);
    connect(spSkinSpeedButton2, &QPushButton::clicked, this, &TForm_sendmobilemms::spSkinSpeedButton2Click);
    connect(Button5, &QPushButton::clicked, this, &TForm_sendmobilemms::Button5Click);
    connect(OkBtn, &QPushButton::clicked, this, &TForm_sendmobilemms::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QWidget::close);
    // Fills the size and frame labels for the still empty Parts before the window is first shown.
    UpdateSizeLabels();
}

void TForm_sendmobilemms::showEvent(QShowEvent* event)
{
    TToolWindow::showEvent(event);
    // m_shown lets FormShow run on the first show event only, not on later ones.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm_sendmobilemms::FormShow()
{
    // Writes the keys of the recipients handed in by OpenMmsWindow, joined by commas; with no
    // recipients the field is left empty.
    QStringList keys;
    for (const TRecipient& r : std::as_const(Recipients))
        keys << r.Key;
    Edit1->setText(keys.join(u','));
}

qint64 TForm_sendmobilemms::UpdateSizeLabels()
{
    // The byte count comes from mms::PartsSize and is also returned; the frame count comes from
    // mms::FrameCount.
    const qint64 size = mms::PartsSize(Parts);
    Label19->setText(QStringLiteral("彩信字节数：") + QString::number(size));
    Label18->setText(QStringLiteral("帧数：") + QString::number(mms::FrameCount(Parts)) +
                     QStringLiteral("帧"));
    return size;
}

bool TForm_sendmobilemms::LoadMmsFile(const QString& path)
{
    // Parts is cleared first, so a failed read leaves the window with no message rather than the
    // previous one.
    Parts.clear();
    const std::optional<mms::TMms> read = mms::ReadMms(path, mms::ResourceFolder());
    if (!read)
        return false;
    // Without a client the sound formats are passed as an empty string.
    Parts = mms::PartsOf(*read, path, QvClient ? QvClient->SoundFormats : QString());
    return true;
}

void TForm_sendmobilemms::ShowFirstFrame()
{
    QImage picture;
    QString text;
    // Only more than two parts count as a frame to show; with two or fewer the picture is removed
    // and the text emptied. The picture comes from the first Media part and the text from the
    // first Text part, each searched on its own.
    if (Parts.size() > 2) {
        for (const mms::TMMSRecord& part : std::as_const(Parts))
            if (part.Kind == mms::TMMSRecord::Media) {
                // An empty Value on the first media part leaves the picture null, and the search
                // still stops at that part.
                if (!part.Value.isEmpty())
                    picture = QImage(part.Value);
                break;
            }
        for (const mms::TMMSRecord& part : std::as_const(Parts))
            if (part.Kind == mms::TMMSRecord::Text) {
                text = part.Value;
                break;
            }
    }
    // Scaled to the fixed preview size with the aspect ratio kept, so a 400x200 picture in a
    // 200x200 view becomes 200x100.
    PreviewView->setPixmap(
        picture.isNull() ? QPixmap()
                         : QPixmap::fromImage(picture.scaled(PreviewView->size(), Qt::KeepAspectRatio)));
    memo1->setPlainText(text);
}

void TForm_sendmobilemms::SpeedButton1Click()
{
    // When ChooseRecipients returns false the number field is left as it was.
    if (!ChooseRecipients(this, Mode, Recipients))
        return;
    // The field is replaced, not appended to, with the mobile numbers of the chosen recipients.
    Edit1->setText(MobileNumbersOf(Recipients).join(u','));
}

void TForm_sendmobilemms::spSkinSpeedButton2Click()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("从彩信库选择"), mms::MmsFolder(),
                                                      QStringLiteral("彩信文件类型(*.mms *.3gp)"));
    if (file.isEmpty())
        return;
    Parts.clear();
    // The suffix is compared in lower case, so ".3GP" is also taken as a video; video parts get no
    // picture or text preview.
    if (QFileInfo(file).suffix().toLower() == QLatin1String("3gp")) {
        Parts = mms::VideoParts(file);
        UpdateSizeLabels();
        PreviewView->clear();
        memo1->clear();
        return;
    }
    // The labels are still updated on failure so they show the cleared Parts.
    if (!LoadMmsFile(file)) {
        UpdateSizeLabels();
        TSkinMessage::Show(this, QStringLiteral("彩信文件无效，请重新选择或编辑"));
        return;
    }
    ShowFirstFrame();
    UpdateSizeLabels();
}

void TForm_sendmobilemms::spSkinSpeedButton1Click()
{
    // Video parts are never handed to the editor.
    if (mms::IsVideo(Parts)) {
        TSkinMessage::Show(this, QStringLiteral("此文件不允许编辑"));
        return;
    }
    // The editor is modal and lives on the stack. It gets the user id as its file prefix, a copy
    // of the parts, the sound formats, and the size limit as text. Label_limit is used here
    // without a null check, so the editor's constructor must create it.
    TForm_maineditmms editor(this);
    editor.FilePrefix = QvClient ? QvClient->UserId : QString();
    editor.Parts = Parts;
    editor.SoundFilter = QvClient ? QvClient->SoundFormats : QString();
    editor.Label_limit->setText(QString::number(QvClient ? QvClient->MmsSizeLimit : 0));
    editor.exec();
    // An empty ResultFile means the editor wrote nothing, and the current parts stay.
    if (editor.ResultFile.isEmpty())
        return;
    // The labels are refreshed whether or not the written file could be read.
    if (LoadMmsFile(editor.ResultFile))
        ShowFirstFrame();
    UpdateSizeLabels();
}

void TForm_sendmobilemms::Button5Click()
{
    // Empties the whole message: parts, labels, picture and text.
    Parts.clear();
    UpdateSizeLabels();
    PreviewView->clear();
    memo1->clear();
}

void TForm_sendmobilemms::OkBtnClick()
{
    mms::TMmsSendForm form;
    // Without a session to post through the window is as good as offline.
    form.Offline = !QvClient || QvClient->Status == 1 || !TForm_sendmobilesms::PostJob;
    form.Numbers = Edit1->text();
    form.Title = spSkinEdit1->text();
    form.Parts = Parts;
    form.Limit = QvClient ? QvClient->MmsSizeLimit : 0;
    form.Scheduled = AtTimeEnable->isChecked();
    form.At = QDateTime(AtDate->date(), AtTime->time());
    form.Now = AppClock().now();
    // The labels are refreshed before the check so they show the size being checked.
    UpdateSizeLabels();
    const mms::TMmsSendCheck check = mms::CheckMmsSend(form);
    // A non-empty Message means the check failed. Focus then moves to the field it names;
    // TFocus::Text maps to the title edit here.
    if (!check.Message.isEmpty()) {
        TSkinMessage::Show(this, check.Message);
        if (check.Focus == sms::TFocus::Numbers)
            Edit1->setFocus();
        else if (check.Focus == sms::TFocus::Text)
            spSkinEdit1->setFocus();
        return;
    }
    QString error;
    // On failure no job comes back; the error text is shown and the window stays open.
    std::unique_ptr<TQvMassSendActionExtend> job =
        mms::BuildMmsJob(QvClient, form, check, QvClient->UserId, mms::ResourceFolder(), &error);
    if (!job) {
        TSkinMessage::Show(this, error);
        return;
    }
    // The job is moved into sms::PostJob, which takes ownership, and then the window closes.
    sms::PostJob(std::move(job));
    close();
}

// Mode and Recipients are set before show, so FormShow on the first show fills the numbers from
// them.
QWidget* OpenMmsWindow(QWidget* owner, const QString& mode, const TRecipientList& recipients)
{
    auto* window = new TForm_sendmobilemms(owner);
    window->Mode = mode;
    window->Recipients = recipients;
    window->show();
    return window;
}
