/*
 * Simulates the meeting service's XML endpoint on top of THttpStub, whose handler is Handle, so
 * every request reaches it. Handle sends paths other than "/integration/xml" to m_otherPages or a
 * 404, parses the body with ReadCall and records it in m_calls. It then returns a planned failure
 * queued for that action, or acts on createMeeting, ListSummaryPrivateMeeting or deleteMeeting
 * against m_meetings. Meetings() applies m_clock to the stored meetings, so a meeting whose start
 * has passed is listed with status 1 while its stored status stays 0. Success wraps each reply in
 * the Message/header/body envelope.
 */
#include "tests/support/MeetingServiceStub.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

THttpStub::TAnswer Xml(const QByteArray& body)
{
    THttpStub::TAnswer answer;
    answer.ContentType = "text/xml; charset=utf-8";
    answer.Body = body;
    return answer;
}

// "<Message><header><result>SUCCESS</result></header><body>" + what writeBody adds.
QByteArray Success(const std::function<void(QXmlStreamWriter&)>& writeBody)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("Message"));
    xml.writeStartElement(QStringLiteral("header"));
    xml.writeTextElement(QStringLiteral("result"), QStringLiteral("SUCCESS"));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("body"));
    // A null writeBody leaves the body empty, as deleteMeeting's Success({}) relies on.
    if (writeBody)
        writeBody(xml);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

} // namespace

TMeetingServiceStub::TMeetingServiceStub(QObject* parent) : QObject(parent)
{
    m_http.SetHandler([this](const THttpStub::TRequest& request) { return Handle(request); });
}

bool TMeetingServiceStub::Listen(quint16 port)
{
    return m_http.Listen(port);
}

void TMeetingServiceStub::Fail(const QString& action, TFailure failure, int times)
{
    // Failures queue in order; Handle uses the first one for the action.
    m_failures << TPlannedFailure{action, failure, times};
}

void TMeetingServiceStub::SetStatus(const QString& confId, int status)
{
    // Changes every meeting with that id, and none when the id is unknown.
    for (TMeeting& m : m_meetings)
        if (m.ConfId == confId)
            m.Status = status;
}

QList<TMeetingServiceStub::TMeeting> TMeetingServiceStub::Meetings() const
{
    const QDateTime now = m_clock();
    QList<TMeeting> out = m_meetings;
    // Only the copy changes: a meeting starting at 10:00 reads as status 1 from a clock of 10:00
    // on; an invalid start stays 0.
    for (TMeeting& m : out)
        if (m.Status == 0 && m.Start.isValid() && m.Start <= now)
            m.Status = 1;
    return out;
}

QList<TMeetingServiceStub::TCall> TMeetingServiceStub::CallsOf(const QString& action) const
{
    QList<TCall> out;
    for (const TCall& c : m_calls)
        if (c.Action == action)
            out << c;
    return out;
}

TMeetingServiceStub::TCall TMeetingServiceStub::ReadCall(const QByteArray& body)
{
    TCall call;
    call.Raw = body;
    QXmlStreamReader xml(body);
    QString section; // "header" or "body"
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            const QString name = xml.name().toString();
            // Depth 1 is Message, depth 2 is header or body, and depth 3 holds the fields, so
            // <header><action>createMeeting</action></header> sets Header "action".
            if (depth == 2) {
                section = name;
            } else if (depth == 3) {
                // Nested elements (the list's sort order) are kept as their joined text.
                const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                // readElementText consumes the end tag, so this end element is never seen below
                // and depth is lowered here.
                --depth;
                (section == u"header" ? call.Header : call.Body).insert(name, text);
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    // A body without an action gives an empty action, which matches no branch of Handle and gets
    // FAILURE.
    call.Action = call.Header.value(QStringLiteral("action"));
    return call;
}

QByteArray TMeetingServiceStub::EntityBomb(const QByteArray& before, const QByteArray& after)
{
    // One entity of 4000 'x' referenced 2,000,000 times: about 6 MB as sent, but 8,000,000,000
    // characters if the parser expands every reference.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE Message [<!ENTITY e \"" +
           QByteArray(4000, 'x') + "\">]>" + before + QByteArray("&e;").repeated(2000000) + after;
}

THttpStub::TAnswer TMeetingServiceStub::Failed(TFailure failure) const
{
    switch (failure) {
    case TFailure::EmptyReply:
        return Xml({});
    case TFailure::WrongRoot:
        return Xml(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Reply><body><confID>1</confID></body></Reply>");
    case TFailure::NoConfId:
        return Xml(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Message><header><result>SUCCESS</result></header>"
            "<body><confID></confID></body></Message>");
    case TFailure::FailureAnswer:
        return Xml(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Message><header><result>FAILURE</result>"
            "<reason>site closed</reason></header><body><reason>site closed</reason></body></Message>");
    case TFailure::EntityBomb:
        return Xml(EntityBomb("<Message><header><result>SUCCESS</result></header><body><confID>",
                              "</confID></body></Message>"));
    case TFailure::Hang: {
        THttpStub::TAnswer answer;
        answer.Hang = true;
        return answer;
    }
    case TFailure::None:
        break;
    }
    // None, or any value outside the cases, gives an empty XML body.
    return Xml({});
}

QByteArray TMeetingServiceStub::ListAnswer() const
{
    return Success([this](QXmlStreamWriter& xml) {
        // Goes through Meetings(), so the listed statuses follow the clock.
        for (const TMeeting& m : Meetings()) {
            xml.writeStartElement(QStringLiteral("meetings"));
            xml.writeTextElement(QStringLiteral("confID"), m.ConfId);
            xml.writeTextElement(QStringLiteral("subject"), m.Subject);
            xml.writeTextElement(QStringLiteral("startTime"),
                                 m.Start.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z');
            xml.writeTextElement(QStringLiteral("duringTime"), QString::number(m.Minutes));
            xml.writeTextElement(QStringLiteral("status"), QString::number(m.Status));
            xml.writeEndElement();
        }
    });
}

THttpStub::TAnswer TMeetingServiceStub::Handle(const THttpStub::TRequest& request)
{
    const qsizetype query = request.Path.indexOf('?');
    // The path is compared without its query.
    if ((query < 0 ? request.Path : request.Path.left(query)) != "/integration/xml") {
        if (m_otherPages)
            return m_otherPages(request);
        THttpStub::TAnswer missing;
        missing.Status = 404;
        return missing;
    }
    const TCall call = ReadCall(request.Body);
    m_calls << call;
    for (qsizetype i = 0; i < m_failures.size(); ++i) {
        TPlannedFailure& planned = m_failures[i];
        if (planned.Action != call.Action)
            continue;
        // The failure is copied first because removeAt invalidates `planned`.
        const TFailure failure = planned.Failure;
        // A positive count runs down and the entry is removed at 0 (2 allows two failures); zero
        // or negative counts never leave.
        if (planned.Times > 0 && --planned.Times == 0)
            m_failures.removeAt(i);
        return Failed(failure);
    }
    if (call.Action == u"createMeeting") {
        TMeeting m;
        // Ids are consecutive numbers taken from m_nextId, kept as strings.
        m.ConfId = QString::number(m_nextId++);
        m.Subject = call.Body.value(QStringLiteral("subject"));
        // An unparseable startDate leaves Start invalid, and Meetings() never promotes such a
        // meeting.
        m.Start = QDateTime::fromString(call.Body.value(QStringLiteral("startDate")), Qt::ISODate);
        m.Minutes = call.Body.value(QStringLiteral("duringTime")).toInt();
        m.Password = call.Body.value(QStringLiteral("passwd"));
        m_meetings << m;
        return Xml(Success(
            [&](QXmlStreamWriter& xml) { xml.writeTextElement(QStringLiteral("confID"), m.ConfId); }));
    }
    if (call.Action == u"ListSummaryPrivateMeeting")
        return Xml(ListAnswer());
    if (call.Action == u"deleteMeeting") {
        const QString id = call.Body.value(QStringLiteral("confID"));
        // An unknown id still gets a success answer.
        m_meetings.removeIf([&](const TMeeting& m) { return m.ConfId == id; });
        return Xml(Success({}));
    }
    // Any other action gets a FAILURE envelope.
    return Xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Message><header><result>FAILURE</result></header>"
               "<body></body></Message>");
}
