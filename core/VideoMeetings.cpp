/*
 * Keeps the user's meeting list and merges in what the service and the communication server
 * report. QueryMeetings posts a list request, and on its answer ParseMeetingList updates the
 * status of known meetings and adds new ones. ApplyGroups and SetMembers fill in members by
 * confID, while RemoveMeeting and MarkOpened follow the window's actions. m_lock guards m_items
 * and m_opened; the run state and the pending-query flag are atomics outside it. Settings are read
 * from the source each time a query starts, so a change applies from the next query on.
 */
#include "core/VideoMeetings.h"

#include "core/WriteLog.h"
#include "core/XmlBounds.h"
#include "core/u_XMLPost.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QDomDocument>
#include <QObject>

namespace {

// Same case-insensitive lookup as the reply reader's; the name must be lower case.
QDomElement FirstChildNamedNoCase(const QDomElement& parent, const QString& lowerName)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.tagName().toLower() == lowerName)
            return e;
    return {};
}

// "2010-05-20T10:00:00Z" -> 20 May 2010 10:00: the last character dropped, "T" read as
// a blank. Invalid when it does not read as a date and time.
QDateTime ReadServiceTime(const QString& text)
{
    QString s = text.trimmed();
    s.chop(1);
    s.replace(QLatin1Char('T'), QLatin1Char(' '));
    // Tries the format with seconds first, then the one without; the first valid result wins.
    // Single- or two-digit fields are both accepted.
    for (const char* format : {"yyyy-M-d H:m:s", "yyyy-M-d H:m"}) {
        const QDateTime t = QDateTime::fromString(s, QString::fromLatin1(format));
        if (t.isValid())
            return t;
    }
    return {};
}

// The form of an item's StartText and EndText.
const QString ListTimeFormat = QStringLiteral("yyMMdd HH:mm");

} // namespace

// m_replies is a plain QObject that serves only as the context of query answers; the list starts
// Suspended.
TVideoMeetings::TVideoMeetings(TSettingsSource settings)
    : m_settings(std::move(settings)), m_replies(std::make_unique<QObject>())
{
}

TVideoMeetings::~TVideoMeetings()
{
    // m_replies is declared last, so it is destroyed first, and a pending answer, whose callback
    // captures this, is then dropped.
    Terminate();
}

void TVideoMeetings::SetSettingsSource(TSettingsSource settings)
{
    m_settings = std::move(settings);
}

bool TVideoMeetings::QueryMeetings(std::function<void(bool merged)> done)
{
    // Without a source the default settings have Enabled false, so no query is sent.
    const TMeetingServiceSettings settings = m_settings ? m_settings() : TMeetingServiceSettings{};
    if (!settings.Enabled)
        return false;
    // exchange sets the flag and returns its old value, so of two overlapping calls only the first
    // goes on. The flag clears when the answer, failure or time limit is reported.
    if (m_querying.exchange(true)) {
        AppLog().Add(QStringLiteral("meeting list query skipped: the previous one is still waiting"));
        return false;
    }
    const QDate today = AppClock().now().date();
    XmlHttpPostAsync(settings.Server, ListMeetingsRequest(settings, today, DaysAhead), m_replies.get(),
                     [this, done = std::move(done)](const TXmlPostResult& answer) {
                         // The flag is cleared before merging, so done may start the next query at
                         // once.
                         m_querying = false;
                         // A failed or empty answer leaves the list as it is.
                         const bool merged = answer.Ok && !answer.Text.isEmpty();
                         if (merged)
                             ParseMeetingList(NormalizeMeetingReply(answer.Text));
                         if (done)
                             done(merged);
                     });
    return true;
}

void TVideoMeetings::ParseMeetingList(const QString& text)
{
    // An exact-case substring test on the whole text, made before any XML check.
    if (text.contains(QStringLiteral("<result>FAILURE"))) {
        AppLog().Add(QStringLiteral("meeting list: the service answered FAILURE"));
        return;
    }
    if (const QString refused = XmlBoundsViolation(text); !refused.isEmpty()) {
        AppLog().Add(QStringLiteral("meeting list: answer refused (%1)").arg(refused));
        return;
    }
    QDomDocument doc;
    QString error;
    int line = 0;
    if (!doc.setContent(text, &error, &line)) {
        AppLog().Add(QStringLiteral("meeting list: unreadable answer (%1, line %2)").arg(error).arg(line));
        return;
    }
    const QDomElement root = doc.documentElement();
    if (root.isNull() || root.tagName().toLower() != QLatin1String("message"))
        return;

    // The lock is held for the whole merge, so Items never returns a half-merged list.
    QMutexLocker lock(&m_lock);
    const QDomElement body = FirstChildNamedNoCase(root, QStringLiteral("body"));
    for (QDomElement entry = body.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
        if (entry.tagName().toLower() != QLatin1String("meetings"))
            continue;
        // These child lookups are exact-case, unlike the root and body lookups.
        const QDomElement confId = entry.firstChildElement("confID");
        const QDomElement status = entry.firstChildElement("status");
        const QDomElement startTime = entry.firstChildElement("startTime");
        const QDomElement duringTime = entry.firstChildElement("duringTime");
        const QDomElement subject = entry.firstChildElement("subject");
        if (confId.isNull() || status.isNull() || startTime.isNull() || duringTime.isNull() ||
            subject.isNull()) {
            AppLog().Add(QStringLiteral("meeting list: entry without its five elements skipped"));
            continue;
        }
        const QString state = status.text().trimmed();
        // Any other status drops the entry without a log line.
        if (state != "0" && state != "1" && state != "2")
            continue;
        const QDateTime start = ReadServiceTime(startTime.text());
        bool minutesOk = false;
        const int minutes = duringTime.text().trimmed().toInt(&minutesOk);
        if (!start.isValid() || !minutesOk) {
            AppLog().Add(
                QStringLiteral("meeting list: entry %1 with an unreadable time skipped").arg(confId.text()));
            continue;
        }
        const quint8 statusByte = state == "0" ? 0 : (state == "1" ? 1 : 2);

        // A known confID only gets its new status, which may become 2 (ended); its subject, times
        // and members stay as first listed.
        auto known = std::find_if(m_items.begin(), m_items.end(),
                                  [&](const TVideoMeetingItem& i) { return i.ConfId == confId.text(); });
        if (known != m_items.end()) {
            known->Status = statusByte;
            continue;
        }
        if (statusByte == 2)
            continue; // an ended meeting that was never listed stays out
        TVideoMeetingItem item;
        item.ConfId = confId.text();
        item.Subject = subject.text();
        item.StartText = start.toString(ListTimeFormat);
        // Start 10:00 with duringTime 90 gives an end of 11:30; the 64-bit product keeps large
        // minute counts from overflowing.
        item.EndText = start.addSecs(qint64(minutes) * 60).toString(ListTimeFormat);
        item.Status = statusByte;
        m_items << item;
    }
}

void TVideoMeetings::ApplyGroups(const QString& xml)
{
    if (const QString refused = XmlBoundsViolation(xml); !refused.isEmpty()) {
        AppLog().Add(QStringLiteral("video meeting members: reply refused (%1)").arg(refused));
        return;
    }
    QDomDocument doc;
    QString error;
    if (!doc.setContent(xml, &error)) {
        AppLog().Add(QStringLiteral("video meeting members: unreadable reply (%1)").arg(error));
        return;
    }
    const QDomElement root = doc.documentElement();
    // The reply's root must be "root" in any case; any other root is ignored without a log line.
    if (root.isNull() || root.tagName().toLower() != QLatin1String("root"))
        return;

    QMutexLocker lock(&m_lock);
    for (QDomElement group = root.firstChildElement("group"); !group.isNull();
         group = group.nextSiblingElement("group")) {
        // The group's name is matched against ConfId. Ids <id>7</id><id></id><id>9</id> give the
        // member text "7,0,9,".
        const QString name = group.attribute("name");
        QString members;
        for (QDomElement id = group.firstChildElement("id"); !id.isNull(); id = id.nextSiblingElement("id")) {
            const QString value = id.text();
            members += (value.isEmpty() ? QStringLiteral("0") : value) + QLatin1Char(',');
        }
        // Only the first item with that confID is set. A group naming no listed meeting is
        // ignored, and a later group with the same name overwrites an earlier one.
        for (TVideoMeetingItem& item : m_items) {
            if (item.ConfId == name) {
                item.Members = members;
                break;
            }
        }
    }
}

bool TVideoMeetings::RemoveMeeting(const QString& confId)
{
    QMutexLocker lock(&m_lock);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].ConfId == confId) {
            m_items.removeAt(i);
            return true;
        }
    }
    return false;
}

void TVideoMeetings::MarkOpened(const QString& confId)
{
    QMutexLocker lock(&m_lock);
    // Duplicates are kept, so marking the same meeting twice lists its id twice.
    m_opened << confId;
}

bool TVideoMeetings::SetMembers(const QString& confId, const QString& members)
{
    QMutexLocker lock(&m_lock);
    for (TVideoMeetingItem& item : m_items) {
        if (item.ConfId == confId) {
            item.Members = members;
            return true;
        }
    }
    return false;
}

std::optional<TVideoMeetingItem> TVideoMeetings::Find(const QString& confId) const
{
    QMutexLocker lock(&m_lock);
    for (const TVideoMeetingItem& item : m_items)
        if (item.ConfId == confId)
            return item;
    return std::nullopt;
}

QList<TVideoMeetingItem> TVideoMeetings::Items() const
{
    QMutexLocker lock(&m_lock);
    return m_items;
}

QStringList TVideoMeetings::OpenedIds() const
{
    QMutexLocker lock(&m_lock);
    return m_opened;
}

void TVideoMeetings::Resume()
{
    // compare_exchange only moves from Suspended to Running, so a terminated list is never
    // resumed; Suspend likewise only leaves Running.
    State expected = State::Suspended;
    m_state.compare_exchange_strong(expected, State::Running);
}

void TVideoMeetings::Suspend()
{
    State expected = State::Running;
    m_state.compare_exchange_strong(expected, State::Suspended);
}

void TVideoMeetings::Terminate()
{
    // Unconditional: after this, neither Resume nor Suspend changes the state.
    m_state = State::Terminated;
}
