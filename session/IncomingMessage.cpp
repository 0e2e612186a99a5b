#include "session/IncomingMessage.h"

#include "core/QvCodec.h"
#include "core/U_BaseClass.h"
#include "core/WriteLog.h"
#include "core/u_Utils.h"
#include "platform/Gbk.h"
#include "platform/ProgramFolder.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace {

// Reads 1..maxDigits decimal digits at pos; -1 when there are none (or more than maxDigits).
int ReadNumber(QStringView t, qsizetype& pos, int minDigits, int maxDigits)
{
    int value = 0;
    int digits = 0;
    while (pos < t.size() && t[pos] >= u'0' && t[pos] <= u'9') {
        if (++digits > maxDigits)
            return -1;
        value = value * 10 + (t[pos].unicode() - u'0');
        ++pos;
    }
    return digits >= minDigits ? value : -1;
}

bool Expect(QStringView t, qsizetype& pos, QChar c)
{
    if (pos >= t.size() || t[pos] != c)
        return false;
    ++pos;
    return true;
}

// "yyyy-M-d" with an optional " h:m:s" (one or two digits each): the fields, or false.
bool ReadSendTimeFields(QStringView t, QDate* date, QTime* time)
{
    qsizetype pos = 0;
    const int y = ReadNumber(t, pos, 4, 4);
    if (y < 0 || !Expect(t, pos, u'-'))
        return false;
    const int mo = ReadNumber(t, pos, 1, 2);
    if (mo < 0 || !Expect(t, pos, u'-'))
        return false;
    const int d = ReadNumber(t, pos, 1, 2);
    if (d < 0)
        return false;
    *date = QDate(y, mo, d);
    *time = QTime(0, 0);
    if (pos == t.size())
        return date->isValid();
    if (!Expect(t, pos, u' '))
        return false;
    const int h = ReadNumber(t, pos, 1, 2);
    if (h < 0 || !Expect(t, pos, u':'))
        return false;
    const int mi = ReadNumber(t, pos, 1, 2);
    if (mi < 0 || !Expect(t, pos, u':'))
        return false;
    const int s = ReadNumber(t, pos, 1, 2);
    if (s < 0 || pos != t.size())
        return false;
    *time = QTime(h, mi, s);
    return date->isValid() && time->isValid();
}

} // namespace

QDateTime ParseSendTime(const QString& text)
{
    // The fields are read by hand, and the local time they make (a time-zone lookup) is kept
    // for the last few texts: the lines of a burst mostly share their second, so a burst costs
    // one lookup per distinct send time, not one per line.
    struct TCached {
        QString text;
        QDateTime time;
    };
    static constexpr int kCached = 8;
    thread_local TCached cache[kCached];
    thread_local int next = 0;
    const QStringView t = QStringView(text).trimmed();
    for (const TCached& c : cache)
        if (!c.text.isNull() && c.text == t)
            return c.time;
    QDate date;
    QTime time;
    QDateTime parsed;
    if (ReadSendTimeFields(t, &date, &time))
        parsed = QDateTime(date, time);
    cache[next] = {t.toString(), parsed};
    next = (next + 1) % kCached;
    return parsed;
}

TIncomingMessage ParseIncomingMessage(const QString& body, const QDateTime& now)
{
    TIncomingMessage m;
    bool ok = false;
    const qint64 type = GetXmlTagText(body, QStringLiteral("消息类型")).trimmed().toLongLong(&ok);
    m.Type = ok ? quint8(type & 0xFF) : 0;
    m.SenderId = GetXmlTagText(body, QStringLiteral("id")).trimmed().toLongLong();
    m.TimeText = GetXmlTagText(body, QStringLiteral("发送时间"));
    m.SendTime = ParseSendTime(m.TimeText);
    m.TimeValid = m.SendTime.isValid();
    if (!m.TimeValid)
        m.SendTime = now;
    // The content keeps the bytes it was written with: the body is code page 936.
    QString content = qvcodec::UnescapeRichText(GetXmlTagText(body, QStringLiteral("消息内容")));
    // A system message becomes an inbox row that the open inbox shows whole: its text is
    // bounded here, before it is stored.
    if (m.SenderId == 0 && content.size() > SystemTextLimit) {
        m.ContentCut = content.size() - SystemTextLimit;
        content.truncate(SystemTextLimit);
        AppLog().Add(
            QStringLiteral("系统消息过长，只保留前%1字（截去%2字）").arg(SystemTextLimit).arg(m.ContentCut));
    }
    m.Content = gbk::encode(content);
    m.ExtraBytes = qvcodec::Base64Decode(GetXmlTagText(body, QStringLiteral("扩展内容")).toLatin1());
    m.Extra = gbk::decode(m.ExtraBytes);
    // A customer's reply keeps its telephone number in 扩展内容: an inbox row's number,
    // bounded like its text.
    if (m.SenderId == 0 && m.Type == msgtype::PhoneText && m.Extra.size() > InboxNumberLimit) {
        AppLog().Add(QStringLiteral("短信回复号码过长，只保留前%1字（截去%2字）")
                         .arg(InboxNumberLimit)
                         .arg(m.Extra.size() - InboxNumberLimit));
        m.Extra.truncate(InboxNumberLimit);
        m.ExtraBytes = gbk::encode(m.Extra);
    }
    m.MeetingName = GetXmlTagText(body, QStringLiteral("会议名称"));
    m.MeetingId = GetXmlTagText(body, QStringLiteral("唯一标识")).trimmed();
    const QString mark = GetXmlTagText(body, QStringLiteral("消息标识")).trimmed();
    const bool wellFormed =
        mark.size() <= DeliveryIdLimit && std::all_of(mark.begin(), mark.end(), [](QChar c) {
            return c == u'-' || (c.unicode() < 128 && c.isLetterOrNumber());
        });
    if (wellFormed)
        m.DeliveryId = mark;
    else
        AppLog().Add(QStringLiteral("消息标识不合格，已忽略: %1").arg(mark.left(DeliveryIdLimit)));
    return m;
}

QString NewDeliveryId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString TIncomingDuplicates::Admit(int command, const TIncomingMessage& message, quint64 link,
                                   QString* copyOf, quint32 sequence)
{
    if (link != 0 && link != m_link) {
        m_link = link;
        m_onLink.clear();
        m_bySequence.clear();
    }
    if (sequence != 0) {
        // The server's copy of a push on the same link, handed on again because the push was
        // not handled (or not stored): the same message, not one more equal one.
        if (const auto known = m_bySequence.constFind(sequence); known != m_bySequence.cend())
            return Remember(*known, copyOf);
        if (m_capacity > 0 && m_bySequence.size() >= m_capacity)
            m_bySequence.clear();
        QString copy;
        const QString identity = Admit(command, message, link, &copy);
        m_bySequence.insert(sequence, identity.isEmpty() ? copy : identity);
        if (identity.isEmpty() && copyOf)
            *copyOf = copy;
        return identity;
    }
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!message.DeliveryId.isEmpty()) {
        // The sender's mark names the line: no count of equal lines is needed.
        hash.addData(QByteArray::number(command) + '\x1f' + QByteArray::number(message.SenderId) + '\x1f' +
                     message.MeetingId.toUtf8() + '\x1f' + message.DeliveryId.toLatin1());
        const QString identity = QString::fromLatin1(hash.result().toHex()) + QStringLiteral(":m");
        return Remember(identity, copyOf);
    }
    const QByteArray head = QByteArray::number(command) + '\x1f' + QByteArray::number(message.SenderId) +
                            '\x1f' + message.MeetingId.toUtf8() + '\x1f' + QByteArray::number(message.Type) +
                            '\x1f' + message.TimeText.toUtf8() + '\x1f';
    hash.addData(head);
    hash.addData(QByteArray::number(message.Content.size()) + '\x1f');
    hash.addData(message.Content);
    hash.addData(QByteArrayView("\x1f", 1));
    hash.addData(message.ExtraBytes);
    const QByteArray digest = hash.result();
    if (m_capacity > 0 && m_onLink.size() >= m_capacity)
        m_onLink.clear();
    const int ordinal = ++m_onLink[digest];
    const QString identity = QString::fromLatin1(digest.toHex()) + u':' + QString::number(ordinal);
    return Remember(identity, copyOf);
}

void TIncomingDuplicates::Forget(const QString& identity)
{
    if (!m_seen.remove(identity))
        return;
    const auto it = std::find(m_order.rbegin(), m_order.rend(), identity);
    if (it != m_order.rend())
        m_order.erase(std::next(it).base());
}

QString TIncomingDuplicates::Remember(const QString& identity, QString* copyOf)
{
    if (m_seen.contains(identity)) {
        if (copyOf)
            *copyOf = identity;
        return {};
    }
    m_seen.insert(identity);
    m_order.push_back(identity);
    while (m_capacity > 0 && int(m_order.size()) > m_capacity) {
        m_seen.remove(m_order.front());
        m_order.pop_front();
    }
    return identity;
}

bool ShouldAutoReply(const TIncomingMessage& message, const TAutoReplyCheck& check, const QDateTime& now)
{
    if (message.Extra == AutoReplyMark || message.IsFileOffer())
        return false;
    if (check.ReplyText.trimmed().isEmpty() || !check.Enabled)
        return false;
    if (check.OwnPresence != 3 || check.SenderStatus == 1)
        return false;
    const double minutes = std::abs(double(message.SendTime.secsTo(now))) / 60.0;
    return minutes < 5.0;
}

QString NewMessageSoundFile(bool soundOn, const QString& configured, const QString& programDir)
{
    if (!soundOn)
        return {};
    if (!configured.trimmed().isEmpty()) {
        const QString path = programfolder::Resolve(configured.trimmed());
        if (QFileInfo(path).isFile())
            return path;
    }
    const QString shipped = programfolder::Resolve(programDir + QStringLiteral("Addins/msg.wav"));
    return QFileInfo(shipped).isFile() ? shipped : QString();
}

THeldMeetingRecords::THeldMeetingRecords() = default;
THeldMeetingRecords::~THeldMeetingRecords() = default;

void THeldMeetingRecords::Hold(std::unique_ptr<TMeetingTalkRecieve> record, const QDateTime& now)
{
    if (!record)
        return;
    while (!m_held.empty() &&
           (int(m_held.size()) >= Capacity || m_held.front().Since.secsTo(now) > MaxAgeSeconds)) {
        AppLog().Add(QStringLiteral("会议不存在，消息已丢弃: ") + m_held.front().Record->MeetingId);
        m_held.pop_front();
    }
    m_held.push_back({now, std::move(record)});
}

QStringList THeldMeetingRecords::MeetingIds() const
{
    QStringList ids;
    for (const Held& held : m_held)
        if (!ids.contains(held.Record->MeetingId))
            ids << held.Record->MeetingId;
    return ids;
}

std::vector<std::unique_ptr<TMeetingTalkRecieve>> THeldMeetingRecords::Take(const QString& meetingId)
{
    std::vector<std::unique_ptr<TMeetingTalkRecieve>> taken;
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (it->Record->MeetingId == meetingId) {
            taken.push_back(std::move(it->Record));
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}
