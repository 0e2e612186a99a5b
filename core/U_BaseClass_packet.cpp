// Packet header, body encoding, actions and the received-message records.
#include "core/CommandCodes.h"
#include "core/QvCodec.h"
#include "core/UEncrypt.h"
#include "core/U_BaseClass.h"
#include "core/WriteLog.h"
#include "platform/Clock.h"
#include "platform/Gbk.h"
#include "platform/MainThread.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QtEndian>

// True once the main thread reports it is shutting down; the receive and send loops test it on
// every turn so they end instead of starting more work.
bool IsClosing()
{
    return mainthread::ShuttingDown();
}

// --- Header -----------------------------------------------------------------------------

QByteArray TQvPacketHeader::ToBytes() const
{
    // Little-endian layout: magic at offsets 0–1, the four flag bytes at 2–5, the sequence at 6–9,
    // the total length at 10–13 and the command at 14. Each flag is stored as a single byte.
    QByteArray b(Size, Qt::Uninitialized);
    auto* p = reinterpret_cast<uchar*>(b.data());
    qToLittleEndian<quint16>(Magic, p);
    p[2] = IsReply;
    p[3] = NeedAck;
    p[4] = Encrypted;
    p[5] = Compressed;
    qToLittleEndian<quint32>(Sequence, p + 6);
    qToLittleEndian<quint32>(TotalLength, p + 10);
    p[14] = Command;
    return b;
}

// No length check: the caller must pass at least Size bytes, which both readers do by reading
// exactly Size bytes before decoding.
TQvPacketHeader TQvPacketHeader::FromBytes(const char* bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes);
    TQvPacketHeader h;
    h.Magic = qFromLittleEndian<quint16>(p);
    h.IsReply = p[2];
    h.NeedAck = p[3];
    h.Encrypted = p[4];
    h.Compressed = p[5];
    h.Sequence = qFromLittleEndian<quint32>(p + 6);
    h.TotalLength = qFromLittleEndian<quint32>(p + 10);
    h.Command = p[14];
    return h;
}

// Deciphers first, keyed by the raw header bytes, then inflates with the output capped at
// MaxInflatedBody. Only the value 1 turns each step on. An empty body is never deciphered, and
// *error is set only when inflating fails.
bool DecodePacketBody(const QByteArray& headerBytes, const TQvPacketHeader& header, QByteArray& body,
                      QString* error)
{
    if (header.Encrypted == 1 && !body.isEmpty())
        TRC4::Apply(headerBytes, body);
    if (header.Compressed == 1) {
        QByteArray plain;
        if (!qvcodec::Inflate(body, plain, MaxInflatedBody)) {
            if (error)
                *error = QStringLiteral("body does not inflate");
            return false;
        }
        body = std::move(plain);
    }
    return true;
}

bool IsPeerCommand(quint8 command)
{
    return qvcmd::IsPeerCommand(command);
}

// --- TQvAction ------------------------------------------------------------------------------

TQvAction::TQvAction(TQvClient* client)
    : StatusText(QStringLiteral("等待执行")), Client(client),
      Deadline(AppClock().now().addSecs(DefaultLifetimeSecs))
{
    // Without a client the sequence stays 0. The qualified Init call runs the base version, as any
    // virtual call made in a constructor would.
    Sequence = client ? client->NextSequence() : 0;
    TQvAction::Init();
}

TQvAction::~TQvAction()
{
    // Only the base Done runs here, because the derived parts are already destroyed by the time
    // the base destructor runs.
    Done();
}

void TQvAction::Init()
{
    CommandCode = -1;
    ActionName = QStringLiteral("未命名操作");
    Description = QStringLiteral("无描述");
}

void TQvAction::Done() {}
void TQvAction::BuildRequest() {}
void TQvAction::BuildPeerBody() {}
TActionResult TQvAction::Result() const
{
    return {};
}
bool TQvAction::ForEveryOnlineColleague() const
{
    return false;
}
QStringList TQvAction::ColleagueIds() const
{
    return {};
}
void TQvAction::ForColleagues() {}
std::unique_ptr<TQvAction> TQvAction::ServerCopy(const QString&, const TActionEvent&) const
{
    return nullptr;
}
QByteArray TQvAction::ReplyPrefix() const
{
    return {};
}

QByteArray TQvAction::PresencePrefix(quint8 presence)
{
    return QByteArray::number(presence);
}

// For example, sequence 42 and type 5 give "0000000042" + "005". Longer numbers are kept whole,
// not cut down.
QByteArray TQvAction::MassSendPrefix(quint32 sequence, quint8 smsType)
{
    return QByteArray::number(sequence).rightJustified(10, '0') +
           QByteArray::number(smsType).rightJustified(3, '0');
}

QByteArray TQvAction::VotePrefix(const QByteArray& voteName)
{
    // Names shorter than 20 bytes are padded with spaces to 20; longer names pass through
    // unchanged.
    return voteName.size() >= 20 ? voteName : voteName.leftJustified(20, ' ');
}

void TQvAction::AppendRequest(const QString& text)
{
    // Request text goes out GBK-encoded.
    RequestStream += gbk::encode(text);
}
void TQvAction::AppendRequestBytes(const QByteArray& bytes)
{
    RequestStream += bytes;
}
void TQvAction::AppendRequestByte(quint8 byte)
{
    RequestStream += char(byte);
}
void TQvAction::AppendPeer(const QString& text)
{
    PeerStream += gbk::encode(text);
}
void TQvAction::AppendPeerBytes(const QByteArray& bytes)
{
    PeerStream += bytes;
}

QByteArray TQvAction::PackServerPacket()
{
    TQvPacketHeader h;
    h.IsReply = IsReply;
    h.NeedAck = NeedAck;
    h.Encrypted = Encrypted;
    h.Compressed = Compressed;
    h.Sequence = Sequence;
    h.Command = quint8(CommandCode & 0xFF);
    // An acknowledgement is just a header: no body is built, and TotalLength equals Size.
    if (IsReply == 1) {
        h.TotalLength = TQvPacketHeader::Size;
        return h.ToBytes();
    }
    ResultCode = 0;
    RequestStream.clear();
    // The body is rebuilt on every call, so packing the same action again produces a fresh
    // request.
    BuildRequest();
    QByteArray body = Compressed == 1 ? qvcodec::Compress(RequestStream) : RequestStream;
    h.TotalLength = quint32(TQvPacketHeader::Size + body.size());
    QByteArray packet = h.ToBytes();
    // Enciphered after compression when a class ever asks for both, so that the reader's
    // order (decipher, then inflate) gives the text back.
    if (Encrypted == 1 && !body.isEmpty())
        TRC4::Apply(packet, body);
    packet += body;
    return packet;
}

void TQvAction::PackPeerPacket()
{
    // The flags keep the header's defaults, and the peer body is sent as it is, without
    // compression or enciphering.
    TQvPacketHeader h;
    h.Sequence = Sequence;
    h.Command = quint8(CommandCode & 0xFF);
    h.TotalLength = quint32(TQvPacketHeader::Size + PeerStream.size());
    PeerPacket = h.ToBytes();
    PeerPacket += PeerStream;
}

bool TQvAction::SendToPeer(const QString& host, quint16 port, const QString& sourceAddress) const
{
    // Blocks the calling thread for the connect, the write and the close. The socket bypasses any
    // proxy, and binding to port 0 lets the system choose the local port.
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    if (!sourceAddress.isEmpty() && !socket.bind(QHostAddress(sourceAddress), 0))
        return false;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(PeerConnectLimitMs))
        return false;
    bool ok = socket.write(PeerPacket) == PeerPacket.size();
    if (TraceEnabled)
        AppLog().Add(QStringLiteral("send: ") + host);
    // Each flush may take up to five times the connect limit; the first timeout marks the send as
    // failed.
    while (ok && socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(PeerConnectLimitMs * 5))
            ok = false;
    }
    socket.disconnectFromHost();
    // Waits for the close only when the socket has not already reached the unconnected state.
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(PeerConnectLimitMs);
    return ok;
}

// --- TQvSendBackPack -----------------------------------------------------------------------

TQvSendBackPack::TQvSendBackPack(TQvClient* client, quint32 pushSequence, quint8 pushCommand)
    : TQvAction(client)
{
    // Reuses the push's sequence and command so the server can match the acknowledgement. IsReply
    // = 1 makes PackServerPacket send only the header.
    Sequence = pushSequence;
    CommandCode = pushCommand;
    IsReply = 1;
    NeedAck = 0;
    Encrypted = 0;
}

// --- Received-message records ------------------------------------------------------------

namespace {
QByteArray CopyCount(const QByteArray& stream, qint64 count)
{
    // A count of zero or less, or one past the end, keeps the whole stream; for example, 4 of 10
    // bytes keeps the first 4.
    if (count <= 0 || count >= stream.size())
        return stream;
    return stream.left(qsizetype(count));
}
} // namespace

void TFriendTalkRecieve::SetData(const QByteArray& stream, qint64 count)
{
    Content = CopyCount(stream, count);
}

void TMeetingTalkRecieve::SetData(const QByteArray& stream, qint64 count)
{
    Content = CopyCount(stream, count);
}
