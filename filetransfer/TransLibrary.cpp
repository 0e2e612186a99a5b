/*
 * Builds and wires one library: parameters, log, link and transfer managers, the UDP link to the
 * file server and the TCP listener. The UDP link calls back into the library for the listener's
 * port, for transfer packets, which go to the transfer manager, and for file requests, which
 * create receiving transfers and answer the sender. The public operations return an error text,
 * empty on success. The destructor frees the parts in a fixed order.
 */
#include "filetransfer/TransLibrary.h"

#include "filetransfer/FileXmlOperationUt.h"
#include "filetransfer/ULibFun.h"
#include "platform/Gbk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace transfer {

TTransLibrary::TTransLibrary(const TTransLibraryOptions& options)
{
    QString programDir = options.programDir;
    if (programDir.isEmpty() && QCoreApplication::instance())
        programDir = QCoreApplication::applicationDirPath();
    m_param.SetProgramDir(programDir);
    if (!programDir.isEmpty()) {
        // With no application object the log takes a fixed base name; with no folder at all there
        // is no log path.
        const QString program = QCoreApplication::instance()
                                    ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                                    : QStringLiteral("tavimo");
        m_log.SetPath(QDir(programDir).filePath(program + QStringLiteral(".log")));
    }
    m_links = std::make_unique<TTCPClientLinkManager>(m_param);
    m_transfers = std::make_unique<TTransProxyManager>(*this);
    // A port option of 0 takes a free port from the port manager.
    m_udp = std::make_unique<TUDPServerLink>(m_param, m_log,
                                             options.udpPort ? options.udpPort : m_ports.GetFreePort());
    m_listener = std::make_unique<TTCPServerLink>(m_param, options.listenerPort ? options.listenerPort
                                                                                : m_ports.GetFreePort());
    m_listener->SetLocalAddress(options.listenerAddress);
    // The port is read when the UDP link asks, not copied now.
    m_udp->ListenerPort = [this] { return int(m_listener->Port()); };
    m_udp->OnTransferPacket = [this](const TTransPacket& p, const QString& host, int) {
        m_transfers->Dispatch(p, host);
    };
    m_udp->OnFileRequest = [this](const TTransPacket& p) { handleFileRequest(p); };
}

TTransLibrary::~TTransLibrary()
{
    m_transfers.reset(); // frees the transfers, which send their cancel notices
    m_links.reset();
    m_udp.reset(); // logout, server list saved
    m_listener.reset();
}

QString TTransLibrary::InitTransModule(const QString& receiveDir)
{
    // A trailing '/' is added when missing, so file names can be appended to the folder directly.
    const QString folder = IncludeBackslash(QDir::fromNativeSeparators(receiveDir));
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return QStringLiteral("cannot create saved directory!");
    m_param.SetReceiveDir(folder);
    return {};
}

QString TTransLibrary::SetTransServerList(const QString& list)
{
    const QString text = list.trimmed();
    if (!text.isEmpty()) {
        QString lines = text;
        lines.replace(u':', u'=').replace(u',', u'\n');
        m_udp->SetServerList(lines.split(u'\n'));
    } else if (m_udp->ServerList().empty() && !m_udp->LoadServerFile()) {
        return QStringLiteral("invalid server config file!");
    }
    return {};
}

QString TTransLibrary::LoginTransServer(const QString& ucid, const QString& userName,
                                        const QString& headerKey, TPeerLinkEvent callback)
{
    if (m_udp->ServerList().empty())
        return QStringLiteral("Server List is null");
    m_param.SetUCID(ucid);
    m_param.SetUserName(userName);
    m_param.SetHeaderKey(gbk::encode(headerKey));
    m_param.OnPeerLinkEvent = std::move(callback);
    // If either fails both are deactivated, so neither is left running alone.
    if (!m_udp->Activate() || !m_listener->Activate()) {
        m_udp->Deactivate();
        m_listener->Deactivate();
        return QStringLiteral("Cannot Listen File Transe Server!");
    }
    m_udp->Sync();
    return {};
}

TTransProxy* TTransLibrary::SendFile(const QString& groupId, const QString& peer, const QString& path)
{
    TTransProxy* t = nullptr;
    try {
        // NewTransfer throws when no tag is free, and then there is no transfer to return.
        t = m_transfers->NewTransfer(TDirection::Send);
    } catch (const std::exception&) {
        return nullptr;
    }
    t->SetPeer(groupId, peer, 0);
    t->SetFile(QDir::fromNativeSeparators(path), 0, {});
    // The checks run in this order, each leaving a status on the transfer; a size of 0 covers both
    // an empty file and one that could not be opened.
    if (t->FolderInfo().size() > kMaxFolderInfo)
        t->Thread().PostStatus(QStringLiteral("文件目录过于复杂，不允许发送"));
    else if (path.contains(u'?'))
        t->Thread().PostStatus(QStringLiteral("传输文件失败(非法文件名)"));
    else if (t->Size() > kMaxTransferSize)
        t->Thread().PostStatus(QStringLiteral("传输文件失败,文件超过4GB不允许发送"));
    else if (t->Size() > 0)
        t->SendRequest();
    else
        t->Thread().PostStatus(QStringLiteral("传输文件失败,文件打开或0字节不允许发送"));
    return t;
}

bool TTransLibrary::AcceptInto(TTransProxy& t, const QString& folder)
{
    const QString dir = IncludeBackslash(QDir::fromNativeSeparators(folder));
    // Only a receiving transfer whose offer is still open (state 0, not stopped) can be accepted.
    if (t.Direction() != TDirection::Receive || t.State() != 0 || t.Stopped())
        return false;
    if (!t.FolderInfo().isEmpty()) {
        TFhXmlOperation xml;
        std::vector<TLocalFile> files;
        QString link;
        // A failure with no link named is a bad name in the offer and refuses it; a failure at a
        // link leaves the offer open.
        if (!xml.CreateLocalTree(dir, t.FolderInfo(), files, &link)) {
            if (link.isEmpty()) {
                t.Refuse(QStringLiteral("文件名非法,拒绝接收"));
                return false;
            }
            // Nothing is written where a link leads; the offer stays open for another folder.
            // (The status fits the item's one line; the log names the link.)
            t.Thread().PostStatus(QString::fromUtf16(kFolderIsLinkText));
            m_log.WriteDebugLog(QStringLiteral("文件夹[%1]是链接,未接收").arg(dir + link));
            return false;
        }
        // No files to store: false, and the offer is neither refused nor accepted.
        if (files.empty())
            return false;
        const QString first = files.front().Path;
        // The folders stay held by the transfer until its last file is stored.
        t.SetReceiveFiles(std::move(files));
        // The first file is opened first; dir plus the top folder name is the transfer's folder.
        t.SetFile(first, 0, dir + xml.TopFolderName());
        return t.Accept();
    }
    const QString name = t.Path();
    if (!IsSafeName(name)) {
        t.Refuse(QStringLiteral("文件名非法,拒绝接收"));
        return false;
    }
    const QString target = dir + name;
    t.CloseFile();
    // An existing folder at the target makes the call return false without any status.
    if (QFileInfo(target).isDir())
        return false;         // a folder is never replaced by a file
    t.SetFile(target, 0, {}); // a file of that name is replaced only when the new one is whole
    return t.Accept();
}

void TTransLibrary::handleFileRequest(const TTransPacket& p)
{
    QStringList fields;
    // Four newline-separated fields: group, file name, size and folder information, used in that
    // order below.
    if (!SplitFields(gbk::decode(p.Payload()), fields, 4, u'\n'))
        return;
    const QString sender = p.AccountText();
    bool ok = false;
    quint64 size = fields[2].toULongLong(&ok);
    // A size that does not parse counts as 0.
    if (!ok)
        size = 0;
    TTransProxy* t = nullptr;
    try {
        t = m_transfers->NewTransfer(TDirection::Receive);
    } catch (const std::exception&) {
        return; // no tag free: the sender's request goes unanswered
    }
    // The request's tag is kept, and echoed in the receipt, so the sender can match it; the body
    // gives the sender our own tag.
    t->SetPeer(fields[0], sender, p.Header.Tag);
    t->SetFile(fields[1], size, fields[3]);
    TTransPacket receipt;
    receipt.Header = m_param.NewHeader();
    receipt.Header.Command = CmdFileAnswer;
    receipt.Header.Tag = p.Header.Tag;
    receipt.Header.Flag = kFlagLast;
    SetBody(receipt, gbk::encode(sender), QByteArray::number(t->OwnTag()));
    m_udp->SendToServer(true, sender, receipt);
    m_log.WriteDebugLog(QStringLiteral("收到[%1]发送文件的请求, 并应答已收到!").arg(sender));
    if (m_param.OnPeerLinkEvent) {
        // The event gets the request's four fields, then Action, GroupID and UCID lines.
        QStringList lines = fields;
        lines << QStringLiteral("Action=FileReq") << QStringLiteral("GroupID=") + fields[0]
              << QStringLiteral("UCID=") + sender;
        m_param.OnPeerLinkEvent(lines);
    }
    if (OnTransferCreated)
        OnTransferCreated(*t);
}

} // namespace transfer
