/*
 * Turns values into the pieces of a request body: text as Base64 of its code page 936 bytes, times
 * in the protocol's fixed format, and a tag with its value as one plain element.
 */
#include "core/U_Actions_text.h"

#include "core/QvCodec.h"
#include "platform/Gbk.h"

namespace qvbody {

QString Base64Text(const QString& text)
{
    return Base64Bytes(gbk::encode(text));
}

QString Base64Bytes(const QByteArray& bytes)
{
    return QString::fromLatin1(qvcodec::Base64Encode(bytes));
}

QString FormatTime(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString Element(const QString& tag, const QString& value)
{
    // The value goes in exactly as given, so callers escape it or Base64 it first when it may hold
    // markup.
    return QLatin1Char('<') + tag + QLatin1Char('>') + value + QLatin1String("</") + tag + QLatin1Char('>');
}

} // namespace qvbody
