#pragma once
// What the meeting list shows of a meeting and what its buttons may do, without the
// window: the columns, the buttons a row allows, the members behind the host and the two
// addresses of a meeting.
#include "core/VideoMeetingItem.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace video {

// The host: the member text up to its first ",".
QString HostId(const QString& members);
// The members after the host, in order.
QStringList InvitedIds(const QString& members);

// "主持人": the user's own name for his meetings, else the colleague's name (nameOf gives
// empty for one the directory lacks: "正在获取").
QString HostColumn(const TVideoMeetingItem& item, const QString& ownId, const QString& ownName,
                   const std::function<QString(const QString& id)>& nameOf);
// "开会时间": "yymmdd hh:nn" shown as "yy-mm-dd  hh:nn".
QString TimeColumn(const QString& startText);
// "状态": 1 "召开", 0 "未召开", else "已结束".
QString StatusColumn(quint8 status);

struct TRowButtons {
    bool Change = false, Remove = false, Remind = false, Copy = false, Join = false;
    bool operator==(const TRowButtons&) const = default;
};
// The host changes, deletes, reminds and copies; an invited user joins a running meeting.
TRowButtons ButtonsFor(const TVideoMeetingItem& item, const QString& ownId);

// The address copied for the members: oaUrl + "joinmeeting.asp?confid=…&userid=…".
QString CopyAddress(const QString& oaUrl, const QString& confId, const QString& companyCode);
// The address that joins: keys ConfID, UserID, RealName, every value form-encoded. Invalid
// when oaUrl is not an http or https address.
QUrl JoinAddress(const QString& oaUrl, const QString& confId, const QString& companyCode,
                 const QString& displayName);

} // namespace video
