#pragma once
// The server command dispatcher: every packet that reaches the client (a push of the
// server, the reply to a request after the action's own handler ran, or a packet of a
// peer) is routed by its command code through one table to one handler, on the main
// thread. The whole handling runs inside one exception guard: a handler that fails ends
// its own packet only, and the dispatcher is ready for the next one.
//
// TSession (session/Session.h) owns one TServerDispatcher and plugs its decoders into every
// routed row with Route: no body leaves the session undecoded.
#include "session/PeerSenderCheck.h"
#include <QByteArray>

#include <QString>
#include <array>
#include <functional>

enum class TPacketOrigin { Server, Peer };

// Where a packet came from: the server link, or a peer's direct link with its source
// address (IPv4 text).
struct TPacketSource {
    TPacketOrigin Origin = TPacketOrigin::Server;
    QString PeerAddress;
    bool FromPeer() const { return Origin == TPacketOrigin::Peer; }
};

class TServerDispatcher {
public:
    using THandler = std::function<void(const QString& body)>;
    // A handler that also learns where its packet came from.
    using TSourceHandler = std::function<void(const QString& body, const TPacketSource& source)>;

    TServerDispatcher();

    // Routes one packet. Bodies arrive in code page 936 from the session. False when its
    // handler ended by an exception (logged): the packet was not handled to its end.
    bool Dispatch(quint8 code, const QString& body, TPacketOrigin origin = TPacketOrigin::Server);
    bool Dispatch(quint8 code, const QByteArray& body, TPacketOrigin origin = TPacketOrigin::Server);
    // A packet with its source. A peer's packet passes only the five peer rows and then
    // the sender check (PeerCheck); a refused one is dropped with a log line.
    bool Dispatch(quint8 code, const QString& body, const TPacketSource& source);
    // A packet of the peer listener (TQvClient::OnPeerReceive).
    bool DispatchPeer(quint8 code, const QByteArray& body, const QString& sourceAddress);

    // Plugs a handler into its row: the pushes 23, 24, 26, 29, 30 and 43 and the replies 105,
    // 106, 108, 109, 120 to 123, 125, 132, 133, 134 and 144 (TSession decodes them all). False
    // for every other code (the table's rows are fixed).
    bool Route(quint8 code, THandler handler);
    bool Route(quint8 code, TSourceHandler handler);
    // The sender check of peer packets; without an address lookup every peer is refused.
    TPeerSenderCheck& PeerCheck() { return m_peerCheck; }

    // The routing table, for inspection.
    enum class TRowKind { None, Routed, Ignored };
    TRowKind RowKind(quint8 code) const { return m_rows[code].kind; }
    bool PeerMayDeliver(quint8 code) const { return m_rows[code].peer; }

private:
    struct TRow {
        TRowKind kind = TRowKind::None;
        bool peer = false;     // a peer may deliver this code
        TSourceHandler routed; // the handler plugged in by the session
    };

    void routed(quint8 code);
    void ignored(quint8 code);

    std::array<TRow, 256> m_rows;
    TPeerSenderCheck m_peerCheck;
};
