/*
 * Builds the inbox window, whose four tab pages share one list panel that moves onto whichever
 * page is current. The page, or the last query on the query page, fixes the filter; rows are
 * fetched from the inbox PageSize at a time and filed under three fixed day headers. Ticked rows,
 * gathered by Selected, feed delete, mark-read and export. After rows change, changed() reloads
 * from the start and reports the unread count through UnreadChanged. Scrolling to the end fetches
 * the next page, and the tick-all and invert boxes first fetch everything so their ticks reach
 * rows not yet shown.
 */
#include "services/sms/w_RecvLog.h"

#include "services/sms/SmsServices.h"

#include "core/DataModule.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Logical column indices. ColId is hidden and holds the row's id as text, and ColNumber is moved
// before ColContent only in the header's display order, so code always addresses columns by these
// values.
enum Column { ColDay, ColTime, ColId, ColContent, ColNumber };
// A message row's read flag, kept on ColDay; OpenMessage reads it to skip rows already read.
constexpr int ReadRole = Qt::UserRole + 1;

// The tree has two levels: day headers at the top and messages as their children, so any item
// without a parent is a header; null is not a header.
bool IsHeader(const QTreeWidgetItem* item)
{
    return item && !item->parent();
}

QIcon StateIcon(bool read)
{
    return QApplication::style()->standardIcon(read ? QStyle::SP_DialogApplyButton
                                                    : QStyle::SP_MessageBoxInformation);
}

// Sets the flag and its icon together so the two stay in step.
void SetRead(QTreeWidgetItem* item, bool read)
{
    item->setData(ColDay, ReadRole, read);
    item->setIcon(ColDay, StateIcon(read));
}

} // namespace

// Ends by calling PageControl1Change, so the first page's filter is set and its rows load before
// the window is shown.
TForm_RecvLog::TForm_RecvLog(TInbox inbox, QWidget* owner)
    : TToolWindow(Caption(), owner), m_inbox(std::move(inbox))
{
    setObjectName(QStringLiteral("TForm_RecvLog"));
    setWindowTitle(Caption());
    resize(640, 460);
    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);
    const QStringList captions{QStringLiteral(" 未 读 "), QStringLiteral(" 已 读 "),
                               QStringLiteral(" 全 部 "), QStringLiteral(" 查 询 ")};
    for (int i = 0; i < captions.size(); ++i) {
        auto* sheet = new QWidget(PageControl1);
        sheet->setObjectName(QStringLiteral("TabSheet%1").arg(i + 1));
        new QVBoxLayout(sheet);
        PageControl1->addTab(sheet, captions[i]);
    }

    // The conditions of the query page.
    QWidget* querySheet = PageControl1->widget(3);
    auto* conditions = new QHBoxLayout;
    RecvMsg = new QLineEdit(querySheet);
    RecvMsg->setObjectName(QStringLiteral("RecvMsg"));
    RecvMsg->setMaxLength(100);
    Edit1 = new QLineEdit(querySheet);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(10);
    Edit2 = new QLineEdit(querySheet);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setMaxLength(10);
    RecvStateItems = new QComboBox(querySheet);
    RecvStateItems->setObjectName(QStringLiteral("RecvStateItems"));
    RecvStateItems->addItems({QStringLiteral("全部"), QStringLiteral("未读"), QStringLiteral("已读")});
    Button1 = new QPushButton(QStringLiteral("查询"), querySheet);
    Button1->setObjectName(QStringLiteral("Button1"));
    conditions->addWidget(new QLabel(QStringLiteral("内容"), querySheet));
    conditions->addWidget(RecvMsg, 2);
    conditions->addWidget(new QLabel(QStringLiteral("日期"), querySheet));
    conditions->addWidget(Edit1, 1);
    conditions->addWidget(new QLabel(QStringLiteral("至"), querySheet));
    conditions->addWidget(Edit2, 1);
    conditions->addWidget(new QLabel(QStringLiteral("状态"), querySheet));
    conditions->addWidget(RecvStateItems);
    conditions->addWidget(Button1);
    // The cast relies on every sheet having the QVBoxLayout created in the loop above.
    static_cast<QVBoxLayout*>(querySheet->layout())->addLayout(conditions);
    connect(Button1, &QPushButton::clicked, this, &TForm_RecvLog::Button1Click);

    // The list and its buttons, moved onto whichever page is active.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(0, 0, 0, 0);
    mListView = new QTreeWidget(Panel1);
    mListView->setObjectName(QStringLiteral("mListView"));
    mListView->setHeaderLabels({QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("编号"),
                                QStringLiteral("内容"), QStringLiteral("号码")});
    mListView->setColumnWidth(ColDay, 100);
    mListView->setColumnWidth(ColTime, 150);
    mListView->setColumnHidden(ColId, true);
    // Moves the number column's section to visual position 3, so it shows before the content while
    // keeping its logical index.
    mListView->header()->moveSection(ColNumber, ColContent);
    mListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    mListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mListView->setContextMenuPolicy(Qt::CustomContextMenu);
    panel->addWidget(mListView, 1);
    auto* buttons = new QHBoxLayout;
    CheckBox1 = new QCheckBox(QStringLiteral("全选"), Panel1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("反选"), Panel1);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    Button2 = new QPushButton(QStringLiteral("删除所选"), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Bt_MaskAsReaded = new QPushButton(QStringLiteral("设置为已读"), Panel1);
    Bt_MaskAsReaded->setObjectName(QStringLiteral("Bt_MaskAsReaded"));
    Button5 = new QPushButton(QStringLiteral("导出"), Panel1);
    Button5->setObjectName(QStringLiteral("Button5"));
    Panel5 = new QLabel(Panel1);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{CheckBox1, CheckBox2, Button2, Bt_MaskAsReaded, Button5})
        buttons->addWidget(w);
    buttons->addStretch(1);
    buttons->addWidget(Panel5);
    panel->addLayout(buttons);

    // Visits only message rows, never the headers; a header's tick follows its children through
    // auto-tristate.
    auto eachMessage = [this](const std::function<void(QTreeWidgetItem*)>& f) {
        for (int h = 0; h < mListView->topLevelItemCount(); ++h)
            for (int i = 0; i < mListView->topLevelItem(h)->childCount(); ++i)
                f(mListView->topLevelItem(h)->child(i));
    };
    // Ticking every row takes the rows not fetched yet too.
    connect(CheckBox1, &QCheckBox::clicked, this, [this, eachMessage](bool on) {
        // Rows not fetched yet have no items, so everything is fetched first and the tick reaches
        // every row matching the filter.
        FetchAll();
        eachMessage(
            [on](QTreeWidgetItem* item) { item->setCheckState(ColDay, on ? Qt::Checked : Qt::Unchecked); });
    });
    connect(CheckBox2, &QCheckBox::clicked, this, [this, eachMessage] {
        FetchAll();
        eachMessage([](QTreeWidgetItem* item) {
            item->setCheckState(ColDay,
                                item->checkState(ColDay) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        });
    });
    connect(Button2, &QPushButton::clicked, this, &TForm_RecvLog::Button2Click);
    connect(Bt_MaskAsReaded, &QPushButton::clicked, this, &TForm_RecvLog::Bt_MaskAsReadedClick);
    connect(Button5, &QPushButton::clicked, this, &TForm_RecvLog::Button5Click);
    // Rows come a page at a time, the next when the list is scrolled to its end.
    connect(mListView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Reaching the bottom asks for the next page; FetchMore does nothing once the list is
        // complete.
        if (value == mListView->verticalScrollBar()->maximum())
            FetchMore();
    });
    connect(mListView, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OpenMessage(item); });
    connect(mListView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!item)
            return;
        // Rows count from the first header, headers included.
        int position = 0, total = 0;
        for (int h = 0; h < mListView->topLevelItemCount(); ++h) {
            QTreeWidgetItem* header = mListView->topLevelItem(h);
            if (header == item)
                position = total + 1;
            for (int i = 0; i < header->childCount(); ++i)
                if (header->child(i) == item)
                    position = total + 2 + i;
            total += 1 + header->childCount();
        }
        Panel5->setText(QStringLiteral("当前行%1/%2").arg(position).arg(total));
    });
    auto* menu = new QMenu(this);
    QAction* copy = menu->addAction(QStringLiteral("拷贝信息内容"));
    copy->setObjectName(QStringLiteral("N1"));
    connect(copy, &QAction::triggered, this, &TForm_RecvLog::N1Click);
    connect(mListView, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(mListView->viewport()->mapToGlobal(at)); });

    // Default export file chooser: an empty name means cancelled, and a name without a suffix gets
    // .xlsx.
    AskExportFile = [this] {
        QString name = QFileDialog::getSaveFileName(this, QStringLiteral("导出为标准格式EXCEL文件"),
                                                    QString(), QStringLiteral("Excel文件(*.xlsx)"));
        if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".xlsx");
        return name;
    };

    connect(PageControl1, &QTabWidget::currentChanged, this, &TForm_RecvLog::PageControl1Change);
    PageControl1Change();
}

// Relies on ReLoadReceiveMessages creating the headers in the order 今日, 昨日, 往日, at the index that
// each TInboxDay value converts to.
QTreeWidgetItem* TForm_RecvLog::Header(TInboxDay day) const
{
    return mListView->topLevelItem(int(day));
}

void TForm_RecvLog::PageControl1Change()
{
    const int page = PageControl1->currentIndex();
    // Adding Panel1 to the new page's layout takes it off the page it was on, so the one list
    // serves every page.
    static_cast<QVBoxLayout*>(PageControl1->widget(page)->layout())->addWidget(Panel1, 1);
    Bt_MaskAsReaded->setVisible(page == 0);
    // The query page leaves m_pageFilter as it was; currentFilter uses m_queryFilter there
    // instead.
    if (page < 3)
        m_pageFilter = TInbox::PageFilter(TInboxPage(page));
    ReLoadReceiveMessages();
    // The reload drops all ticks, so the boxes are cleared to match; setChecked does not emit
    // clicked, so no refetch runs.
    CheckBox1->setChecked(false);
    CheckBox2->setChecked(false);
}

TInboxFilter TForm_RecvLog::currentFilter() const
{
    return PageControl1->currentIndex() == 3 ? m_queryFilter : m_pageFilter;
}

void TForm_RecvLog::ReLoadReceiveMessages()
{
    mListView->clear();
    const QString days[] = {QStringLiteral("今日"), QStringLiteral("昨日"), QStringLiteral("往日")};
    for (const QString& day : days) {
        auto* header = new QTreeWidgetItem(mListView, {day});
        // Auto-tristate makes a header's tick follow its children, and ticking a header ticks all
        // of them.
        header->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                         Qt::ItemIsAutoTristate);
        header->setCheckState(ColDay, Qt::Unchecked);
        header->setExpanded(true);
    }
    // The query page shows nothing until a query ran.
    m_loaded = 0;
    // With no query yet on the query page the list counts as complete, so FetchMore loads nothing.
    m_complete = PageControl1->currentIndex() == 3 && m_queryFilter.Sql.isEmpty();
    FetchMore();
}

void TForm_RecvLog::FetchMore()
{
    if (m_complete)
        return;
    bool ok = true;
    // Asks for at most PageSize rows, starting after the m_loaded rows already shown.
    const std::vector<TInboxRow> rows = m_inbox.Load(currentFilter(), &ok, PageSize, m_loaded);
    m_loaded += int(rows.size());
    // A short page ends the list: 1200 rows load as 500, 500, 200, and the third call sets
    // m_complete. A failed load ends it as well, so FetchAll's loop stops.
    m_complete = !ok || int(rows.size()) < PageSize;
    // Each row's header is chosen by comparing its time with today's date from the application
    // clock.
    const QDate today = AppClock().now().date();
    // Repaints are held off while a page of up to 500 items is added.
    mListView->setUpdatesEnabled(false);
    for (const TInboxRow& r : rows) {
        auto* item = new QTreeWidgetItem(Header(TInbox::DayOf(r.Time, today)),
                                         {QString(), r.Time, QString::number(r.Id), r.Content, r.Number});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(ColDay, Qt::Unchecked);
        SetRead(item, r.Read);
    }
    mListView->setUpdatesEnabled(true);
    if (!ok)
        TSkinMessage::Show(this, QStringLiteral("打开数据库异常，请与管理员联系"));
}

void TForm_RecvLog::FetchAll()
{
    while (!m_complete)
        FetchMore();
}

// Collects the hidden ColId text of ticked message rows, parsed to numbers; ticked headers are
// skipped.
std::vector<qint64> TForm_RecvLog::Selected() const
{
    std::vector<qint64> ids;
    for (int h = 0; h < mListView->topLevelItemCount(); ++h) {
        const QTreeWidgetItem* header = mListView->topLevelItem(h);
        for (int i = 0; i < header->childCount(); ++i)
            if (header->child(i)->checkState(ColDay) == Qt::Checked)
                ids.push_back(header->child(i)->text(ColId).toLongLong());
    }
    return ids;
}

// Reloading starts again from the first page, so rows fetched beyond it, the scroll position and
// all ticks are dropped.
void TForm_RecvLog::changed()
{
    ReLoadReceiveMessages();
    if (UnreadChanged)
        UnreadChanged(m_inbox.UnreadCount());
}

void TForm_RecvLog::Button1Click()
{
    const auto query =
        TInboxQuery::Parse(RecvMsg->text(), Edit1->text(), Edit2->text(), RecvStateItems->currentIndex());
    // A query that does not parse leaves the filter and list as they were.
    if (!query)
        return;
    m_queryFilter = TInbox::QueryFilter(*query);
    ReLoadReceiveMessages();
}

void TForm_RecvLog::Button2Click()
{
    const std::vector<qint64> ids = Selected();
    if (ids.empty()) {
        TSkinMessage::Show(this, QStringLiteral("请选择需要删除的项目."));
        return;
    }
    // Rows are removed in the inbox first, then changed() reloads the list and reports the new
    // unread count.
    m_inbox.Remove(ids);
    changed();
}

void TForm_RecvLog::Bt_MaskAsReadedClick()
{
    const std::vector<qint64> ids = Selected();
    if (ids.empty()) {
        TSkinMessage::Show(this, QStringLiteral("请选择需要设置的项."));
        return;
    }
    m_inbox.MarkRead(ids);
    changed();
}

void TForm_RecvLog::Button5Click()
{
    const std::vector<qint64> ids = Selected();
    // Unlike delete and mark-read, export with no ticked rows returns without a message.
    if (ids.empty() || !AskExportFile)
        return;
    const QString file = AskExportFile();
    if (file.isEmpty())
        return;
    QString error;
    // Export also gets the current filter; a negative result means failure and fills error,
    // otherwise it is the number of rows written.
    const int written = m_inbox.Export(ids, currentFilter(), file, &error);
    if (written < 0)
        TSkinMessage::Show(this, QStringLiteral("导出失败: ") + error);
    else
        TSkinMessage::Show(this, QStringLiteral("共导出%1条资料。").arg(written));
}

void TForm_RecvLog::N1Click()
{
    QTreeWidgetItem* item = mListView->currentItem();
    // Headers carry no content, so copying is limited to message rows.
    if (item && !IsHeader(item))
        QApplication::clipboard()->setText(item->text(ColContent));
}

void TForm_RecvLog::OpenMessage(QTreeWidgetItem* item)
{
    if (!item || IsHeader(item))
        return;
    // The text goes both to the clipboard and to a message box.
    const QString text = QStringLiteral(" ◆ 信息内容:") + item->text(ColContent) + QStringLiteral("\n\r") +
                         QStringLiteral(" ◆ 发送日期:") + item->text(ColTime) + QStringLiteral("\n\r");
    QApplication::clipboard()->setText(text);
    TSkinMessage::Show(this, text);
    // Rows on the 已读 page, and rows whose flag says read, are not marked again.
    if (PageControl1->currentIndex() == 1 || item->data(ColDay, ReadRole).toBool())
        return;
    // Only a successful mark updates the icon and count; the row is not reloaded, so it stays on
    // the 未读 page until the next reload.
    if (m_inbox.MarkRead({item->text(ColId).toLongLong()}) > 0) {
        SetRead(item, true);
        if (UnreadChanged)
            UnreadChanged(m_inbox.UnreadCount());
    }
}

// Opens the inbox tool window under its caption, building it over the current account's database
// and attaching the unread-count callback.
QWidget* OpenInbox(QWidget* owner, std::function<void(int unread)> unreadChanged)
{
    return OpenToolWindow<TForm_RecvLog>(TForm_RecvLog::Caption(), [&] {
        auto* window = new TForm_RecvLog(TInbox(CurrentAccount().Database), owner);
        window->UnreadChanged = std::move(unreadChanged);
        return window;
    });
}
