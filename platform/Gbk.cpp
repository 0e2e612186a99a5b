#include "platform/Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace gbk {

// Opening a converter costs far more than a short conversion: each thread keeps one of each.
// They keep nothing from one call to the next (stateless), so every call converts as a new one would.
QByteArray encode(const QString& text)
{
    thread_local QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

QString decode(const QByteArray& bytes)
{
    thread_local QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

int byteLength(const QString& text)
{
    return int(encode(text).size());
}

QByteArray truncateBytes(const QByteArray& bytes, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    if (bytes.size() <= maxBytes)
        return bytes;
    // Walk whole characters: a lead byte >= 0x81 starts a two-byte character.
    int i = 0;
    while (i < maxBytes) {
        const int width = (uchar(bytes[i]) >= 0x81 && i + 1 < bytes.size()) ? 2 : 1;
        if (i + width > maxBytes)
            break;
        i += width;
    }
    return bytes.left(i);
}

QString truncate(const QString& text, int maxBytes)
{
    return decode(truncateBytes(encode(text), maxBytes));
}

} // namespace gbk
