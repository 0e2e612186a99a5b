/*
 * Checks how clipboard contents become a path. A chat picture (HTML with IMG tags plus a rich-edit
 * format entry) gives the first picture's local path; failing that, a file list gives the paths. A
 * bitmap is saved as Clipboard.jpg in the program folder, and plain text gives nothing. It also
 * checks that GetTopFormNameAt names the top-level window under a screen point.
 */
#include "platform/ProgramFolder.h"
#include "platform/ui/u_UtilsGui.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
void offer(QMimeData* data)
{
    // The clipboard takes ownership of the data, so the test never deletes it.
    QGuiApplication::clipboard()->setMimeData(data);
}

QMimeData* chatPicture(const QString& html)
{
    auto* data = new QMimeData;
    data->setHtml(html);
    // Without this entry the HTML is not read as a chat picture, as the htmlOnly case shows.
    data->setData("QQ_Unicode_RichEdit_Format", "<QQRichEditFormat/>");
    return data;
}
} // namespace

TEST(Clipboard, PreferenceOrderPictureFilesBitmapText)
{
    QTemporaryDir dir;
    qputenv("TAVIMO_HOME", QFile::encodeName(dir.path()));

    offer(chatPicture(
        QStringLiteral("<html><IMG src=\"file:///tmp/pic 1.png\"><IMG src=\"file:///tmp/2.png\"></html>")));
    // Only the first IMG counts, and the file URL becomes a local path with its space kept.
    EXPECT_EQ(GetClipboardImagePath(), "/tmp/pic 1.png");
    EXPECT_EQ(GetClipboardContent(), "/tmp/pic 1.png");

    // Rich-edit format without a picture tag: the file list is used instead.
    auto* files = chatPicture("<b>text only</b>");
    files->setUrls({QUrl::fromLocalFile("/tmp/a.txt"), QUrl::fromLocalFile(QStringLiteral("/tmp/文件 b.doc")),
                    QUrl::fromLocalFile("/tmp/c")});
    offer(files);
    EXPECT_EQ(GetClipboardImagePath(), "");
    // Every path, the last included, ends in CR LF, and the Chinese name comes through unchanged.
    EXPECT_EQ(GetClipboardContent(), QStringLiteral("/tmp/a.txt\r\n/tmp/文件 b.doc\r\n/tmp/c\r\n"));

    // HTML without the rich-edit format is no chat picture.
    auto* htmlOnly = new QMimeData;
    htmlOnly->setHtml("<IMG src=\"file:///tmp/x.png\">");
    offer(htmlOnly);
    EXPECT_EQ(GetClipboardImagePath(), "");

    // A bitmap replaces Clipboard.jpg in the program folder.
    const QString jpg = programfolder::Path() + "Clipboard.jpg";
    QFile old(jpg);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // These bytes are not a JPEG, so loading as JPEG below succeeds only if the bitmap replaced
    // them.
    old.write("old");
    old.close();
    QImage shot(16, 8, QImage::Format_RGB32);
    shot.fill(Qt::blue);
    auto* bitmap = new QMimeData;
    bitmap->setImageData(shot);
    offer(bitmap);
    EXPECT_EQ(GetClipboardContent(), jpg);
    QImage saved;
    ASSERT_TRUE(saved.load(jpg, "JPEG"));
    EXPECT_EQ(saved.size(), QSize(16, 8));

    QGuiApplication::clipboard()->setText("just text");
    // Plain text gives no content.
    EXPECT_EQ(GetClipboardContent(), "");
    qunsetenv("TAVIMO_HOME");
}

TEST(Clipboard, TopFormNameUnderPoint)
{
    QWidget form;
    form.setObjectName("form_main");
    form.setGeometry(100, 100, 200, 150);
    auto* child = new QWidget(&form);
    child->setObjectName("panel");
    child->setGeometry(10, 10, 50, 50);
    form.show();
    QCoreApplication::processEvents();
    // The point lies inside the child panel, yet the top-level form's name is given.
    EXPECT_EQ(GetTopFormNameAt(form.mapToGlobal(QPoint(20, 20)).x(), form.mapToGlobal(QPoint(20, 20)).y()),
              "form_main");
    // Outside the panel but still inside the form.
    EXPECT_EQ(
        GetTopFormNameAt(form.mapToGlobal(QPoint(150, 120)).x(), form.mapToGlobal(QPoint(150, 120)).y()),
        "form_main");
    // A point on no window gives an empty name.
    EXPECT_EQ(GetTopFormNameAt(5000, 5000), "");
}
