// Composing and sending a fax without a window: pages drawn from text and pictures, the
// multi-page TIFF file, the numbers' check, the checks of a send in their order, and the
// job of kind 72 with its block and its upload, removed with the job; a document conversion
// under way ends with its window.
#include "core/U_Actions.h"
#include "platform/Gbk.h"
#include "services/fax/FaxDocuments.h"
#include "services/fax/FaxJob.h"
#include "services/fax/FaxPages.h"
#include "services/fax/TiffFile.h"
#include "services/fax/w_sendfax.h"
#include "tests/support/client/ClientTestUtil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

using namespace fax;

namespace {

int BlackPixels(const QImage& page)
{
    const QImage gray = page.convertToFormat(QImage::Format_Grayscale8);
    int black = 0;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x)
            black += row[x] < 128;
    }
    return black;
}

// A picture with a black block in its top-left quarter.
QImage Picture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::black);
    return picture;
}

} // namespace

TEST(FaxPages, TextIsDrawnInAChineseFontAndFlowsOnToFurtherPages)
{
    TFaxPages pages;
    EXPECT_EQ(pages.InsertText(QStringLiteral("  \n\t "), 0), 0); // blank: no page
    ASSERT_EQ(pages.InsertText(QStringLiteral("传真测试：您好"), 0), 1);
    const QImage page = pages.Page(0);
    EXPECT_EQ(page.size(), QSize(PageWidth, PageHeight));
    EXPECT_EQ(page.format(), QImage::Format_Mono);
    EXPECT_GT(BlackPixels(page), 500); // the characters were drawn, not boxes of nothing

    // Enough lines for more than one page; the text goes before the page given.
    QStringList lines;
    for (int i = 0; i < 120; ++i)
        lines << QStringLiteral("第%1行 传真内容").arg(i);
    const int made = pages.InsertText(lines.join(u'\n'), 0);
    EXPECT_GE(made, 2);
    EXPECT_EQ(pages.Count(), made + 1);
    EXPECT_EQ(pages.Page(made).cacheKey(), page.cacheKey()); // the first page moved to the end
    for (int i = 0; i < made; ++i)
        EXPECT_GT(BlackPixels(pages.Page(i)), 500) << i;
}

TEST(FaxPages, PicturesAreFittedIntoAPageAndNeverEnlarged)
{
    const QImage large = TFaxPages::FitToPage(Picture(4000, 2000));
    EXPECT_EQ(large.size(), QSize(PageWidth, PageHeight));
    // Shrunk to the page width: the black quarter spans half of it.
    EXPECT_LT(qGray(large.pixel(10, 10)), 128);
    EXPECT_GT(qGray(large.pixel(PageWidth / 2 + 20, 10)), 128);
    EXPECT_GT(qGray(large.pixel(10, PageHeight / 2)), 128);

    const QImage small = TFaxPages::FitToPage(Picture(200, 100));
    const int left = (PageWidth - 200) / 2;
    EXPECT_LT(qGray(small.pixel(left + 5, 5)), 128);
    EXPECT_GT(qGray(small.pixel(left + 150, 5)), 128);
    EXPECT_GT(qGray(small.pixel(left + 5, 80)), 128);
}

TEST(FaxPages, ThreePagesMakeOneTiffThatReadsBack)
{
    QTemporaryDir dir;
    TFaxPages pages;
    const QString png = dir.filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(Picture(800, 600).save(png));
    ASSERT_TRUE(pages.AddPictureFile(png));
    pages.InsertText(QStringLiteral("第二页"), 1);
    pages.InsertText(QStringLiteral("第三页"), 2);
    ASSERT_EQ(pages.Count(), 3);

    const QString tiff = dir.filePath(QStringLiteral("fax.tif"));
    QString error;
    ASSERT_TRUE(pages.Write(tiff, &error)) << error.toStdString();
    EXPECT_EQ(TiffPageCount(tiff), 3);
    const QList<QImage> read = ReadTiff(tiff, &error);
    ASSERT_EQ(read.size(), 3) << error.toStdString();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read[i].size(), QSize(PageWidth, PageHeight));
        // Black stays black (the one-bit sense is right): the same dark pixels as composed.
        EXPECT_EQ(BlackPixels(read[i]), BlackPixels(pages.Page(i))) << i;
    }

    // Adding the TIFF file gives its pages.
    TFaxPages again;
    ASSERT_TRUE(again.AddPictureFile(tiff, &error)) << error.toStdString();
    EXPECT_EQ(again.Count(), 3);

    // Nothing to write, and files that are no pictures.
    EXPECT_FALSE(TFaxPages().Write(dir.filePath(QStringLiteral("none.tif")), &error));
    const QString bad = dir.filePath(QStringLiteral("bad.tif"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("II*\0garbage", 11);
    file.close();
    EXPECT_FALSE(again.AddPictureFile(bad, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(again.AddPictureFile(dir.filePath(QStringLiteral("missing.png")), &error));
    EXPECT_EQ(again.Count(), 3);
}

TEST(FaxPages, ATiffOfTooManyLargePagesIsRefusedBeforeItsPagesAreDecoded)
{
    // Eleven white pages at the largest size compress to a few KB but would decode to 440 M
    // pixels: refused from the pages' headers, with its reason.
    QTemporaryDir dir;
    QImage page(6000, 6666, QImage::Format_Mono);
    page.fill(0);
    const QString tiff = dir.filePath(QStringLiteral("large.tif"));
    QString error;
    ASSERT_TRUE(WriteTiff(QList<QImage>(11, page), tiff, &error)) << error.toStdString();
    EXPECT_LT(QFileInfo(tiff).size(), 256 << 10);
    EXPECT_TRUE(ReadTiff(tiff, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("页数太多或页面太大"))) << error.toStdString();
    TFaxPages pages;
    EXPECT_FALSE(pages.AddPictureFile(tiff, &error));
    EXPECT_EQ(pages.Count(), 0);
}

// 设定传真文件 with a TIFF file of many pages: its pages are read and fitted on a worker while
// the window goes on, and closing the window stops the read between two pages.
TEST(FaxPages, ATiffFileIsReadOffTheWindowsThread)
{
    QTemporaryDir dir;
    QImage page(PageWidth, PageHeight, QImage::Format_Mono);
    page.fill(0);
    const QString tiff = dir.filePath(QStringLiteral("ten.tif"));
    QString error;
    ASSERT_TRUE(WriteTiff(QList<QImage>(10, page), tiff, &error)) << error.toStdString();
    auto owner = std::make_unique<QWidget>();
    auto* window = new TForm_sendfax(owner.get(), TConverter{});
    window->LoadFile(tiff);
    EXPECT_TRUE(window->Loading()); // not read yet: the window's thread is free
    EXPECT_TRUE(window->PFaxPic->title().contains(QStringLiteral("加载中")));
    // The read ends either way (pages or an error); on a busy machine ten pages take seconds,
    // so the wait follows the read, not a clock (the test's own time limit ends one that hangs).
    ASSERT_TRUE(clienttest::WaitFor([&] { return !window->Loading(); }, std::numeric_limits<int>::max()));
    EXPECT_EQ(window->Pages().Count(), 10);

    const int threads = clienttest::ThreadCount();
    window->LoadFile(tiff);
    EXPECT_TRUE(window->Loading());
    owner.reset(); // the window goes while its file is read
    EXPECT_EQ(clienttest::ThreadCount(), threads);
}

TEST(FaxDocuments, OfferedOnlyWhereAConverterIsInstalled)
{
    const TConverter none;
    const TConverter pdfOnly{QString(), QStringLiteral("/usr/bin/pdftoppm")};
    const TConverter both{QStringLiteral("/usr/bin/soffice"), QStringLiteral("/usr/bin/pdftoppm")};
    struct Case {
        const char* file;
        bool none, pdfOnly, both;
    };
    for (const Case& c : {Case{"a.doc", false, false, true}, Case{"a.DOCX", false, false, true},
                          Case{"a.pdf", false, true, true}, Case{"a.png", false, false, false}}) {
        const QString file = QString::fromLatin1(c.file);
        EXPECT_EQ(CanConvert(none, file), c.none) << c.file;
        EXPECT_EQ(CanConvert(pdfOnly, file), c.pdfOnly) << c.file;
        EXPECT_EQ(CanConvert(both, file), c.both) << c.file;
    }
    QString error;
    EXPECT_TRUE(ConvertDocument(none, QStringLiteral("/tmp/a.doc"), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// A conversion that takes long: the window goes (with the main window, at the program's end),
// the converter is ended and the conversion's thread waited for.
TEST(FaxDocuments, AConversionUnderWayEndsWithItsWindow)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    const QString program = dir.filePath(QStringLiteral("convert.sh"));
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60\n"));
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    const QString document = dir.filePath(QStringLiteral("letter.doc"));
    {
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("document");
    }
    auto owner = std::make_unique<QWidget>();
    auto* window = new TForm_sendfax(owner.get(), TConverter{program, program});
    const int threads = clienttest::ThreadCount();
    window->LoadFile(document);
    EXPECT_TRUE(window->Loading());
    qint64 pid = 0;
    ASSERT_TRUE(clienttest::WaitFor([&] {
        QFile file(pidFile);
        return file.open(QIODevice::ReadOnly) && (pid = file.readAll().trimmed().toLongLong()) > 0;
    }));
    QDeadlineTimer quick(5000);
    owner.reset();
    EXPECT_FALSE(quick.hasExpired());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))); // ended and reaped
    EXPECT_EQ(clienttest::ThreadCount(), threads);
}

TEST(FaxSend, NumbersAreCheckedBeforeTheyAreSent)
{
    struct Case {
        const char* field;
        QStringList numbers;
        QStringList refused;
    };
    const Case cases[] = {
        {"075512345678", {"075512345678"}, {}},
        {"0755-12345678, 02887654321；0755-12345678", {"075512345678", "02887654321"}, {}}, // each once
        {"13800000000", {"13800000000"}, {}},
        {"12345", {}, {"12345"}},
        {"0755-1234567x,075512345678", {"075512345678"}, {"0755-1234567x"}},
        {"010-12345678", {"01012345678"}, {}},
        {"0755123456789", {}, {"0755123456789"}}, // too long
        {"--075512345678", {}, {"--075512345678"}},
        {" , ,", {}, {}},
    };
    for (const Case& c : cases) {
        QStringList refused;
        EXPECT_EQ(CheckNumbers(QString::fromUtf8(c.field), &refused), c.numbers) << c.field;
        EXPECT_EQ(refused, c.refused) << c.field;
    }
}

TEST(FaxSend, RefusalsComeInTheirOrder)
{
    struct Case {
        TFaxSendForm form;
        QString message;
    };
    const Case cases[] = {
        {{true, QString(), 0}, QStringLiteral("请先上线")},
        {{false, QString(), 3}, QStringLiteral("请先选择需要发送的传真号码")},
        {{false, QStringLiteral(" , "), 3}, QStringLiteral("请先选择需要发送的传真号码")},
        {{false, QStringLiteral("075512345678,abc"), 0}, QStringLiteral("传真号码不正确: abc")},
        {{false, QStringLiteral("075512345678"), 0}, QStringLiteral("请设定传真文件.")},
        {{false, QStringLiteral("075512345678"), 2}, QString()},
    };
    for (const Case& c : cases) {
        const TFaxSendCheck check = CheckFaxSend(c.form);
        EXPECT_EQ(check.Message, c.message) << c.form.Numbers.toStdString();
        EXPECT_EQ(check.Numbers.isEmpty(), !c.message.isEmpty());
    }
}

TEST(FaxSend, BlockNamesAndDescription)
{
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(UploadName(now, QStringLiteral("demo")), QStringLiteral("20260304050607Cdemo.tif"));
    EXPECT_EQ(Description(QStringLiteral("  报价单 "), now), QStringLiteral("报价单"));
    EXPECT_EQ(Description(QStringLiteral(" \n"), now), QStringLiteral("2026-03-04 05:06发送的传真"));
    EXPECT_EQ(FaxBlock(QStringLiteral("x.tif"), 3, QStringLiteral("说明")),
              QStringLiteral("[网络传真]\r\nFilename=x.tif\r\nImageCount=3\r\nDescrption=说明\r\n"));
}

TEST(FaxSend, TheJobUploadsTheTiffAndRemovesItWhenDone)
{
    TFaxPages pages;
    pages.InsertText(QStringLiteral("一"), 0);
    pages.InsertText(QStringLiteral("二"), 1);
    const TFaxSendCheck check =
        CheckFaxSend({false, QStringLiteral("0755-12345678,02887654321"), pages.Count()});
    ASSERT_TRUE(check.Message.isEmpty());
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    QString error;
    // An account name that would leave the folder stays inside it.
    std::unique_ptr<TFaxJob> job =
        BuildFaxJob(nullptr, check, pages, QStringLiteral("../demo"), QStringLiteral("说明"), now, &error);
    ASSERT_NE(job, nullptr) << error.toStdString();
    EXPECT_EQ(job->SmsType, KindFax);
    EXPECT_FALSE(job->Scheduled);
    EXPECT_EQ(job->FailText, QStringLiteral("发送传真失败"));
    const QStringList uploads = job->UploadPaths();
    ASSERT_EQ(uploads.size(), 1);
    const QString tiff = uploads.front();
    EXPECT_EQ(QFileInfo(tiff).fileName(), QStringLiteral("20260304050607C..demo.tif"));
    EXPECT_EQ(QFileInfo(tiff).absolutePath(), QDir(job->Folder().path()).absolutePath());
    EXPECT_EQ(TiffPageCount(tiff), 2);

    const QString block = FaxBlock(QFileInfo(tiff).fileName(), 2, QStringLiteral("说明"));
    EXPECT_EQ(job->Content, block);
    // One element to both numbers as checked, its content the block in Base64 lines.
    EXPECT_EQ(job->Elements.count(QStringLiteral("<提交短信")), 1);
    EXPECT_TRUE(job->Elements.contains(QStringLiteral("<目标号码>075512345678,02887654321</目标号码>")));
    const QRegularExpression content(QStringLiteral("<短信内容>([^<]*)</短信内容>"));
    const QString base64 = content.match(job->Elements).captured(1);
    for (const QString& line :
         base64.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
        EXPECT_LE(line.size(), 76);
    EXPECT_EQ(gbk::decode(QByteArray::fromBase64(base64.toLatin1())), block);

    const QString folder = job->Folder().path();
    job.reset();
    EXPECT_FALSE(QFileInfo::exists(tiff));
    EXPECT_FALSE(QFileInfo::exists(folder));

    // No pages, or an unchecked send: no job.
    EXPECT_EQ(BuildFaxJob(nullptr, check, TFaxPages(), QStringLiteral("demo"), {}, now, &error), nullptr);
    EXPECT_EQ(BuildFaxJob(nullptr, TFaxSendCheck{}, pages, QStringLiteral("demo"), {}, now, &error), nullptr);
}
