#pragma once
// One file-transfer library: its parameters, debug log, tags, links, listener, UDP link to
// the file server and transfers. Nothing is process-wide, so two libraries can run in one
// process (tests, the command-line tool). Made and used on the main thread.
#include "filetransfer/ULinkTCPClient.h"
#include "filetransfer/ULinkTCPServer.h"
#include "filetransfer/ULinkUDPServer.h"
#include "filetransfer/UMgrLink.h"
#include "filetransfer/UMgrPort.h"
#include "filetransfer/UMgrTag.h"
#include "filetransfer/USysConst.h"
#include "filetransfer/USysDebugLog.h"

#include <functional>
#include <memory>

namespace transfer {

// The status of a folder offer not accepted because a folder it names is a symbolic link
// where it would go (it stays open for another folder).
inline constexpr char16_t kFolderIsLinkText[] = u"目标文件夹是链接,请另存为";

struct TTransLibraryOptions {
    quint16 udpPort = 0;      // 0: a free port from 8327 up
    quint16 listenerPort = 0; // 0: a free port from 8327 up
    QString listenerAddress;  // what peers are told; empty: the host name's last IPv4 address
    QString programDir;       // TransServer.dat and the debug log; empty: the program's folder
};

class TTransLibrary {
public:
    explicit TTransLibrary(const TTransLibraryOptions& options = {});
    ~TTransLibrary();

    // The operations the program uses; each returns the library's fixed English text on
    // failure and an empty text on success.
    QString InitTransModule(const QString& receiveDir);
    QString SetTransServerList(const QString& list);
    QString LoginTransServer(const QString& ucid, const QString& userName, const QString& headerKey,
                             TPeerLinkEvent callback);
    // Creates a sending transfer to (group, peer) and sends its request when the file can
    // be sent; otherwise the transfer keeps a status that says why. Null when no tag is free.
    TTransProxy* SendFile(const QString& groupId, const QString& peer, const QString& path);
    // Accepts a received offer into folder (created folders for a folder offer), without
    // questions; false when nothing was accepted (the transfer's status says why). A folder
    // offer whose folders would be a symbolic link under folder is not accepted and stays
    // open.
    bool AcceptInto(TTransProxy& transfer, const QString& folder);

    // Called on the main thread when a file request created a receiving transfer.
    std::function<void(TTransProxy&)> OnTransferCreated;

    TSysParam& Param() { return m_param; }
    TSysDebugLog& Log() { return m_log; }
    TTagManager& Tags() { return m_tags; }
    TListPortManager& Ports() { return m_ports; }
    TTCPClientLinkManager& Links() { return *m_links; }
    TTCPServerLink& Listener() { return *m_listener; }
    TUDPServerLink& Udp() { return *m_udp; }
    TTransProxyManager& Transfers() { return *m_transfers; }

private:
    void handleFileRequest(const TTransPacket& packet);

    TSysParam m_param;
    TSysDebugLog m_log;
    TTagManager m_tags;
    TListPortManager m_ports;
    std::unique_ptr<TTCPClientLinkManager> m_links;
    std::unique_ptr<TTransProxyManager> m_transfers;
    std::unique_ptr<TUDPServerLink> m_udp;
    std::unique_ptr<TTCPServerLink> m_listener;
};

} // namespace transfer
