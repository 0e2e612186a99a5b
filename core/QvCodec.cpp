/*
 * Converts packet bodies between forms: Base64 in 76-character lines over Qt's codec, the four
 * HTML entities over Qt's escaping and a hand-written reader, and zlib streams, with a cap on
 * inflated size. Each function works on its arguments alone.
 */
#include "core/QvCodec.h"

#include <zlib.h>

namespace qvcodec {

QByteArray Base64Encode(const QByteArray& data)
{
    constexpr qsizetype LineLength = 76;
    const QByteArray plain = data.toBase64();
    if (plain.isEmpty())
        return plain;
    QByteArray out;
    // Room for the text plus two bytes for each possible line break.
    out.reserve(plain.size() + (plain.size() / LineLength + 1) * 2);
    for (qsizetype pos = 0; pos < plain.size(); pos += LineLength) {
        const qsizetype n = std::min(LineLength, plain.size() - pos);
        out.append(plain.constData() + pos, n);
        // Only full lines get CR LF: 100 characters give 76, CR LF, 24; 152 give two lines each
        // ending in CR LF.
        if (n == LineLength)
            out.append("\r\n", 2);
    }
    return out;
}

QByteArray Base64Decode(const QByteArray& text)
{
    QByteArray clean;
    clean.reserve(text.size());
    // Only the Base64 alphabet and "=" reach the decoder, so line breaks and blanks are gone
    // before decoding.
    for (char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
            c == '/' || c == '=')
            clean.append(c);
    }
    return QByteArray::fromBase64(clean);
}

QString EscapeRichText(const QString& text)
{
    return text.toHtmlEscaped(); // & < > "
}

QString UnescapeRichText(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            static const struct {
                QLatin1String entity;
                QChar c;
            } entities[] = {{QLatin1String("&amp;"), u'&'},
                            {QLatin1String("&lt;"), u'<'},
                            {QLatin1String("&gt;"), u'>'},
                            {QLatin1String("&quot;"), u'"'}};
            bool replaced = false;
            for (const auto& e : entities) {
                // i moves to the entity's last character and the loop's ++i passes it: "&lt;"
                // advances by 3. One pass only, so "&amp;lt;" gives "&lt;", and "&nbsp;" is copied
                // as written.
                if (QStringView(text).mid(i).startsWith(e.entity)) {
                    out += e.c;
                    i += e.entity.size() - 1;
                    replaced = true;
                    break;
                }
            }
            if (replaced)
                continue;
        }
        out += text[i];
    }
    return out;
}

QByteArray Compress(const QByteArray& data)
{
    // compressBound is the largest output compress2 can make for this input, so one call is
    // enough; size then holds the real length, and a failure gives an empty array.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                             reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()),
                             Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

bool Inflate(const QByteArray& data, QByteArray& out, qsizetype maxSize)
{
    out.clear();
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    // Start near the usual ratio of XML text and grow as needed, never past maxSize.
    qsizetype capacity = std::min<qsizetype>(std::max<qsizetype>(data.size() * 4, 4096), maxSize);
    out.resize(capacity);
    int rc = Z_OK;
    qsizetype produced = 0;
    while (true) {
        if (produced == capacity) {
            if (capacity >= maxSize) {
                // Full at the limit: only a stream that ends here is acceptable.
                char probe;
                zs.next_out = reinterpret_cast<Bytef*>(&probe);
                zs.avail_out = 1;
                rc = inflate(&zs, Z_NO_FLUSH);
                if (rc == Z_STREAM_END && zs.avail_out == 1)
                    break;
                rc = Z_BUF_ERROR;
                break;
            }
            capacity = std::min(capacity * 2, maxSize);
            out.resize(capacity);
        }
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        zs.avail_out = uInt(capacity - produced);
        rc = inflate(&zs, Z_NO_FLUSH);
        // Output began at produced, so the space left of capacity gives the new total.
        produced = capacity - qsizetype(zs.avail_out);
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK) {
            break;
        }
        if (zs.avail_in == 0 && zs.avail_out != 0) {
            rc = Z_DATA_ERROR; // input ended before the stream did
            break;
        }
    }
    inflateEnd(&zs);
    // Anything short of a complete stream clears out, so a caller never gets partial output.
    if (rc != Z_STREAM_END) {
        out.clear();
        return false;
    }
    out.resize(produced);
    return true;
}

} // namespace qvcodec
