/*
 * Exercises the file helpers of u_Utils in a temporary folder: text written and read in GBK, file
 * sizes, appending files to streams, names and kinds taken from paths, loading pictures, and
 * turning text files into recordsets. Two local helpers read a whole file, giving an empty array
 * when it cannot be opened, and write raw bytes, failing the test when the file cannot be created.
 * A test responder stands in for the message box, so a read failure can be counted and its text
 * checked.
 */
#include "core/u_Utils.h"
#include "platform/Gbk.h"
#include "platform/MessageBox.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT_TRUE here only returns from this helper, not from the calling test, so the caller
    // carries on after a failure.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

TEST(UtilsFiles, TextFilesSizesAndStreams)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    ASSERT_TRUE(WriteTextFile(path, QStringLiteral("中文\r\nab")));
    EXPECT_EQ(readAll(path), gbk::encode(QStringLiteral("中文\r\nab")));
    EXPECT_EQ(ReadFileText(path), std::optional<QString>(QStringLiteral("中文\r\nab")));
    // The file holds GBK: two Chinese characters at two bytes each, plus CR, LF, a and b, make 8
    // bytes.
    EXPECT_EQ(FileSizeOf(path), 8);
    EXPECT_EQ(FileSizeOrMinusOne(path), 8);
    // A missing file gives 0 from both size functions. Only a folder gives -1 from
    // FileSizeOrMinusOne.
    EXPECT_EQ(FileSizeOf(dir.filePath("none")), 0);
    EXPECT_EQ(FileSizeOrMinusOne(dir.filePath("none")), 0);
    EXPECT_EQ(FileSizeOrMinusOne(dir.path()), -1);
    EXPECT_FALSE(ReadFileText(dir.filePath("none")).has_value());
    writeBytes(dir.filePath("book.XLSX"), "PK");
    EXPECT_FALSE(ReadFileText(dir.filePath("book.XLSX")).has_value()); // a damaged workbook

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    buffer.write("head:");
    // After the write the buffer sits at its end, so the file's bytes land after head:. A missing
    // file returns false.
    ASSERT_TRUE(AppendFileToStream(path, buffer));
    EXPECT_EQ(buffer.data(), "head:" + gbk::encode(QStringLiteral("中文\r\nab")));
    EXPECT_FALSE(AppendFileToStream(dir.filePath("none"), buffer));
}

TEST(UtilsFiles, NamesAndKinds)
{
    struct Case {
        const char* path;
        const char* name;
    };
    // Only the last extension is removed, and the folder part goes with either kind of slash. A
    // name without an extension yields an empty string, and a trailing dot is dropped.
    for (const Case& c : {Case{"/a/b/report.2024.txt", "report.2024"}, Case{"C:\\x\\list.xls", "list"},
                          Case{"/a/README", ""}, Case{"name.", "name"}})
        EXPECT_EQ(ExtractFileNameOnly(c.path), QString(c.name)) << c.path;
    EXPECT_TRUE(IsXlsxFile("C:\\Book.XLSX"));
    // The .xlsx match need not sit at the end: a connection string ending in a semicolon also
    // counts, and case is ignored.
    EXPECT_TRUE(IsXlsxFile("Data Source=a.xlsx;"));
    EXPECT_FALSE(IsXlsxFile("a.xls"));
}

TEST(UtilsFiles, ImagesAndResources)
{
    QTemporaryDir dir;
    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.filePath("p.jpg"), "JPEG"));
    ASSERT_TRUE(red.save(dir.filePath("p.png"), "PNG"));
    writeBytes(dir.filePath("broken.jpg"), "not a picture");
    QImage target(1, 1, QImage::Format_RGB32);
    EXPECT_TRUE(LoadImageFile(dir.filePath("p.jpg"), target));
    EXPECT_EQ(target.size(), QSize(4, 3));
    // The picture is reset to 1 by 1, so the size check after the failures proves that the PNG
    // load replaced it.
    target = QImage(1, 1, QImage::Format_RGB32);
    EXPECT_TRUE(LoadImageFile(dir.filePath("p.png"), target)); // not JPEG: read by its own type
    EXPECT_FALSE(LoadImageFile(dir.filePath("broken.jpg"), target));
    EXPECT_FALSE(LoadImageFile(dir.filePath("none.jpg"), target));
    EXPECT_EQ(target.size(), QSize(4, 3)); // failures leave the picture alone

    // A missing resource fails without creating the target file.
    EXPECT_FALSE(ExtractResourceFile("no/such/resource", dir.filePath("r.bin")));
    EXPECT_FALSE(QFile::exists(dir.filePath("r.bin")));
}

TEST(UtilsData, LogLinesAndPhraseStatements)
{
    QStringList log;
    // A null list is accepted and nothing is recorded.
    AddLogLine("x", nullptr);
    AddLogLine(QStringLiteral("正在创建"), &log);
    ASSERT_EQ(log.size(), 1);
    // Each log line is the text placed behind a bracketed date and time stamp.
    EXPECT_TRUE(log[0].contains(
        QRegularExpression(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] 正在创建$"))));
    const QStringList statements = PhraseTableStatements();
    ASSERT_EQ(statements.size(), 2);
    EXPECT_TRUE(statements[0].startsWith(QStringLiteral("create table 短语分类表(")));
    EXPECT_TRUE(statements[1].contains(QStringLiteral("加入时间 datetime default now")));
}

TEST(UtilsData, TextToRecordsetSeparatorsWidthsAndNulls)
{
    QTemporaryDir dir;
    const QString semi = dir.filePath("semi.txt");
    writeBytes(
        semi, gbk::encode(QStringLiteral("张三;13800138000;北京\r\n\r\n李四 ; 139\r\n  \r\n王五;1;2;3\r\n")));
    // Five lines give three rows, because the empty line and the line of blanks are skipped. The
    // first line's three pieces fix the field names F1 to F3, and pieces are trimmed.
    const auto a = LoadTextToRecordset(semi);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->fields, (QStringList{"F1", "F2", "F3"}));
    ASSERT_EQ(a->rows.size(), 3u);
    EXPECT_EQ(a->rows[1][0], QStringLiteral("李四"));
    EXPECT_EQ(a->rows[1][1], QString("139"));
    EXPECT_FALSE(a->rows[1][2].has_value()); // missing piece stays null
    EXPECT_EQ(a->rows[2][2], QString("2"));  // extra pieces dropped

    const QString tabs = dir.filePath("tabs.txt");
    // The tab in the file makes tab the separator, so the semicolon stays inside the first piece.
    writeBytes(tabs, "a;b\tc\n" + QByteArray(151, 'x') + "\ty\n");
    const auto b = LoadTextToRecordset(tabs);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->fields.size(), 2);
    EXPECT_EQ(b->rows[0][0], QString("a;b"));
    // The 151-character piece is replaced by a fixed notice instead of being kept.
    EXPECT_EQ(b->rows[1][0], QStringLiteral("内容过长,被忽略."));

    int shown = 0;
    // The responder replaces the message box and returns mrOk, so the failure message is counted
    // instead of shown. It is cleared afterwards so it does not reach later tests.
    TSkinMessage::SetResponder([&shown](TMessageKind, const QString& text) {
        EXPECT_EQ(text, QStringLiteral("读取文件失败."));
        ++shown;
        return mrOk;
    });
    EXPECT_FALSE(LoadTextToRecordset(dir.filePath("none.txt")).has_value());
    EXPECT_EQ(shown, 1);
    TSkinMessage::SetResponder(nullptr);
}
