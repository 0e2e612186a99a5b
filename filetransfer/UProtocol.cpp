#include "filetransfer/UProtocol.h"

#include "core/UEncrypt.h"
#include "platform/Gbk.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <cstring>

namespace transfer {

namespace {

// Every header is enciphered from the start of the key's stream, so each thread keeps the
// header-sized stream of the last key it used instead of scheduling the key per packet.
void CipherHeader(const QByteArray& key, char* header)
{
    struct Last {
        QByteArray key;
        QByteArray stream;
    };
    thread_local Last last;
    if (key.isEmpty())
        return;
    // The key is mostly a shared copy of the same record: the same data is the same key.
    const bool same = key.constData() == last.key.constData() && key.size() == last.key.size();
    if (last.stream.isEmpty() || (!same && key != last.key)) {
        last.key = key;
        last.stream = TRC4::Keystream(key, kHeaderSize);
    }
    const char* stream = last.stream.constData();
    for (int i = 0; i < kHeaderSize; ++i)
        header[i] = char(header[i] ^ stream[i]);
}

} // namespace

QString FieldText(const QByteArray& field)
{
    const qsizetype nul = field.indexOf('\0');
    return gbk::decode(nul < 0 ? field : field.left(nul));
}

QString TTransPacket::AccountText() const
{
    return FieldText(Header.Account);
}
QString TTransPacket::SenderIdText() const
{
    return FieldText(Header.SenderId);
}

TTransHeader FillHeader(const QString& localId, const QString& ucid)
{
    return FillHeaderBytes(gbk::encode(localId), gbk::encode(ucid));
}

TTransHeader FillHeaderBytes(const QByteArray& localId, const QByteArray& ucid)
{
    // Every block of a transfer takes a header: each thread draws from a generator of its own
    // instead of sharing the global one (its lock and state) with the other transfer threads.
    thread_local QRandomGenerator sequences = QRandomGenerator::securelySeeded();
    TTransHeader h;
    h.SenderId = localId.left(kSenderIdSize);
    h.Account = ucid.left(kAccountSize);
    h.Sequence = sequences.generate();
    return h;
}

QByteArray FieldBytes(const QByteArray& field)
{
    const qsizetype nul = field.indexOf('\0');
    return nul < 0 ? field : field.left(nul);
}

bool FieldHolds(const QByteArray& field, const QByteArray& value)
{
    const qsizetype nul = field.indexOf('\0');
    return QByteArrayView(field.constData(), nul < 0 ? field.size() : nul) == QByteArrayView(value);
}

namespace {

void putField(const QByteArray& value, int size, char* out)
{
    const int n = int(qMin<qsizetype>(value.size(), size));
    memcpy(out, value.constData(), size_t(n));
    memset(out + n, 0, size_t(size - n));
}

// The 43 clear header bytes at out.
void writeHeader(const TTransHeader& h, char* out)
{
    putField(h.SenderId, kSenderIdSize, out);
    qToLittleEndian<quint32>(h.Sequence, out + 10);
    out[14] = char(h.Tag);
    out[15] = char(h.Command);
    out[16] = char(h.Mode);
    out[17] = char(h.Flag);
    putField(h.Account, kAccountSize, out + 18);
    qToBigEndian<quint16>(h.BodyLength, out + 38);
    qToBigEndian<quint16>(h.PrefixLength, out + 40);
    out[42] = char(h.Marker);
}

} // namespace

QByteArray HeaderBytes(const TTransHeader& h)
{
    QByteArray out(kHeaderSize, Qt::Uninitialized);
    writeHeader(h, out.data());
    return out;
}

void SetBody(TTransPacket& packet, const QByteArray& prefix, const QByteArray& payload)
{
    packet.Body = prefix + payload;
    packet.Header.PrefixLength = quint16(prefix.size());
    packet.Header.BodyLength = quint16(packet.Body.size());
}

QByteArray EncodePacket(const TTransPacket& packet, const QByteArray& key)
{
    if (packet.Body.size() > kMaxBody || packet.Header.PrefixLength > packet.Body.size())
        return {};
    TTransHeader h = packet.Header;
    h.BodyLength = quint16(packet.Body.size());
    QByteArray out(kHeaderSize + packet.Body.size(), Qt::Uninitialized);
    writeHeader(h, out.data());
    CipherHeader(key, out.data());
    memcpy(out.data() + kHeaderSize, packet.Body.constData(), size_t(packet.Body.size()));
    return out;
}

bool EncodePacketInto(TTransHeader& header, const QByteArray& key, QByteArrayView prefix,
                      QByteArrayView payload, QByteArray& out)
{
    const qsizetype body = prefix.size() + payload.size();
    if (body > kMaxBody) {
        out.clear();
        return false;
    }
    header.PrefixLength = quint16(prefix.size());
    header.BodyLength = quint16(body);
    out.resize(kHeaderSize + body);
    char* at = out.data();
    writeHeader(header, at);
    CipherHeader(key, at);
    if (!prefix.isEmpty())
        memcpy(at + kHeaderSize, prefix.data(), size_t(prefix.size()));
    if (!payload.isEmpty())
        memcpy(at + kHeaderSize + prefix.size(), payload.data(), size_t(payload.size()));
    return true;
}

namespace {

// Sets to the n bytes at from, in to's own buffer when it has one of that size.
void assignBytes(QByteArray& to, const char* from, qsizetype n)
{
    to.resize(n);
    memcpy(to.data(), from, size_t(n));
}

} // namespace

bool DecodeHeader(const char* bytes, const QByteArray& key, TTransHeader& out)
{
    char clear[kHeaderSize];
    memcpy(clear, bytes, kHeaderSize);
    CipherHeader(key, clear);
    assignBytes(out.SenderId, clear, kSenderIdSize);
    out.Sequence = qFromLittleEndian<quint32>(clear + 10);
    out.Tag = quint8(clear[14]);
    out.Command = quint8(clear[15]);
    out.Mode = quint8(clear[16]);
    out.Flag = quint8(clear[17]);
    assignBytes(out.Account, clear + 18, kAccountSize);
    out.BodyLength = qFromBigEndian<quint16>(clear + 38);
    out.PrefixLength = qFromBigEndian<quint16>(clear + 40);
    out.Marker = quint8(clear[42]);
    return out.BodyLength <= kMaxBody && out.PrefixLength <= out.BodyLength;
}

bool DecodePacket(const QByteArray& datagram, const QByteArray& key, TTransPacket& out)
{
    if (datagram.size() < kHeaderSize || !DecodeHeader(datagram.constData(), key, out.Header))
        return false;
    if (datagram.size() - kHeaderSize < out.Header.BodyLength)
        return false;
    out.Body = datagram.mid(kHeaderSize, out.Header.BodyLength);
    return true;
}

} // namespace transfer
