// libFuzzer target: the RTF reader of message content, the writer on what it read, and the
// content shown as a chat line shows it (its pictures decoded only within the bounds).
#include "FuzzSupport.h"
#include "conversations/MessageDocument.h"
#include "conversations/RtfReader.h"
#include "conversations/RtfWriter.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::InitApp();
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    RtfReadLimits limits;
    limits.maxPicture = 1024 * 1024;
    const RtfReadResult read = ReadRtf(input, limits);
    // What was read must write and read back without error.
    const QByteArray again = WriteRtf(read.content);
    const RtfReadResult second = ReadRtf(again);
    if (!second.ok)
        __builtin_trap();
    // Shown as one line: no picture past its bound is decoded, nor more than a line's.
    QTextDocument document;
    QTextCursor cursor(&document);
    InsertContent(cursor, read.content);
    qint64 decoded = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat() || IsPicturePlaceholder(format))
                continue;
            const QImage image =
                document.resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()))
                    .value<QImage>();
            const qint64 pixels = qint64(image.width()) * image.height();
            if (pixels > messagedoc::MaxPicturePixels)
                __builtin_trap();
            decoded += pixels;
        }
    if (decoded > messagedoc::MaxContentPixels)
        __builtin_trap();
    return 0;
}
