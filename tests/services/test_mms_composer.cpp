// The MMS being composed: frame choice, the running size against the limit, a file loaded over
// what the editor holds, save names and the bound of a cut picture.
#include "services/mms/MmsComposer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A solid-colour RGB32 picture of the given size; the tests only look at its dimensions and saved
// size.
QImage Picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

} // namespace

// Frames are numbered 1 to 10: Previous and Next wrap around the ends, while Select clamps
// out-of-range numbers, 11 to 10 and 0 to 1.
TEST(MmsComposer, FrameChoiceWrapsAround)
{
    mms::TComposer composer;
    EXPECT_EQ(composer.Current(), 1);
    composer.Previous();
    EXPECT_EQ(composer.Current(), 10);
    composer.Next();
    EXPECT_EQ(composer.Current(), 1);
    composer.Select(4);
    composer.Next();
    EXPECT_EQ(composer.Current(), 5);
    composer.Select(11);
    EXPECT_EQ(composer.Current(), 10);
    composer.Select(0);
    EXPECT_EQ(composer.Current(), 1);
}

TEST(MmsComposer, TotalCountsPicturesAndSoundAgainstTheLimit)
{
    QTemporaryDir dir;
    const QString sound = dir.filePath(QStringLiteral("ring.wav"));
    QFile file(sound);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A 500-byte file, so the sound adds exactly 500 to the total.
    file.write(QByteArray(500, 's'));
    file.close();

    mms::TComposer composer;
    composer.SetPicture(2, Picture(60, 40));
    // Frame text adds nothing to the total, only pictures and sound count.
    composer.Frame(3).Text = QStringLiteral("文字不计入大小");
    const qint64 picture = composer.Frame(2).PictureSize;
    EXPECT_GT(picture, 0);
    composer.SetSound(sound);
    EXPECT_EQ(composer.Total(), picture + 500);
    // OverLimit is strict: a total equal to the limit passes, one byte over fails.
    EXPECT_FALSE(composer.OverLimit(picture + 500)); // equal to the limit
    EXPECT_TRUE(composer.OverLimit(picture + 499));

    // The sound's size is read from the file each time, so once the file is gone it adds 0.
    QFile::remove(sound); // a sound that vanished counts nothing
    EXPECT_EQ(composer.Total(), picture);
    composer.ClearSound();
    EXPECT_EQ(composer.SoundSize(), 0);
    composer.ClearPicture(2);
    EXPECT_EQ(composer.Total(), 0);

    // The size shown for a picture is the size it is saved with.
    composer.SetPicture(1, Picture(60, 40));
    // Frame 1 of the composer is Frames[0] of the saved MMS.
    const std::optional<mms::TMms> saved = mms::SaveMms(
        composer.Draft(), dir.filePath(QStringLiteral("a.mms")), dir.filePath(QStringLiteral("res")), {});
    ASSERT_TRUE(saved);
    EXPECT_EQ(QFileInfo(saved->Frames[0].Picture).size(), composer.Frame(1).PictureSize);
}

TEST(MmsComposer, LoadingKeepsTheFramesAfterTheFile)
{
    mms::TComposer composer;
    for (int n = 1; n <= 5; ++n) {
        composer.Frame(n).Text = QStringLiteral("旧%1").arg(n);
        composer.Frame(n).Seconds = n;
    }
    composer.SetPicture(2, Picture(10, 10));
    // The file has three frames: Load overwrites frames 1 to 3, clearing frame 2's picture, and
    // leaves frames 4 and up as they were.
    mms::TMms file{QString(), {{{}, "a", 7}, {{}, "b", 8}, {{}, "c", 9}}};
    composer.Load(file);
    EXPECT_EQ(composer.Frame(1).Text, u"a");
    EXPECT_EQ(composer.Frame(3).Seconds, 9);
    EXPECT_TRUE(composer.Frame(2).Picture.isNull()); // the file's frame 2 has none
    EXPECT_EQ(composer.Frame(2).PictureSize, 0);
    EXPECT_EQ(composer.Frame(4).Text, u"旧4");
    EXPECT_EQ(composer.Frame(5).Seconds, 5);
    EXPECT_EQ(composer.Draft().Frames.size(), mms::MaxFrames);
}

TEST(MmsComposer, SaveNamesAndPictureBound)
{
    // An extension is kept when the name already ends in .mms in any case; otherwise .mms is
    // appended, so a.mms.txt becomes a.mms.txt.mms.
    struct {
        QString name, saved;
    } names[] = {
        {"问候", "问候.mms"}, {"a.MMS", "a.MMS"}, {"a.mms.txt", "a.mms.txt.mms"}, {"b.mms", "b.mms"}};
    for (const auto& c : names)
        EXPECT_EQ(mms::TComposer::WithExtension(c.name), c.saved) << c.name.toStdString();

    struct {
        QSize in, out;
    } sizes[] = {{{320, 240}, {320, 240}},
                 {{100, 50}, {100, 50}},
                 {{321, 100}, {320, 100}},
                 {{200, 300}, {200, 240}},
                 {{800, 600}, {320, 240}}};
    // Each side is capped on its own at 320 by 240 without keeping the aspect ratio, so 200x300
    // becomes 200x240 and 321x100 becomes 320x100.
    for (const auto& c : sizes) {
        const QImage out = mms::TComposer::Bounded(Picture(c.in.width(), c.in.height()));
        EXPECT_EQ(out.size(), c.out) << c.in.width() << "x" << c.in.height();
    }
}
