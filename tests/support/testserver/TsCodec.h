#pragma once
// Packet codec of the test communication server.
//
// Written on its own, apart from the client's packet code, so that a mistake made on one side cannot be
// mirrored on the other and pass unnoticed. It knows the wire format only:
//   15-byte little-endian header: magic 0x3355, reply flag, ack-request flag, enciphered flag, compressed
//   flag, uint32 sequence, uint32 total length (15 + body bytes as sent), command code (one byte);
//   body = code page 936 text, optionally one zlib stream, optionally RC4 with the 15 header bytes of the
//   same packet (as sent) as the key; never both.
// Text helpers: Base64 with CR LF after every 76 output characters (also at the very end when the length
// is a multiple of 76), the substring tag reader the client uses (no XML parsing, no entity decoding) and
// the entity escaping of chat contents.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace testserver {

constexpr int kHeaderSize = 15;
constexpr quint16 kMagic = 0x3355;

struct Header {
    quint16 magic = kMagic;
    quint8 reply = 0; // 1 on replies and on a client's acknowledgement of a push
    quint8 ack = 0;   // 1 when the sender wants an acknowledgement
    quint8 enciphered = 0;
    quint8 compressed = 0;
    quint32 sequence = 0;
    quint32 total = kHeaderSize; // 15 + body bytes as sent
    quint8 code = 0;
};

// One packet as read from or written to the wire.
struct Frame {
    Header header;
    QByteArray headerBytes; // the 15 bytes as they travelled (the RC4 key of an enciphered body)
    QByteArray body;        // body bytes as they travelled (enciphered / compressed)
    QString text;           // decoded body (empty when none or not decodable)
    bool decoded = false;   // text is valid
    QString error;          // why decoding failed

    int code() const { return header.code; }
    quint32 seq() const { return header.sequence; }
    bool isReply() const { return header.reply == 1; }
    // The text of element `name` in the decoded body (the client's substring rule).
    QString field(const QString& name) const;
};

namespace codec {

// Header <-> bytes.
QByteArray writeHeader(const Header& h);
Header readHeader(const char* bytes15);

// RC4 (symmetric).
QByteArray rc4(const QByteArray& key, const QByteArray& data);

// zlib: one stream, default level. inflate returns false on a damaged stream or an output above maxOut.
QByteArray deflate(const QByteArray& data);
bool inflate(const QByteArray& data, QByteArray* out, qint64 maxOut = 64 * 1024 * 1024);

// Code page 936 (GBK).
QByteArray toGbk(const QString& text);
QString fromGbk(const QByteArray& bytes);

// Base64 of bytes with CR LF after every 76 output characters, also at the end when the output length is
// a multiple of 76.
QString base64(const QByteArray& bytes);
// Base64 of the code page 936 form of text.
QString base64Text(const QString& text);
// Decodes Base64, skipping CR, LF and blanks. Returns false on any other foreign character or bad length.
bool unbase64(const QString& text, QByteArray* out);
// Decodes Base64 of code page 936 text; empty on failure.
QString unbase64Text(const QString& text);

// Text between the first "<tag>" (or "<tag >") and the first "</tag>" (or "</tag >") after it; empty
// when missing. found tells whether the opening tag exists.
QString tag(const QString& xml, const QString& name, bool* found = nullptr);
// "<tag>value</tag>" with the value inserted raw.
QString element(const QString& name, const QString& value);
// & < > " as entities (chat contents); unescape reverses it.
QString escape(const QString& text);
QString unescape(const QString& text);
// Attribute value escaping for the bodies read as XML documents (121, 122, 133); CR and LF become
// character references so that a parser gives them back (a raw line break would turn into a blank).
QString attr(const QString& text);
// The usual body wrapper: <?xml version="1.0" encoding="GB2312"?><root>...</root>
QString wrap(const QString& inner);
// A list of ids separated by ",", CR LF, LF or blanks; empty items and non-numbers dropped.
QList<qint64> splitIds(const QString& list);

// Everything needed to build one packet.
struct OutFrame {
    int code = 0;
    quint32 sequence = 0;
    quint8 reply = 0;
    quint8 ack = 0;
    bool compress = false;
    bool encipher = false;
    QString text;            // body text (code page 936 on the wire); ignored when rawBody is set
    bool hasRawBody = false; // send rawBody bytes as they are (flags still written as given)
    QByteArray rawBody;
};
// Builds the wire bytes. An empty text gives a 15-byte packet.
QByteArray encode(const OutFrame& pkt);

enum class ReadResult { NeedMore, Ok, Bad };
// Takes one packet off the front of buffer. Bad: total length < 15 or above maxTotal (error says why);
// the buffer is then left as it was.
ReadResult read(QByteArray& buffer, Frame* out, QString* error, quint32 maxTotal);
// Deciphers / inflates / decodes frame->body into frame->text. False with frame->error on failure.
bool decodeBody(Frame* frame, qint64 maxInflated = 64 * 1024 * 1024);

// Hex dump "55 33 00 ..." for logs and tests.
QString hex(const QByteArray& bytes);

} // namespace codec
} // namespace testserver
