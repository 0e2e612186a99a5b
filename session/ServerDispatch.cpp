/*
 * Builds a fixed table of 256 command rows once and routes every incoming body through it. Byte
 * bodies are decoded from code page 936 first, and then the source-aware Dispatch applies the peer
 * gate and the sender check before calling the row's handler. Route can only fill rows the
 * constructor marked Routed, so the table's shape never changes after construction. The whole
 * handling runs inside one try block, which turns any exception into a logged false.
 */
#include "session/ServerDispatch.h"

#include "core/CommandCodes.h"
#include "core/WriteLog.h"
#include "platform/Gbk.h"
#include "platform/NetworkEvent.h"

#include <stdexcept>

TServerDispatcher::TServerDispatcher()
{
    using namespace qvcmd;
    // Pushes; a peer may deliver only the codes that have a peer body. No reply (code
    // of 100 or more) can come from a peer.
    for (quint8 code :
         {ChangeState, ModifyProfile, CreateMeeting, SendMessage, SendMeetingMessage, CreateVote})
        routed(code);
    // This must come after the routed loop, because routed() resets a row's peer flag to false and
    // would wipe these marks if it ran later.
    for (quint8 code : PeerCommands)
        m_rows[code].peer = true;
    // Replies.
    for (quint8 code : {BalanceReply, MassSendReply, CheckContentReply, ServerParametersReply, LoginReply,
                        OrganisationReply, MeetingListsReply, OwnPresenceReply, DetailsReply, ListMarkReply,
                        VideoMeetingsReply, PictureReply, VoteStateReply})
        routed(code);
    // Replies nobody waits for.
    for (quint8 code : {35, 107, 124, 126, 129, 130, 131, 142, 143})
        ignored(code);
}

void TServerDispatcher::routed(quint8 code)
{
    // This resets the whole row: kind, peer flag and any plugged handler.
    m_rows[code] = {TRowKind::Routed, false, {}};
}

void TServerDispatcher::ignored(quint8 code)
{
    m_rows[code] = {TRowKind::Ignored, false, {}};
}

bool TServerDispatcher::Route(quint8 code, THandler handler)
{
    // An empty THandler becomes an empty TSourceHandler, which unplugs the row. Wrapping it in a
    // lambda would leave Dispatch calling an empty function.
    if (!handler)
        return Route(code, TSourceHandler());
    return Route(code, TSourceHandler(
                           [h = std::move(handler)](const QString& body, const TPacketSource&) { h(body); }));
}

bool TServerDispatcher::Route(quint8 code, TSourceHandler handler)
{
    // None and Ignored rows refuse a handler and stay as they are.
    if (m_rows[code].kind != TRowKind::Routed)
        return false;
    m_rows[code].routed = std::move(handler);
    return true;
}

namespace {

// The body as text; false (logged) when it could not be made (no memory for it): the packet
// was not handled.
bool DecodedBody(quint8 code, const QByteArray& body, QString& text)
{
    try {
        // Any exception from decoding, such as a failed allocation, is caught here, so the caller
        // only ever sees false.
        text = gbk::decode(body);
        return true;
    } catch (...) {
        AppLog().Add(QStringLiteral("命令") + QString::number(code) +
                     QStringLiteral("处理出错: 包体无法解码"));
        return false;
    }
}

} // namespace

bool TServerDispatcher::Dispatch(quint8 code, const QByteArray& body, TPacketOrigin origin)
{
    QString text;
    // The short-circuit keeps an undecodable body from ever reaching a handler; the false tells
    // the caller the packet was not handled.
    return DecodedBody(code, body, text) && Dispatch(code, text, origin);
}

bool TServerDispatcher::Dispatch(quint8 code, const QString& body, TPacketOrigin origin)
{
    // The origin is taken as given with an empty address; only DispatchPeer supplies a peer's
    // source address.
    return Dispatch(code, body, TPacketSource{origin, {}});
}

bool TServerDispatcher::DispatchPeer(quint8 code, const QByteArray& body, const QString& sourceAddress)
{
    QString text;
    return DecodedBody(code, body, text) &&
           Dispatch(code, text, TPacketSource{TPacketOrigin::Peer, sourceAddress});
}

bool TServerDispatcher::Dispatch(quint8 code, const QString& body, const TPacketSource& source)
{
    const networkevent::TScope handling; // no handler waits for the user
    try {
        // A quint8 code always indexes inside the 256-row table.
        const TRow& row = m_rows[code];
        if (source.FromPeer() && !row.peer) {
            AppLog().Add(QStringLiteral("丢弃对端命令") + QString::number(code));
            // A dropped peer packet counts as handled: true, with only the log line.
            return true;
        }
        if (source.FromPeer()) {
            // An empty refusal means the sender passed the check.
            const QString refusal = m_peerCheck.Refusal(code, body, source.PeerAddress);
            if (!refusal.isEmpty()) {
                AppLog().Add(QStringLiteral("丢弃对端命令") + QString::number(code) + QStringLiteral(" ") +
                             source.PeerAddress + QStringLiteral(": ") + refusal);
                return true;
            }
        }
        switch (row.kind) {
        case TRowKind::Routed:
            if (row.routed) {
                // The copy keeps the running closure and its captures alive even if the handler
                // replaces its own row through Route, which would otherwise destroy the function
                // mid-call.
                const TSourceHandler handler = row.routed; // a handler may plug in another one
                handler(body, source);
            }
            break;
        case TRowKind::Ignored:
            break;
        case TRowKind::None:
            // An unknown code is logged but still returns true, because no handler failed.
            AppLog().Add(QStringLiteral("不可识别命令") + QString::number(code));
            break;
        }
    } catch (const std::exception& e) {
        AppLog().Add(QStringLiteral("命令") + QString::number(code) + QStringLiteral("处理出错: ") +
                     QString::fromStdString(e.what()));
        // False comes only from an exception, never from an unknown or dropped code.
        return false;
    } catch (...) {
        AppLog().Add(QStringLiteral("命令") + QString::number(code) + QStringLiteral("处理出错"));
        return false;
    }
    return true;
}
