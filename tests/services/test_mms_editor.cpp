// The MMS editor as the user drives it: a picture cut in the crop dialog, a text, seconds and a
// sound, saved and loaded back as the same frames; the size against the limit; the preview on
// the program's clock; the sound window. Sounds go to a fake player (no audio device here).
#include "platform/Clock.h"
#include "services/mms/SelectionView.h"
#include "services/mms/SoundPlayer.h"
#include "services/mms/w_Editmmspic.h"
#include "services/mms/w_editmmswav.h"
#include "services/mms/w_maineditmms.h"
#include "tests/support/client/ModalAnswers.h"
#include "tests/support/client/ProgramFolder.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct TFakePlayer final : mms::ISoundPlayer {
    QStringList* played;
    int* stops;
    TFakePlayer(QStringList* p, int* s) : played(p), stops(s) {}
    void Play(const QString& path) override { *played << path; }
    void Stop() override { ++*stops; }
    qint64 Duration() const override { return 65'000; }
};

// A program folder of its own, the dialogs answered by the test, sounds to a fake player.
struct MmsEditor : ::testing::Test {
    clienttest::TProgramFolder folder;
    QStringList played;
    int stops = 0;
    QString openAnswer;
    QString saveAnswer;
    // Answers another dialog (the cut of a picture, the sound window): its result.
    std::function<int(QDialog&)> run;
    const decltype(mms::MakeSoundPlayer) player = mms::MakeSoundPlayer;
    clienttest::TModalAnswers answers{[this](QWidget* window) {
        if (auto* files = qobject_cast<QFileDialog*>(window))
            clienttest::AnswerFileDialog(
                files, {files->acceptMode() == QFileDialog::AcceptSave ? saveAnswer : openAnswer});
        else if (auto* dialog = qobject_cast<QDialog*>(window); dialog && run) {
            const int result = run(*dialog);
            if (dialog->isVisible())
                dialog->done(result);
        }
    }};

    void SetUp() override
    {
        ASSERT_TRUE(folder.Enter());
        mms::MakeSoundPlayer = [this] {
            return std::unique_ptr<mms::ISoundPlayer>(std::make_unique<TFakePlayer>(&played, &stops));
        };
    }
    void TearDown() override
    {
        mms::MakeSoundPlayer = player;
        SetAppClock(nullptr);
    }

    QString File(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.home.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QString Picture(const QString& name, QSize size, Qt::GlobalColor colour)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = folder.home.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
};

QStringList TempJpegs()
{
    return QDir::temp().entryList({QStringLiteral("mms-*.jpg")}, QDir::Files);
}

} // namespace

TEST_F(MmsEditor, ComposedFramesSaveAndLoadBackTheSame)
{
    const QStringList tempBefore = TempJpegs();
    auto editor = std::make_unique<TForm_maineditmms>(nullptr);
    editor->FilePrefix = QStringLiteral("1001");
    editor->SoundFilter = QStringLiteral("*.wav;*.mid");
    editor->show();

    // Frame 1: a 400 x 300 picture, a selection of 380 x 200 cut and brought within 320 wide.
    openAnswer = Picture(QStringLiteral("photo.png"), QSize(400, 300), Qt::red);
    run = [](QDialog& dialog) {
        auto* cut = qobject_cast<TForm_Editmmspic*>(&dialog);
        EXPECT_NE(cut, nullptr);
        if (!cut)
            return int(QDialog::Rejected);
        EXPECT_EQ(cut->SourceView->Picture().size(), QSize(400, 300));
        cut->SourceView->SetSelection(QRect(10, 20, 380, 200));
        EXPECT_GT(cut->Label_size->text().toLongLong(), 0);
        cut->memo1->setPlainText(QStringLiteral("第一行\n第二行"));
        cut->Button9->click();
        return dialog.result();
    };
    editor->spSkinButton1->click();
    const mms::TComposer::TSlot& first = editor->Composer.Frame(1);
    EXPECT_EQ(first.Picture.size(), QSize(320, 200));
    EXPECT_EQ(first.Text, QStringLiteral("第一行\n第二行"));
    EXPECT_EQ(editor->Label_picsize->text(), QString::number(first.PictureSize));
    EXPECT_GT(first.PictureSize, 0);
    editor->SecondSize->setValue(4);
    // The cut pictures went through temporary files that are gone again.
    EXPECT_EQ(TempJpegs(), tempBefore);

    // Frame 3 holds a text only; frame 2 nothing (left out of the file).
    editor->spSkinButton6->click();
    editor->spSkinButton6->click();
    EXPECT_EQ(editor->Label_currentpage->text(), QStringLiteral("3  帧"));
    editor->Composer.Frame(3).Text = QStringLiteral("只有文字");
    editor->SecondSize->setValue(2);

    // The sound: played in the sound window, counted in the total.
    openAnswer = File(QStringLiteral("sounds/ring.wav"), QByteArray(300, 's'));
    run = [](QDialog& dialog) {
        auto* sound = qobject_cast<TForm_editmmswav*>(&dialog);
        EXPECT_NE(sound, nullptr);
        if (sound) {
            EXPECT_EQ(sound->Label4->text(), QStringLiteral("300"));
            sound->Timer1Timer();
            EXPECT_EQ(sound->Label2->text(), QStringLiteral("01:05"));
            sound->Button1->click();
        }
        return int(QDialog::Accepted);
    };
    editor->Button4->click();
    EXPECT_EQ(played, QStringList{openAnswer});
    EXPECT_GE(stops, 1); // "返回" stops the sound window's player
    EXPECT_EQ(editor->Label_voicesize->text(), QStringLiteral("300"));
    const qint64 total = first.PictureSize + 300;
    EXPECT_EQ(editor->Label_totelsize->text(), QString::number(total));

    // At the limit the total shows black, one byte over red.
    editor->Label_limit->setText(QString::number(total));
    editor->UpdateTotalSize();
    EXPECT_TRUE(editor->Label_totelsize->styleSheet().contains(QStringLiteral("black")));
    editor->Label_limit->setText(QString::number(total - 1));
    editor->UpdateTotalSize();
    EXPECT_TRUE(editor->Label_totelsize->styleSheet().contains(QStringLiteral("red")));

    // Saved under a name without extension: ".mms" is appended and the editor closes with it.
    saveAnswer = folder.home.filePath(QStringLiteral("mms/问候"));
    editor->Button7->click();
    const QString saved = folder.home.filePath(QStringLiteral("mms/问候.mms"));
    EXPECT_EQ(editor->ResultFile, saved) << editor->ResultFile.toStdString();
    EXPECT_EQ(editor->result(), int(QDialog::Accepted));
    ASSERT_TRUE(QFileInfo::exists(saved));

    // A second editor loads it from the MMS library: the same frames.
    auto loaded = std::make_unique<TForm_maineditmms>(nullptr);
    loaded->show();
    openAnswer = saved;
    loaded->Button6->click();
    const mms::TComposer::TSlot& again = loaded->Composer.Frame(1);
    EXPECT_EQ(again.Picture.size(), first.Picture.size());
    EXPECT_EQ(again.Text, QStringLiteral("第一行\r\n第二行"));
    EXPECT_EQ(again.Seconds, 4);
    EXPECT_EQ(loaded->Composer.Frame(2).Text, QStringLiteral("只有文字"));
    EXPECT_EQ(loaded->Composer.Frame(2).Seconds, 2);
    EXPECT_TRUE(loaded->Composer.Frame(2).Picture.isNull());
    const QString resources = QDir(folder.home.filePath(QStringLiteral("mms/资源文件"))).absolutePath();
    EXPECT_EQ(QFileInfo(loaded->Composer.Sound()).absoluteFilePath(),
              QDir(resources).filePath(QStringLiteral("1001问候wav.wav")));
    EXPECT_EQ(loaded->Label_voicesize->text(), QStringLiteral("300"));
    EXPECT_EQ(loaded->Label_currentpage->text(), QStringLiteral("1  帧"));

    // "取消" returns no file; the files written before stay.
    loaded->Button9->click();
    EXPECT_TRUE(loaded->ResultFile.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(saved));
}

TEST_F(MmsEditor, PreviewFollowsTheClockAndStops)
{
    TManualClock clock;
    SetAppClock(&clock);
    auto editor = std::make_unique<TForm_maineditmms>(nullptr);
    editor->show();
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::green);
    editor->Composer.SetPicture(1, picture);
    editor->Composer.Frame(1).Text = QStringLiteral("一");
    editor->Composer.Frame(1).Seconds = 2;
    editor->Composer.Frame(3).Text = QStringLiteral("三");
    editor->Composer.Frame(3).Seconds = 1;
    editor->Composer.Frame(4).Text = QStringLiteral("零秒"); // shown for no time at all
    editor->Composer.Frame(4).Seconds = 0;
    editor->Composer.SetSound(File(QStringLiteral("a.wav"), "wave"));

    editor->Button1->click();
    EXPECT_EQ(editor->Button1->text(), QStringLiteral("停止"));
    EXPECT_TRUE(editor->PreviewTimer->isActive());
    EXPECT_EQ(played.size(), 1);
    EXPECT_EQ(editor->Memolarge->toPlainText(), QStringLiteral("一"));
    clock.advance(1999);
    editor->PreviewTick();
    EXPECT_EQ(editor->Memolarge->toPlainText(), QStringLiteral("一"));
    clock.advance(1);
    editor->PreviewTick();
    EXPECT_EQ(editor->Memolarge->toPlainText(), QStringLiteral("三"));
    clock.advance(1000);
    editor->PreviewTick();
    EXPECT_EQ(editor->Button1->text(), QStringLiteral("预览"));
    EXPECT_FALSE(editor->PreviewTimer->isActive());
    EXPECT_EQ(stops, 0); // the sound plays on after the last frame

    // "停止" ends a running preview and its sound; closing the window ends one too.
    editor->Button1->click();
    editor->Button1->click();
    EXPECT_EQ(editor->Button1->text(), QStringLiteral("预览"));
    EXPECT_TRUE(editor->StopPreview);
    EXPECT_EQ(stops, 1);
    editor->Button1->click();
    editor->close();
    EXPECT_TRUE(editor->StopPreview);
    EXPECT_FALSE(editor->PreviewTimer->isActive());
}

// The colour a preview shows in its middle.
QColor ShownColour(QWidget* view)
{
    return view->grab().toImage().pixelColor(view->width() / 2, view->height() / 2);
}

TEST_F(MmsEditor, PreviewsShowPicturesInTheirColours)
{
    // The picture dialog's preview of the cut, from a file in colour.
    openAnswer = Picture(QStringLiteral("red.png"), QSize(200, 150), Qt::red);
    QColor cut;
    run = [&cut](QDialog& dialog) {
        auto* picture = qobject_cast<TForm_Editmmspic*>(&dialog);
        if (!picture)
            return int(QDialog::Rejected);
        picture->show();
        cut = ShownColour(picture->PreviewView);
        picture->Button9->click();
        return dialog.result();
    };
    auto editor = std::make_unique<TForm_maineditmms>(nullptr);
    editor->show();
    editor->spSkinButton1->click();
    EXPECT_GT(cut.red(), 200) << cut.name().toStdString();
    EXPECT_LT(cut.green(), 60) << cut.name().toStdString();
    // The editor's preview of the frame.
    editor->SelectFrame(1);
    const QColor frame = ShownColour(editor->PreviewView);
    EXPECT_GT(frame.red(), 200) << frame.name().toStdString();
    EXPECT_LT(frame.green(), 60) << frame.name().toStdString();
}

TEST_F(MmsEditor, FramesClearAndSoundClears)
{
    auto editor = std::make_unique<TForm_maineditmms>(nullptr);
    editor->show();
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    editor->Composer.SetPicture(2, picture);
    editor->Composer.Frame(2).Text = QStringLiteral("二");
    editor->Composer.SetSound(File(QStringLiteral("a.wav"), QByteArray(10, 'w')));
    editor->SelectFrame(2);
    EXPECT_FALSE(editor->PreviewView->pixmap().isNull());
    EXPECT_EQ(editor->UpdateTotalSize(), editor->Composer.Frame(2).PictureSize + 10);

    editor->ClearPicture(2);
    EXPECT_TRUE(editor->PreviewView->pixmap().isNull());
    EXPECT_EQ(editor->Label_totelsize->text(), QStringLiteral("10"));
    editor->ClearText(2);
    EXPECT_TRUE(editor->Memolarge->toPlainText().isEmpty());
    editor->Button2->click();
    EXPECT_EQ(editor->Label_voicesize->text(), QStringLiteral("0"));
    EXPECT_EQ(editor->Label_totelsize->text(), QStringLiteral("0"));

    // "<<" from frame 1 goes to frame 10.
    editor->SelectFrame(1);
    editor->Button3->click();
    EXPECT_EQ(editor->spSkinButton5->text(), QStringLiteral("10"));
}
