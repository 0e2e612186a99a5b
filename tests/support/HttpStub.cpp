/*
 * Runs the stub. The server's newConnection signal reaches OnConnection, which gives each socket a
 * buffer in m_pending. OnReadable gathers bytes until the head and the Content-Length body are
 * complete, parses them, asks Choose for an answer, records the request, and then sends, delays,
 * hangs or aborts. Choose asks the handler first, else the first rule with uses left, else returns
 * 404. m_lock guards the rules, the handler and the recorded requests; m_pending and m_hanging are
 * unlocked and are used only from the socket callbacks and ReleaseHanging.
 */
#include "tests/support/HttpStub.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

QByteArray THttpStub::TRequest::Header(const QByteArray& name) const
{
    for (const auto& [key, value] : Headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

THttpStub::THttpStub(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &THttpStub::OnConnection);
}

THttpStub::~THttpStub()
{
    // Hanging links are aborted first, so their peers see the link drop when the stub goes away.
    ReleaseHanging();
    m_server.close();
}

bool THttpStub::Listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

quint16 THttpStub::Port() const
{
    return m_server.serverPort();
}

QString THttpStub::Url(const QString& path) const
{
    // Port() is 0 until Listen succeeds, so the URL is only usable afterwards.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(Port()).arg(path);
}

void THttpStub::AddRule(const TRule& rule)
{
    QMutexLocker lock(&m_lock);
    m_rules << rule;
}

void THttpStub::SetHandler(std::function<TAnswer(const TRequest&)> handler)
{
    QMutexLocker lock(&m_lock);
    m_handler = std::move(handler);
}

void THttpStub::ClearRules()
{
    QMutexLocker lock(&m_lock);
    m_rules.clear();
    // With the handler gone too, Choose answers 404 to everything until a rule is added.
    m_handler = nullptr;
}

QList<THttpStub::TRequest> THttpStub::Requests() const
{
    QMutexLocker lock(&m_lock);
    return m_requests;
}

int THttpStub::RequestCount() const
{
    QMutexLocker lock(&m_lock);
    return int(m_requests.size());
}

void THttpStub::ClearRequests()
{
    QMutexLocker lock(&m_lock);
    m_requests.clear();
}

bool THttpStub::WaitForRequests(int n, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The stub answers on this thread, so events must be pumped here, 10 ms per round; n of 0
    // returns true at once.
    while (RequestCount() < n && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return RequestCount() >= n;
}

void THttpStub::ReleaseHanging()
{
    for (const QPointer<QTcpSocket>& s : std::as_const(m_hanging))
        if (s)
            s->abort();
    m_hanging.clear();
}

void THttpStub::OnConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // As the stub's child, a socket still open is deleted with the stub.
        socket->setParent(this);
        m_pending[socket] = {};
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // A socket that was already answered was erased earlier; erasing an absent key does
            // nothing.
            m_pending.erase(socket);
            socket->deleteLater();
        });
    }
}

void THttpStub::OnReadable(QTcpSocket* socket)
{
    auto it = m_pending.find(socket);
    if (it == m_pending.end())
        return; // already answered; ignore anything more on this link
    QByteArray& buffer = it->second.Buffer;
    buffer += socket->readAll();

    // Until the blank line ending the head arrives, the partial bytes just stay in the buffer.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    TRequest request;
    // Splitting on '\n' leaves '\r' on each line; trimmed() removes it. "GET /a?b=1 HTTP/1.1"
    // gives Method "GET" and Path "/a?b=1".
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.Method = first.value(0);
    request.Path = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Skips lines with no colon and lines that begin with one.
        if (colon <= 0)
            continue;
        const QByteArray key = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        request.Headers << qMakePair(key, value);
        if (key.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // With headEnd 100 and length 20, 124 bytes are needed: 4 are the CRLFCRLF.
    if (buffer.size() < headEnd + 4 + length)
        return; // body not complete yet
    request.Body = buffer.mid(headEnd + 4, length);
    // Erasing marks the link as answered; `buffer` refers into this entry and is not used after
    // this line.
    m_pending.erase(it);

    // The request is recorded only after Choose, so a handler that reads Requests() sees only
    // earlier ones.
    const TAnswer answer = Choose(request);
    {
        QMutexLocker lock(&m_lock);
        m_requests << request;
    }
    if (answer.Hang) {
        // QPointer lets ReleaseHanging skip sockets already deleted on disconnect.
        m_hanging << QPointer<QTcpSocket>(socket);
        return;
    }
    if (answer.CloseSilently) {
        socket->abort();
        return;
    }
    if (answer.DelayMs > 0) {
        QPointer<QTcpSocket> guarded(socket);
        // The answer is captured by copy; the guard skips a socket deleted before the timer fires.
        QTimer::singleShot(answer.DelayMs, this, [this, guarded, answer] {
            if (guarded)
                Send(guarded, answer);
        });
        return;
    }
    Send(socket, answer);
}

THttpStub::TAnswer THttpStub::Choose(const TRequest& request)
{
    std::function<TAnswer(const TRequest&)> handler;
    {
        QMutexLocker lock(&m_lock);
        handler = m_handler;
    }
    if (handler)
        return handler(request); // outside the lock: a handler may read the requests
    QMutexLocker lock(&m_lock);
    // Rules compare the path without its query: "/a?x=1" matches a rule for "/a".
    const QByteArray path = request.Path.split('?').value(0);
    for (TRule& rule : m_rules) {
        // Times 0 means used up; any negative value is never decremented and so never runs out.
        if (rule.Times == 0)
            continue;
        if (!rule.Path.isEmpty() && rule.Path != path)
            continue;
        if (!rule.BodyContains.isEmpty() && !request.Body.contains(rule.BodyContains))
            continue;
        if (rule.Times > 0)
            --rule.Times;
        return rule.Answer;
    }
    TAnswer notFound;
    notFound.Status = 404;
    notFound.ContentType = "text/plain";
    return notFound;
}

void THttpStub::Send(QTcpSocket* socket, const TAnswer& answer)
{
    // Only 200 and 404 get their usual reason phrases; every other status gets "Status".
    QByteArray reason = answer.Status == 200 ? "OK" : (answer.Status == 404 ? "Not Found" : "Status");
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.Status) + " " + reason + "\r\n";
    out += "Content-Type: " + answer.ContentType + "\r\n";
    for (const auto& [name, value] : answer.Headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(answer.Body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += answer.Body;
    socket->write(out);
    // Each link carries one request and one answer ("Connection: close"); disconnectFromHost waits
    // for the written bytes to go out.
    socket->disconnectFromHost();
}
