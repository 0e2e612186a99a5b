// Requests that colleagues also receive directly: profile changes, meetings and chat messages.
#include "core/CommandCodes.h"
#include "core/ProfileFragment.h"
#include "core/QvCodec.h"
#include "core/U_Actions.h"
#include "core/U_Actions_common.h"
#include "core/U_Actions_text.h"

using namespace qvactions;
using qvbody::Element;

// --- 24: own profile -----------------------------------------------------------------------

TQvModifySelfAction::TQvModifySelfAction(TQvClient* client) : TQvAction(client)
{
    // Runs after TQvAction's constructor has run the base Init, so the command code, name and
    // flags set here replace the base defaults.
    Init();
}

void TQvModifySelfAction::Init()
{
    // Two writes at most, neither enciphered nor compressed; Setup also asks for an
    // acknowledgement and clears the description.
    Setup(*this, qvcmd::ModifyProfile, QStringLiteral("资料修改"), 2);
}

QString TQvModifySelfAction::Body() const
{
    // The target ids come first and ProfileElements follow as ready-made elements, neither wrapped
    // nor escaped here; the request and the peer body share this order.
    return Element(QStringLiteral("目标好友id"), TargetIds) + ProfileElements;
}

void TQvModifySelfAction::BuildRequest()
{
    // WriteRequest empties RequestStream first, so every resend is rebuilt from the fields as they
    // are at that moment.
    WriteRequest(*this, Body());
}

void TQvModifySelfAction::BuildPeerBody()
{
    // Colleagues are told of the profile, never of a new password.
    WritePeer(*this, profilefragment::WithoutPassword(Body()));
}

// --- 26: meetings ------------------------------------------------------------------------------

TQvCreateMeetingAction::TQvCreateMeetingAction(TQvClient* client) : TQvAction(client)
{
    Init();
}

void TQvCreateMeetingAction::Init()
{
    Setup(*this, qvcmd::CreateMeeting, QStringLiteral("创建会议"), 2);
}

QString TQvCreateMeetingAction::Body() const
{
    // The numbers go out as decimal text and the view as Base64 of its code page 936 bytes, so its
    // markup cannot break the frame; the name and the member lists go in unescaped.
    return Element(QStringLiteral("命令类型"), QString::number(Command)) +
           Element(QStringLiteral("目标好友id"), TargetIds) +
           Element(QStringLiteral("会议类型"), QString::number(MeetingType)) +
           Element(QStringLiteral("会议视图"), qvbody::Base64Text(View)) +
           Element(QStringLiteral("会议名称"), MeetingName) +
           Element(QStringLiteral("创建者id"), QString::number(CreatorId)) +
           Element(QStringLiteral("增加会议人员"), AddedMembers) +
           Element(QStringLiteral("减少的人员"), RemovedMembers) +
           Element(QStringLiteral("最终参加会议的人员"), FinalMembers);
}

void TQvCreateMeetingAction::BuildRequest()
{
    WriteRequest(*this, Body());
}

void TQvCreateMeetingAction::BuildPeerBody()
{
    // The peer body is the request body unchanged, TargetIds included.
    WritePeer(*this, Body());
}

namespace {
// The line's own mark after its content, where a receiver that does not know it skips it.
QString DeliveryMark(const QString& id)
{
    // An empty id adds no element at all; "abc" becomes "<消息标识>abc</消息标识>", placed last so the
    // known elements keep their positions.
    return id.isEmpty() ? QString() : Element(QStringLiteral("消息标识"), id);
}
} // namespace

// --- 29: chat message ---------------------------------------------------------------------------

TQvSendMessageAction::TQvSendMessageAction(TQvClient* client) : TQvAction(client)
{
    Init();
}

void TQvSendMessageAction::Init()
{
    // Compressed: the body is sent as a zlib stream, not enciphered.
    Setup(*this, qvcmd::SendMessage, QStringLiteral("发送消息"), 2, false, true);
}

QString TQvSendMessageAction::Body() const
{
    // Content is entity-escaped while ExtContent goes as Base64, so neither can close a tag early;
    // the send time is written as "yyyy-MM-dd hh:mm:ss".
    return Element(QStringLiteral("消息类型"), QString::number(MsgType)) +
           Element(QStringLiteral("id"), QString::number(SenderId)) +
           Element(QStringLiteral("发送时间"), qvbody::FormatTime(SendTime)) +
           Element(QStringLiteral("目标好友id"), Targets) +
           Element(QStringLiteral("消息内容"), qvcodec::EscapeRichText(Content)) +
           Element(QStringLiteral("扩展内容"), qvbody::Base64Text(ExtContent)) + DeliveryMark(DeliveryId);
}

void TQvSendMessageAction::BuildRequest()
{
    WriteRequest(*this, Body());
}

void TQvSendMessageAction::BuildPeerBody()
{
    WritePeer(*this, Body());
}

// --- 30: meeting message -----------------------------------------------------------------------

TQvSendMeetingMessageAction::TQvSendMeetingMessageAction(TQvClient* client) : TQvAction(client)
{
    Init();
}

void TQvSendMeetingMessageAction::Init()
{
    // Same action name as the chat message, but its own command code; compressed as well.
    Setup(*this, qvcmd::SendMeetingMessage, QStringLiteral("发送消息"), 2, false, true);
}

QString TQvSendMeetingMessageAction::Body() const
{
    // The meeting name and its id sit between the targets and the content, both unescaped.
    return Element(QStringLiteral("消息类型"), QString::number(MsgType)) +
           Element(QStringLiteral("id"), QString::number(SenderId)) +
           Element(QStringLiteral("发送时间"), qvbody::FormatTime(SendTime)) +
           Element(QStringLiteral("目标好友id"), Targets) + Element(QStringLiteral("会议名称"), MeetingName) +
           Element(QStringLiteral("唯一标识"), MeetingId) +
           Element(QStringLiteral("消息内容"), qvcodec::EscapeRichText(Content)) +
           Element(QStringLiteral("扩展内容"), qvbody::Base64Text(ExtContent)) + DeliveryMark(DeliveryId);
}

void TQvSendMeetingMessageAction::BuildRequest()
{
    WriteRequest(*this, Body());
}

void TQvSendMeetingMessageAction::BuildPeerBody()
{
    WritePeer(*this, Body());
}
