/*
 * Implements the packet codec: encode turns an OutFrame into header bytes plus a body of code page
 * 936 text, which may be deflated or RC4-enciphered. read cuts one whole packet off the front of a
 * receive buffer, and decodeBody then undoes the cipher, the compression and the text encoding.
 * Each Frame keeps its header bytes because they are also the RC4 key of its body. The text
 * helpers (Base64, substring tag reading, entity escaping, id lists) work on bodies after
 * decoding. The zlib streams and text converters are thread_local, so concurrent threads never
 * share one.
 */
#include "tests/support/testserver/TsCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <zlib.h>

namespace testserver {

// Searches the decoded text only, so on a frame that was never decoded, or failed to decode, text
// is empty and so is the result.
QString Frame::field(const QString& name) const
{
    return codec::tag(text, name);
}

namespace codec {

namespace {

// Appends the low byte first, so 0x3355 goes out as 55 33, the start that hex() shows.
void putU16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}

void putU32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

// Reads four bytes as little-endian; the caller must supply at least four readable bytes.
quint32 getU32(const unsigned char* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int b64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // '=' also gives -1 here, so unbase64 has to strip the padding before it looks digits up.
    return -1;
}

} // namespace

// Layout: bytes 0-1 magic, 2 reply, 3 ack, 4 enciphered, 5 compressed, 6-9 sequence, 10-13 total,
// 14 code, giving kHeaderSize bytes; readHeader uses the same offsets.
QByteArray writeHeader(const Header& h)
{
    QByteArray b;
    b.reserve(kHeaderSize);
    putU16(b, h.magic);
    b.append(char(h.reply));
    b.append(char(h.ack));
    b.append(char(h.enciphered));
    b.append(char(h.compressed));
    putU32(b, h.sequence);
    putU32(b, h.total);
    b.append(char(h.code));
    return b;
}

// The caller must hand over at least 15 bytes; read() checks the buffer length first. Flags are
// kept as whole bytes, and decodeBody tests for exactly 1, so a flag byte of 2 counts as off
// there.
Header readHeader(const char* bytes15)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes15);
    Header h;
    h.magic = quint16(p[0] | (p[1] << 8));
    h.reply = p[2];
    h.ack = p[3];
    h.enciphered = p[4];
    h.compressed = p[5];
    h.sequence = getU32(p + 6);
    h.total = getU32(p + 10);
    h.code = p[14];
    return h;
}

// One call both enciphers and deciphers, because data is XORed with a keystream that depends only
// on the key. An empty key returns data unchanged.
QByteArray rc4(const QByteArray& key, const QByteArray& data)
{
    QByteArray out(data.size(), '\0');
    if (key.isEmpty())
        return data;
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    int j = 0;
    // Key scheduling repeats the key cyclically, so the 15 header bytes are reused about 17 times
    // over the 256 positions.
    for (int i = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xff;
        std::swap(s[i], s[j]);
    }
    int i = 0;
    j = 0;
    // Each data byte consumes one keystream byte, so the output length equals the input length.
    for (qsizetype n = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        const unsigned char k = s[(s[i] + s[j]) & 0xff];
        out[n] = char(static_cast<unsigned char>(data[n]) ^ k);
    }
    return out;
}

// Gives one complete zlib stream, or an empty array when the stream could not be set up, reset or
// finished.
QByteArray deflate(const QByteArray& data)
{
    // One stream per thread, reset for each body: setting a deflate stream up costs milliseconds here.
    struct Stream {
        z_stream zs{};
        bool ok = false;
        Stream() { ok = deflateInit(&zs, Z_DEFAULT_COMPRESSION) == Z_OK; }
        ~Stream()
        {
            if (ok)
                deflateEnd(&zs);
        }
    };
    thread_local Stream stream;
    // The reset discards what the previous body left in the stream, so every body is compressed on
    // its own.
    if (!stream.ok || deflateReset(&stream.zs) != Z_OK)
        return {};
    // deflateBound is the worst case for this input, so one Z_FINISH call with this buffer ends
    // the stream; total_out after the reset is this body's size.
    QByteArray out(qsizetype(deflateBound(&stream.zs, uLong(data.size()))), '\0');
    stream.zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.zs.avail_in = uInt(data.size());
    stream.zs.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.zs.avail_out = uInt(out.size());
    if (::deflate(&stream.zs, Z_FINISH) != Z_STREAM_END)
        return {};
    out.resize(qsizetype(stream.zs.total_out));
    return out;
}

// out is cleared at the start and again on every failure, so a false result never leaves partial
// data.
bool inflate(const QByteArray& data, QByteArray* out, qint64 maxOut)
{
    out->clear();
    struct Stream {
        z_stream zs{};
        bool ok = false;
        Stream() { ok = inflateInit(&zs) == Z_OK; }
        ~Stream()
        {
            if (ok)
                inflateEnd(&zs);
        }
    };
    thread_local Stream stream;
    if (!stream.ok || inflateReset(&stream.zs) != Z_OK)
        return false;
    z_stream& zs = stream.zs;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    char chunk[16384];
    int rc = Z_OK;
    // Inflates in 16 KiB steps while zlib reports progress, stopping at Z_STREAM_END or at an
    // error.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof(chunk);
        rc = ::inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        out->append(chunk, qsizetype(sizeof(chunk) - zs.avail_out));
        // Checked after each chunk, so the output can pass maxOut by up to one chunk before the
        // call fails; Z_MEM_ERROR only marks the limit here.
        if (out->size() > maxOut) {
            rc = Z_MEM_ERROR;
            break;
        }
        // Room left in the chunk with no input left means zlib stopped for lack of data, not
        // space, so another pass could not progress.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            rc = Z_DATA_ERROR; // input ended before the stream did
            break;
        }
    }
    if (rc != Z_STREAM_END) {
        out->clear();
        return false;
    }
    return true;
}

QByteArray toGbk(const QString& text)
{
    // Stateless, so a partial multibyte sequence at the end of one call is not carried into the
    // next call on the same thread.
    thread_local QStringEncoder enc("GBK", QStringConverter::Flag::Stateless);
    return enc.encode(text);
}

QString fromGbk(const QByteArray& bytes)
{
    thread_local QStringDecoder dec("GBK", QStringConverter::Flag::Stateless);
    return dec.decode(bytes);
}

// Every 76th output character is followed by CR LF, the last one included; e.g. 57 input bytes
// give 76 characters and then CR LF.
QString base64(const QByteArray& bytes)
{
    QString out;
    // Rough capacity: 4 characters per 3 bytes plus 2 line-break characters per 76 (bytes/38 is
    // about 2 × bytes × 4/3 / 76), with slack for padding.
    out.reserve(bytes.size() * 4 / 3 + bytes.size() / 38 + 8);
    int line = 0;
    auto put = [&](char c) {
        out.append(QLatin1Char(c));
        if (++line == 76) {
            out.append(QLatin1String("\r\n"));
            line = 0;
        }
    };
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    // Each whole 3-byte group is packed into 24 bits and split into four 6-bit digits.
    for (; i + 2 < n; i += 3) {
        const quint32 v = (quint32(p[i]) << 16) | (quint32(p[i + 1]) << 8) | p[i + 2];
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(kAlphabet[(v >> 6) & 63]);
        put(kAlphabet[v & 63]);
    }
    // One leftover byte gives two digits and "=="; two leftover bytes give three digits and "=".
    if (n - i == 1) {
        const quint32 v = quint32(p[i]) << 16;
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put('=');
        put('=');
    } else if (n - i == 2) {
        const quint32 v = (quint32(p[i]) << 16) | (quint32(p[i + 1]) << 8);
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(kAlphabet[(v >> 6) & 63]);
        put('=');
    }
    return out;
}

QString base64Text(const QString& text)
{
    return base64(toGbk(text));
}

// Whitespace is skipped anywhere and non-ASCII fails at once; padding is stripped only at the end,
// so an '=' in the middle fails in b64Value.
bool unbase64(const QString& text, QByteArray* out)
{
    out->clear();
    QByteArray clean;
    clean.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\r' || u == '\n' || u == ' ' || u == '\t')
            continue;
        if (u > 127)
            return false;
        clean.append(char(u));
    }
    while (clean.endsWith('='))
        clean.chop(1);
    // A single leftover digit carries 6 bits, less than a byte, so no encoder produces that
    // length; 2 or 3 leftover digits give 1 or 2 bytes.
    if (clean.size() % 4 == 1)
        return false;
    quint32 acc = 0;
    int bits = 0;
    // Each digit adds 6 bits to acc, and whenever 8 or more are pending the top 8 go out. E.g. two
    // digits give 12 bits: one byte out, 4 bits dropped at the end. Bits shifted off the top of
    // acc were already emitted.
    for (char c : clean) {
        const int v = b64Value(c);
        if (v < 0)
            return false;
        acc = (acc << 6) | quint32(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out->append(char((acc >> bits) & 0xff));
        }
    }
    return true;
}

// An empty result also stands for invalid Base64, so callers cannot tell it from an encoded empty
// string.
QString unbase64Text(const QString& text)
{
    QByteArray bytes;
    if (!unbase64(text, &bytes))
        return {};
    return fromGbk(bytes);
}

// Plain substring search. Both spellings of the opening tag are tried and the earlier wins: in "<a
// >1</a><a>2</a>" the "<a >" at 0 is used and the result is "1". The end is the first closing tag
// of either spelling after that, so nested elements of the same name are not paired, and entities
// stay as they are.
QString tag(const QString& xml, const QString& name, bool* found)
{
    const QString open1 = QLatin1Char('<') + name + QLatin1Char('>');
    const QString open2 = QLatin1Char('<') + name + QLatin1String(" >");
    qsizetype start = xml.indexOf(open1);
    qsizetype len = open1.size();
    const qsizetype start2 = xml.indexOf(open2);
    if (start2 >= 0 && (start < 0 || start2 < start)) {
        start = start2;
        len = open2.size();
    }
    // found reports the opening tag alone: with an opening tag but no closing tag the result is
    // empty while found is true.
    if (found)
        *found = start >= 0;
    if (start < 0)
        return {};
    start += len;
    const QString close1 = QLatin1String("</") + name + QLatin1Char('>');
    const QString close2 = QLatin1String("</") + name + QLatin1String(" >");
    qsizetype end = xml.indexOf(close1, start);
    const qsizetype end2 = xml.indexOf(close2, start);
    if (end2 >= 0 && (end < 0 || end2 < end))
        end = end2;
    if (end < 0)
        return {};
    return xml.mid(start, end - start);
}

QString element(const QString& name, const QString& value)
{
    return QLatin1Char('<') + name + QLatin1Char('>') + value + QLatin1String("</") + name + QLatin1Char('>');
}

QString escape(const QString& text)
{
    return text.toHtmlEscaped(); // & < > "
}

// &amp; is replaced last, so text that was escaped twice comes back only one level: "&amp;lt;"
// becomes "&lt;", not "<".
QString unescape(const QString& text)
{
    QString out = text;
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

// The apostrophe is replaced after escape, so the & of &apos; is not escaped a second time.
QString attr(const QString& text)
{
    QString out = escape(text);
    out.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    out.replace(QLatin1Char('\r'), QLatin1String("&#13;"));
    out.replace(QLatin1Char('\n'), QLatin1String("&#10;"));
    return out;
}

QString wrap(const QString& inner)
{
    return QLatin1String("<?xml version=\"1.0\" encoding=\"GB2312\"?><root>") + inner +
           QLatin1String("</root>");
}

// Commas, semicolons, CR, LF and spaces all split; empty or non-numeric items are dropped and a
// repeat keeps its first place. E.g. "3, 5;;3\r\nx" gives [3, 5].
QList<qint64> splitIds(const QString& list)
{
    QList<qint64> ids;
    QString item;
    auto flush = [&]() {
        bool ok = false;
        const qint64 v = item.trimmed().toLongLong(&ok);
        if (ok && !ids.contains(v))
            ids.append(v);
        item.clear();
    };
    for (QChar c : list) {
        if (c == QLatin1Char(',') || c == QLatin1Char('\r') || c == QLatin1Char('\n') ||
            c == QLatin1Char(';') || c == QLatin1Char(' '))
            flush();
        else
            item += c;
    }
    flush();
    return ids;
}

// With empty text and no raw body, the body stays empty and total is 15.
QByteArray encode(const OutFrame& pkt)
{
    QByteArray body;
    if (pkt.hasRawBody) {
        body = pkt.rawBody;
    } else if (!pkt.text.isEmpty()) {
        body = toGbk(pkt.text);
        // Compression is skipped whenever encipher is set, so a body is never both; the header
        // flag follows the same rule.
        if (pkt.compress && !pkt.encipher)
            body = deflate(body);
    }
    Header h;
    h.reply = pkt.reply;
    h.ack = pkt.ack;
    h.enciphered = pkt.encipher ? 1 : 0;
    h.compressed = (pkt.compress && !pkt.encipher) ? 1 : 0;
    h.sequence = pkt.sequence;
    // total is set before enciphering; RC4 keeps the length, so it still holds afterwards.
    h.total = quint32(kHeaderSize + body.size());
    h.code = quint8(pkt.code & 0xff);
    const QByteArray head = writeHeader(h);
    // The key is the finished header, total and sequence included, so the receiver must use the 15
    // bytes exactly as received. A raw body goes out unenciphered even with the flag set.
    if (pkt.encipher && !pkt.hasRawBody)
        body = rc4(head, body);
    return head + body;
}

// The buffer is consumed only on Ok. E.g. 40 buffered bytes with total 25 give a 10-byte body and
// leave 15 bytes for the next call.
ReadResult read(QByteArray& buffer, Frame* out, QString* error, quint32 maxTotal)
{
    if (buffer.size() < kHeaderSize)
        return ReadResult::NeedMore;
    const Header h = readHeader(buffer.constData());
    if (h.total < quint32(kHeaderSize)) {
        if (error)
            *error = QStringLiteral("total length %1 below 15").arg(h.total);
        return ReadResult::Bad;
    }
    // Checked before waiting for the rest, so an oversized length fails at once instead of making
    // the caller buffer that much.
    if (h.total > maxTotal) {
        if (error)
            *error = QStringLiteral("total length %1 above the limit %2").arg(h.total).arg(maxTotal);
        return ReadResult::Bad;
    }
    if (quint64(buffer.size()) < h.total)
        return ReadResult::NeedMore;
    out->header = h;
    out->headerBytes = buffer.left(kHeaderSize);
    // Only the raw bytes are stored; text is filled later by decodeBody, which the caller runs
    // separately.
    out->body = buffer.mid(kHeaderSize, qsizetype(h.total) - kHeaderSize);
    out->text.clear();
    out->decoded = false;
    out->error.clear();
    buffer.remove(0, qsizetype(h.total));
    return ReadResult::Ok;
}

// An empty body decodes to empty text with success, whatever the flags say.
bool decodeBody(Frame* f, qint64 maxInflated)
{
    f->decoded = false;
    f->text.clear();
    if (f->body.isEmpty()) {
        f->decoded = true;
        return true;
    }
    QByteArray bytes = f->body;
    // Deciphering comes first, the reverse of encode, where enciphering is the last step.
    if (f->header.enciphered == 1)
        bytes = rc4(f->headerBytes, bytes);
    if (f->header.compressed == 1) {
        QByteArray plain;
        if (!inflate(bytes, &plain, maxInflated)) {
            f->error = QStringLiteral("the compressed body does not inflate");
            return false;
        }
        bytes = plain;
    }
    // decoded is set only after every step succeeds; when inflate fails it stays false and text
    // stays empty.
    f->text = fromGbk(bytes);
    f->decoded = true;
    return true;
}

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

} // namespace codec
} // namespace testserver
