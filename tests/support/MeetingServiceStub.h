#pragma once
// The company's web-conferencing service as tests and the demo need it, played on THttpStub:
// createMeeting, ListSummaryPrivateMeeting and deleteMeeting on /integration/xml, with a
// store of meetings that start on the service's clock, and the failures a test asks for (an
// empty reply, a document that is not a Message, a Message without confID, a FAILURE answer,
// no answer at all). Written apart from the client: it reads the requests with its own XML
// reader.
#include "tests/support/HttpStub.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class TMeetingServiceStub : public QObject {
    Q_OBJECT
public:
    enum class TFailure { None, EmptyReply, WrongRoot, NoConfId, FailureAnswer, Hang, EntityBomb };

    struct TMeeting {
        QString ConfId;
        QString Subject;
        QDateTime Start;
        int Minutes = 0;
        int Status = 0; // 0 not started, 1 running, 2 ended (0 reads as 1 from the start on)
        QString Password;
    };

    // What a request carried: its action and the text of every header and body element
    // (element name → text, decoded).
    struct TCall {
        QString Action;
        QHash<QString, QString> Header;
        QHash<QString, QString> Body;
        QByteArray Raw;
    };

    explicit TMeetingServiceStub(QObject* parent = nullptr);

    bool Listen(quint16 port = 0);
    quint16 Port() const { return m_http.Port(); }
    // The address of the XML interface (what the company's 视频参数 names as server).
    QString Url() const { return m_http.Url(QStringLiteral("/integration/xml")); }
    THttpStub& Http() { return m_http; }

    // The next `times` requests of this action fail this way (times -1: all of them).
    void Fail(const QString& action, TFailure failure, int times = 1);
    void ClearFailures() { m_failures.clear(); }

    // The service's clock (local time; the system's unless a test gives its own): a meeting
    // not yet held is running once the clock reaches its start.
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    // The meetings as the service's clock has them now.
    QList<TMeeting> Meetings() const;
    void AddMeeting(const TMeeting& meeting) { m_meetings << meeting; }
    void SetStatus(const QString& confId, int status);
    QList<TCall> Calls() const { return m_calls; }
    QList<TCall> CallsOf(const QString& action) const;

    // Answers the requests of every other path (the company's web site beside the service);
    // without it they get 404.
    void SetOtherPages(std::function<THttpStub::TAnswer(const THttpStub::TRequest&)> pages)
    {
        m_otherPages = std::move(pages);
    }

    // A document of 6 MB that declares one entity of 4 000 characters and refers to it two
    // million times between `before` and `after` (what TFailure::EntityBomb answers, with a
    // Message around a confID; a test pushes the same as a reply of the server).
    static QByteArray EntityBomb(const QByteArray& before, const QByteArray& after);

    // Parses one request body (exposed for tests of the stub itself).
    static TCall ReadCall(const QByteArray& body);

private:
    THttpStub::TAnswer Handle(const THttpStub::TRequest& request);
    THttpStub::TAnswer Failed(TFailure failure) const;
    QByteArray ListAnswer() const;

    struct TPlannedFailure {
        QString Action;
        TFailure Failure;
        int Times;
    };

    THttpStub m_http;
    QList<TMeeting> m_meetings;
    QList<TCall> m_calls;
    QList<TPlannedFailure> m_failures;
    int m_nextId = 880001;
    std::function<THttpStub::TAnswer(const THttpStub::TRequest&)> m_otherPages;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
};
