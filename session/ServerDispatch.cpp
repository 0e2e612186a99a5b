#include "session/ServerDispatch.h"

#include "core/CommandCodes.h"
#include "core/DisplayBounds.h"
#include "core/GlobalParameter.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "core/VideoMeetings.h"
#include "core/WriteLog.h"
#include "core/u_Utils.h"
#include "platform/Gbk.h"
#include "platform/NetworkEvent.h"
#include "session/LoginProfile.h"
#include "session/commands/OwnPresence.h"

#include <stdexcept>

int FriendListMark = -1;

namespace {

const QString kXmlHead = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><root>");
const QString kXmlTail = QStringLiteral("</root>");

// A value of the body that does not parse ends the handling of the packet.
struct TBadValue : std::runtime_error {
    explicit TBadValue(const QString& element) : std::runtime_error(element.toStdString()) {}
};

// A list the directory could not load ends the handling of the packet.
struct TBadList : std::runtime_error {
    explicit TBadList(const QString& error) : std::runtime_error(error.toStdString()) {}
};

QString tag(const QString& body, const char* name)
{
    return GetXmlTagText(body, QString::fromUtf8(name));
}

bool hasElement(const QString& body, const char* name)
{
    return body.contains(u'<' + QString::fromUtf8(name) + u'>');
}

qint64 toInt64(const QString& text, const char* element)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw TBadValue(QString::fromUtf8(element));
    return v;
}

int toInt32(const QString& text, const char* element)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw TBadValue(QString::fromUtf8(element));
    return v;
}

QString decode64(const QString& text)
{
    return gbk::decode(QByteArray::fromBase64(text.toLatin1()));
}

} // namespace

// ---- balance ----

int ApplyBalanceReply(TQvClient& c, const QString& body)
{
    const int status = hasElement(body, "状态") ? int(toInt64(tag(body, "状态"), "状态") & 0xFF) : 1;
    if (status != 0)
        return status;
    c.MoneyBalance = 0;
    try {
        if (hasElement(body, "短信条"))
            c.SmsBalance = toInt32(tag(body, "短信条"), "短信条");
        if (hasElement(body, "传真页"))
            c.FaxBalance = toInt32(tag(body, "传真页"), "传真页");
        if (hasElement(body, "VOIP"))
            c.VoipBalance = toInt64(tag(body, "VOIP"), "VOIP");
        if (hasElement(body, "VOIP状态"))
            c.VoipOk = tag(body, "VOIP状态").toLower() == u"true";
        if (hasElement(body, "视频会议次"))
            c.VideoMeetingCount = toInt32(tag(body, "视频会议次"), "视频会议次");
        if (hasElement(body, "视频会议状态"))
            c.VideoMeetingOk = tag(body, "视频会议状态").toLower() == u"true";
        if (hasElement(body, "人民币"))
            c.MoneyBalance = toInt64(tag(body, "人民币"), "人民币");
        if (hasElement(body, "语音短信条"))
            c.VoiceSmsBalance = toInt32(tag(body, "语音短信条"), "语音短信条");
    } catch (const TBadValue&) {
        // the fields read before the bad value keep their new values
    }
    return status;
}

// ---- colleague details ----

TColleagueDetails ParseColleagueDetails(const QString& body)
{
    TColleagueDetails d;
    d.Id = tag(body, "id");
    d.Name = decode64(tag(body, "姓名"));
    d.NickName = decode64(tag(body, "昵称"));
    d.Department = decode64(tag(body, "部门"));
    d.Post = StripTrailingDigits(decode64(tag(body, "职务")));
    d.Email = decode64(tag(body, "电子邮件"));
    d.Phone = decode64(tag(body, "电话"));
    d.Mobile = decode64(tag(body, "手机"));
    d.Fax = decode64(tag(body, "传真"));
    d.EmergencyPhone = decode64(tag(body, "应急电话"));
    d.Female = tag(body, "性别").toLower() == u"false";
    return d;
}

// ---- the table ----

TServerDispatcher::TServerDispatcher(TQvClient& client, IDispatchWindow* window)
    : m_client(client), m_window(window)
{
    m_requestColleagues = [this] { m_client.PostAction(std::make_unique<TQvGetFriendAction>(&m_client)); };

    using namespace qvcmd;
    // Pushes; a peer may deliver only the codes that have a peer body. No reply (code
    // of 100 or more) can come from a peer.
    handled(ChangeState, &TServerDispatcher::onPresence);
    routed(ModifyProfile);      // TSession: profileChanged
    routed(CreateMeeting);      // TSession: meetingChanged
    routed(SendMessage);        // TSession: messageReceived
    routed(SendMeetingMessage); // TSession: messageReceived
    routed(CreateVote);         // TSession: voteChanged
    for (quint8 code : PeerCommands)
        m_rows[code].peer = true;
    // Replies.
    handled(BalanceReply, &TServerDispatcher::onBalance);
    routed(MassSendReply); // TSession: sendResultReceived
    handled(CheckContentReply, &TServerDispatcher::onContentCheck);
    handled(ServerParametersReply, &TServerDispatcher::onServerParameters);
    routed(LoginReply); // TSession: loginReply
    handled(OrganisationReply, &TServerDispatcher::onOrganisation);
    handled(MeetingListsReply, &TServerDispatcher::onMeetingLists);
    handled(OwnPresenceReply, &TServerDispatcher::onOwnPresence);
    handled(DetailsReply, &TServerDispatcher::onDetails);
    handled(ListMarkReply, &TServerDispatcher::onListMark);
    handled(VideoMeetingsReply, &TServerDispatcher::onVideoMeetings);
    routed(PictureReply);   // TSession: pictureReceived
    routed(VoteStateReply); // TSession: voteStateReceived
    // Replies nobody waits for.
    for (quint8 code : {35, 107, 124, 126, 129, 130, 131, 142, 143})
        ignored(code);
}

void TServerDispatcher::handled(quint8 code, TMember member)
{
    m_rows[code] = {TRowKind::Handled, false, member, {}};
}

void TServerDispatcher::routed(quint8 code)
{
    m_rows[code] = {TRowKind::Routed, false, nullptr, {}};
}

void TServerDispatcher::ignored(quint8 code)
{
    m_rows[code] = {TRowKind::Ignored, false, nullptr, {}};
}

bool TServerDispatcher::Route(quint8 code, THandler handler)
{
    if (!handler)
        return Route(code, TSourceHandler());
    return Route(code, TSourceHandler(
                           [h = std::move(handler)](const QString& body, const TPacketSource&) { h(body); }));
}

bool TServerDispatcher::Route(quint8 code, TSourceHandler handler)
{
    if (m_rows[code].kind != TRowKind::Routed)
        return false;
    m_rows[code].routed = std::move(handler);
    return true;
}

void TServerDispatcher::Dispatch(quint8 code, const QByteArray& body, TPacketOrigin origin)
{
    Dispatch(code, gbk::decode(body), origin);
}

void TServerDispatcher::Dispatch(quint8 code, const QString& body, TPacketOrigin origin)
{
    Dispatch(code, body, TPacketSource{origin, {}});
}

void TServerDispatcher::DispatchPeer(quint8 code, const QByteArray& body, const QString& sourceAddress)
{
    Dispatch(code, gbk::decode(body), TPacketSource{TPacketOrigin::Peer, sourceAddress});
}

void TServerDispatcher::Dispatch(quint8 code, const QString& body, const TPacketSource& source)
{
    const networkevent::TScope handling; // no handler waits for the user
    try {
        const TRow& row = m_rows[code];
        if (source.FromPeer() && !row.peer) {
            AppLog().Add(QStringLiteral("丢弃对端命令") + QString::number(code));
            return;
        }
        if (source.FromPeer()) {
            const QString refusal = m_peerCheck.Refusal(code, body, source.PeerAddress);
            if (!refusal.isEmpty()) {
                AppLog().Add(QStringLiteral("丢弃对端命令") + QString::number(code) + QStringLiteral(" ") +
                             source.PeerAddress + QStringLiteral(": ") + refusal);
                return;
            }
        }
        switch (row.kind) {
        case TRowKind::Handled:
            (this->*row.member)(body);
            break;
        case TRowKind::Routed:
            if (row.routed) {
                const TSourceHandler handler = row.routed; // a handler may plug in another one
                handler(body, source);
            }
            break;
        case TRowKind::Ignored:
            break;
        case TRowKind::None:
            AppLog().Add(QStringLiteral("不可识别命令") + QString::number(code));
            break;
        }
    } catch (const std::exception& e) {
        AppLog().Add(QStringLiteral("命令") + QString::number(code) + QStringLiteral("处理出错: ") +
                     QString::fromStdString(e.what()));
    } catch (...) {
        AppLog().Add(QStringLiteral("命令") + QString::number(code) + QStringLiteral("处理出错"));
    }
}

// ---- the dispatcher's own handlers ----

void TServerDispatcher::updateMemberStatus(const command::TPresence& change)
{
    if (!m_directory)
        return;
    bool ok = false;
    try {
        ok = m_directory->UpdateMemberStatus(change);
    } catch (...) {
        ok = false;
    }
    if (!ok)
        AppLog().Add(QStringLiteral("状态变更错误"));
}

void TServerDispatcher::onPresence(const QString& body)
{
    updateMemberStatus(command::DecodePresence(body).value_or(command::TPresence{}));
}

void TServerDispatcher::onBalance(const QString& body)
{
    if (m_window)
        m_window->MarkAlive(); // any balance reply is a sign of life
    ApplyBalanceReply(m_client, body);
}

void TServerDispatcher::onContentCheck(const QString& body)
{
    const QString text = decode64(tag(body, "描述"));
    if (m_window)
        m_window->ShowInformation(displaybounds::Bounded(text, displaybounds::WholeChars));
}

void TServerDispatcher::onServerParameters(const QString& body)
{
    ApplyServerParameters(m_client, body, m_window ? m_window->ParameterSwitches() : nullptr,
                          TWebMeetingDefaults::Load(AppPaths().GlobalConfigPath));
}

void TServerDispatcher::onOrganisation(const QString& body)
{
    QString error;
    if (m_directory && !m_directory->LoadOrganisation(m_client.GatewayIp, body, error))
        throw TBadList(error);
    if (!m_window)
        return;
    if (!m_window->MainUIEntered())
        m_window->EnterMainUI();
    m_window->SetMainUIEntered(true);
    m_window->RefreshColleagueList();
    m_window->ColleaguesLoaded();
}

void TServerDispatcher::onMeetingLists(const QString& body)
{
    auto load = [&](const char* name, int kind) {
        QString error;
        if (m_directory && !m_directory->LoadMeetingList(kXmlHead + tag(body, name) + kXmlTail, kind, error))
            throw TBadList(error);
    };
    load("会议员工列表", 2);
    load("多人聊天列表", 3);
    if (m_window)
        m_window->LoadRecentContacts();
    load("投票列表", 6);
}

void TServerDispatcher::onOwnPresence(const QString& body)
{
    const int status = command::DecodeOwnPresence(body).value_or(command::TOwnPresence{}).Status;
    if (m_client.Status.load() == 1) {
        // The answer to a change asked for before the user went offline: it must not bring
        // the presence (and with it the receive thread's reconnecting) back.
        AppLog().Add(QStringLiteral("离线时收到的状态回复已忽略: %1").arg(status));
        return;
    }
    m_client.SetStatus(quint8(status));
    updateMemberStatus(command::OwnPresenceChange(m_client.UserId, status));
}

void TServerDispatcher::onVideoMeetings(const QString& body)
{
    if (m_client.MeetingThread)
        m_client.MeetingThread->ApplyGroups(body);
}

void TServerDispatcher::onDetails(const QString& body)
{
    const TColleagueDetails details = ParseColleagueDetails(body);
    if (!displaybounds::IsNumericId(details.Id.trimmed())) {
        AppLog().Add(QStringLiteral("丢弃详细资料: id不是号码"));
        return;
    }
    if (m_window)
        m_window->ShowColleagueDetails(details);
}

void TServerDispatcher::onListMark(const QString& body)
{
    bool ok = false;
    int mark = tag(body, "标记值").trimmed().toInt(&ok);
    if (!ok)
        mark = 0;
    if (FriendListMark == -1) {
        FriendListMark = mark;
        return;
    }
    if (mark == FriendListMark)
        return;
    FriendListMark = mark;
    if (m_requestColleagues)
        m_requestColleagues();
}
