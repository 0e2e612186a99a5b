/*
 * The MMS editor dialog holds up to MaxFrames frames in a TComposer, each with a picture, text and
 * seconds, plus one sound. It is filled either from Parts on the first show or from an .mms file.
 * Each change refreshes the thumbnail, the current-frame view and the total size against the
 * limit. Preview runs a TPreview on AppClock with a PreviewTickMs timer and plays the sound; any
 * save, cancel or close stops it. Saving writes the composer's draft to an .mms file and leaves
 * its path in ResultFile, and rejecting clears ResultFile.
 */
#include "services/mms/w_maineditmms.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/ui/ClickFilter.h"
#include "services/mms/SoundPlayer.h"
#include "services/mms/w_Editmmspic.h"
#include "services/mms/w_editmmswav.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One caption per frame. The frame loop indexes this array up to MaxFrames, so it needs at least
// that many entries.
const char* const kPages[] = {"第一页", "第二页", "第三页", "第四页", "第五页",
                              "第六页", "第七页", "第八页", "第九页", "第十页"};

// How often a running preview looks at the clock.
constexpr int PreviewTickMs = 200;

// Gives the size in bytes as text, or "0" for an empty path, a missing file or a directory.
QString SizeOf(const QString& path)
{
    const QFileInfo info(path);
    return QString::number(!path.isEmpty() && info.isFile() ? info.size() : 0);
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QLabel* Value(QWidget* parent, const char* name, const QString& text = QStringLiteral("0"))
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

// The sound player is made once per editor through MakeSoundPlayer, so a test can supply its own.
TForm_maineditmms::TForm_maineditmms(QWidget* owner) : QDialog(owner), SoundPlayer(mms::MakeSoundPlayer())
{
    setObjectName(QStringLiteral("TForm_maineditmms"));
    setWindowTitle(QStringLiteral("编辑彩信"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;

    auto* previewBox = new QGroupBox(QStringLiteral("彩信预览"), this);
    auto* previewLayout = new QVBoxLayout(previewBox);
    PreviewView = Value(previewBox, "PreviewView", QString());
    PreviewView->setAlignment(Qt::AlignCenter);
    // The large view is fixed at the composer's largest frame size.
    PreviewView->setFixedSize(mms::TComposer::MaxWidth, mms::TComposer::MaxHeight);
    previewLayout->addWidget(PreviewView);
    Memolarge = new QPlainTextEdit(previewBox);
    Memolarge->setObjectName(QStringLiteral("Memolarge"));
    Memolarge->setReadOnly(true);
    previewLayout->addWidget(Memolarge);
    top->addWidget(previewBox);

    auto* side = new QGridLayout;
    int row = 0;
    auto addRow = [&](const QString& caption, QWidget* value) {
        side->addWidget(new QLabel(caption, this), row, 0);
        side->addWidget(value, row++, 1);
    };
    Label_limit = Value(this, "Label_limit");
    addRow(QStringLiteral("彩信允许发送大小字节"), Label_limit);
    Label_totelsize = Value(this, "Label_totelsize");
    addRow(QStringLiteral("当前彩信大小(近似)："), Label_totelsize);
    Label_voicesize = Value(this, "Label_voicesize");
    addRow(QStringLiteral("声音大小："), Label_voicesize);
    Label_picsize = Value(this, "Label_picsize");
    addRow(QStringLiteral("当前帧图片大小："), Label_picsize);
    Label_currentpage = Value(this, "Label_currentpage", QStringLiteral("1  帧"));
    addRow(QStringLiteral("当前显示帧为第："), Label_currentpage);
    SecondSize = new QSpinBox(this);
    SecondSize->setObjectName(QStringLiteral("SecondSize"));
    // Seconds are limited to 1..MaxSeconds; ShowFrame clamps a loaded frame's value into the same
    // range.
    SecondSize->setRange(1, mms::MaxSeconds);
    SecondSize->setValue(1);
    SecondSize->setSuffix(QStringLiteral(" 秒"));
    addRow(QStringLiteral("本帧播放时间长度："), SecondSize);
    auto* stepper = new QHBoxLayout;
    Button3 = Button(this, "Button3", QStringLiteral("<<"));
    spSkinButton5 = Button(this, "spSkinButton5", QStringLiteral("1"));
    spSkinButton6 = Button(this, "spSkinButton6", QStringLiteral(">>"));
    stepper->addWidget(Button3);
    stepper->addWidget(spSkinButton5);
    stepper->addWidget(spSkinButton6);
    side->addLayout(stepper, row++, 0, 1, 2);
    spSkinButton1 = Button(this, "spSkinButton1", QStringLiteral("编辑图片和文字"));
    Button4 = Button(this, "Button4", QStringLiteral("选择铃声"));
    Button2 = Button(this, "Button2", QStringLiteral("清除铃声"));
    Button6 = Button(this, "Button6", QStringLiteral("彩信库"));
    Button1 = Button(this, "Button1", QStringLiteral("预览"));
    side->addWidget(spSkinButton1, row++, 0, 1, 2);
    side->addWidget(Button4, row, 0);
    side->addWidget(Button2, row++, 1);
    side->addWidget(Button6, row, 0);
    side->addWidget(Button1, row++, 1);
    side->setRowStretch(row, 1);
    top->addLayout(side);
    layout->addLayout(top);

    auto* frames = new QGridLayout;
    for (int i = 0; i < mms::MaxFrames; ++i) {
        const int frame = i + 1;
        QLabel* page = Value(this, "", QString::fromUtf8(kPages[i]));
        // Object names keep a fixed numbering: captions start at spSkinStdLabel8, and the
        // thumbnails are Panel1 upward.
        page->setObjectName(QStringLiteral("spSkinStdLabel%1").arg(8 + i));
        page->setAlignment(Qt::AlignCenter);
        PageLabels[size_t(i)] = page;
        QLabel* view = Value(this, "", QString());
        view->setObjectName(QStringLiteral("Panel%1").arg(frame));
        view->setFixedSize(64, 48);
        view->setFrameShape(QFrame::Box);
        view->setAlignment(Qt::AlignCenter);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        FrameViews[size_t(i)] = view;
        frames->addWidget(page, 0, i);
        frames->addWidget(view, 1, i);
        // A click on either the caption or the thumbnail selects that frame. The frame number is
        // 1-based and captured by value.
        TClickFilter::Install(page, [this, frame] { SelectFrame(frame); });
        TClickFilter::Install(view, [this, frame] { SelectFrame(frame); });
        // The context menu acts on the frame under the cursor, not on the current frame.
        connect(view, &QWidget::customContextMenuRequested, this, [this, view, frame](const QPoint& at) {
            QMenu menu(this);
            connect(menu.addAction(QStringLiteral("清除图片")), &QAction::triggered, this,
                    [this, frame] { ClearPicture(frame); });
            connect(menu.addAction(QStringLiteral("清除文字")), &QAction::triggered, this,
                    [this, frame] { ClearText(frame); });
            menu.exec(view->mapToGlobal(at));
        });
    }
    layout->addLayout(frames);

    auto* buttons = new QHBoxLayout;
    Button7 = Button(this, "Button7", QStringLiteral("保存"));
    Button8 = Button(this, "Button8", QStringLiteral("确定"));
    Button9 = Button(this, "Button9", QStringLiteral("取消"));
    buttons->addStretch(1);
    buttons->addWidget(Button7);
    buttons->addWidget(Button8);
    buttons->addWidget(Button9);
    layout->addLayout(buttons);

    PreviewTimer = new QTimer(this);
    PreviewTimer->setInterval(PreviewTickMs);
    connect(PreviewTimer, &QTimer::timeout, this, &TForm_maineditmms::PreviewTick);
    // Every spin change writes straight into the current frame, including the setValue that
    // ShowFrame makes.
    connect(SecondSize, &QSpinBox::valueChanged, this,
            [this](int seconds) { Composer.Frame(Composer.Current()).Seconds = seconds; });
    // Previous and Next move within the composer, and the view follows through ShowFrame.
    connect(Button3, &QPushButton::clicked, this, [this] {
        Composer.Previous();
        ShowFrame();
    });
    connect(spSkinButton6, &QPushButton::clicked, this, [this] {
        Composer.Next();
        ShowFrame();
    });
    connect(spSkinButton1, &QPushButton::clicked, this, &TForm_maineditmms::EditPicture);
    connect(Button4, &QPushButton::clicked, this, &TForm_maineditmms::ChooseSound);
    connect(Button2, &QPushButton::clicked, this, &TForm_maineditmms::ClearSound);
    connect(Button6, &QPushButton::clicked, this, &TForm_maineditmms::LoadMmsFile);
    connect(Button1, &QPushButton::clicked, this, &TForm_maineditmms::Preview);
    connect(Button7, &QPushButton::clicked, this, &TForm_maineditmms::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TForm_maineditmms::Button8Click);
    connect(Button9, &QPushButton::clicked, this, &TForm_maineditmms::Button9Click);
}

TForm_maineditmms::~TForm_maineditmms()
{
    if (SoundPlayer)
        SoundPlayer->Stop();
}

void TForm_maineditmms::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormShow runs only on the first show, so hiding and showing again does not reload Parts over
    // the edits.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm_maineditmms::FormShow()
{
    StopPreview = false;
    if (!Parts.isEmpty()) {
        // The send window's parts: the sound, then picture, text and seconds per frame, the
        // file last.
        mms::TMms mms;
        // The first entry is the sound, which may be empty.
        mms.Sound = Parts.front().Value;
        // Frame n reads its picture, text and seconds from positions 3n-2, 3n-1 and 3n. The loop
        // stops before the last entry (the file) and after MaxFrames. For example, with 8 parts n
        // runs 1 and 2 (6 < 7), and n = 3 stops because 9 is not below 7.
        for (qsizetype n = 1; 3 * n < Parts.size() - 1 && n <= mms::MaxFrames; ++n)
            mms.Frames << mms::TFrame{Parts[3 * n - 2].Value, Parts[3 * n - 1].Value,
                                      Parts[3 * n].Value.toInt()};
        Composer.Load(mms);
        Label_voicesize->setText(SizeOf(Composer.Sound()));
    }
    for (int frame = 1; frame <= mms::MaxFrames; ++frame)
        RefreshFrameView(frame);
    UpdateTotalSize();
    // Selecting frame 1 shows it and sets the spin box, which writes its value back into the
    // frame.
    SelectFrame(1);
}

void TForm_maineditmms::SelectFrame(int frame)
{
    Composer.Select(frame);
    ShowFrame();
}

void TForm_maineditmms::ShowPicture(const QImage& picture)
{
    PreviewView->setPixmap(
        picture.isNull() ? QPixmap()
                         : QPixmap::fromImage(picture.scaled(PreviewView->size(), Qt::KeepAspectRatio)));
}

void TForm_maineditmms::ShowFrame()
{
    const int current = Composer.Current();
    mms::TComposer::TSlot& slot = Composer.Frame(current);
    // What the field shows is what the frame holds.
    slot.Seconds = std::clamp(slot.Seconds, 1, mms::MaxSeconds);
    ShowPicture(slot.Picture);
    Label_picsize->setText(QString::number(slot.PictureSize));
    Memolarge->setPlainText(slot.Text);
    SecondSize->setValue(slot.Seconds);
    Label_currentpage->setText(QString::number(current) + QStringLiteral("  帧"));
    spSkinButton5->setText(QString::number(current));
    // Only the current frame's caption is red.
    for (int i = 0; i < mms::MaxFrames; ++i)
        PageLabels[size_t(i)]->setStyleSheet(i + 1 == current ? QStringLiteral("color: red;")
                                                              : QStringLiteral("color: black;"));
}

void TForm_maineditmms::RefreshFrameView(int frame)
{
    QLabel* view = FrameViews[size_t(frame - 1)];
    const QImage& picture = Composer.Frame(frame).Picture;
    view->setPixmap(picture.isNull()
                        ? QPixmap()
                        : QPixmap::fromImage(picture.scaled(view->size(), Qt::IgnoreAspectRatio)));
}

qint64 TForm_maineditmms::Limit() const
{
    // The limit is read back from its label. Empty or non-numeric text gives 0, which shows any
    // positive total in red.
    return Label_limit->text().trimmed().toLongLong();
}

qint64 TForm_maineditmms::UpdateTotalSize()
{
    // Composer.Total is asked again on each call, and the label turns red when the total exceeds
    // Limit.
    const qint64 total = Composer.Total();
    Label_totelsize->setText(QString::number(total));
    Label_totelsize->setStyleSheet(total > Limit() ? QStringLiteral("color: red;")
                                                   : QStringLiteral("color: black;"));
    return total;
}

void TForm_maineditmms::ClearPicture(int frame)
{
    Composer.ClearPicture(frame);
    RefreshFrameView(frame);
    // The large view is redrawn only if the cleared frame is the one shown.
    if (frame == Composer.Current())
        ShowFrame();
    UpdateTotalSize();
}

void TForm_maineditmms::ClearText(int frame)
{
    Composer.ClearText(frame);
    if (frame == Composer.Current())
        Memolarge->clear();
}

void TForm_maineditmms::EditPicture()
{
    const int current = Composer.Current();
    mms::TComposer::TSlot& slot = Composer.Frame(current);
    TForm_Editmmspic dialog(this);
    dialog.memo1->setPlainText(slot.Text);
    // A frame without a picture asks for a file first. Cancelling, or an unreadable file, returns
    // at once and leaves the frame untouched.
    if (slot.Picture.isNull()) {
        const QString file = mms::AskPicture(this);
        const QImage picture = file.isEmpty() ? QImage() : QImage(file);
        if (picture.isNull())
            return;
        dialog.SetSource(picture);
    } else {
        dialog.SetSource(slot.Picture);
    }
    if (dialog.exec() == QDialog::Accepted) {
        slot.Text = dialog.memo1->toPlainText();
        // An accepted dialog always replaces the text, but replaces the picture only when the JPEG
        // round trip produced one.
        if (!dialog.Result.isNull()) {
            slot.Picture = dialog.Result;
            slot.PictureSize = dialog.ResultSize;
        }
        RefreshFrameView(current);
    }
    // Size and view are refreshed on a cancelled dialog too.
    UpdateTotalSize();
    ShowFrame();
}

void TForm_maineditmms::ChooseSound()
{
    // SoundFilter's ';' separators become spaces for the dialog filter: "*.wav;*.mid" gives "*.wav
    // *.mid".
    const QString pattern = QString(SoundFilter).replace(u';', u' ');
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("选择铃声"), QString(),
                                                      QStringLiteral("声音文件(%1)").arg(pattern));
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    // The sound is set before the playback window opens, so returning from that window keeps the
    // choice.
    Composer.SetSound(file);
    Label_voicesize->setText(SizeOf(file));
    UpdateTotalSize();
    TForm_editmmswav sound(this);
    sound.Play(file, Composer.SoundSize());
    // The window is modal: the editor waits until the user returns from the sound window.
    sound.exec();
}

void TForm_maineditmms::ClearSound()
{
    Composer.ClearSound();
    Label_voicesize->setText(QStringLiteral("0"));
    UpdateTotalSize();
}

void TForm_maineditmms::LoadMmsFile()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("彩信库"), mms::MmsFolder(),
                                                      QStringLiteral("彩信文件类型(*.mms)"));
    if (file.isEmpty())
        return;
    QString error;
    const std::optional<mms::TMms> read = mms::ReadMms(file, mms::ResourceFolder(), &error);
    // A read failure shows the error and leaves the composer as it was.
    if (!read) {
        TSkinMessage::Show(this, error);
        return;
    }
    Composer.Load(*read);
    Label_voicesize->setText(SizeOf(Composer.Sound()));
    for (int frame = 1; frame <= mms::MaxFrames; ++frame)
        RefreshFrameView(frame);
    UpdateTotalSize();
    SelectFrame(1);
}

void TForm_maineditmms::Preview()
{
    // Button1's caption holds the state: while it reads the stop caption, a press stops the
    // running preview.
    if (Button1->text() == QStringLiteral("停止")) {
        StopRunningPreview();
        return;
    }
    Button1->setText(QStringLiteral("停止"));
    StopPreview = false;
    const QString sound = Composer.Sound();
    // The sound plays only when a file exists at that path and a player was made.
    if (!sound.isEmpty() && QFileInfo(sound).isFile() && SoundPlayer)
        SoundPlayer->Play(sound);
    // Resetting the shown frame makes the first tick draw, even if it is the same frame as before.
    m_previewFrame = 0;
    m_preview.Start(Composer, AppClock().msecs());
    PreviewTimer->start();
    // An immediate tick shows the first frame without waiting one interval. With no frame that has
    // content, the preview ends at once.
    PreviewTick();
}

void TForm_maineditmms::PreviewTick()
{
    // StopPreview forces the end path. FrameAt gives 0 once the clock passes the last end time,
    // and also empties the preview.
    const int frame = StopPreview ? 0 : m_preview.FrameAt(AppClock().msecs());
    if (frame == 0) {
        // Over: the sound plays on.
        PreviewTimer->stop();
        m_preview.Stop();
        m_previewFrame = 0;
        Button1->setText(QStringLiteral("预览"));
        return;
    }
    // The view is redrawn only when the due frame changes, not on every tick.
    if (frame == m_previewFrame)
        return;
    m_previewFrame = frame;
    const mms::TComposer::TSlot& slot = Composer.Frame(frame);
    Memolarge->setPlainText(slot.Text);
    ShowPicture(slot.Picture);
}

void TForm_maineditmms::StopRunningPreview()
{
    Button1->setText(QStringLiteral("预览"));
    // Unlike the natural end in PreviewTick, stopping here also stops the sound.
    StopPreview = true;
    PreviewTimer->stop();
    m_preview.Stop();
    m_previewFrame = 0;
    if (SoundPlayer)
        SoundPlayer->Stop();
}

bool TForm_maineditmms::SaveToMmsFile(const QString& path)
{
    QString error;
    // Saves the composer's Draft with FilePrefix. On failure the error text is shown and the
    // dialog stays open.
    if (mms::SaveMms(Composer.Draft(), path, mms::ResourceFolder(), FilePrefix, &error))
        return true;
    TSkinMessage::Show(this, error);
    return false;
}

void TForm_maineditmms::Button7Click()
{
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("保存"), mms::MmsFolder(),
                                                        QStringLiteral("彩信文件类型(*.mms)"));
    if (chosen.isEmpty())
        return;
    // The chosen name passes through TComposer::WithExtension before saving, and that path becomes
    // ResultFile.
    const QString path = mms::TComposer::WithExtension(chosen);
    if (!SaveToMmsFile(path))
        return;
    ResultFile = path;
    StopRunningPreview();
    accept();
}

void TForm_maineditmms::Button8Click()
{
    // OK saves without asking, in MmsFolder, under a name built from the clock's month, day, hour,
    // minute and second.
    const QString path = mms::MmsFolder() + QStringLiteral("临时") +
                         AppClock().now().toString(QStringLiteral("MMddHHmmss")) + QStringLiteral(".mms");
    if (!SaveToMmsFile(path))
        return;
    ResultFile = path;
    StopRunningPreview();
    accept();
}

void TForm_maineditmms::Button9Click()
{
    reject();
}

// Every way out through reject, Button9 included, clears ResultFile, so the caller gets no file.
void TForm_maineditmms::reject()
{
    ResultFile.clear();
    StopRunningPreview();
    QDialog::reject();
}

void TForm_maineditmms::closeEvent(QCloseEvent* event)
{
    // Closing the window also stops the preview and the sound.
    StopRunningPreview();
    QDialog::closeEvent(event);
}
