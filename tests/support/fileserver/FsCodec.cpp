/*
 * Encodes and decodes the test server's packets. Encode builds the 43-byte header in clear,
 * enciphers it with Rc4 under the key and appends the body unchanged; DecodeHeader and Decode undo
 * that. RC4 only XORs the data with a stream that depends on the key alone, so enciphering 43 zero
 * bytes once gives a stream that deciphers any header under that key. ReadRoute uses such a stream
 * to read just the command and the two lengths in place.
 */
#include "tests/support/fileserver/FsCodec.h"

#include <cstring>

namespace fileserver {

// Standard RC4. Key scheduling permutes s with the key bytes repeated cyclically, then each data
// byte is XORed with the next output byte, so running it twice under one key restores the data. An
// empty key leaves the data as it is.
void Rc4(const QByteArray& key, char* data, int length)
{
    if (key.isEmpty())
        return;
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (int n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[n] = static_cast<char>(static_cast<unsigned char>(data[n]) ^ s[(s[i] + s[j]) & 0xFF]);
    }
}

QByteArray FsPacket::accountText() const
{
    const int nul = int(account.indexOf('\0'));
    return nul < 0 ? account : account.left(nul);
}

QByteArray Encode(const FsPacket& p, const QByteArray& key)
{
    unsigned char h[kHeader];
    std::memset(h, 0, sizeof h);
    std::memcpy(h, p.senderId.constData(), size_t(qMin<qsizetype>(p.senderId.size(), 10)));
    // Little-endian: sequence 0x01020304 gives bytes 04 03 02 01 at offsets 10 to 13.
    for (int i = 0; i < 4; ++i)
        h[10 + i] = static_cast<unsigned char>(p.sequence >> (8 * i));
    h[14] = p.tag;
    h[15] = p.command;
    h[16] = p.mode;
    h[17] = p.flag;
    std::memcpy(h + 18, p.account.constData(), size_t(qMin<qsizetype>(p.account.size(), 20)));
    // Both lengths are big-endian, unlike the sequence: a 300-byte body gives 0x01 0x2C. The body
    // length is taken from the body itself, so it matches what follows.
    const auto body = static_cast<quint16>(p.body.size());
    h[38] = static_cast<unsigned char>(body >> 8);
    h[39] = static_cast<unsigned char>(body);
    h[40] = static_cast<unsigned char>(p.prefixLength >> 8);
    h[41] = static_cast<unsigned char>(p.prefixLength);
    h[42] = p.marker;
    QByteArray out(reinterpret_cast<const char*>(h), kHeader);
    Rc4(key, out.data(), kHeader);
    return out + p.body;
}

namespace {

// Each thread keeps the header's key stream (the cipher of zeros) of the last key instead of
// scheduling the key per packet.
const char* headerStream(const QByteArray& key)
{
    thread_local QByteArray lastKey;
    thread_local QByteArray stream;
    // The stream is recomputed only on first use or when the key changes. It is thread_local, so
    // threads neither share the cache nor race on it.
    if (stream.isEmpty() || key != lastKey) {
        lastKey = key;
        stream = QByteArray(kHeader, '\0');
        Rc4(key, stream.data(), kHeader);
    }
    return stream.constData();
}

} // namespace

FsRoute ReadRoute(const char* header, const char* stream)
{
    const auto clear = [&](int i) { return quint8(header[i] ^ stream[i]); };
    FsRoute r;
    r.command = clear(15);
    r.bodyLength = quint16(clear(38) << 8 | clear(39));
    r.prefixLength = quint16(clear(40) << 8 | clear(41));
    // Same rule as DecodeHeader: the body fits in kMaxBody and the prefix lies within the body.
    r.valid = r.bodyLength <= kMaxBody && r.prefixLength <= r.bodyLength;
    return r;
}

bool DecodeHeader(const char* bytes, const QByteArray& key, FsPacket& out, quint16& bodyLength)
{
    QByteArray h(bytes, kHeader);
    const char* stream = headerStream(key);
    char* clear = h.data();
    for (int i = 0; i < kHeader; ++i)
        clear[i] = char(clear[i] ^ stream[i]);
    const auto* u = reinterpret_cast<const unsigned char*>(h.constData());
    out.senderId = h.left(10);
    out.sequence = quint32(u[10]) | quint32(u[11]) << 8 | quint32(u[12]) << 16 | quint32(u[13]) << 24;
    out.tag = u[14];
    out.command = u[15];
    out.mode = u[16];
    out.flag = u[17];
    out.account = h.mid(18, 20);
    bodyLength = quint16(u[38] << 8 | u[39]);
    out.prefixLength = quint16(u[40] << 8 | u[41]);
    out.marker = u[42];
    return bodyLength <= kMaxBody && out.prefixLength <= bodyLength;
}

bool Decode(const QByteArray& bytes, const QByteArray& key, FsPacket& out)
{
    quint16 length = 0;
    // Input shorter than a header fails before DecodeHeader reads 43 bytes. A body shorter than
    // the header claims also fails, while bytes after the declared body are ignored.
    if (bytes.size() < kHeader || !DecodeHeader(bytes.constData(), key, out, length) ||
        bytes.size() < kHeader + length)
        return false;
    out.body = bytes.mid(kHeader, length);
    return true;
}

} // namespace fileserver
