// A line from a colleague carries pictures whose few bytes decode to huge images: the open
// chat window decodes only what the bounds allow (per picture and per line) and shows the
// rest as placeholders that keep the pictures' bytes, so they can still be saved or sent on.
#include "othertalk_session.h"

#include "conversations/MessageDocument.h"
#include "conversations/RtfWriter.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QDateTime>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

constexpr qint64 kDemo = 10000001;
constexpr qint64 kLisi = 10000002;

quint32 Crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray Chunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray out(4, '\0');
    qToBigEndian(quint32(data.size()), out.data());
    out += type + data;
    QByteArray crc(4, '\0');
    qToBigEndian(Crc32(type + data), crc.data());
    return out + crc;
}

// A grey PNG of width x height: a few KiB that decode to width x height pixels.
QByteArray GreyPng(int width, int height)
{
    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    header[8] = 8; // bits per sample; colour type 0 (grey), no interlace
    const QByteArray rows(qsizetype(height) * (width + 1), '\0');
    const QByteArray idat = qCompress(rows, 9).mid(4); // the zlib stream without Qt's length
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", idat) +
           Chunk("IEND", {});
}

struct TShownPicture {
    bool placeholder = false;
    QSize decoded; // the size of the image the display holds
};

std::vector<TShownPicture> ShownPictures(QTextDocument* document)
{
    std::vector<TShownPicture> shown;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QImage image =
                document->resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()))
                    .value<QImage>();
            shown.push_back({IsPicturePlaceholder(format), image.size()});
        }
    return shown;
}

} // namespace

TEST(PictureBounds, ALineOfHugePicturesShowsPlaceholdersThatKeepTheirBytes)
{
    TestCommServer server{DemoCompany()};
    ASSERT_TRUE(server.start());
    TChatSession a;
    ASSERT_TRUE(a.SignIn(QStringLiteral("demo"), server.port(), 30000, kLisi)) << server.dump().toStdString();
    TForm_othertalk* window = a.Open(kLisi);
    ASSERT_NE(window, nullptr);

    // One picture past the bound for one picture, then four that each fit but not all
    // together: three are decoded, the fourth would pass the bound of the line.
    const QByteArray huge = GreyPng(4200, 4200);
    const QByteArray large = GreyPng(4096, 3200);
    ASSERT_GT(qint64(4200) * 4200, messagedoc::MaxPicturePixels);
    ASSERT_LE(3 * qint64(4096) * 3200, messagedoc::MaxContentPixels);
    ASSERT_GT(4 * qint64(4096) * 3200, messagedoc::MaxContentPixels);
    MessageContent content;
    content.appendText(QStringLiteral("看图"));
    content.appendPicture(MessagePicture{0, huge, PictureKind::Png, 4200, 4200});
    for (int i = 0; i < 4; ++i)
        content.appendPicture(MessagePicture{0, large, PictureKind::Png, 4096, 3200});
    const QString body =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><root><消息类型>0</消息类型><id>%1</id>"
                       "<发送时间>%2</发送时间><目标好友id>%3,</目标好友id><消息内容>%4</消息内容></root>")
            .arg(kLisi)
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
            .arg(kDemo)
            .arg(QString::fromLatin1(WriteRtf(content)));
    server.push(kDemo, 29, body);
    ASSERT_TRUE(PumpUntil([&] { return PictureValues(window->Memo2).size() == 5; }, 30000))
        << window->Memo2->toPlainText().toStdString();

    const std::vector<TShownPicture> shown = ShownPictures(window->Memo2->document());
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_TRUE(shown[0].placeholder);
    qint64 decoded = 0;
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FALSE(shown[i].placeholder) << i;
        EXPECT_EQ(shown[i].decoded, QSize(4096, 3200)) << i;
        decoded += qint64(shown[i].decoded.width()) * shown[i].decoded.height();
    }
    EXPECT_TRUE(shown[4].placeholder);
    EXPECT_LE(decoded, messagedoc::MaxContentPixels);
    for (const TShownPicture& p : shown) {
        if (p.placeholder) {
            EXPECT_LT(qint64(p.decoded.width()) * p.decoded.height(), 64 * 1024) << "a placeholder is small";
        }
    }

    // The pictures keep their bytes and sizes: saved or sent on, they are the ones received.
    const MessageContent again = ContentFromDocument(window->Memo2->document());
    const std::vector<const MessagePicture*> pictures = again.pictures();
    ASSERT_GE(pictures.size(), 5u);
    const auto last = pictures.end() - 5;
    EXPECT_EQ((*last)->data, huge);
    EXPECT_EQ(QSize((*last)->width, (*last)->height), QSize(4200, 4200));
    for (auto it = last + 1; it != pictures.end(); ++it)
        EXPECT_EQ((*it)->data, large);
    EXPECT_EQ(a.Rows(kLisi), 1) << "the line is stored as it came";
    a.Close();
}
