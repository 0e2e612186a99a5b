#pragma once
// Packet codec of the test file server, written apart from the client's transfer code so that
// a mistake on one side cannot be mirrored on the other.
//
// Wire form: a 43-byte header, RC4-enciphered as a whole under the header key (a fresh key
// schedule for every header), then the body in clear:
//   [0,10) sender id, NUL-padded    [10,14) sequence, little-endian   [14] tag   [15] command
//   [16] mode   [17] flag   [18,38) account, NUL-padded   [38,40) body length, big-endian
//   [40,42) prefix length, big-endian   [42] marker
// The body starts with prefix-length bytes of routing prefix (the account to forward to).
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace fileserver {

constexpr int kHeader = 43;
constexpr int kMaxBody = 2161;

struct FsPacket {
    QByteArray senderId; // up to 10 bytes
    quint32 sequence = 0;
    quint8 tag = 0;
    quint8 command = 0;
    quint8 mode = 0;
    quint8 flag = 0;
    QByteArray account; // up to 20 bytes
    quint8 marker = 0;
    quint16 prefixLength = 0;
    QByteArray body; // prefix + payload

    QByteArray prefix() const { return body.left(prefixLength); }
    QByteArray payload() const { return body.mid(prefixLength); }
    QByteArray accountText() const; // up to the first NUL
};

// RC4 over data in place.
void Rc4(const QByteArray& key, char* data, int length);

// The wire bytes of a packet (lengths from the body).
QByteArray Encode(const FsPacket& p, const QByteArray& key);
// Reads the header of bytes (at least 43). False for impossible lengths.
bool DecodeHeader(const char* bytes, const QByteArray& key, FsPacket& out, quint16& bodyLength);
// What a relay needs of a header, read in place with the header's key stream (the cipher of 43
// zero bytes under the key); valid is false for impossible lengths.
struct FsRoute {
    quint8 command = 0;
    quint16 bodyLength = 0;
    quint16 prefixLength = 0;
    bool valid = false;
};
FsRoute ReadRoute(const char* header, const char* stream);
// A whole datagram.
bool Decode(const QByteArray& bytes, const QByteArray& key, FsPacket& out);

} // namespace fileserver
