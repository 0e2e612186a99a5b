#pragma once
// The 43-byte header that leads every packet of the transfer library, on UDP to the file
// server and on TCP between peers or through the relay, and the codes it carries.
//
//   0  SenderId[10]   local id, NUL-padded        14 Tag      16 Mode    18 Account[20]
//   10 Sequence (LE)  random / UDP send sequence   15 Command  17 Flag    38 BodyLength (BE)
//   40 PrefixLength (BE)  42 Marker ('%' on TCP links, 0 on UDP)
//
// The 43 bytes travel RC4-enciphered under the header key (key schedule run afresh for each
// header); the body follows in clear. A body may begin with a routing prefix (the account
// the file server forwards the packet to), counted in both lengths.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>

namespace transfer {

constexpr int kHeaderSize = 43;
constexpr int kMaxBody = 2161;
constexpr int kSenderIdSize = 10;
constexpr int kAccountSize = 20;
constexpr quint8 kMarker = 0x25;

// Flag values.
constexpr quint8 kFlagOk = 0xFF;       // login success, acceptance, more blocks, go on
constexpr quint8 kFlagNextFile = 0x10; // last block of a file, another follows
constexpr quint8 kFlagLast = 0x00;     // last block of the transfer; receipt of a request
constexpr quint8 kFlagCancel = 0xFE;   // cancelled block or answer
constexpr quint8 kFlagAck = 0xFD;      // acknowledgement of a UDP packet
constexpr quint8 kFlagExpired = 0x01;  // a receiver's cancel notice: the offer waited too long

// Command codes.
enum : quint8 {
    CmdSync = 5,
    CmdServerList = 6,
    CmdKeepAlive = 7,
    CmdKeepAliveAnswer = 8,
    CmdLogin = 9,
    CmdLoginAnswer = 16,
    CmdPeerInfo = 18,
    CmdFileRequest = 19,
    CmdFileAnswer = 21,
    CmdSenderCancel = 22,
    CmdReceiverCancel = 23,
    CmdLogout = 24,
    CmdRelayStart = 65,  // 'A'
    CmdDirectStart = 66, // 'B'
    CmdReady = 67,       // 'C'
    CmdHello = 69,       // 'E'
    CmdHelloAnswer = 70, // 'F'
    CmdBlock = 50,       // '2'
    CmdBlockAnswer = 51, // '3'
    CmdRelayLogin = 112, // 'p'
    CmdIgnored = 113,    // 'q'
    CmdBare = 0,
};

constexpr quint8 kModeLogin = 18;

struct TTransHeader {
    QByteArray SenderId; // at most 10 bytes
    quint32 Sequence = 0;
    quint8 Tag = 0;
    quint8 Command = 0;
    quint8 Mode = 0;
    quint8 Flag = 0;
    QByteArray Account; // at most 20 bytes
    quint16 BodyLength = 0;
    quint16 PrefixLength = 0;
    quint8 Marker = 0;
};

// A header with its body. The lengths of the header are set from the body when encoded.
struct TTransPacket {
    TTransHeader Header;
    QByteArray Body; // routing prefix followed by the payload

    QByteArray Prefix() const { return Body.left(Header.PrefixLength); }
    QByteArray Payload() const { return Body.mid(Header.PrefixLength); }
    // The payload in place, valid while Body is.
    QByteArrayView PayloadView() const
    {
        return Header.PrefixLength <= Body.size() ? QByteArrayView(Body).sliced(Header.PrefixLength)
                                                  : QByteArrayView();
    }
    QString AccountText() const;
    QString SenderIdText() const;
    qsizetype TotalLength() const { return kHeaderSize + Body.size(); }
};

// The header with SenderId and Account filled and a fresh random sequence; all else zero.
TTransHeader FillHeader(const QString& localId, const QString& ucid);
// The same with the ids already in code page 936.
TTransHeader FillHeaderBytes(const QByteArray& localId, const QByteArray& ucid);

// The 43 header bytes in clear (lengths big-endian), without enciphering.
QByteArray HeaderBytes(const TTransHeader& header);
// The wire form: enciphered header with lengths taken from the body, then the body.
// Returns an empty array when the body does not fit (over 2161 bytes) or the prefix is
// longer than the body.
QByteArray EncodePacket(const TTransPacket& packet, const QByteArray& key);
// The same into out (its storage reused), for a body of prefix then payload: the header's
// lengths are set from them. False, and out empty, when the body does not fit.
bool EncodePacketInto(TTransHeader& header, const QByteArray& key, QByteArrayView prefix,
                      QByteArrayView payload, QByteArray& out);
// Sets the body with the given prefix followed by the payload (PrefixLength set too).
void SetBody(TTransPacket& packet, const QByteArray& prefix, const QByteArray& payload);

// Deciphers and reads 43 header bytes. False when the lengths are impossible (a body over
// 2161 bytes, or a prefix longer than the body): such a packet is never read further.
bool DecodeHeader(const char* bytes, const QByteArray& key, TTransHeader& out);
// A whole datagram: header plus exactly BodyLength bytes (extra bytes are ignored, fewer fail).
bool DecodePacket(const QByteArray& datagram, const QByteArray& key, TTransPacket& out);

// Text of a NUL-padded field, up to the first NUL.
QString FieldText(const QByteArray& field);
// The bytes of a NUL-padded field up to the first NUL.
QByteArray FieldBytes(const QByteArray& field);
// Whether a NUL-padded field holds exactly value (FieldBytes(field) == value, without a copy).
bool FieldHolds(const QByteArray& field, const QByteArray& value);

} // namespace transfer
