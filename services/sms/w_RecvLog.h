#pragma once
// 收件箱: the replies and notices of the inbox, under 今日, 昨日 and 往日, on the pages 未读,
// 已读, 全部 and 查询; rows are ticked (a day's header ticks its rows), marked read, deleted,
// opened, copied and exported.
#include "platform/ui/ToolWindow.h"
#include "services/sms/Inbox.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class TForm_RecvLog : public TToolWindow {
    Q_OBJECT
public:
    static QString Caption() { return QStringLiteral("收件箱"); }
    TForm_RecvLog(TInbox inbox, QWidget* owner = nullptr);

    // The number of unread rows after the window read or deleted rows.
    std::function<void(int unread)> UnreadChanged;
    // The file the export writes to; empty cancels (a save dialog by default).
    std::function<QString()> AskExportFile;

    QTabWidget* PageControl1 = nullptr;
    QWidget* Panel1 = nullptr;
    QTreeWidget* mListView = nullptr;
    QLineEdit* RecvMsg = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QComboBox* RecvStateItems = nullptr;
    QPushButton* Button1 = nullptr; // 查询
    QCheckBox* CheckBox1 = nullptr; // 全选
    QCheckBox* CheckBox2 = nullptr; // 反选
    QPushButton* Button2 = nullptr; // 删除所选
    QPushButton* Bt_MaskAsReaded = nullptr;
    QPushButton* Button5 = nullptr; // 导出
    QLabel* Panel5 = nullptr;

    // The day headers 今日, 昨日, 往日.
    QTreeWidgetItem* Header(TInboxDay day) const;
    // The 编号 of the ticked message rows.
    std::vector<qint64> Selected() const;

    // Rows are fetched a page at a time, newest first.
    static constexpr int PageSize = 500;
    void PageControl1Change();
    void ReLoadReceiveMessages();
    void FetchMore();
    void FetchAll();
    bool Complete() const { return m_complete; }
    void Button1Click();
    void Button2Click();
    void Bt_MaskAsReadedClick();
    void Button5Click();
    void N1Click();
    void OpenMessage(QTreeWidgetItem* item);

private:
    TInboxFilter currentFilter() const;
    void changed();
    TInbox m_inbox;
    TInboxFilter m_pageFilter, m_queryFilter;
    int m_loaded = 0;
    bool m_complete = true;
};
