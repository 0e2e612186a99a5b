// Session requests: login, balance, server parameters, lists, presence and pictures.
#include "core/CommandCodes.h"
#include "core/QvStatuCodes.h"
#include "core/U_Actions.h"
#include "core/U_Actions_common.h"
#include "core/U_Actions_text.h"

using namespace qvactions;
using qvbody::Element;

namespace qvactions {

// Every request class goes through this: reply flag 0, acknowledgement asked, and the two booleans
// stored as header bytes 1 or 0.
void Setup(TQvAction& action, int code, const QString& name, int maxSends, bool enciphered, bool compressed)
{
    action.CommandCode = code;
    action.ActionName = name;
    action.Description.clear();
    action.IsReply = 0;
    action.NeedAck = 1;
    action.Encrypted = enciphered ? 1 : 0;
    action.Compressed = compressed ? 1 : 0;
    // Stored in one byte, so a value above 255 would wrap.
    action.MaxSends = quint8(maxSends);
}

void WriteRequest(TQvAction& action, const QString& elements)
{
    // Cleared first so that a resend replaces the old body; WritePeer does not clear and only
    // appends.
    action.RequestStream.clear();
    // The whole body is the XML head, the elements and the closing root tag, written in code page
    // 936 by AppendRequest.
    action.AppendRequest(QLatin1String(qvbody::Head) + elements + QLatin1String(qvbody::Tail));
}

void WritePeer(TQvAction& action, const QString& elements)
{
    action.AppendPeer(QLatin1String(qvbody::Head) + elements + QLatin1String(qvbody::Tail));
}

} // namespace qvactions

// --- 5: balance -------------------------------------------------------------------------

TQvQueryAccuAction::TQvQueryAccuAction(TQvClient* client) : TQvAction(client)
{
    Init();
}

void TQvQueryAccuAction::Init()
{
    // One write only; a lost answer is not sent again.
    Setup(*this, qvcmd::QueryBalance, LoadQvString(QvStatuCodes::SQueryAccountActionName), 1);
}

void TQvQueryAccuAction::BuildRequest()
{
    // Without a client the element is sent empty, as "<id></id>".
    WriteRequest(*this, Element("id", Client ? Client->UserId : QString()));
}

// --- 9: server services ------------------------------------------------------------------

TQvExtendServiceAction::TQvExtendServiceAction(TQvClient* client) : TQvAction(client)
{
    Init();
}

void TQvExtendServiceAction::Init()
{
    // No name of its own; the services built on it set one.
    Setup(*this, qvcmd::ExtendService, QString(), 2);
}

void TQvExtendServiceAction::BuildRequest()
{
    // Service name and parameters share one unescaped element, split by an empty line:
    // "SwapUserInfo\r\n\r\n" when there are no parameters.
    WriteRequest(*this, Element(QStringLiteral("请求内容"), ServiceName + "\r\n\r\n" + Parameters));
}

TQvSwapUserInfoAction::TQvSwapUserInfoAction(TQvClient* client) : TQvExtendServiceAction(client)
{
    // The base constructor has already run TQvExtendServiceAction::Init; this call then sets the
    // name and the service on top of it.
    Init();
}

void TQvSwapUserInfoAction::Init()
{
    Setup(*this, qvcmd::ExtendService, LoadQvString(QvStatuCodes::SSwapUserInfoActionName), 2);
    ServiceName = QStringLiteral("SwapUserInfo");
    Parameters.clear();
}

// --- 20: login ---------------------------------------------------------------------------

TQvLoginAction::TQvLoginAction(TQvClient* client) : TQvAction(client)
{
    Init();
}

void TQvLoginAction::Init()
{
    // Enciphered: the body is RC4 under the header bytes; one write only.
    Setup(*this, qvcmd::Login, LoadQvString(QvStatuCodes::SLoginActionName), 1, true);
}

void TQvLoginAction::BuildRequest()
{
    // The server compares these values as they are typed, so they go out unescaped.
    QString elements;
    // Without a client only LoginFragment is sent.
    if (Client) {
        elements = Element(QStringLiteral("用户名"), Client->UserName) +
                   Element(QStringLiteral("密码"), Client->Password) +
                   Element(QStringLiteral("企业代码"), Client->CompanyCode) +
                   Element(QStringLiteral("用户类型"), QString(Client->UserType));
    }
    // LoginFragment follows the account elements as ready-made elements.
    WriteRequest(*this, elements + LoginFragment);
}

// --- requests without a body ----------------------------------------------------------------

TQvGetFriendAction::TQvGetFriendAction(TQvClient* client) : TQvAction(client)
{
    Init();
}

void TQvGetFriendAction::Init()
{
    Setup(*this, qvcmd::GetColleagues, QStringLiteral("获取好友列表"), 2);
}

TQvGetMeetingAction::TQvGetMeetingAction(TQvClient* client) : TQvAction(client)
{
    Init();
}

void TQvGetMeetingAction::Init()
{
    Setup(*this, qvcmd::GetMeetings, QStringLiteral("获取会议列表"), 2);
}

TQvBeginWorkAction::TQvBeginWorkAction(TQvClient* client) : TQvAction(client)
{
    Init();
}

void TQvBeginWorkAction::Init()
{
    Setup(*this, qvcmd::BeginWork, QStringLiteral("开始工作"), 2);
}

TQvCheckFriendListAction::TQvCheckFriendListAction(TQvClient* client) : TQvAction(client)
{
    Init();
}

void TQvCheckFriendListAction::Init()
{
    Setup(*this, qvcmd::CheckColleagueList, QStringLiteral("开始取好友变化情况"), 1);
}

TQvGetVideoMeetingAction::TQvGetVideoMeetingAction(TQvClient* client) : TQvAction(client)
{
    Init();
}

void TQvGetVideoMeetingAction::Init()
{
    Setup(*this, qvcmd::GetVideoMeetings, QStringLiteral("获取视频会议列表"), 1);
}

// --- 23: presence --------------------------------------------------------------------------

TQvChangeStateAction::TQvChangeStateAction(TQvClient* client) : TQvAction(client)
{
    Init();
}

void TQvChangeStateAction::Init()
{
    Setup(*this, qvcmd::ChangeState, QStringLiteral("改变状态"), 1);
}

void TQvChangeStateAction::BuildRequest()
{
    // Both tags carry a blank before ">".
    WriteRequest(*this, QStringLiteral("<目标好友id >") + Targets + QStringLiteral("</目标好友id >") +
                            QStringLiteral("<本人id >") + OwnId + QStringLiteral("</本人id >") +
                            StateElement);
}

QByteArray TQvChangeStateAction::ReplyPrefix() const
{
    // The reply reaches OnReceive behind the digit of the state that was asked for.
    return PresencePrefix(NewState);
}

// --- 25: colleague details -------------------------------------------------------------------

TQvViewFriendAction::TQvViewFriendAction(TQvClient* client) : TQvAction(client)
{
    Init();
}

void TQvViewFriendAction::Init()
{
    Setup(*this, qvcmd::ViewColleague, QStringLiteral("查看好友"), 2);
}

void TQvViewFriendAction::BuildRequest()
{
    WriteRequest(*this, Element(QStringLiteral("好友id"), FriendId));
}

// --- 34: pictures ------------------------------------------------------------------------------

TQvSendHeadImageAction::TQvSendHeadImageAction(TQvClient* client) : TQvAction(client)
{
    Init();
}

void TQvSendHeadImageAction::Init()
{
    Setup(*this, qvcmd::SendPicture, QStringLiteral("发送头像消息"), 2);
}

void TQvSendHeadImageAction::BuildRequest()
{
    // Picture is already Base64 text, so it goes in unchanged; for kind 1 it is empty.
    WriteRequest(*this, Element(QStringLiteral("类型"), QString::number(Kind)) +
                            Element(QStringLiteral("id"), QString::number(PictureUserId)) +
                            Element(QStringLiteral("头像"), Picture));
}
