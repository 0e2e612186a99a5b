// The MMS file: what is saved reads back as the same frames, and the names a file gives are
// looked up in the resource folder only.
#include "platform/IniFile.h"
#include "services/mms/MmsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QImage Picture(int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

TEST(MmsFile, SavedFramesReadBackTheSame)
{
    QTemporaryDir dir;
    const QString resources = dir.filePath(QStringLiteral("mms/资源文件"));
    const QString sound = dir.filePath(QStringLiteral("elsewhere/ring.wav"));
    WriteBytes(sound, QByteArray(300, 'w'));

    mms::TDraft draft;
    draft.Sound = sound;
    draft.Frames = {
        {Picture(40, 30, Qt::red), QStringLiteral("第一行\r\n第二行"), 5},
        {QImage(), QStringLiteral("  \r\n "), 7}, // neither picture nor text: left out
        {QImage(), QStringLiteral("只有文字"), 3},
        {Picture(20, 10, Qt::blue), QString(), 0},
    };
    const QString path = dir.filePath(QStringLiteral("mms/问候.mms"));
    QString error;
    const std::optional<mms::TMms> saved =
        mms::SaveMms(draft, path, resources, QStringLiteral("1001"), &error);
    ASSERT_TRUE(saved) << error.toStdString();

    const QDir folder(resources);
    EXPECT_EQ(saved->Sound, folder.filePath(QStringLiteral("1001问候wav.wav")));
    EXPECT_EQ(QFileInfo(saved->Sound).size(), 300);
    ASSERT_EQ(saved->Frames.size(), 3);
    EXPECT_EQ(saved->Frames[0].Picture, folder.filePath(QStringLiteral("1001问候1.jpg")));
    EXPECT_EQ(saved->Frames[1], (mms::TFrame{QString(), QStringLiteral("只有文字"), 3}));
    // The frame after the left-out one moves up: its copy carries its new number.
    EXPECT_EQ(saved->Frames[2].Picture, folder.filePath(QStringLiteral("1001问候3.jpg")));
    EXPECT_EQ(QImage(saved->Frames[0].Picture).size(), QSize(40, 30));
    EXPECT_EQ(QImage(saved->Frames[2].Picture).size(), QSize(20, 10));

    // The file names its resources by bare names and keeps line breaks escaped.
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("MMS"), QStringLiteral("Wav")),
              QStringLiteral("1001问候wav.wav"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("MMS"), QStringLiteral("file1")),
              QStringLiteral("1001问候1.jpg"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("MMS"), QStringLiteral("text1")),
              QStringLiteral("第一行\\r\\n第二行"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("MMS"), QStringLiteral("file2")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("MMS"), QStringLiteral("FileCount")), 3);

    const std::optional<mms::TMms> read = mms::ReadMms(path, resources, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(*read, *saved);

    // Saving again over the same name replaces the file and its copies.
    draft.Frames.resize(1);
    draft.Sound.clear();
    ASSERT_TRUE(mms::SaveMms(draft, path, resources, QStringLiteral("1001"), &error));
    const std::optional<mms::TMms> again = mms::ReadMms(path, resources);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->Sound.isEmpty());
    EXPECT_EQ(again->Frames.size(), 1);
}

TEST(MmsFile, NamesOutsideTheResourceFolderTakeNothing)
{
    QTemporaryDir dir;
    const QString resources = dir.filePath(QStringLiteral("mms/资源文件"));
    const QDir folder(resources);
    WriteBytes(folder.filePath(QStringLiteral("pic.jpg")), "jpeg");
    WriteBytes(folder.filePath(QStringLiteral("ring.wav")), "wave");
    WriteBytes(dir.filePath(QStringLiteral("mms/secret.jpg")), "secret");
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), folder.filePath(QStringLiteral("link.jpg"))));

    struct Case {
        QString named;
        QString taken; // empty: nothing
    } cases[] = {
        {QStringLiteral("/etc/passwd"), {}},
        {QStringLiteral("../secret.jpg"), {}},
        {dir.filePath(QStringLiteral("mms/secret.jpg")), {}},
        {QStringLiteral("link.jpg"), {}}, // a link inside that leads out
        {QStringLiteral(".."), {}},
        {QStringLiteral("资源文件/.."), {}},
        {QString(), {}},
        {QStringLiteral("missing.jpg"), {}},
        // Any folder given is dropped: the bare name is looked up in the resource folder.
        {QStringLiteral("C:\\Program Files\\x\\mms\\资源文件\\pic.jpg"),
         folder.filePath(QStringLiteral("pic.jpg"))},
        {QStringLiteral("/home/someone/pic.jpg"), folder.filePath(QStringLiteral("pic.jpg"))},
        {QStringLiteral("pic.jpg"), folder.filePath(QStringLiteral("pic.jpg"))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mms::ResolveResource(c.named, resources), c.taken) << c.named.toStdString();

    // A crafted file: every picture and the sound point outside, a count far too large,
    // keys in other letter cases.
    const QString path = dir.filePath(QStringLiteral("crafted.mms"));
    WriteBytes(path, "[mms]\r\nWAV=/etc/passwd\r\nFILECOUNT=99\r\nFile1=/etc/passwd\r\nTEXT1=hello\r\n"
                     "file2=../secret.jpg\r\nfile3=link.jpg\r\ntext3=x\r\nStay3=100000\r\n"
                     "file12=pic.jpg\r\ntext12=beyond ten\r\nfile4=D:\\a\\pic.jpg\r\n");
    const std::optional<mms::TMms> read = mms::ReadMms(path, resources);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->Sound.isEmpty());
    ASSERT_EQ(read->Frames.size(), 3); // frame 2 has neither a picture taken nor a text
    EXPECT_EQ(read->Frames[0], (mms::TFrame{QString(), QStringLiteral("hello"), 0}));
    EXPECT_EQ(read->Frames[1], (mms::TFrame{QString(), QStringLiteral("x"), mms::MaxSeconds}));
    EXPECT_EQ(read->Frames[2].Picture, folder.filePath(QStringLiteral("pic.jpg")));

    // Written again, it names nothing but bare names.
    const QString rewritten = dir.filePath(QStringLiteral("rewritten.mms"));
    ASSERT_TRUE(mms::WriteMms(*read, rewritten));
    QFile file(rewritten);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_FALSE(text.contains('/')) << text.toStdString();
}

TEST(MmsFile, UnreadableFilesAreRefused)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(mms::ReadMms(dir.filePath(QStringLiteral("none.mms")), dir.path(), &error));
    EXPECT_FALSE(error.isEmpty());
    const QString big = dir.filePath(QStringLiteral("big.mms"));
    WriteBytes(big, QByteArray(mms::MaxFileSize + 1, 'a'));
    EXPECT_FALSE(mms::ReadMms(big, dir.path()));
    EXPECT_FALSE(mms::ReadMms(dir.path(), dir.path())); // a folder
}

TEST(MmsFile, WhatWasReadWritesBackTheSame)
{
    QTemporaryDir dir;
    const QString resources = dir.filePath(QStringLiteral("mms/资源文件"));
    WriteBytes(QDir(resources).filePath(QStringLiteral("1.jpg")), "x");
    WriteBytes(QDir(resources).filePath(QStringLiteral("a.wav")), "x");
    const QString path = dir.filePath(QStringLiteral("in.mms"));
    WriteBytes(path, "[MMS]\r\nWav=a.wav\r\nfile1=1.jpg\r\ntext1=hello\\r\\nworld\r\nstay1=3\r\n"
                     "file2=/etc/passwd\r\ntext2=x\r\nstay2=1\r\nFileCount=2\r\n");
    const std::optional<mms::TMms> read = mms::ReadMms(path, resources);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->Frames.size(), 2);
    EXPECT_EQ(read->Frames[0], (mms::TFrame{QDir(resources).filePath(QStringLiteral("1.jpg")),
                                            QStringLiteral("hello\r\nworld"), 3}));
    const QString again = dir.filePath(QStringLiteral("again.mms"));
    ASSERT_TRUE(mms::WriteMms(*read, again));
    EXPECT_EQ(mms::ReadMms(again, resources), read);

    // Texts the INI reader would change otherwise: a lone CR in the file's line, blanks at the
    // ends, a text in quotes.
    WriteBytes(path, "[MMS]\r\ntext1=a\rb\r\nstay1=1\r\nFileCount=1\r\n");
    const std::optional<mms::TMms> lone = mms::ReadMms(path, resources);
    ASSERT_TRUE(lone);
    ASSERT_EQ(lone->Frames.size(), 1);
    EXPECT_EQ(lone->Frames[0].Text, QStringLiteral("a\r\nb"));
    const mms::TMms texts{QString(),
                          {{QString(), QStringLiteral("  缩进 "), 1},
                           {QString(), QStringLiteral("\"引号\""), 2},
                           {QString(), QStringLiteral("末行\r\n "), 3}}};
    for (const mms::TMms& written : {*lone, texts}) {
        ASSERT_TRUE(mms::WriteMms(written, again));
        EXPECT_EQ(mms::ReadMms(again, resources), written);
    }
}
