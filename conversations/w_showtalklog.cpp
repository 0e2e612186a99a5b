/*
 * Browses stored conversation history: a tree of colleague and meeting groups on the left; picking
 * a leaf counts its stored rows, fills the page box with one entry per page and loads that page
 * into the speaker/time list, whose current row is streamed into the message view. A text search
 * runs in a TTalkHistorySearch object, which drives the gauge while it works and, when it
 * finishes, replaces the list with its results, paged the same way. m_listMode decides whether
 * LoadPage reads the store for the selected leaf or slices the search results. Two more tabs,
 * built by BuildLogPage, hold call and video-meeting records.
 */
#include "conversations/w_showtalklog.h"

#include "conversations/LinkDispatcher.h"
#include "conversations/TalkHistorySearch.h"
#include "conversations/URichEdit.h"
#include "conversations/URicheditFun.h"
#include "core/DataModule.h"
#include "core/QvDb.h"
#include "core/WriteLog.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Member id of a leaf.
constexpr int RoleId = Qt::UserRole;
// Set only on member items made in AddGroup, so group nodes never carry it.
constexpr int RoleLeaf = Qt::UserRole + 1;
// Captions of the parent node that ScopeOfLeaf compares to pick a meeting or system scope.
const QString MeetingRooms = QStringLiteral("会议室");
const QString MultiChats = QStringLiteral("多人会话");
const QString SystemMessages = QStringLiteral("系统消息");

} // namespace

QWidget* OpenTalkHistoryViewer(QWidget* owner, const QString& contactKey, int pageIndex)
{
    const QString key = QString::fromUtf8(Tform_showtalklog::Caption);
    // Only one viewer: when a window registered under the caption gets focus, nothing new opens
    // and null is returned.
    if (FocusOpenWindow(key))
        return nullptr;
    auto* window = new Tform_showtalklog(owner);
    // An empty key becomes "0"; BuildTree preselects the leaf whose id equals this key at the
    // first show, which is after this assignment.
    window->ContactKey = contactKey.isEmpty() ? QStringLiteral("0") : contactKey;
    // A negative index keeps the first tab.
    if (pageIndex >= 0)
        window->PageControl->setCurrentIndex(pageIndex);
    window->show();
    return window;
}

Tform_showtalklog::Tform_showtalklog(QWidget* owner) : TToolWindow(QString::fromUtf8(Caption), owner)
{
    // The window frees itself once closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    setWindowTitle(QString::fromUtf8(Caption));
    resize(760, 540);
    auto* root = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->addTab(BuildChatPage(), QStringLiteral("查看消息记录"));
    PageControl->addTab(BuildSendPage(), QStringLiteral("查看短信传真记录"));
    PageControl->addTab(
        BuildLogPage(&CallFrom, &CallTo, &ListView_call,
                     {QStringLiteral("电话"), QStringLiteral("通话起始"), QStringLiteral("通话结束"),
                      QStringLiteral("通话时长"), QStringLiteral("id")},
                     QStringLiteral("电话通话记录"), false),
        QStringLiteral("查看通话记录"));
    PageControl->addTab(BuildLogPage(&VideoFrom, &VideoTo, &ListView_video,
                                     {QStringLiteral("会议标题"), QStringLiteral("开始时间"),
                                      QStringLiteral("主持人"), QStringLiteral("id")},
                                     QStringLiteral("视频会议记录"), true),
                        QStringLiteral("查看视频会议记录"));
    root->addWidget(PageControl, 1);
    connect(PageControl, &QTabWidget::currentChanged, this, &Tform_showtalklog::TabChanged);

    m_search = new TTalkHistorySearch(this);
    connect(m_search, &TTalkHistorySearch::progressed, this,
            [this](qint64 rows) { Gauge->setValue(int(qMin<qint64>(rows, Gauge->maximum()))); });
    connect(m_search, &TTalkHistorySearch::finished, this, &Tform_showtalklog::SearchDone);
    // The page box is still empty here, so every page button starts disabled.
    UpdatePageButtons();
}

Tform_showtalklog::~Tform_showtalklog()
{
    // The search is stopped in the destructor as well as in closeEvent.
    m_search->Stop();
}

void Tform_showtalklog::SetDatabase(TQvDatabase* db, const QString& connection)
{
    m_db = db;
    m_connection = connection;
}

TTalkHistoryStore Tform_showtalklog::Store() const
{
    // Without SetDatabase, the account's own history store is used.
    return m_db ? TTalkHistoryStore(m_db, m_connection) : TTalkHistoryStore::OfAccount();
}

TTalkLogs Tform_showtalklog::Logs() const
{
    const TTalkHistoryStore store = Store();
    // The call and video logs read the same database and connection as the chat history.
    return TTalkLogs(store.Database(), store.Connection());
}

QWidget* Tform_showtalklog::BuildChatPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* split = new QSplitter(Qt::Horizontal, page);
    TreeView1 = new QTreeWidget(split);
    TreeView1->setHeaderHidden(true);
    auto* right = new QSplitter(Qt::Vertical, split);
    ListView1 = new QTreeWidget(right);
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("发言人"), QStringLiteral("时间"), QStringLiteral("id")});
    ListView1->setColumnWidth(1, 130);
    // The id column exists but stays hidden.
    ListView1->setColumnHidden(2, true);
    RichEdit1 = new TMessageView(right);
    // Every line shown here is a stored message: its links open only web and mail addresses.
    RichEdit1->setOpenLinks(false);
    RichEdit1->setOpenExternalLinks(false);
    connect(RichEdit1, &QTextBrowser::anchorClicked, this,
            [](const QUrl& url) { DispatchMessageLink(url.toString()); });
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RichEdit1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(RichEdit1);
        QAction* copy = menu.addAction(QStringLiteral("复制(&C)"));
        connect(copy, &QAction::triggered, RichEdit1, &QTextBrowser::copy);
        menu.exec(RichEdit1->mapToGlobal(at));
    });
    split->setStretchFactor(1, 3);
    layout->addWidget(split, 1);

    auto* bar = new QHBoxLayout;
    ComboBox_page = new QComboBox(page);
    Button_first = new QPushButton(QStringLiteral("首页"), page);
    Button_prev = new QPushButton(QStringLiteral("上页"), page);
    Button_next = new QPushButton(QStringLiteral("下页"), page);
    Button_last = new QPushButton(QStringLiteral("尾页"), page);
    Button_clear = new QPushButton(QStringLiteral("清空此人聊天记录"), page);
    for (QWidget* w : {static_cast<QWidget*>(ComboBox_page), static_cast<QWidget*>(Button_first),
                       static_cast<QWidget*>(Button_prev), static_cast<QWidget*>(Button_next),
                       static_cast<QWidget*>(Button_last), static_cast<QWidget*>(Button_clear)})
        bar->addWidget(w);
    bar->addStretch(1);
    layout->addLayout(bar);

    auto* search = new QHBoxLayout;
    Edit_search = new QLineEdit(page);
    ComboBox_scope = new QComboBox(page);
    ComboBox_scope->addItems({QStringLiteral("全部"), QStringLiteral("当前联系人")});
    ComboBox_range = new QComboBox(page);
    // The position of each range entry is the index later handed to ViewerSearchRange, so this
    // order and that function must match.
    for (const char* item : ViewerRangeItems)
        ComboBox_range->addItem(QString::fromUtf8(item));
    Button_search = new QPushButton(QStringLiteral("立即查找"), page);
    Gauge = new QProgressBar(page);
    Gauge->hide();
    search->addWidget(Edit_search, 1);
    search->addWidget(ComboBox_scope);
    search->addWidget(ComboBox_range);
    search->addWidget(Button_search);
    search->addWidget(Gauge);
    layout->addLayout(search);

    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Only items with a parent and no children are treated as leaves; a top-level group is
        // never a leaf, even without members.
        if (item && item->childCount() == 0 && item->parent())
            SelectLeaf(item);
    });
    // Any page change reloads the list; FillPageBox blocks this signal while it refills the box
    // and then calls LoadPage once.
    connect(ComboBox_page, &QComboBox::currentIndexChanged, this, [this] { LoadPage(); });
    connect(Button_first, &QPushButton::clicked, this, [this] { ComboBox_page->setCurrentIndex(0); });
    // At either end UpdatePageButtons has disabled the button that would step past the box.
    connect(Button_prev, &QPushButton::clicked, this,
            [this] { ComboBox_page->setCurrentIndex(ComboBox_page->currentIndex() - 1); });
    connect(Button_next, &QPushButton::clicked, this,
            [this] { ComboBox_page->setCurrentIndex(ComboBox_page->currentIndex() + 1); });
    connect(Button_last, &QPushButton::clicked, this,
            [this] { ComboBox_page->setCurrentIndex(ComboBox_page->count() - 1); });
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        RichEdit1->clear();
        if (!item)
            return;
        // Rows are added in m_pageItems order by ShowPageItems, so the row index is the item
        // index.
        const int index = ListView1->indexOfTopLevelItem(item);
        if (index < 0 || index >= int(m_pageItems.size()))
            return;
        RichEditStreamInBytes(RichEdit1, m_pageItems[size_t(index)].Content);
        // Items flagged as notes get a separator at the start of the view.
        if (m_pageItems[size_t(index)].Note)
            talkhistory::ShowTransferNoteSeparator(RichEdit1->document(), 0);
    });
    connect(Button_search, &QPushButton::clicked, this, &Tform_showtalklog::SearchClick);
    connect(Button_clear, &QPushButton::clicked, this, &Tform_showtalklog::ClearClick);
    return page;
}

void Tform_showtalklog::showEvent(QShowEvent* event)
{
    // Only the first show resets the scope and range and builds the tree; later shows keep the
    // user's selection.
    if (!m_shown) {
        m_shown = true;
        ComboBox_scope->setCurrentIndex(0);
        ComboBox_range->setCurrentIndex(0);
        BuildTree();
    }
    TToolWindow::showEvent(event);
}

void Tform_showtalklog::closeEvent(QCloseEvent* event)
{
    m_search->Stop();
    TToolWindow::closeEvent(event);
}

void Tform_showtalklog::AddGroup(QTreeWidgetItem* parent, const THistoryGroup& group,
                                 QList<QTreeWidgetItem*>& matches)
{
    // Top-level groups hang on the tree itself, nested ones under their parent.
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeView1);
    node->setText(0, group.caption);
    for (const THistoryContact& member : group.members) {
        auto* leaf = new QTreeWidgetItem(node);
        leaf->setText(0, member.caption);
        leaf->setData(0, RoleId, member.id);
        leaf->setData(0, RoleLeaf, true);
        // Leaves with an empty id never match, so the default key "0" matches only a member whose
        // id is "0".
        if (!member.id.isEmpty() && member.id == ContactKey)
            matches << leaf;
    }
    for (const THistoryGroup& child : group.children)
        AddGroup(node, child, matches);
}

void Tform_showtalklog::BuildTree()
{
    const IColleagueDirectory* colleagues = ColleagueDirectory();
    const THistoryDirectory directory = colleagues ? colleagues->HistoryDirectory() : THistoryDirectory();
    QList<QTreeWidgetItem*> matches;
    TreeView1->setUpdatesEnabled(false);
    TreeView1->clear();
    for (const THistoryGroup& group : directory.colleagueGroups)
        AddGroup(nullptr, group, matches);
    // Only the first two meeting groups are shown, and only their direct members, since their
    // sub-groups are dropped.
    for (size_t i = 0; i < directory.meetingGroups.size() && i < 2; ++i) {
        THistoryGroup group = directory.meetingGroups[i];
        group.children.clear();
        AddGroup(nullptr, group, matches);
    }
    TreeView1->expandAll();
    TreeView1->setUpdatesEnabled(true);
    // Each match is chosen in turn; the last one stays.
    for (QTreeWidgetItem* leaf : std::as_const(matches))
        TreeView1->setCurrentItem(leaf);
}

QTreeWidgetItem* Tform_showtalklog::SelectedLeaf() const
{
    QTreeWidgetItem* item = TreeView1->currentItem();
    return item && item->childCount() == 0 && item->parent() ? item : nullptr;
}

std::optional<THistoryScope> Tform_showtalklog::ScopeOfLeaf(QTreeWidgetItem* item, bool forSearch) const
{
    if (!item || !item->parent())
        return std::nullopt;
    const QString parent = item->parent()->text(0);
    const QString id = item->data(0, RoleId).toString();
    // Meeting rooms and multi-person chats give a meeting scope from the leaf's id, even an empty
    // one.
    if (parent == MeetingRooms || parent == MultiChats)
        return THistoryScope::meeting(id);
    // System messages can be browsed but not searched as a scope; in a search they fall through to
    // the check below.
    if (parent == SystemMessages && !forSearch)
        return THistoryScope::system();
    // Without the leaf flag or an id there is no scope, so nothing is listed.
    if (!item->data(0, RoleLeaf).toBool() || id.isEmpty())
        return std::nullopt;
    return THistoryScope::colleague(id);
}

void Tform_showtalklog::SelectLeaf(QTreeWidgetItem* leaf)
{
    const std::optional<THistoryScope> scope = ScopeOfLeaf(leaf, false);
    if (!scope)
        return;
    // Switching the scope to the current contact makes a later search look only in this leaf.
    ComboBox_scope->setCurrentIndex(1);
    m_listMode = scope->kind == THistoryScope::Meeting ? MeetingMode : ContactMode;
    QString error;
    const int count = Store().Count(*scope, &error);
    // A negative count means failure: it is logged and the list keeps what it showed.
    if (count < 0) {
        AppLog().Add(QStringLiteral("history count: ") + error);
        return;
    }
    m_rowCount = count;
    // The page count is rounded up: 45 rows with a page size of 20 give (45 + 19) / 20 = 3 pages;
    // 0 rows give no pages.
    FillPageBox((count + talkhistory::PageSize - 1) / talkhistory::PageSize);
}

void Tform_showtalklog::FillPageBox(int pages)
{
    {
        // Blocked so that filling the box does not load a page for every entry; the box lands on
        // page 1, or on no page when empty.
        const QSignalBlocker block(ComboBox_page);
        ComboBox_page->clear();
        for (int p = 1; p <= pages; ++p)
            ComboBox_page->addItem(QString::number(p));
        ComboBox_page->setCurrentIndex(pages > 0 ? 0 : -1);
    }
    LoadPage();
}

void Tform_showtalklog::LoadPage()
{
    std::optional<THistoryScope> scope;
    // Browsing needs a selected leaf with a scope; without one even the old rows stay.
    if (m_listMode != SearchMode) {
        scope = ScopeOfLeaf(SelectedLeaf(), false);
        if (!scope)
            return;
    }
    ListView1->clear();
    RichEdit1->clear();
    m_pageItems.clear();
    if (ComboBox_page->count() > 0) {
        bool ok = false;
        // Pages are read from the entry text and are 1-based.
        const int page = ComboBox_page->currentText().toInt(&ok);
        if (ok && page >= 1) {
            // Page 3 skips 2 × PageSize rows.
            const size_t skip = size_t(page - 1) * talkhistory::PageSize;
            if (m_listMode == SearchMode) {
                // The last page of the search results may be short.
                for (size_t i = skip; i < m_searchResults.size() && i < skip + talkhistory::PageSize; ++i)
                    m_pageItems.push_back(m_searchResults[i]);
            } else {
                // The store is given the total row count and a 1-based first row, and it updates
                // m_mark.
                m_pageItems = Store().Page(*scope, m_rowCount, int(skip) + 1, talkhistory::PageSize, &m_mark);
            }
        }
    }
    ShowPageItems();
}

void Tform_showtalklog::ShowPageItems()
{
    for (const TDItem& item : m_pageItems) {
        auto* row = new QTreeWidgetItem(ListView1);
        row->setText(0, item.Speaker);
        row->setText(1, item.Time);
        if (item.Undelivered) { // an own line whose sending failed
            // A failed own line gets the mark after its time, and both columns turn red.
            row->setText(1, item.Time + u' ' + talkhistory::UndeliveredMark);
            for (int column = 0; column < 2; ++column)
                row->setForeground(column, Qt::red);
        }
    }
    UpdatePageButtons();
    // The first row is made current, so its content shows at once.
    if (ListView1->topLevelItemCount() > 0)
        ListView1->setCurrentItem(ListView1->topLevelItem(0));
}

void Tform_showtalklog::UpdatePageButtons()
{
    const int index = ComboBox_page->currentIndex();
    const int count = ComboBox_page->count();
    // While a search runs every page button is off, whatever page is current.
    const bool any = count > 0 && !Searching();
    Button_first->setEnabled(any && index > 0);
    Button_prev->setEnabled(any && index > 0);
    Button_next->setEnabled(any && index < count - 1);
    Button_last->setEnabled(any && index < count - 1);
}

bool Tform_showtalklog::Searching() const
{
    return m_search->Running();
}

void Tform_showtalklog::SetSearching(bool searching)
{
    Button_search->setText(searching ? QStringLiteral("取消") : QStringLiteral("立即查找"));
    Gauge->setVisible(searching);
    TreeView1->setEnabled(!searching);
    for (QWidget* w : {static_cast<QWidget*>(ComboBox_page), static_cast<QWidget*>(Button_clear)})
        w->setEnabled(!searching);
    UpdatePageButtons();
}

void Tform_showtalklog::SearchClick()
{
    // The mode changes before the cancel check, so a cancelled search also leaves the list in
    // search mode.
    m_listMode = SearchMode;
    if (Searching()) {
        m_search->Stop();
        SetSearching(false);
        return;
    }
    const QString text = Edit_search->text();
    // Whitespace-only input is refused, but the untrimmed text is what gets searched.
    if (text.trimmed().isEmpty()) {
        TSkinMessage::Show(this, QStringLiteral("请输入查找内容."));
        Edit_search->setFocus();
        return;
    }
    THistoryQuery query;
    query.text = text;
    // Index 0 searches everything; any other index needs a selected leaf with a search scope,
    // which a system-messages leaf without the leaf flag lacks.
    if (ComboBox_scope->currentIndex() != 0) {
        const std::optional<THistoryScope> scope = ScopeOfLeaf(SelectedLeaf(), true);
        if (!scope) {
            TSkinMessage::Show(this, QStringLiteral("请在左边树型中选择需要查询的对象."));
            return;
        }
        query.scope = *scope;
    }
    // Without a range, from and to are left as the query holds them.
    if (const std::optional<TTimeRange> range =
            ViewerSearchRange(ComboBox_range->currentIndex(), AppClock().now().date())) {
        query.from = range->from;
        query.to = range->to;
    }
    const TTalkHistoryStore store = Store();
    // No database: the search silently does nothing.
    if (!store.Database())
        return;
    // A counting form of the statement runs first only to size the gauge; at least 1 keeps the
    // range from being 0 to 0 when nothing is counted.
    const TDbRows counted =
        store.Database()->Query(store.Connection(), query.Statement(true), query.Params());
    if (!counted.ok) {
        TSkinMessage::Show(this, QStringLiteral("查找失败: ") + counted.error);
        return;
    }
    Gauge->setRange(0, qMax(1, counted.rows.empty() ? 0 : counted.rows[0].value(0).toInt()));
    Gauge->setValue(0);
    ListView1->clear();
    RichEdit1->clear();
    m_pageItems.clear();
    // Earlier results are dropped before the new search starts, so a failed search leaves the list
    // empty.
    m_searchResults.clear();
    m_search->Start(store.Database(), store.Connection(), query);
    SetSearching(true);
}

void Tform_showtalklog::SearchDone(const THistorySearchResult& result)
{
    SetSearching(false);
    if (result.state == THistorySearchResult::Failed) {
        // A statement that fails ends the search instead of leaving it waiting for 取消.
        TSkinMessage::Show(this, QStringLiteral("查找失败: ") + result.error);
    } else {
        m_searchResults = result.found;
        m_listMode = SearchMode;
        // Results are paged exactly like stored rows, starting at page 1.
        FillPageBox(int((m_searchResults.size() + talkhistory::PageSize - 1) / talkhistory::PageSize));
    }
    // Emitted after either outcome.
    emit searchEnded();
}

void Tform_showtalklog::ClearClick()
{
    QTreeWidgetItem* item = TreeView1->currentItem();
    // The browsing scope is used, so the system-message leaf can be cleared although it cannot be
    // searched.
    const std::optional<THistoryScope> scope = ScopeOfLeaf(item, false);
    if (!scope)
        return;
    QString error;
    // A negative result means the clear failed.
    if (Store().Clear(*scope, &error) < 0) {
        // The rows are still stored, so they stay listed.
        TSkinMessage::Show(this, QStringLiteral("清空聊天记录失败: ") + error);
        return;
    }
    ListView1->clear();
    RichEdit1->clear();
    m_pageItems.clear();
    {
        // The box is emptied without triggering LoadPage, so the list stays empty until another
        // leaf is chosen.
        const QSignalBlocker block(ComboBox_page);
        ComboBox_page->clear();
    }
    UpdatePageButtons();
}
