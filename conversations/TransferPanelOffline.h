#pragma once
// TOfflineSendFilePanel: the strip at the top of a chat window's left pane that uploads
// offline files to the FTP store or downloads one, with a progress bar, a status line and
// the links "重传", "重收" and "取消". The FTP work runs on a worker thread; the panel hears
// from it on the main thread.
//
// Beside it, what a chat window does with offline files: the notice a sender posts, the
// link a received notice becomes, the upload of the chosen files and the download after a
// click on the link.
#include "conversations/TalkMembers.h"
#include "conversations/TransferPanel.h"
#include "filetransfer/OfflineFiles.h"

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QLabel;
class QProgressBar;
class QTextEdit;
class TTalkWindow;

// Link ids of the panel.
namespace offlinelink {
constexpr int Resend = 1;    // "重传"
constexpr int Rereceive = 2; // "重收"
constexpr int Cancel = 3;    // "取消"
} // namespace offlinelink

class TOfflineSendFilePanel : public QWidget {
    Q_OBJECT
public:
    explicit TOfflineSendFilePanel(QWidget* owner = nullptr);
    ~TOfflineSendFilePanel() override;

    QStringList FileList; // paths or names still to do
    QString NamePrefix;
    QString TargetFile;
    QProgressBar* ProgressBar = nullptr;
    QLabel* StatusLabel = nullptr;
    std::vector<TItemButton> Links;

    void SetFileList(const QString& text);
    void SetFtpHost(const QString& host) { m_job.Ftp.Host = host; }
    void SetFtpPort(int port) { m_job.Ftp.Port = port; }
    void SetFtpUser(const QString& user) { m_job.Ftp.User = user; }
    void SetFtpPassword(const QString& password) { m_job.Ftp.Password = password; }
    void SetSettings(const offline::TFtpSettings& settings) { m_job.Ftp = settings; }
    void SetKey(const QByteArray& key) { m_job.Key = key; }

    void PrepareSend();
    void PrepareReceive();
    void StartSend() { start(true); }
    void StartReceive() { start(false); }
    // Stops a running transfer (it ends at its next progress step) and marks the panel cancelled.
    void Abort();
    // The click on a link: 3 hides the panel, aborts and empties the list; 1 and 2 start over.
    void LinkClicked(int id);

    bool Running() const { return m_worker.joinable() && !m_finished; }
    bool Sending() const { return m_sending; }
    // The list and target of the last run started.
    QStringList StartedList() const { return m_startedList; }
    QString StartedTarget() const { return m_startedTarget; }
    bool LinkVisible(int id) const;
    QString StatusText() const;

signals:
    // A run ended (also after a cancel); the list holds what is left.
    void finished(offline::TOutcome outcome);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start(bool sending);
    void ended(const offline::TResult& result);
    void setStatus(const QString& text);
    void setProgress(qint64 done, qint64 total);
    void showLink(int id, bool visible);
    void join();

    offline::TJob m_job;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    std::thread m_worker;
    bool m_finished = true;
    bool m_sending = false;
    QStringList m_startedList;
    QString m_startedTarget;

protected:
    void showEvent(QShowEvent* event) override;
};

// A chat window that downloads offline files after a click on a notice's link.
class TOfflineFileHost {
public:
    virtual ~TOfflineFileHost() = default;
    // linkText: the file name followed by "下载".
    virtual void StartOfflineReceive(const QString& linkText) = 0;
};

// The save dialog of a download; replaced by tests.
using TOfflineSaveDialog =
    std::function<QString(QWidget* parent, const QString& title, const QString& name, const QString& filter)>;
void SetOfflineSaveDialog(TOfflineSaveDialog dialog);

// The chat window's offline panel, made on first use at the top of its left pane (60
// pixels high) when create is set. A window with a visible panel refuses to close.
TOfflineSendFilePanel* OfflinePanelOf(TTalkWindow* window, bool create);
// True while the window shows its offline panel.
bool OfflinePanelShown(TTalkWindow* window);
// Before files go to a chat's members (other than ownId): -1 when no other member is
// present (saying "不在线的好友无法收到您发送的文件" when offline files are off), 1 when some
// are absent and the user goes on (asked "不在线的人员无法接收文件，是否继续？" when offline
// files are off; *declined is set on No), 0 when all are present. Absent: status 1 or 5.
int CheckFileRecipients(QWidget* parent, const TTalkMemberList& members, const QString& ownId,
                        bool* declined = nullptr);
// The chat message that tells an absent member about a file.
QString OfflineNoticeText(const QString& path);
// That notice as the message content: red, indented like the other file lines.
QString OfflineNoticeRtf(const QString& text);
// Uploads paths as offline files under prefix (own id, or the meeting id).
void BeginOfflineSend(TTalkWindow* window, const QStringList& paths, const QString& prefix);
// What a download needs and the installation lacks, said when "下载" is clicked.
inline const QString NoOfflineSettingsText =
    QStringLiteral("无法下载离线文件：本机没有离线文件服务器的设置（config/Im.ini 的 [OfflineFile] Host，"
                   "或 Addins/offlinesendfile），请向管理员索取");
// The sender's window after a notice went to an absent member (by name).
void ShowOfflineNoticeSent(TTalkWindow* window, const QString& memberName, const QString& path);
// The click on a notice's link (name + "下载"): asks where to save it and downloads it.
void BeginOfflineReceive(TTalkWindow* window, const QString& linkText, const QString& prefix);
// A status of the transfer library for a chat window (WM_TRANSFER_STATUS: text, peer id):
// every text but "所有传完" and "true" is stored as the note "与" + the peer's name +
// the notice + byte 0xFF + the path, red, in the chat log: in a one-to-one chat under the
// peer with the own name, in a group chat (meetingId) under the peer with its name.
void StoreTransferNote(const QString& text, const QString& peerId, const QString& meetingId);
