#include "filetransfer/UProtocol.h"

#include "core/UEncrypt.h"
#include "platform/Gbk.h"

#include <QRandomGenerator>
#include <QtEndian>

namespace transfer {

namespace {

QByteArray padded(const QByteArray& value, int size)
{
    QByteArray out = value.left(size);
    out.append(QByteArray(size - out.size(), '\0'));
    return out;
}

// Every header is enciphered from the start of the key's stream, so each thread keeps the
// header-sized stream of the last key it used instead of scheduling the key per packet.
void CipherHeader(const QByteArray& key, char* header)
{
    thread_local QByteArray lastKey;
    thread_local QByteArray stream;
    if (key.isEmpty())
        return;
    if (stream.isEmpty() || key != lastKey) {
        lastKey = key;
        stream = TRC4::Keystream(key, kHeaderSize);
    }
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
    TTransHeader h;
    h.SenderId = localId.left(kSenderIdSize);
    h.Account = ucid.left(kAccountSize);
    h.Sequence = QRandomGenerator::global()->generate();
    return h;
}

QByteArray FieldBytes(const QByteArray& field)
{
    const qsizetype nul = field.indexOf('\0');
    return nul < 0 ? field : field.left(nul);
}

QByteArray HeaderBytes(const TTransHeader& h)
{
    QByteArray out;
    out.reserve(kHeaderSize);
    out += padded(h.SenderId, kSenderIdSize);
    char seq[4];
    qToLittleEndian<quint32>(h.Sequence, seq);
    out.append(seq, 4);
    out += char(h.Tag);
    out += char(h.Command);
    out += char(h.Mode);
    out += char(h.Flag);
    out += padded(h.Account, kAccountSize);
    char len[4];
    qToBigEndian<quint16>(h.BodyLength, len);
    qToBigEndian<quint16>(h.PrefixLength, len + 2);
    out.append(len, 4);
    out += char(h.Marker);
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
    QByteArray out = HeaderBytes(h);
    CipherHeader(key, out.data());
    out += packet.Body;
    return out;
}

bool DecodeHeader(const char* bytes, const QByteArray& key, TTransHeader& out)
{
    char clear[kHeaderSize];
    memcpy(clear, bytes, kHeaderSize);
    CipherHeader(key, clear);
    out.SenderId = QByteArray(clear, kSenderIdSize);
    out.Sequence = qFromLittleEndian<quint32>(clear + 10);
    out.Tag = quint8(clear[14]);
    out.Command = quint8(clear[15]);
    out.Mode = quint8(clear[16]);
    out.Flag = quint8(clear[17]);
    out.Account = QByteArray(clear + 18, kAccountSize);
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
