#pragma once
// Tform_showtalklog: the history viewer (caption "查看历史记录"), one window at a time,
// registered in OpenWindows under its caption. The opener sets ContactKey (a colleague
// id, a meeting id, or "0") and optionally the tab page before showing it.
//
// Page "查看消息记录": the contact tree (colleague groups, "会议室", "多人会话"), the
// chosen contact's messages in pages of 20 (newest first), the selected message below,
// a search over all or one contact on a worker thread, and clearing a contact's rows.
// Pages "查看短信传真记录", "查看通话记录", "查看视频会议记录": the send, call and
// video-meeting logs with date filters, ticking, delete and (send log) export.
#include "conversations/ConversationServices.h"
#include "conversations/TalkHistory.h"
#include "conversations/TalkLogs.h"
#include "platform/ui/ToolWindow.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class TTalkHistorySearch;

class Tform_showtalklog : public TToolWindow {
    Q_OBJECT
public:
    static constexpr const char* Caption = "查看历史记录";
    enum ListMode { ContactMode = 0, MeetingMode = 1, SearchMode = 2 };

    explicit Tform_showtalklog(QWidget* owner);
    ~Tform_showtalklog() override;

    QString ContactKey = QStringLiteral("0");
    // The database read; the account's log database unless set.
    void SetDatabase(TQvDatabase* db, const QString& connection);

    QTabWidget* PageControl = nullptr;
    // Chat page.
    QTreeWidget* TreeView1 = nullptr;
    QTreeWidget* ListView1 = nullptr; // "发言人", "时间", "id"
    QTextBrowser* RichEdit1 = nullptr;
    QComboBox* ComboBox_page = nullptr;
    QPushButton* Button_first = nullptr; // "首页"
    QPushButton* Button_prev = nullptr;  // "上页"
    QPushButton* Button_next = nullptr;  // "下页"
    QPushButton* Button_last = nullptr;  // "尾页"
    QPushButton* Button_clear = nullptr; // "清空此人聊天记录"
    QLineEdit* Edit_search = nullptr;
    QComboBox* ComboBox_scope = nullptr;  // "全部", "当前联系人"
    QComboBox* ComboBox_range = nullptr;  // "最近一周", ...
    QPushButton* Button_search = nullptr; // "立即查找" / "取消"
    QProgressBar* Gauge = nullptr;
    // Send-log page.
    QDateEdit* SendFrom = nullptr;
    QDateEdit* SendTo = nullptr;
    QComboBox* ComboBox_kind = nullptr; // "发送类型"
    QPushButton* Button_sendFind = nullptr;
    QPlainTextEdit* Memo_content = nullptr; // "发送内容"
    QTreeWidget* ListView_send = nullptr;
    QLabel* Label_totals = nullptr;
    QPushButton* Button_sendDelete = nullptr;
    QPushButton* Button_export = nullptr;
    QCheckBox* Check_sendAll = nullptr;
    QCheckBox* Check_sendInvert = nullptr;
    // Call-log and video-meeting pages.
    QDateEdit* CallFrom = nullptr;
    QDateEdit* CallTo = nullptr;
    QTreeWidget* ListView_call = nullptr;
    QDateEdit* VideoFrom = nullptr;
    QDateEdit* VideoTo = nullptr;
    QTreeWidget* ListView_video = nullptr;

    int Mode() const { return m_listMode; }
    const std::vector<TDItem>& PageItems() const { return m_pageItems; }
    const std::vector<TDItem>& SearchResults() const { return m_searchResults; }
    bool Searching() const;

    // Commands (the buttons call these).
    void SelectLeaf(QTreeWidgetItem* leaf);
    void LoadPage();
    void SearchClick();
    void ClearClick();
    void SendFindClick();
    void SendDeleteClick();
    // Exports the ticked send-log rows to fileName; the button asks for the name first.
    void ExportTo(const QString& fileName);
    void CallFindClick();
    void VideoFindClick();
    void LogDeleteClick(QTreeWidget* list, const QString& table);
    // "全选" (state) and "反选" on a list with tick boxes.
    static void TickAll(QTreeWidget* list, bool ticked);
    static void InvertTicks(QTreeWidget* list);
    static std::vector<qint64> TickedIds(QTreeWidget* list);

signals:
    void searchEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* BuildChatPage();
    QWidget* BuildSendPage();
    QWidget* BuildLogPage(QDateEdit** from, QDateEdit** to, QTreeWidget** list, const QStringList& columns,
                          const QString& table, bool video);
    void BuildTree();
    void AddGroup(QTreeWidgetItem* parent, const THistoryGroup& group, QList<QTreeWidgetItem*>& matches);
    std::optional<THistoryScope> ScopeOfLeaf(QTreeWidgetItem* item, bool forSearch) const;
    QTreeWidgetItem* SelectedLeaf() const;
    void FillPageBox(int pages);
    void ShowPageItems();
    void UpdatePageButtons();
    void SetSearching(bool searching);
    void SearchDone(const THistorySearchResult& result);
    void TabChanged(int index);
    std::optional<talklogs::TDayRange> RangeOf(QDateEdit* from, QDateEdit* to);
    bool LoadFailed(const QString& error);
    TTalkLogs Logs() const;
    TTalkHistoryStore Store() const;

    TQvDatabase* m_db = nullptr;
    QString m_connection;
    int m_listMode = ContactMode;
    std::vector<TDItem> m_pageItems;
    int m_rowCount = 0;  // rows of the chosen contact
    THistoryMark m_mark; // the page listed, from which the next page is read by key
    std::vector<TDItem> m_searchResults;
    std::vector<TMobileItem> m_sendItems;
    TTalkHistorySearch* m_search = nullptr;
    bool m_shown = false;
};
