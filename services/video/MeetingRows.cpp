/*
 * Turns one meeting record into the list's columns and row buttons, and builds the two meeting
 * addresses from the OA address. The member text is a comma-separated id list whose first entry is
 * the host. HostId, InvitedIds, HostColumn and ButtonsFor all read it that way, so the host is
 * whoever comes first.
 */
#include "services/video/MeetingRows.h"

#include <QUrlQuery>

namespace video {

QString HostId(const QString& members)
{
    return members.section(u',', 0, 0);
}

QStringList InvitedIds(const QString& members)
{
    // Empty pieces are dropped before the host is removed, so "h,a,,b" gives ["a","b"] and an
    // empty text gives an empty list.
    QStringList ids = members.split(u',', Qt::SkipEmptyParts);
    if (!ids.isEmpty())
        ids.removeFirst();
    return ids;
}

QString HostColumn(const TVideoMeetingItem& item, const QString& ownId, const QString& ownName,
                   const std::function<QString(const QString& id)>& nameOf)
{
    const QString host = HostId(item.Members);
    if (!host.isEmpty() && host == ownId)
        return ownName;
    // nameOf is asked only for a non-empty host that is not the user; an empty host or an unset
    // nameOf falls back to the waiting text.
    const QString name = nameOf && !host.isEmpty() ? nameOf(host) : QString();
    return name.isEmpty() ? QStringLiteral("正在获取") : name;
}

QString TimeColumn(const QString& startText)
{
    // Fixed positions: "240305 14:30" gives "24-03-05", and mid(6) keeps the original space, so
    // the result is "24-03-05  14:30".
    return startText.mid(0, 2) + u'-' + startText.mid(2, 2) + u'-' + startText.mid(4, 2) + u' ' +
           startText.mid(6);
}

QString StatusColumn(quint8 status)
{
    if (status == 1)
        return QStringLiteral("召开");
    if (status == 0)
        return QStringLiteral("未召开");
    return QStringLiteral("已结束");
}

TRowButtons ButtonsFor(const TVideoMeetingItem& item, const QString& ownId)
{
    TRowButtons b;
    if (!ownId.isEmpty() && HostId(item.Members) == ownId) {
        b.Change = b.Remove = b.Remind = b.Copy = true;
        return b;
    }
    // An invited id must stand between two commas, so only whole ids match; with "h,a,b," the
    // users "a" and "b" may join, and only while Status is 1.
    b.Join = item.Status == 1 && !ownId.isEmpty() && item.Members.contains(u',' + ownId + u',');
    return b;
}

QString CopyAddress(const QString& oaUrl, const QString& confId, const QString& companyCode)
{
    return oaUrl + QStringLiteral("joinmeeting.asp?confid=") + confId + QStringLiteral("&userid=") +
           companyCode;
}

QUrl JoinAddress(const QString& oaUrl, const QString& confId, const QString& companyCode,
                 const QString& displayName)
{
    QUrl url(oaUrl.trimmed() + QStringLiteral("joinmeeting.asp"));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return {};
    // Each value fully percent-encoded, so "+", "&" and "=" in a name stay part of it.
    QUrlQuery query;
    for (const auto& [key, value] :
         {std::pair{QStringLiteral("ConfID"), confId}, std::pair{QStringLiteral("UserID"), companyCode},
          std::pair{QStringLiteral("RealName"), displayName}})
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query);
    return url;
}

} // namespace video
