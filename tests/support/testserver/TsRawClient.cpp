/*
 * Drives a test connection synchronously: every wait blocks on the socket under a QDeadlineTimer
 * instead of an event loop. Requests get ++sequence and go out through codec::encode and sendRaw.
 * Incoming bytes collect in buffer_, and readSome cuts them into frames. Each frame goes into all
 * and then into either pushes (reply flag 0, acknowledged at once when autoAck is set and the push
 * asks) or replies. waitReply and nextPush search these queues before reading more, so a frame
 * read while waiting for another is kept for a later call.
 */
#include "tests/support/testserver/TsRawClient.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QTcpSocket>

namespace testserver {

using codec::element;

RawClient::RawClient() = default;
RawClient::~RawClient()
{
    if (socket_)
        socket_->abort();
}

bool RawClient::connectTo(quint16 port, const QString& host, int timeoutMs)
{
    // Each call destroys any earlier socket. buffer_ and the queues are kept.
    socket_ = std::make_unique<QTcpSocket>();
    socket_->connectToHost(host, port);
    if (!socket_->waitForConnected(timeoutMs))
        return false;
    // Disables Nagle's algorithm so small request packets leave at once.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

void RawClient::close()
{
    if (socket_) {
        socket_->disconnectFromHost();
        // Waits up to a second only when the close did not finish at once.
        if (socket_->state() != QAbstractSocket::UnconnectedState)
            socket_->waitForDisconnected(1000);
    }
}

void RawClient::abort()
{
    if (socket_)
        socket_->abort();
}

bool RawClient::isConnected() const
{
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

QString RawClient::loginXml(const QString& account, const QString& password, const QString& company,
                            int status, int build, const QString& ip, int port)
{
    return codec::wrap(
        element(QStringLiteral("用户名"), account) + element(QStringLiteral("密码"), password) +
        element(QStringLiteral("企业代码"), company) +
        element(QStringLiteral("用户类型"), QStringLiteral("C")) +
        element(QStringLiteral("软件版本号"), QString::number(build)) +
        element(QStringLiteral("本机ip"), ip) + element(QStringLiteral("监听端口"), QString::number(port)) +
        element(QStringLiteral("状态"), QString::number(status)));
}

std::optional<Frame> RawClient::login(const QString& account, const QString& password, const QString& company,
                                      int status, int timeoutMs)
{
    // Login is always enciphered and so never compressed, because send drops compression when
    // enciphering.
    const quint32 seq = send(20, loginXml(account, password, company, status), false, true);
    return waitReply(seq, timeoutMs);
}

quint32 RawClient::send(int code, const QString& body, bool compress, bool encipher)
{
    // Sequences start at 1 on a fresh client and are shared by all requests, login included.
    const quint32 seq = ++sequence;
    codec::OutFrame pkt;
    pkt.code = code;
    pkt.sequence = seq;
    pkt.ack = 1;
    // Enciphering wins: asking for both sends the packet enciphered only.
    pkt.compress = compress && !encipher;
    pkt.encipher = encipher;
    pkt.text = body;
    sendRaw(codec::encode(pkt));
    return seq;
}

bool RawClient::resend(int code, quint32 seq, const QString& body, bool compress)
{
    codec::OutFrame pkt;
    pkt.code = code;
    pkt.sequence = seq;
    pkt.ack = 1;
    pkt.compress = compress;
    // Unlike send, this leaves the sequence counter untouched and takes compression as given. Only
    // code 20 is enciphered.
    pkt.encipher = code == 20;
    pkt.text = body;
    return sendRaw(codec::encode(pkt));
}

bool RawClient::sendRaw(const QByteArray& bytes)
{
    if (!socket_)
        return false;
    if (socket_->write(bytes) != bytes.size())
        return false;
    // A write counts as sent when the bytes leave within a second or none remain queued.
    return socket_->waitForBytesWritten(1000) || socket_->bytesToWrite() == 0;
}

std::optional<Frame> RawClient::request(int code, const QString& body, bool compress, int timeoutMs)
{
    return waitReply(send(code, body, compress), timeoutMs);
}

bool RawClient::readSome(int timeoutMs)
{
    if (!socket_)
        return false;
    // When the wait times out with nothing read, the result is whether the link is still up, so
    // pump keeps polling a quiet but open connection.
    if (socket_->bytesAvailable() == 0 && !socket_->waitForReadyRead(timeoutMs))
        return socket_->state() == QAbstractSocket::ConnectedState;
    buffer_.append(socket_->readAll());
    while (true) {
        Frame f;
        QString err;
        // Each pass takes one complete frame off buffer_. NeedMore leaves a partial frame for the
        // next read.
        const auto r = codec::read(buffer_, &f, &err, 64 * 1024 * 1024);
        if (r == codec::ReadResult::NeedMore)
            break;
        if (r == codec::ReadResult::Bad) {
            error = err;
            // After a framing error the whole buffer is discarded, including any frames after the
            // bad one.
            buffer_.clear();
            break;
        }
        // A body that fails to decode is still queued, and its error is copied to error.
        if (!codec::decodeBody(&f))
            error = f.error;
        all.append(f);
        if (f.header.reply == 0) {
            // The ack goes out while reading, before nextPush takes the frame, so the server gets
            // it even if the test never asks for that push.
            if (autoAck && f.header.ack == 1)
                ack(f);
            pushes.append(f);
        } else {
            replies.append(f);
        }
    }
    return true;
}

bool RawClient::pump(int ms)
{
    QDeadlineTimer deadline(ms);
    bool alive = true;
    // Stops early once readSome returns false, so the result tells whether the link stayed up.
    while (!deadline.hasExpired() && alive)
        alive = readSome(int(std::max<qint64>(1, deadline.remainingTime())));
    return alive;
}

std::optional<Frame> RawClient::waitReply(quint32 seq, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // Earlier reads may already hold the reply. Taking it out of the queue means each reply is
        // returned once.
        for (int i = 0; i < replies.size(); ++i)
            if (replies[i].seq() == seq)
                return replies.takeAt(i);
        // Expiry is checked only after the search, so a timeout of 0 still returns a reply that is
        // already queued.
        if (deadline.hasExpired() || !isConnected())
            return std::nullopt;
        readSome(int(std::max<qint64>(1, deadline.remainingTime())));
    }
}

std::optional<Frame> RawClient::nextPush(int code, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        for (int i = 0; i < pushes.size(); ++i)
            if (code < 0 || pushes[i].code() == code)
                return pushes.takeAt(i);
        if (deadline.hasExpired() || !isConnected())
            return std::nullopt;
        readSome(int(std::max<qint64>(1, deadline.remainingTime())));
    }
}

void RawClient::ack(const Frame& push)
{
    codec::OutFrame pkt;
    pkt.code = push.code();
    pkt.sequence = push.seq();
    // The acknowledgement echoes the push's code and sequence with the reply flag set and no body.
    pkt.reply = 1;
    sendRaw(codec::encode(pkt));
}

bool RawClient::waitClosed(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (socket_ && socket_->state() != QAbstractSocket::UnconnectedState) {
        if (deadline.hasExpired())
            return false;
        // Bytes arriving meanwhile are appended to buffer_ but not parsed here.
        if (socket_->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            buffer_.append(socket_->readAll());
    }
    return true;
}

QString chatXml(qint64 from, const QString& targets, const QString& text, int type)
{
    // The send time is the current local time, so two builds of the same chat differ. The text is
    // sent both escaped and base64-encoded.
    return codec::wrap(element(QStringLiteral("消息类型"), QString::number(type)) +
                       element(QStringLiteral("id"), QString::number(from)) +
                       element(QStringLiteral("发送时间"),
                               QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))) +
                       element(QStringLiteral("目标好友id"), targets) +
                       element(QStringLiteral("消息内容"), codec::escape(text)) +
                       element(QStringLiteral("扩展内容"), codec::base64Text(text)));
}

QString meetingXml(qint64 from, const QString& targets, const QString& meetingId, const QString& title,
                   const QString& text, int type)
{
    // Same layout as chatXml, with the meeting title and unique id placed between the targets and
    // the content.
    return codec::wrap(element(QStringLiteral("消息类型"), QString::number(type)) +
                       element(QStringLiteral("id"), QString::number(from)) +
                       element(QStringLiteral("发送时间"),
                               QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))) +
                       element(QStringLiteral("目标好友id"), targets) +
                       element(QStringLiteral("会议名称"), title) +
                       element(QStringLiteral("唯一标识"), meetingId) +
                       element(QStringLiteral("消息内容"), codec::escape(text)) +
                       element(QStringLiteral("扩展内容"), codec::base64Text(text)));
}

} // namespace testserver
