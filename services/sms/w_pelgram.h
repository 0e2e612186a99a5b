#pragma once
// 企业短信: the mass-messaging workbench. Receivers come from typing, other windows, number
// files, free-format files and the clipboard, spreadsheet cells and one-to-one files; the
// content is written in the editor with phrases and [field] placeholders; a send goes out as
// requests of at most 100 numbers, each task a row that the answers fill in.
#include "platform/ui/ToolWindow.h"
#include "services/sms/MergeMessages.h"
#include "services/sms/Receivers.h"
#include "services/sms/WorkbenchSend.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QCheckBox;
class QComboBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QDateEdit;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimeEdit;
class QModelIndex;
class QTreeView;
class QTreeWidget;
class TCandidatePanel;
class TPictureMemo;
class TReceiverTree;
struct TReceiverBatch;
namespace sms {
struct TReceiverLoad;
}
namespace imports {
class TReadProgress;
}
namespace candidates {
struct TCandidateBatch;
}

class TForm_pelgram : public TToolWindow {
    Q_OBJECT
public:
    explicit TForm_pelgram(QWidget* owner = nullptr);
    ~TForm_pelgram() override;

    static constexpr int MaxNumberLength = 12;

    TReceivers ReceiverNumbers;
    QString SendMode; // "一对一" while the receivers carry their own contents
    sms::TSendTasks Tasks;

    // The left side: the candidate panel's trees; its lists sit on the lower page "备选号码".
    QWidget* candidatePane = nullptr;
    TCandidatePanel* Candidates = nullptr;
    QWidget* CandidatePage = nullptr;
    QGroupBox* ReceiverBox = nullptr;
    QComboBox* Receivers = nullptr; // typing
    QTreeView* ReceiverList = nullptr;
    TReceiverTree* ReceiverTree = nullptr; // ReceiverList's nodes
    QMenu* ReceiverListMenu = nullptr;
    QGroupBox* ContentPanel = nullptr;
    TPictureMemo* Editor = nullptr;
    QComboBox* ComboBox1 = nullptr; // 普通短信 / 语音短信 / 超长短信
    QCheckBox* AtTimeEnable = nullptr;
    QDateEdit* AtDate = nullptr;
    QTimeEdit* AtTime = nullptr;
    QLabel* LMMsg = nullptr;
    QPushButton* Button10 = nullptr; // 发送短信
    QPushButton* Button2 = nullptr;  // 选择短语
    QPushButton* Button8 = nullptr;  // 内容检查
    QPushButton* Button7 = nullptr;  // 清空
    QMenu* PMClears = nullptr;
    QTabWidget* PageControl2 = nullptr;
    QTreeWidget* TaskList = nullptr;

    // Receivers.
    bool AddReceiver(const QString& text);
    // Numbers from another panel (candidate lists, groups): each valid one not yet a receiver
    // becomes a root node; with a caption they go under one batch node "caption(n)". Returns
    // the number added.
    int AddReceivers(const QStringList& numbers, const QString& caption = {});
    // A batch of the candidate panel (a list's "caption(n)", or a group nested like its
    // subgroups). Returns the number added.
    int AddReceivers(const candidates::TCandidateBatch& batch);
    void ClearReceivers();
    void DeleteNode(const QModelIndex& node);
    // The loaders: each reads its source first and replaces the receivers only when it could.
    // The reading and checking run on a worker; the new list is swapped in when it is ready
    // (receiversLoaded), so a file of 50 000 numbers never holds the window. A load that takes
    // a moment shows "正在读取[...]..." with 取消, which stops it and leaves the receivers as
    // they were. A newer load supersedes one still running. The clipboard loaders return false
    // when the clipboard has nothing to scan.
    void LoadNumberFile(const QString& path);
    void LoadFreeFiles(const QStringList& paths);
    bool LoadClipboardNumbers();
    bool LoadActiveSpreadsheet(); // the clipboard's copied cells
    void LoadOneToOneFile(const QString& path);
    void LoadOneToOne(const QList<sms::TNumberContent>& rows);
    void LoadRowMessages(); // the per-row spreadsheet dialog
    bool Loading() const { return m_loadCancel != nullptr; }
    void RefreshCount();
    // The bounds the file loaders read within.
    tables::TLimits FileLimits = sms::ReceiverFileLimits();

    // Content and sending.
    void ContentChanged();
    void Button10Click();
    void Button2Click();
    void Button8Click();
    void LMMsgClick();
    void ClearAll();
    void ClearNumbers();
    void ClearContent();
    // Makes one request per batch, a slice per turn of the event loop, then adds the task's row
    // and posts them, a slice per turn too (Preparing() until then; sendPrepared at the end). A mass send
    // (description empty) carries content; a per-number send ("专项短信", "一对一短信") names its kind.
    void PostBatches(QList<sms::TBatchJob> jobs, int kind, const QString& description, const QString& content,
                     const std::optional<QDateTime>& at);
    static constexpr size_t RequestsPerTurn = 50;
    bool Preparing() const { return m_preparing; }
    // An answer (count >= 0) or a failure (count < 0) of request id.
    void SendResult(qint64 id, int count);

signals:
    void receiversLoaded();
    void sendPrepared(); // a send was posted or refused after its preparation

protected:
    bool HandleWindowMessage(TWindowMessageEvent& message) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A send being made ready on a worker.
    struct TSendPrep {
        int Kind = 0;
        QString Content;
        bool Scheduled = false;
        QDateTime At;
        bool Personalised = false;
        bool PerNumber = false;
        TReceivers Receivers; // a copy; merged on the worker
        sms::TMergeSource Source;
        sms::TPartLengths Lengths;
        QString Missing; // the first receiver without content
        QList<sms::TBatchJob> Jobs;
    };
    void Prepare(TSendPrep prep);
    void FinishPrepare(TSendPrep& prep);
    struct TSendRun;
    // Makes, registers or posts up to count requests of run; true once all have gone out.
    bool SendSlice(TSendRun& run, size_t count);
    void MakeRequests(std::shared_ptr<TSendRun> run);
    void EndSend(); // the send button back
    // Runs work on the loader's thread behind a progress window with 取消 (what: what it says);
    // work stops at the flag it is given once 取消 is pressed, and its result is then dropped.
    void Load(const QString& what, std::function<sms::TReceiverLoad(const std::atomic<bool>& cancel)> work);
    void FinishLoad(int generation, sms::TReceiverLoad& load);
    // Frees what a load or a send replaced on the loader's thread (50 000 strings take a while).
    void FreeLater(TReceivers receivers, std::unique_ptr<TReceiverBatch> nodes,
                   QList<sms::TBatchJob> jobs = {});
    void ShowTaskRow(int row);
    // A drag event of files (anywhere on the window), or of the candidate panel or the main
    // window's directory trees (on the receivers); true when taken.
    bool DroppedFiles(QEvent* event);
    bool DroppedOnReceivers(QEvent* event);
    void ShowContentOfNode(const QModelIndex& node);
    void TypedTextChanged(const QString& text);
    bool m_typing = false;
    bool m_preparing = false;
    std::weak_ptr<TSendRun> m_sending; // the send whose requests are being made or posted
    int m_generation = 0;
    std::thread m_loader; // the last load or freeing; each waits for the one before
    std::shared_ptr<std::atomic<bool>> m_loadCancel;        // of the load under way (null: none is)
    std::unique_ptr<imports::TReadProgress> m_loadProgress; // its progress window
};
