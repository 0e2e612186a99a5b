#pragma once
// RawClient: a scripted client of the test communication server that speaks the packet protocol with the
// server's own codec, on a blocking socket (no event loop needed). Used by the server's tests and
// benchmark; other tests may use it to play a colleague next to the real client.
//
//   testserver::RawClient c;
//   c.connectTo(srv.port());
//   auto r = c.login("demo", "123456", "8001");        // Frame of reply 120, or nullopt on timeout
//   auto org = c.request(21);                          // reply 121
//   c.request(29, chatXml, /*compress*/ true);
//   auto p = c.nextPush(29, 2000);                     // pushes are acknowledged unless autoAck = false
#include "tests/support/testserver/TsCodec.h"

#include <QList>
#include <memory>
#include <optional>

class QTcpSocket;

namespace testserver {

class RawClient {
public:
    RawClient();
    ~RawClient();

    bool connectTo(quint16 port, const QString& host = QStringLiteral("127.0.0.1"), int timeoutMs = 30000);
    void close(); // FIN
    void abort(); // RST
    bool isConnected() const;

    bool autoAck = true;  // acknowledge every push that asks for it as it is read
    quint32 sequence = 0; // last request sequence used (requests take ++sequence)

    // The login request exactly as the client writes it (enciphered, fields in the fixed order).
    static QString loginXml(const QString& account, const QString& password, const QString& company,
                            int status = 0, int build = 57, const QString& ip = QStringLiteral("127.0.0.1"),
                            int port = 9051);
    std::optional<Frame> login(const QString& account, const QString& password, const QString& company,
                               int status = 0, int timeoutMs = 30000);

    // Writes a request (ack flag 1) and returns its sequence.
    quint32 send(int code, const QString& body = {}, bool compress = false, bool encipher = false);
    // The same request again with the same sequence (a resend; a 20 is enciphered).
    bool resend(int code, quint32 seq, const QString& body = {}, bool compress = false);
    bool sendRaw(const QByteArray& bytes);
    // send() then wait for the reply with that sequence.
    std::optional<Frame> request(int code, const QString& body = {}, bool compress = false,
                                 int timeoutMs = 30000);
    std::optional<Frame> waitReply(quint32 seq, int timeoutMs = 30000);
    // Next unread push (reply flag 0) with that code (-1 = any), read from the socket when needed.
    std::optional<Frame> nextPush(int code = -1, int timeoutMs = 30000);
    void ack(const Frame& push);
    // Reads whatever arrives within ms into the queues; false when the link closed.
    bool pump(int ms);
    // Waits for the server to close the link.
    bool waitClosed(int timeoutMs = 30000);

    QList<Frame> pushes;  // read, not yet taken by nextPush
    QList<Frame> replies; // read, not yet taken by waitReply (also every other reply-flag packet)
    QList<Frame> all;     // every packet read, in order
    QString error;        // last framing/decoding error

private:
    bool readSome(int timeoutMs);
    std::unique_ptr<QTcpSocket> socket_;
    QByteArray buffer_;
};

// Chat body of a 29 as the client writes it.
QString chatXml(qint64 from, const QString& targets, const QString& text, int type = 0);
// Meeting message body of a 30.
QString meetingXml(qint64 from, const QString& targets, const QString& meetingId, const QString& title,
                   const QString& text, int type = 100);

} // namespace testserver
