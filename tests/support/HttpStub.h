#pragma once
// A small HTTP/1.1 server on the loopback address for tests: it answers each request
// from a list of canned answers (chosen by path and, optionally, by a text the body
// must contain), can delay or never answer, and records every request it read.
// It runs on the thread that created it; the client under test must pump that
// thread's events (or live on another thread) to be answered.
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <map>

class THttpStub : public QObject {
    Q_OBJECT
public:
    struct TAnswer {
        int Status = 200;
        QByteArray ContentType = "text/xml; charset=utf-8";
        QByteArray Body;
        int DelayMs = 0;            // answer only after this many milliseconds
        bool Hang = false;          // read the request, then never answer (the link stays open)
        bool CloseSilently = false; // close the link without any answer
        QList<QPair<QByteArray, QByteArray>> Headers{}; // extra headers (Set-Cookie, Location, ...)
    };

    struct TRequest {
        QByteArray Method;
        QByteArray Path; // with its query, as sent
        QList<QPair<QByteArray, QByteArray>> Headers;
        QByteArray Body;
        // The value of a header (case-insensitive name), empty when missing.
        QByteArray Header(const QByteArray& name) const;
    };

    struct TRule {
        QByteArray Path;         // exact path without the query; empty matches every path
        QByteArray BodyContains; // empty matches every body
        TAnswer Answer;
        int Times = -1; // how many requests it answers; -1 without limit
    };

    explicit THttpStub(QObject* parent = nullptr);
    ~THttpStub() override;

    // Listens on 127.0.0.1 (port 0 picks a free one).
    bool Listen(quint16 port = 0);
    quint16 Port() const;
    // "http://127.0.0.1:<port>" + path.
    QString Url(const QString& path = QStringLiteral("/")) const;

    // Rules are tried in the order added; the first matching one answers. Without a
    // match the answer is 404 with an empty body.
    void AddRule(const TRule& rule);
    void Answer(const QByteArray& path, const TAnswer& answer) { AddRule({path, {}, answer}); }
    void Answer(const QByteArray& path, const QByteArray& body)
    {
        AddRule({path, {}, TAnswer{200, "text/xml; charset=utf-8", body}});
    }
    // A handler, when set, decides before the rules.
    void SetHandler(std::function<TAnswer(const TRequest&)> handler);
    void ClearRules();

    QList<TRequest> Requests() const;
    int RequestCount() const;
    void ClearRequests();
    // Pumps events until n requests were read or the time is up.
    bool WaitForRequests(int n, int timeoutMs);
    // Closes every link left hanging.
    void ReleaseHanging();

private:
    struct TPending {
        QByteArray Buffer;
    };
    void OnConnection();
    void OnReadable(QTcpSocket* socket);
    TAnswer Choose(const TRequest& request);
    void Send(QTcpSocket* socket, const TAnswer& answer);

    QTcpServer m_server;
    std::map<QTcpSocket*, TPending> m_pending;
    QList<QPointer<QTcpSocket>> m_hanging;
    QList<TRule> m_rules;
    std::function<TAnswer(const TRequest&)> m_handler;
    mutable QMutex m_lock;
    QList<TRequest> m_requests;
};
