// Reply and push bodies of the test communication server.
#include "tests/support/testserver/TsEngine.h"

#include <QDateTime>

namespace testserver {

using codec::attr;
using codec::base64Text;
using codec::element;
using codec::wrap;

namespace {

// The element's text is the base64 form of the value.
QString b64(const char* name, const QString& value)
{
    return element(QString::fromUtf8(name), base64Text(value));
}

QString plain(const char* name, const QString& value)
{
    return element(QString::fromUtf8(name), value);
}

QString boolText(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

// One element per id, in list order; an empty list gives an empty string.
QString idItems(const QList<qint64>& ids, const QString& tagName = QStringLiteral("id"))
{
    QString out;
    for (qint64 id : ids)
        out += element(tagName, QString::number(id));
    return out;
}

// Every id is followed by a comma, including the last: {5, 7} gives "5,7,", and an empty list
// gives "".
QString commaList(const QList<qint64>& ids)
{
    QString out;
    for (qint64 id : ids)
        out += QString::number(id) + QLatin1Char(',');
    return out;
}

QString nowText()
{
    // Local time to the second, built when the body is made, not when the event happened.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

QString Engine::gateway() const
{
    if (!data.settings.gateway.isEmpty())
        return data.settings.gateway;
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

int Engine::publishedPresence(const Account& a) const
{
    // Presence 2 is published as 1 when hiddenPublishedAs is 1 and as 2 otherwise; every other
    // value is published as stored.
    if (a.presence == 2)
        return policy.hiddenPublishedAs == 1 ? 1 : 2;
    return a.presence;
}

QString Engine::publishedIp(const Account& a) const
{
    // Goes with publishedPresence: when presence 2 is published as 1, the address is left empty
    // too.
    if (a.presence == 2 && policy.hiddenPublishedAs == 1)
        return {};
    switch (policy.ipPublication) {
    case IpPublication::Observed:
        return a.observedIp;
    case IpPublication::Fixed:
        return policy.fixedIp;
    case IpPublication::Reported:
        break;
    }
    return a.ip;
}

QString Engine::loginSuccessBody(const Company& c, const Account& a) const
{
    // Only the account's first listed department is used; if it is not found, the department name
    // and id are empty.
    const Department* dep = a.departments.isEmpty() ? nullptr : c.findDepartment(a.departments.first());
    // Without a configured server list the login points back at this server's loopback address and
    // bound port.
    const QString serverList = data.settings.serverList.isEmpty() ? QStringLiteral("127.0.0.1:%1").arg(port_)
                                                                  : data.settings.serverList;
    QString profile = b64("姓名", a.name) + b64("昵称", a.nickname) + plain("头像序号", a.pictureNumber) +
                      plain("年龄", QString::number(a.age)) + plain("性别", boolText(a.male)) +
                      b64("部门", dep ? dep->name : QString()) +
                      plain("部门ID", dep ? QString::number(dep->id) : QString()) + b64("职务", a.title) +
                      b64("应急电话", a.emergency) + b64("电子邮件", a.email) + b64("电话", a.phone) +
                      b64("手机", a.mobile) + b64("传真", a.fax) +
                      plain("文件服务器列表", data.settings.fileServers) +
                      plain("OA接口", data.settings.oaUrl) + plain("Sms800", data.settings.sms800) +
                      plain("网关ip", gateway()) + plain("serverlist", serverList) +
                      plain("OA扩展", data.settings.oaExtension) +
                      plain("IM升级地址", data.settings.imUpdateUrl) + plain("Key", data.settings.fileKey);
    // The whole profile string sits inside the third element, after the status and the user id.
    return wrap(plain("状态", QStringLiteral("0")) + plain("用户编号", QString::number(a.id)) +
                plain("状态描述", profile));
}

QString Engine::organisationBody(const Company& c) const
{
    // The gateway entry in each user element carries a trailing semicolon.
    const QString gip = gateway() + QLatin1Char(';');
    auto user = [&](const Account& a) {
        return QStringLiteral("<user id=\"%1\">").arg(a.id) + b64("xm", a.name) + b64("nc", a.nickname) +
               plain("tx", a.pictureNumber) + plain("sex", boolText(a.male)) +
               plain("zt", QString::number(publishedPresence(a))) + plain("ip", attr(publishedIp(a))) +
               plain("pt", QString::number(a.port)) + b64("mobile", a.mobile) + b64("tel", a.phone) +
               b64("fx", a.fax) + b64("em", a.email) + b64("zw", a.title) + plain("gip", attr(gip)) +
               QStringLiteral("</user>");
    };
    // A department's sub-departments come first, then every account that lists it, so an account
    // in two departments appears twice.
    std::function<QString(const Department&)> group = [&](const Department& d) {
        QString out = QStringLiteral("<group name=\"%1\" id=\"%2\"%3>")
                          .arg(attr(d.name))
                          .arg(d.id)
                          .arg(d.outside ? QStringLiteral(" type=\"outside\"") : QString());
        for (const Department& child : c.departments)
            if (child.parent == d.id && child.id != d.id)
                out += group(child);
        for (const Account& a : c.accounts)
            if (a.departments.contains(d.id))
                out += user(a);
        return out + QStringLiteral("</group>");
    };
    QString inner;
    // Roots are departments with parent 0 or with a parent that is not in the company.
    for (const Department& d : c.departments)
        if (d.parent == 0 || !c.findDepartment(d.parent))
            inner += group(d);
    QString loose;
    for (const Account& a : c.accounts) {
        bool placed = false;
        // An account is placed when any one of its department ids is found in the company.
        for (qint64 dep : a.departments)
            placed = placed || c.findDepartment(dep);
        if (!placed)
            loose += user(a);
    }
    // Accounts with no known department go into one extra group named after the company, or after
    // its code when the name is empty.
    if (!loose.isEmpty())
        inner += QStringLiteral("<group name=\"%1\">").arg(attr(c.name.isEmpty() ? c.code : c.name)) + loose +
                 QStringLiteral("</group>");
    return wrap(inner);
}

QString Engine::meetingListBody(const Company& c, qint64 user) const
{
    QString rooms, chats, votes;
    for (const Meeting& m : c.meetings) {
        if (!m.members.contains(user))
            continue;
        // Meetings of type 0 list with their fixed flag; every other type goes into the second
        // list.
        if (m.type == 0)
            rooms += QStringLiteral("<group name=\"%1\" view=\"%2\" fix=\"%3\">")
                         .arg(attr(m.id), attr(base64Text(m.title)), boolText(m.fixed)) +
                     idItems(m.members) + QStringLiteral("</group>");
        else
            chats +=
                QStringLiteral("<group name=\"%1\" view=\"%2\">").arg(attr(m.id), attr(base64Text(m.title))) +
                idItems(m.members) + QStringLiteral("</group>");
    }
    for (const Vote& v : c.votes) {
        // The creator is put first when missing from the participants, and only users in that full
        // list see the vote.
        QList<qint64> all = v.participants;
        if (!all.contains(v.creator))
            all.prepend(v.creator);
        if (!all.contains(user))
            continue;
        const bool voted = v.ballots.contains(user);
        votes +=
            QStringLiteral("<group name=\"%1\" view=\"%2\" single=\"%3\" content=\"%4\">")
                .arg(attr(v.id), attr(base64Text(v.title)), boolText(!v.multi), attr(base64Text(v.content))) +
            b64("describe", v.options.join(QStringLiteral("\r\n"))) +
            plain("nopassed", boolText(voted || !v.participants.contains(user))) + QStringLiteral("<all>") +
            idItems(all) + QStringLiteral("</all></group>");
    }
    return wrap(plain("会议员工列表", rooms) + plain("多人聊天列表", chats) + plain("投票列表", votes));
}

QString Engine::balanceBody(const Account& a) const
{
    const Balance& b = a.balance;
    return wrap(plain("状态", QString::number(b.status)) + plain("短信条", QString::number(b.sms)) +
                plain("传真页", QString::number(b.faxPages)) + plain("VOIP", QString::number(b.voip)) +
                plain("VOIP状态", boolText(b.voipEnabled)) +
                plain("视频会议次", QString::number(b.videoMeetings)) +
                plain("视频会议状态", boolText(b.videoEnabled)) + plain("人民币", QString::number(b.rmb)) +
                plain("语音短信条", QString::number(b.voiceSms)));
}

QString Engine::parametersBody(const Company& c) const
{
    QStringList out;
    // One key=value line per parameter, in the order stored, joined with CRLF.
    for (const auto& p : c.parameters)
        out.append(p.first + QLatin1Char('=') + p.second);
    return wrap(plain("回复内容", out.join(QStringLiteral("\r\n"))));
}

QString Engine::detailsBody(const Company& c, qint64 id) const
{
    const Account* a = c.findUser(id);
    // An unknown id gives status 1 and echoes the id.
    if (!a)
        return wrap(plain("状态", QStringLiteral("1")) + plain("id", QString::number(id)));
    const Department* dep = a->departments.isEmpty() ? nullptr : c.findDepartment(a->departments.first());
    return wrap(plain("id", QString::number(a->id)) + b64("姓名", a->name) + b64("昵称", a->nickname) +
                b64("部门", dep ? dep->name : QString()) + b64("职务", a->title) + b64("电子邮件", a->email) +
                b64("电话", a->phone) + b64("手机", a->mobile) + b64("传真", a->fax) +
                b64("应急电话", a->emergency) + plain("性别", boolText(a->male)));
}

QString Engine::videoMeetingsBody(const Company& c, qint64 user) const
{
    QString inner;
    for (const VideoMeeting& m : c.videoMeetings) {
        // A user sees a video meeting when hosting it or listed in it.
        if (m.host != user && !m.members.contains(user))
            continue;
        QList<qint64> ids = m.members;
        // The host ends up first and exactly once, even when listed among the members.
        ids.removeAll(m.host);
        ids.prepend(m.host);
        inner +=
            QStringLiteral("<group name=\"%1\">").arg(attr(m.id)) + idItems(ids) + QStringLiteral("</group>");
    }
    return wrap(inner);
}

QString Engine::pictureBody(const Account* a) const
{
    // Status 1 covers both a missing account and an empty picture; the id is empty when there is
    // no account.
    if (!a || a->picture.isEmpty())
        return wrap(plain("状态", QStringLiteral("1")) + plain("类型", QStringLiteral("1")) +
                    plain("id", a ? QString::number(a->id) : QString()));
    return wrap(plain("状态", QStringLiteral("0")) + plain("类型", QStringLiteral("1")) +
                plain("id", QString::number(a->id)) + plain("头像", a->picture));
}

QString Engine::voteStateBody(const Vote* v) const
{
    if (!v)
        return wrap(plain("投票内容", QString()));
    QString entries;
    // Each ballot becomes the voter id, a tab, each chosen option followed by CRLF, then a NUL:
    // voter 7 choosing A and B gives "7\tA\r\nB\r\n\0". The whole string is base64-encoded.
    for (auto it = v->ballots.begin(); it != v->ballots.end(); ++it) {
        entries += QString::number(it.key()) + QLatin1Char('\t');
        for (const QString& o : it.value())
            entries += o + QStringLiteral("\r\n");
        entries += QChar(0);
    }
    return wrap(b64("投票内容", entries));
}

QString Engine::presenceBody(const Account& a) const
{
    // Built from the same published presence and address as the organisation body, so both views
    // agree.
    return wrap(plain("本人id", QString::number(a.id)) + plain("zt", QString::number(publishedPresence(a))) +
                plain("ip", publishedIp(a)) + plain("pt", QString::number(a.port)) +
                plain("gip", gateway() + QLatin1Char(';')));
}

QString Engine::chatBody(qint64 from, const QString& to, const QString& content, const QString& extra,
                         int type) const
{
    return wrap(plain("消息类型", QString::number(type)) + plain("id", QString::number(from)) +
                plain("发送时间", nowText()) + plain("目标好友id", to) + plain("消息内容", content) +
                plain("扩展内容", extra));
}

QString Engine::meetingChatBody(qint64 from, const QString& to, const QString& title,
                                const QString& meetingId, const QString& extra, int type) const
{
    // The message content element is always empty here; the extra content element carries what is
    // passed in.
    return wrap(plain("消息类型", QString::number(type)) + plain("id", QString::number(from)) +
                plain("发送时间", nowText()) + plain("目标好友id", to) + plain("会议名称", title) +
                plain("唯一标识", meetingId) + plain("消息内容", QString()) + plain("扩展内容", extra));
}

QString Engine::meetingChangeBody(const Meeting& m, int command, const QString& targets) const
{
    // The added and removed member elements are always empty; only the final member list, with its
    // trailing comma, is filled.
    return wrap(plain("命令类型", QString::number(command)) + plain("目标好友id", targets) +
                plain("会议类型", QString::number(m.type)) + b64("会议视图", m.title) +
                plain("会议名称", m.id) + plain("创建者id", QString::number(m.creator)) +
                plain("增加会议人员", QString()) + plain("减少的人员", QString()) +
                plain("最终参加会议的人员", commaList(m.members)));
}

QString Engine::videoMeetingChangeBody(const VideoMeeting& m, int command, const QString& targets) const
{
    // The meeting type is always 2, and the creator field carries the host.
    return wrap(plain("命令类型", QString::number(command)) + plain("目标好友id", targets) +
                plain("会议类型", QStringLiteral("2")) + b64("会议视图", m.title) + plain("会议名称", m.id) +
                plain("创建者id", QString::number(m.host)) + plain("增加会议人员", QString()) +
                plain("减少的人员", m.title) + plain("最终参加会议的人员", commaList(m.members)));
}

QString Engine::voteChangeBody(const Vote& v, int type, const QString& targets) const
{
    // The creator is taken out of the voter list, and the multi flag is written as 1 or 0.
    QList<qint64> voters = v.participants;
    voters.removeAll(v.creator);
    return wrap(
        plain("类型", QString::number(type)) + plain("目标好友id", targets) + b64("投票视图", v.title) +
        plain("投票名称", v.id) + plain("多选", v.multi ? QStringLiteral("1") : QStringLiteral("0")) +
        b64("投票内容", v.content) + plain("创建者id", QString::number(v.creator)) +
        plain("参与投票人员", commaList(voters)) + b64("投票选项", v.options.join(QStringLiteral("\r\n"))));
}

QString Engine::profileBody(const Account& a, const QString& targets) const
{
    // Targets come first and the account id last, unlike the details body, which starts with the
    // id.
    return wrap(plain("目标好友id", targets) + b64("姓名", a.name) + b64("昵称", a.nickname) +
                plain("性别", boolText(a.male)) + b64("电子邮件", a.email) + b64("电话", a.phone) +
                b64("手机", a.mobile) + b64("传真", a.fax) + b64("应急电话", a.emergency) +
                plain("id", QString::number(a.id)));
}

} // namespace testserver
