/*
 * Pure functions behind the meeting create-or-change window. CheckCreate returns the first refusal
 * for a form, given the current time and the meetings already listed; the rest build the member
 * text for the server and the SMS invitation.
 */
#include "services/video/CreateRules.h"

#include <QStringList>

namespace video {

int MemberLimit(const QString& limit)
{
    bool ok = false;
    // "" or "abc" give DefaultMemberLimit and " 20 " gives 20; "0" reads as a number and gives 0.
    const int n = limit.trimmed().toInt(&ok);
    return ok ? n : DefaultMemberLimit;
}

QDateTime ListTime(const QString& text)
{
    // Two-digit years are of this century.
    return QDateTime::fromString(QStringLiteral("20") + text, QStringLiteral("yyyyMMdd HH:mm"));
}

TCheckResult CheckCreate(const TCreateForm& form, const QDateTime& now,
                         const QList<TVideoMeetingItem>& listed)
{
    const int limit = MemberLimit(form.Limit);
    // The limit is checked in both modes, before anything else.
    if (form.MemberCount > limit)
        return {QStringLiteral("视频会议参加人数受限,最大允许%1人").arg(limit)};
    if (form.Mode == 0) {
        if (form.Name.isEmpty())
            return {QStringLiteral("请输入会议名称"), true};
        const QDate today = now.date();
        if (form.Day < today)
            return {QStringLiteral("请创建今日之后的会议")};
        if (form.Day > today.addDays(2))
            return {QStringLiteral("请创建三日之内的会议")};
        // Seconds of the start and end times are dropped.
        const QDateTime start(form.Day, QTime(form.Start.hour(), form.Start.minute()));
        const QDateTime end(form.Day, QTime(form.End.hour(), form.End.minute()));
        // Minutes count: a start in the same minute as now + 5 minutes is too early.
        QDateTime earliest = now.addSecs(MinutesAhead * 60);
        // Truncating to the minute: with now at 10:00:30 earliest is 10:05, so a 10:05 start is
        // refused and 10:06 passes.
        earliest.setTime(QTime(earliest.time().hour(), earliest.time().minute()));
        if (start <= earliest)
            return {QStringLiteral("请创建5分钟之后的会议")};
        if (start >= end)
            return {QStringLiteral("截至时间必须大于开始时间")};
        for (const TVideoMeetingItem& item : listed) {
            const QDateTime from = ListTime(item.StartText);
            const QDateTime to = ListTime(item.EndText);
            // A conflict is only a start inside a listed meeting, ends included; the new end is
            // not checked and unreadable listed times are skipped.
            if (from.isValid() && to.isValid() && from <= start && start <= to)
                return {QStringLiteral("对不起，会议时间有冲突")};
        }
    }
    // Checked after the new-meeting rules, so a member change reaches it too.
    if (form.MemberCount == 0)
        return {QStringLiteral("请选择参加视频会议的人员")};
    if (!form.Online)
        return {QStringLiteral("请先上线")};
    return {};
}

QString IdLines(const QStringList& ids)
{
    QString text;
    for (const QString& id : ids)
        text += id + QStringLiteral("\r\n");
    return text;
}

QString InvitationNumbers(const QStringList& mobiles)
{
    QString text;
    for (const QString& mobile : mobiles)
        if (mobile.size() >= 10)
            text += mobile + u',';
    return text;
}

bool InvitationDue(const QString& numbers)
{
    // More than 9 characters: one accepted number with its comma is already 11.
    return numbers.size() > 9;
}

QString InvitationText(const QString& host, const QDateTime& start, const QString& subject)
{
    return QStringLiteral("主持人：") + host + QStringLiteral("邀请您参加") +
           start.toString(QStringLiteral("yy-MM-dd HH:mm")) + QStringLiteral("会议，会议主题：") + subject;
}

} // namespace video
