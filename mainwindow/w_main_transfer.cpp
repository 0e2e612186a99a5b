// File-transfer events in the main window: the transfer library's callback turns a peer's
// file request into an offer record for the chat window (or the node's queue), passes
// status texts to the open chat window concerned, answers name requests from the colleague
// directory and forwards offline sends. MirrorStatusImage copies a colleague's new status
// picture into the recent contacts.
#include "mainwindow/w_main.h"

#include "core/DataModule.h"
#include "core/U_BaseClass.h"
#include "filetransfer/UModDispatch.h"
#include "platform/Clock.h"
#include "platform/TalkMessages.h"
#include "platform/WindowMessages.h"
#include "session/IncomingMessage.h"

namespace {

// Returns the text after the first line that begins with "name=", or an empty string when there is
// none. For example, lines {"Action=FileReq", "UCID=42"} with "UCID" give "42". A missing line and
// an empty value look the same here, which is why hasLine exists.
QString lineValue(const QStringList& lines, const QString& name)
{
    const QString prefix = name + u'=';
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

bool hasLine(const QStringList& lines, const QString& name)
{
    const QString prefix = name + u'=';
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            return true;
    return false;
}

// Gives 0 when the account has no data or no window is open under that key.
HWND windowOf(const QString& key)
{
    return CurrentAccount().Data ? CurrentAccount().Data->OpenWindows.Find(key) : 0;
}

} // namespace

void Tform_main::WireTransfers()
{
    if (SignIn)
        SignIn->PeerLinkCallback = [this](QStringList& lines) { HandlePeerLinkEvent(lines); };
    Bars.ColleagueBar->SetStatusCallback([this](const QStringList& lines) { MirrorStatusImage(lines); });
}

// The list is taken by reference because a QUCInfo request is answered by appending a Result line
// to the caller's own list.
void Tform_main::HandlePeerLinkEvent(QStringList& lines)
{
    const QString action = lineValue(lines, QStringLiteral("Action"));
    const QString groupId = lineValue(lines, QStringLiteral("GroupID"));
    const QString ucid = lineValue(lines, QStringLiteral("UCID"));
    if (action == QStringLiteral("FileReq")) {
        HandlePeerLinkFileRequest(groupId, ucid);
    } else if (action == QStringLiteral("OtherLinkBegin")) {
        ShowPeerLinkStatus(groupId, ucid, lineValue(lines, QStringLiteral("OtherLinkBegin")));
    } else if (action == QStringLiteral("FileTransed")) {
        ShowPeerLinkStatus(groupId, ucid,
                           lineValue(lines, QStringLiteral("MsgInfo")) + QChar(0xFF) +
                               lineValue(lines, QStringLiteral("FileName")));
    } else if (lineValue(lines, QStringLiteral("Result")) == QStringLiteral("HintMsg")) {
        ShowPeerLinkStatus(groupId, ucid, lineValue(lines, QStringLiteral("MsgInfo")));
    } else if (action == QStringLiteral("AllFileTransed")) {
        ShowPeerLinkStatus(groupId, ucid, QStringLiteral("所有传完"));
    } else if (action == QStringLiteral("QUCInfo")) {
        TBarNode* node = Bars.ColleagueBar->FindMemberNode(ucid);
        const TFriendUser* user = node ? AsFriend(node->Data.ItemData) : nullptr;
        const QString name = user ? user->Name : (node ? node->Data.Caption : QString());
        // An existing Result line is left alone; the name falls back to the node's caption and is
        // empty when the id is unknown.
        if (!hasLine(lines, QStringLiteral("Result")))
            lines << QStringLiteral("Result=") + name;
    } else if (action == QStringLiteral("SendOffline")) {
        // The group's window is tried first, then the colleague's; when neither is open, the
        // offline send is dropped.
        HWND window = groupId.isEmpty() ? 0 : windowOf(groupId);
        if (!window)
            window = windowOf(ucid);
        if (window)
            SendTextMessage(window, WM_SEND_OFFLINE, ucid, lineValue(lines, QStringLiteral("MsgInfo")));
    }
}

void Tform_main::HandlePeerLinkFileRequest(const QString& groupId, const QString& ucid)
{
    PlayNewMessageSound();
    // For example, groupId "7" with ucid "42" counts as a meeting, while "10" + 0xFF + "42" with
    // the same ucid, or an empty groupId, goes down the colleague path.
    const bool meeting = !groupId.isEmpty() && !groupId.contains(QChar(0xFF) + ucid);
    if (meeting) {
        TBarNode* node = Bars.MeetingBar->FindMemberNode(groupId);
        // An unknown meeting or colleague drops the request, although the sound has already
        // played.
        if (!node)
            return;
        TChatLine line;
        line.SenderId = ucid.toLongLong();
        line.Time = AppClock().now();
        line.MsgType = msgtype::MeetingFileOffer;
        line.Kind = TLineKind::FileOffer;
        DeliverLine(TConversations::MeetingKey(groupId), line, node, false, false);
        return;
    }
    TBarNode* node = Bars.ColleagueBar->FindMemberNode(ucid);
    if (!node)
        return;
    const TFriendUser* user = AsFriend(node->Data.ItemData);
    TChatLine line;
    line.SenderId = ucid.toLongLong();
    line.SenderName = user ? user->Name : node->Data.Caption;
    line.Time = AppClock().now();
    line.MsgType = msgtype::FileOffer;
    // The colleague offer carries the group id in its text; the meeting offer carries no text.
    line.Text = groupId;
    line.Kind = TLineKind::FileOffer;
    DeliverLine(TConversations::ColleagueKey(ucid), line, node, false, false);
}

void Tform_main::ShowPeerLinkStatus(const QString& groupId, const QString& ucid, const QString& text)
{
    if (groupId.isEmpty()) {
        if (Bars.ColleagueBar->FindMemberNode(ucid))
            if (const HWND window = windowOf(ucid))
                SendTextMessage(window, WM_TRANSFER_STATUS, text, ucid);
        return;
    }
    // A group id without the 0xFF separator names a meeting. With the separator, a window keyed by
    // the whole id gets that id; otherwise the text goes to the colleague after the last
    // separator, for example "42" from "10" + 0xFF + "42".
    if (!groupId.contains(QChar(0xFF))) {
        if (Bars.MeetingBar->FindMemberNode(groupId))
            if (const HWND window = windowOf(groupId))
                SendTextMessage(window, WM_TRANSFER_STATUS, text, ucid);
        return;
    }
    if (const HWND window = windowOf(groupId)) {
        SendTextMessage(window, WM_TRANSFER_STATUS, text, groupId);
        return;
    }
    const QString colleague = groupId.mid(groupId.lastIndexOf(QChar(0xFF)) + 1);
    if (Bars.ColleagueBar->FindMemberNode(colleague))
        if (const HWND window = windowOf(colleague))
            SendTextMessage(window, WM_TRANSFER_STATUS, text, ucid);
}

void Tform_main::MirrorStatusImage(const QStringList& lines)
{
    const QString id = lineValue(lines, QStringLiteral("id"));
    // Recent entries are keyed by the id in brackets, so id 42 is looked up as "[42]"; a missing
    // or non-numeric ImageIndex becomes image 0 through toInt.
    TBarNode* recent = Bars.RecentBar ? Bars.RecentBar->FindMemberNode(u'[' + id + u']') : nullptr;
    if (!recent)
        return;
    Bars.RecentBar->SetNodeImageIndex(recent, lineValue(lines, QStringLiteral("ImageIndex")).toInt());
    // An open chat window for that id is told that the picture changed.
    if (const HWND window = windowOf(id))
        SendTextMessage(window, WM_PICTURE_CHANGED, id, {}, 0);
}
