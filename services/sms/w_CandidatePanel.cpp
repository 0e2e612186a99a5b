/*
 * Builds a candidate panel: three tabbed trees (address-book groups, colleague directory, reminder
 * kinds) above a stack of two ticked lists, where the current tree node decides what the list
 * shows. Ticked rows, whole groups or reminder rows become numbers handed to the TAddReceivers
 * callback, through buttons or through a drag whose mime data names the source tree. The group
 * tree's context menu edits, exports, imports and clears the address book; the panel does not
 * rebuild after those edits itself but follows the book's queued change signals. Book, directory,
 * dialogs and the reminder calendar come in through TCandidateSources, the Ask members and
 * SetReminderCalendar.
 */
#include "services/sms/w_CandidatePanel.h"

#include "conversations/ColleagueDirectoryService.h"
#include "conversations/ConversationServices.h"
#include "core/tables/Tables.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"
#include "services/addressbook/AddressBookService.h"
#include "services/imports/ImportService.h"
#include "services/imports/OffThreadRead.h"
#include "services/sms/NumberReader.h"
#include "services/sms/UserGroup.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// CaptionRole keeps the bare caption, so rememberCount can rewrite the visible text with a fresh
// count on every load.
constexpr int IdRole = Qt::UserRole + 1;      // group id of a tree node
constexpr int CaptionRole = Qt::UserRole + 2; // caption without the count
constexpr int RecordRole = Qt::UserRole + 3;  // 记录编号 of a customer row (0: colleague)
// Width in pixels, from a list viewport's left edge, of the area where a press toggles a tick
// instead of selecting or dragging.
constexpr int TickWidth = 20;

// One process-wide holder, empty until SetReminderCalendar fills it.
std::unique_ptr<IReminderCalendar>& Calendar()
{
    static std::unique_ptr<IReminderCalendar> calendar;
    return calendar;
}

QString ShortDate(const QDateTime& d)
{
    // Two-digit year; an invalid date gives an empty cell.
    return d.isValid() ? d.toString(QStringLiteral("yy-MM-dd")) : QString();
}

// A tree or list of the panel whose drags name it (CandidateMimeType), so that the drop on
// the receivers knows where it came from whatever carried it.
class TCandidateTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        // The base data may be null, so a fresh QMimeData is made; either way the tree's handle is
        // written under CandidateMimeType for DragSource to read back.
        QMimeData* mime = QTreeWidget::mimeData(items);
        if (!mime)
            mime = new QMimeData;
        mime->setData(QString::fromLatin1(CandidateMimeType),
                      QByteArray::number(qulonglong(HandleOf(const_cast<TCandidateTree*>(this)))));
        return mime;
    }
};

QTreeWidget* MakeTree(QWidget* parent, const QString& name)
{
    auto* tree = new TCandidateTree(parent);
    tree->setObjectName(name);
    tree->setHeaderHidden(true);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    return tree;
}

QTreeWidget* MakeList(QWidget* parent, const QString& name, const QStringList& columns)
{
    auto* list = new TCandidateTree(parent);
    list->setObjectName(name);
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

QTreeWidgetItem* Row(QTreeWidget* list, const QStringList& texts)
{
    auto* item = new QTreeWidgetItem(list, texts);
    // Dragged onto the workbench's receivers, which take the ticked rows.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    // Without ItemIsUserCheckable the view does not toggle this tick itself; eventFilter, TickRow
    // and the select-all boxes set it.
    item->setCheckState(0, Qt::Unchecked);
    return item;
}

void SetAll(QTreeWidget* list, const std::function<Qt::CheckState(Qt::CheckState)>& state)
{
    // Each row's tick becomes state(old tick), so one helper serves both select-all, which ignores
    // the old tick, and invert.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        list->topLevelItem(i)->setCheckState(0, state(list->topLevelItem(i)->checkState(0)));
}

// The reminder kinds are told apart only by these captions: LoadReminders maps the current node's
// CaptionRole text back to a TReminderKind.
const QString kBirthday = QStringLiteral("生日提醒");
const QString kExpiry = QStringLiteral("到期提醒");
const QString kLunar = QStringLiteral("农历生日");

} // namespace

TCandidateSources TCandidateSources::Current()
{
    TCandidateSources s;
    s.Book = TAddressBook::Current();
    s.Colleagues = ColleagueDirectory();
    // Without a calendar at this moment the reminder hooks stay empty. With one, each hook looks
    // Calendar() up again on every call, so a later SetReminderCalendar takes effect and an
    // emptied holder gives blank text, zero lead days or false.
    if (!Calendar())
        return s;
    s.LunarText = [](const QDate& day) { return Calendar() ? Calendar()->LunarText(day) : QString(); };
    s.BirthdayLeadDays = [] { return Calendar() ? Calendar()->BirthdayLeadDays() : 0; };
    s.OpenReminderSettings = [](QWidget* owner) {
        if (Calendar())
            Calendar()->OpenSettings(owner);
    };
    s.PickLunarDate = [](const QDate& shown, QDate* picked, QString* lunar) {
        return Calendar() && Calendar()->PickLunarDate(shown, picked, lunar);
    };
    return s;
}

void SetReminderCalendar(std::unique_ptr<IReminderCalendar> calendar)
{
    Calendar() = std::move(calendar);
}

TCandidatePanel::TCandidatePanel(QWidget* parent, TCandidateSources sources, TAddReceivers addReceivers)
    : QWidget(parent), m_sources(std::move(sources)), m_add(std::move(addReceivers))
{
    setObjectName(QStringLiteral("CandidatePanel"));
    // Dialogs are reached through these replaceable members; the defaults open modal Qt dialogs
    // parented to the panel.
    AskText = [this](const QString& title, const QString& prompt, const QString& text) {
        return QInputDialog::getText(this, title, prompt, QLineEdit::Normal, text);
    };
    AskOpenFiles = [this] {
        return QFileDialog::getOpenFileNames(this, QStringLiteral("导入任意格式文件"), QString(),
                                             QStringLiteral("所有文件(*.*)"));
    };
    AskSaveFile = [this] {
        QString name = QFileDialog::getSaveFileName(this, QStringLiteral("导出"), QString(),
                                                    QStringLiteral("Excel文件(*.xlsx)"));
        // A name without suffix gets .xlsx: out becomes out.xlsx, out.csv stays; a cancelled
        // dialog stays empty.
        if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".xlsx");
        return name;
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    GroupTree = MakeTree(PageControl1, QStringLiteral("GroupTree"));
    TreeView1 = MakeTree(PageControl1, QStringLiteral("TreeView1"));
    AlertTree = MakeTree(PageControl1, QStringLiteral("AlertTree"));
    PageControl1->addTab(GroupTree, QStringLiteral("通讯录"));
    PageControl1->addTab(TreeView1, QStringLiteral("企业通讯"));
    PageControl1->addTab(AlertTree, QStringLiteral("用户提醒"));
    layout->addWidget(PageControl1, 1);
    // The reminder tree holds only these three fixed nodes, and they carry no IdRole.
    for (const QString& kind : {kBirthday, kExpiry, kLunar}) {
        auto* node = new QTreeWidgetItem(AlertTree, {kind});
        node->setData(0, CaptionRole, kind);
    }
    buildLists();
    layout->addWidget(Lists, 1);
    buildGroupMenu();

    connect(PageControl1, &QTabWidget::currentChanged, this, &TCandidatePanel::pageChanged);
    connect(GroupTree, &QTreeWidget::currentItemChanged, this, [this] { LoadGroupCustomers(); });
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] { LoadGroupColleagues(); });
    // The reminder list is a separate stacked page, so this tree reloads it only while its tab is
    // shown.
    connect(AlertTree, &QTreeWidget::currentItemChanged, this, [this] {
        if (PageControl1->currentIndex() == 2)
            LoadReminders();
    });
    for (QTreeWidget* tree : {GroupTree, TreeView1, AlertTree, GroupUsers}) {
        // Dragged onto the workbench's receivers (see DropOnReceivers).
        tree->setDragEnabled(true);
        tree->setDragDropMode(QAbstractItemView::DragOnly);
    }
    for (QTreeWidget* tree : {GroupTree, TreeView1, AlertTree})
        connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint& at) {
            if (QTreeWidgetItem* node = tree->itemAt(at))
                tree->setCurrentItem(node);
            if (tree == GroupTree) {
                prepareGroupMenu();
                spSkinPopupMenu1->popup(tree->viewport()->mapToGlobal(at));
            } else if (tree == AlertTree && m_sources.OpenReminderSettings) {
                auto* menu = new QMenu(this);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->addAction(QStringLiteral("提醒设置"), this,
                                [this] { m_sources.OpenReminderSettings(this); });
                menu->popup(tree->viewport()->mapToGlobal(at));
            }
        });
    if (TAddressBook* book = m_sources.Book) {
        // The trees follow the address book once the change is done.
        auto reload = [this] { ReloadGroupTree(); };
        constexpr auto queued = Qt::QueuedConnection;
        // Each signal queues a full rebuild, so several signals in a row rebuild several times,
        // each reading the book as it is when it runs.
        connect(book, &TAddressBook::reset, this, reload, queued);
        connect(book, &TAddressBook::groupAdded, this, reload, queued);
        connect(book, &TAddressBook::groupRenamed, this, reload, queued);
        connect(book, &TAddressBook::groupRemoved, this, reload, queued);
        connect(book, &TAddressBook::groupMoved, this, reload, queued);
        connect(book, &TAddressBook::groupsMerged, this, reload, queued);
        connect(book, &TAddressBook::customerAdded, this, reload, queued);
        connect(book, &TAddressBook::customerChanged, this, reload, queued);
        connect(book, &TAddressBook::customerRemoved, this, reload, queued);
        connect(book, &TAddressBook::customerMoved, this, reload, queued);
    }
    // ReloadGroupTree also fills the list when the address-book tab is current.
    ReloadColleagueTree();
    ReloadGroupTree();
}

void TCandidatePanel::buildLists()
{
    Lists = new QStackedWidget(this);
    Lists->setObjectName(QStringLiteral("备选号码"));
    Panel_Friend = new QWidget(Lists);
    Panel_Friend->setObjectName(QStringLiteral("Panel_Friend"));
    auto* friends = new QVBoxLayout(Panel_Friend);
    friends->setContentsMargins(0, 0, 0, 0);
    GroupUsers = MakeList(Panel_Friend, QStringLiteral("GroupUsers"),
                          {QStringLiteral("号码"), QStringLiteral("姓名"), QStringLiteral("备注"),
                           QStringLiteral("加入时间"), QStringLiteral("到期时间")});
    friends->addWidget(GroupUsers, 1);
    auto* buttons = new QHBoxLayout;
    CheckBox9 = new QCheckBox(QStringLiteral("全选"), Panel_Friend);
    CheckBox9->setObjectName(QStringLiteral("CheckBox9"));
    CheckBox10 = new QCheckBox(QStringLiteral("反选"), Panel_Friend);
    CheckBox10->setObjectName(QStringLiteral("CheckBox10"));
    spSkinButton1 = new QPushButton(QStringLiteral("添加到接收(&P)"), Panel_Friend);
    spSkinButton1->setObjectName(QStringLiteral("spSkinButton1"));
    ToolButton2 = new QToolButton(Panel_Friend);
    ToolButton2->setObjectName(QStringLiteral("ToolButton2"));
    ToolButton2->setToolTip(QStringLiteral(
        "添加到接收号码:把名片列表中选择部分的号码加入到接收号码,然后你就可以给这些号码发送信息了"));
    ToolButton2->setPopupMode(QToolButton::MenuButtonPopup);
    PMAddToRecv = new QMenu(ToolButton2);
    PMAddToRecv->setObjectName(QStringLiteral("PMAddToRecv"));
    const std::pair<const char16_t*, TCarrierMode> modes[] = {
        {u"添加全部到接收(&P)", TCarrierMode::All},
        {u"添加移动号码到接收", TCarrierMode::Mobile},
        {u"添加联通号码到接收", TCarrierMode::Unicom},
        {u"添加小灵通号码到接收", TCarrierMode::Phs},
    };
    // Each menu entry passes its own carrier mode; the tool button's face and spSkinButton1 add
    // with TCarrierMode::All.
    for (const auto& [caption, mode] : modes)
        PMAddToRecv->addAction(QString::fromUtf16(caption), this,
                               [this, m = mode] { AddCheckedCandidates(m); });
    ToolButton2->setMenu(PMAddToRecv);
    connect(ToolButton2, &QToolButton::clicked, this, [this] { AddCheckedCandidates(TCarrierMode::All); });
    connect(spSkinButton1, &QPushButton::clicked, this, [this] { AddCheckedCandidates(TCarrierMode::All); });
    // Select-all sets every tick to the box's new state and invert flips each row; neither box
    // follows single-row ticks, and every list load unchecks both.
    connect(CheckBox9, &QCheckBox::clicked, this, [this](bool on) {
        SetAll(GroupUsers, [on](Qt::CheckState) { return on ? Qt::Checked : Qt::Unchecked; });
    });
    connect(CheckBox10, &QCheckBox::clicked, this, [this] {
        SetAll(GroupUsers, [](Qt::CheckState s) { return s == Qt::Checked ? Qt::Unchecked : Qt::Checked; });
    });
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBox9, CheckBox10, spSkinButton1, ToolButton2})
        buttons->addWidget(w);
    friends->addLayout(buttons);

    Group_Type = new QWidget(Lists);
    Group_Type->setObjectName(QStringLiteral("Group_Type"));
    auto* reminders = new QVBoxLayout(Group_Type);
    reminders->setContentsMargins(0, 0, 0, 0);
    GroupUserType = MakeList(Group_Type, QStringLiteral("GroupUserType"),
                             {QStringLiteral("号码"), QStringLiteral("组别"), QStringLiteral("姓名"),
                              QStringLiteral("生日"), QStringLiteral("到期时间")});
    reminders->addWidget(GroupUserType, 1);
    auto* reminderButtons = new QHBoxLayout;
    CheckBox3 = new QCheckBox(QStringLiteral("全选"), Group_Type);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    BTADD_Group_ViewBirthday = new QPushButton(QStringLiteral("添加选中到接收号码"), Group_Type);
    BTADD_Group_ViewBirthday->setObjectName(QStringLiteral("BTADD_Group_ViewBirthday"));
    connect(CheckBox3, &QCheckBox::clicked, this, [this](bool on) {
        SetAll(GroupUserType, [on](Qt::CheckState) { return on ? Qt::Checked : Qt::Unchecked; });
    });
    connect(BTADD_Group_ViewBirthday, &QPushButton::clicked, this, &TCandidatePanel::AddCheckedReminderRows);
    reminderButtons->addWidget(CheckBox3);
    reminderButtons->addWidget(BTADD_Group_ViewBirthday);
    reminders->addLayout(reminderButtons);

    Lists->addWidget(Panel_Friend);
    Lists->addWidget(Group_Type);
    // Presses on both list viewports reach eventFilter first, which owns the tick column.
    for (QTreeWidget* list : {GroupUsers, GroupUserType})
        list->viewport()->installEventFilter(this);
    // A double click on a customer's row (not in the tick area) opens the contact editor.
    for (QTreeWidget* list : {GroupUsers, GroupUserType})
        connect(list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
            const int record = item->data(0, RecordRole).toInt();
            // Colleague rows carry no RecordRole (0), and the colleague tab never opens the
            // editor; the contact's group comes from the book, not from the row.
            if (record > 0 && m_sources.Book && PageControl1->currentIndex() != 1)
                OpenMobileEditor(window(), *m_sources.Book, m_sources.Book->GroupOf(record), record,
                                 m_sources.EditorHooks());
        });
}

bool TCandidatePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        for (QTreeWidget* list : {GroupUsers, GroupUserType}) {
            if (watched != list->viewport())
                continue;
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            QTreeWidgetItem* item = list->itemAt(at);
            // A press left of TickWidth on a row toggles its tick and is eaten, so it neither
            // changes the selection nor starts a drag; anywhere else it passes on.
            if (!item || at.x() >= TickWidth)
                return false; // a drag or a double click may begin here
            if (list == GroupUsers) {
                // Only the customer list supports shift ranges; the reminder list toggles one row
                // at a time.
                TickRow(list->indexOfTopLevelItem(item), mouse->modifiers().testFlag(Qt::ShiftModifier));
            } else {
                item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TCandidatePanel::TickRow(int row, bool shift)
{
    QTreeWidgetItem* item = GroupUsers->topLevelItem(row);
    // An out-of-range row does nothing and keeps the anchor.
    if (!item)
        return;
    // Flips this row's tick; with shift, every row from m_anchor to this one, both ends included,
    // gets the same new state. Example: anchor 2 and a shift press on unticked row 5 tick rows 2
    // to 5, and 5 becomes the anchor.
    const Qt::CheckState state = item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    item->setCheckState(0, state);
    if (shift)
        for (int i = std::min(m_anchor, row); i <= std::max(m_anchor, row); ++i)
            if (QTreeWidgetItem* between = GroupUsers->topLevelItem(i))
                between->setCheckState(0, state);
    m_anchor = row;
}

void TCandidatePanel::pageChanged()
{
    const int page = PageControl1->currentIndex();
    // The address-book and colleague tabs share Panel_Friend and the reminder tab uses Group_Type;
    // the shown list is rebuilt on every tab switch.
    Lists->setCurrentWidget(page == 2 ? Group_Type : Panel_Friend);
    emit listsShown();
    if (page == 0)
        LoadGroupCustomers();
    else if (page == 1)
        LoadGroupColleagues();
    else
        LoadReminders();
}

void TCandidatePanel::rememberCount(QTreeWidgetItem* node, const QString& caption, int rows)
{
    // Caption plus row count: caption A with 3 rows shows A(3); starting from the bare caption
    // avoids A(3)(3).
    if (node)
        node->setText(0, caption + QStringLiteral("(%1)").arg(rows));
}

void TCandidatePanel::ReloadGroupTree()
{
    // The current group is kept by id across the rebuild. Signals stay blocked so clearing and
    // refilling fire no load per change; the single load at the end runs only on the address-book
    // tab.
    const int selected = SelectedGroup();
    const QSignalBlocker blocker(GroupTree);
    GroupTree->clear();
    TAddressBook* book = m_sources.Book;
    if (book) {
        // Depth-first walk of the book's groups from parent 0; each node gets its id and the
        // caption CaptionOf builds from the stored name.
        std::function<void(QTreeWidgetItem*, int)> add = [&](QTreeWidgetItem* parent, int group) {
            for (int id : book->Subgroups(group)) {
                const QString caption = TAddressBook::CaptionOf(book->Group(id)->Name);
                auto* node = parent ? new QTreeWidgetItem(parent, {caption})
                                    : new QTreeWidgetItem(GroupTree, {caption});
                node->setData(0, IdRole, id);
                node->setData(0, CaptionRole, caption);
                add(node, id);
            }
        };
        add(nullptr, 0);
    }
    GroupTree->expandAll();
    QTreeWidgetItem* current = nullptr;
    // With no remembered id the search is skipped; if that group is gone, the first top-level
    // group becomes current, or none when the tree is empty.
    for (QTreeWidgetItemIterator it(GroupTree); *it && selected; ++it)
        if ((*it)->data(0, IdRole).toInt() == selected)
            current = *it;
    GroupTree->setCurrentItem(current ? current : GroupTree->topLevelItem(0));
    if (PageControl1->currentIndex() == 0)
        LoadGroupCustomers();
}

void TCandidatePanel::ReloadColleagueTree()
{
    // Built like the group tree, but keyed by directory strings; only group entries become nodes,
    // and the first node is made current without restoring an earlier choice.
    const QSignalBlocker blocker(TreeView1);
    TreeView1->clear();
    if (!m_sources.Colleagues)
        return;
    std::function<void(QTreeWidgetItem*, const QString&, int)> add = [&](QTreeWidgetItem* parent,
                                                                         const QString& group, int depth) {
        // Recursion stops past 64 levels, so even a directory whose levels refer back to each
        // other ends.
        if (depth > 64)
            return;
        for (const TDirectoryEntry& e : m_sources.Colleagues->Level(group)) {
            if (e.EntryKind != TDirectoryEntry::Group)
                continue;
            auto* node = parent ? new QTreeWidgetItem(parent, {e.Caption})
                                : new QTreeWidgetItem(TreeView1, {e.Caption});
            node->setData(0, IdRole, e.Key);
            node->setData(0, CaptionRole, e.Caption);
            add(node, e.Key, depth + 1);
        }
    };
    add(nullptr, QString(), 0);
    TreeView1->expandAll();
    TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
}

int TCandidatePanel::SelectedGroup() const
{
    const QTreeWidgetItem* node = GroupTree->currentItem();
    return node ? node->data(0, IdRole).toInt() : 0;
}

void TCandidatePanel::LoadGroupCustomers()
{
    // The rows are new, so both tick boxes and the shift anchor reset; the list stays empty when
    // the node's group is not in the book.
    CheckBox9->setChecked(false);
    CheckBox10->setChecked(false);
    m_anchor = 0;
    GroupUsers->clear();
    QTreeWidgetItem* node = GroupTree->currentItem();
    TAddressBook* book = m_sources.Book;
    const int group = SelectedGroup();
    if (!node || !book || !book->Group(group))
        return;
    for (int recordNo : book->CustomersOf(group)) {
        const auto c = book->Customer(recordNo);
        if (!c)
            continue;
        QTreeWidgetItem* row = Row(
            GroupUsers, {c->Mobile, c->Name, c->Remark, ShortDate(c->JoinTime), ShortDate(c->ExpireTime)});
        // RecordRole lets later actions find the customer again by record number.
        row->setData(0, RecordRole, c->RecordNo);
        row->setData(0, IdRole, group);
    }
    rememberCount(node, node->data(0, CaptionRole).toString(), GroupUsers->topLevelItemCount());
}

void TCandidatePanel::LoadGroupColleagues()
{
    CheckBox9->setChecked(false);
    CheckBox10->setChecked(false);
    m_anchor = 0;
    GroupUsers->clear();
    QTreeWidgetItem* node = TreeView1->currentItem();
    if (!node || !m_sources.Colleagues)
        return;
    // Colleague rows hold only number and name with no RecordRole, so AddCheckedCandidates offers
    // them without a customer and a double click does nothing.
    for (const TDirectoryEntry& e : m_sources.Colleagues->Level(node->data(0, IdRole).toString()))
        if (e.EntryKind == TDirectoryEntry::Member && e.Record)
            Row(GroupUsers, {e.Record->Mobile, e.Record->Name, {}, {}, {}});
    rememberCount(node, node->data(0, CaptionRole).toString(), GroupUsers->topLevelItemCount());
}

void TCandidatePanel::LoadReminders()
{
    CheckBox3->setChecked(false);
    GroupUserType->clear();
    QTreeWidgetItem* node = AlertTree->currentItem();
    if (!node) {
        // Picking the first kind under a blocker keeps setCurrentItem from calling back into
        // LoadReminders.
        const QSignalBlocker blocker(AlertTree);
        node = AlertTree->topLevelItem(0);
        AlertTree->setCurrentItem(node);
    }
    const QString caption = node->data(0, CaptionRole).toString();
    // Any caption other than the birthday or expiry one counts as the lunar kind.
    const TReminderKind kind = caption == kBirthday ? TReminderKind::Birthday
                               : caption == kExpiry ? TReminderKind::Expiry
                                                    : TReminderKind::LunarBirthday;
    // Column 3 is relabelled to match the date filled below: birthday, join time for the expiry
    // kind, or the lunar birthday text.
    GroupUserType->headerItem()->setText(3, kind == TReminderKind::Birthday ? QStringLiteral("生日")
                                            : kind == TReminderKind::Expiry ? QStringLiteral("加入时间")
                                                                            : kLunar);
    if (m_sources.Book) {
        // Without a lead-days hook the lead is 0; the lunar-text hook is passed on even when
        // empty.
        const int lead = m_sources.BirthdayLeadDays ? m_sources.BirthdayLeadDays() : 0;
        for (const auto& r :
             candidates::Reminders(*m_sources.Book, kind, AppClock().now(), lead, m_sources.LunarText)) {
            const TCustomerUser& c = *r.Customer;
            const QString date = kind == TReminderKind::Birthday ? ShortDate(c.Birthday)
                                 : kind == TReminderKind::Expiry ? ShortDate(c.JoinTime)
                                                                 : c.LunarBirthday;
            Row(GroupUserType, {c.Mobile, r.Group, c.Name, date, ShortDate(c.ExpireTime)})
                ->setData(0, RecordRole, c.RecordNo);
        }
    }
    rememberCount(node, caption, GroupUserType->topLevelItemCount());
}

void TCandidatePanel::AddCheckedCandidates(TCarrierMode mode)
{
    // Ticked rows are taken in list order; rows whose customer was removed are skipped,
    // candidates::Takes filters by carrier mode, and a number on two rows is added once.
    QStringList numbers;
    const QDate today = AppClock().now().date();
    for (int i = 0; i < GroupUsers->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = GroupUsers->topLevelItem(i);
        if (row->checkState(0) != Qt::Checked)
            continue;
        const int record = row->data(0, RecordRole).toInt();
        // Record 0 (a colleague row) or no book gives a null customer, which is still offered to
        // Takes.
        const auto customer = record > 0 && m_sources.Book ? m_sources.Book->Customer(record) : nullptr;
        if (record > 0 && !customer)
            continue; // deleted meanwhile
        if (candidates::Takes(mode, row->text(0), customer.get(), today) && !numbers.contains(row->text(0)))
            numbers << row->text(0);
    }
    if (!numbers.isEmpty() && m_add)
        m_add({ListCaption(), numbers, true, {}});
}

QString TCandidatePanel::ListCaption() const
{
    const QTreeWidget* trees[] = {GroupTree, TreeView1, AlertTree};
    // The tab index picks the matching tree; an index outside 0 to 2, such as -1, is clamped into
    // range.
    const QTreeWidgetItem* node = trees[std::clamp(PageControl1->currentIndex(), 0, 2)]->currentItem();
    return node ? node->data(0, CaptionRole).toString() : QString();
}

void TCandidatePanel::AddCheckedReminderRows()
{
    AddReminderRows(true);
}

void TCandidatePanel::AddAllReminderRows()
{
    AddReminderRows(false);
}

QTreeWidget* TCandidatePanel::DragSource(const QMimeData* mime) const
{
    // The number written by TCandidateTree::mimeData is turned back into an object through
    // WindowOf and accepted only when it is one of this panel's four trees; a missing format, an
    // unparsable number or any other widget gives nullptr.
    const QString format = QString::fromLatin1(CandidateMimeType);
    if (!mime || !mime->hasFormat(format))
        return nullptr;
    bool ok = false;
    QObject* source = WindowOf(HWND(mime->data(format).toULongLong(&ok)));
    for (QTreeWidget* tree : {GroupTree, TreeView1, AlertTree, GroupUsers})
        if (ok && source == tree)
            return tree;
    return nullptr;
}

bool TCandidatePanel::DropOnReceivers(const QMimeData* mime)
{
    QTreeWidget* tree = DragSource(mime);
    // A reminder node adds every reminder row, a group or colleague node adds its whole group,
    // customer rows add the ticked ones; true means the source was recognised, even if nothing was
    // added.
    if (tree == AlertTree)
        AddAllReminderRows();
    else if (tree == GroupTree || tree == TreeView1)
        AddGroupToReceivers();
    else if (tree == GroupUsers)
        AddCheckedCandidates(TCarrierMode::All);
    return tree != nullptr;
}

void TCandidatePanel::AddReminderRows(bool tickedOnly)
{
    QStringList numbers;
    for (int i = 0; i < GroupUserType->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = GroupUserType->topLevelItem(i);
        // Keeps numbers at least three characters long whose first three characters neither begin
        // nor end with whitespace, each once; a two-character entry or one starting with a space
        // is left out.
        if ((!tickedOnly || row->checkState(0) == Qt::Checked) &&
            row->text(0).left(3).trimmed().size() == 3 && !numbers.contains(row->text(0)))
            numbers << row->text(0);
    }
    if (!numbers.isEmpty() && m_add)
        m_add(
            {AlertTree->currentItem() ? AlertTree->currentItem()->data(0, CaptionRole).toString() : QString(),
             numbers,
             true,
             {}});
}

void TCandidatePanel::AddGroupToReceivers()
{
    if (!m_add)
        return;
    // The colleague tab sends the directory group; every other tab, the reminder tab included,
    // sends the group tree's current group.
    if (PageControl1->currentIndex() == 1) {
        // Colleagues: the group's members, then its subgroups', each once.
        QTreeWidgetItem* node = TreeView1->currentItem();
        if (node && m_sources.Colleagues)
            m_add(candidates::ColleagueGroupReceivers(*m_sources.Colleagues, node->data(0, IdRole).toString(),
                                                      node->data(0, CaptionRole).toString()));
        return;
    }
    // Group 0 means no current group, and nothing is added.
    if (m_sources.Book && SelectedGroup())
        m_add(candidates::GroupReceivers(*m_sources.Book, SelectedGroup(), AppClock().now()));
}

void TCandidatePanel::buildGroupMenu()
{
    spSkinPopupMenu1 = new QMenu(this);
    spSkinPopupMenu1->setObjectName(QStringLiteral("spSkinPopupMenu1"));
    QMenu* m = spSkinPopupMenu1;
    // Each action gets an object name, which prepareGroupMenu uses to find it and show or hide it.
    auto add = [m, this](const QString& caption, const QString& name, auto slot) {
        QAction* a = m->addAction(caption, this, slot);
        a->setObjectName(name);
        return a;
    };
    add(QStringLiteral("添加新名单"), QStringLiteral("N_NewCustomer"), [this] {
        if (m_sources.Book && SelectedGroup())
            OpenMobileEditor(window(), *m_sources.Book, SelectedGroup(), 0, m_sources.EditorHooks());
    });
    // The tree gains the new group through the book's groupAdded signal, not here; a blank or
    // cancelled name does nothing, and a failure without message stays silent.
    auto addGroup = [this](int parent) {
        if (!m_sources.Book)
            return;
        const QString name =
            AskText(QStringLiteral("添加组"), QStringLiteral("请输入组名"), QString()).trimmed();
        if (name.isEmpty())
            return;
        const TAddressResult r = m_sources.Book->AddGroup(parent, name);
        if (!r.ok && !r.message.isEmpty())
            TSkinMessage::Show(this, r.message);
    };
    add(QStringLiteral("添加组"), QStringLiteral("N_AddRoot"), [addGroup] { addGroup(0); });
    add(QStringLiteral("添加分组"), QStringLiteral("N_AddSub"), [this, addGroup] {
        // A subgroup needs a current group.
        if (SelectedGroup())
            addGroup(SelectedGroup());
    });
    m->addSeparator();
    add(QStringLiteral("添加到接收号码清单"), QStringLiteral("N_AddToReceivers"),
        [this] { AddGroupToReceivers(); });
    m->addSeparator();
    add(QStringLiteral("修改组名"), QStringLiteral("N_Rename"), [this] { RenameGroup(); });
    add(QStringLiteral("删除组"), QStringLiteral("N_Delete"), [this] { DeleteGroup(); });
    MoveMenu = m->addMenu(QStringLiteral("当前组移动到..."));
    MoveMenu->setObjectName(QStringLiteral("N_Move"));
    MergeMenu = m->addMenu(QStringLiteral("当前组合并到..."));
    MergeMenu->setObjectName(QStringLiteral("N_Merge"));
    m->addSeparator();
    add(QStringLiteral("导出当前组用户"), QStringLiteral("N_ExportGroup"), [this] { ExportGroup(false); });
    add(QStringLiteral("导出所有用户"), QStringLiteral("N_ExportAll"), [this] { ExportGroup(true); });
    add(QStringLiteral("导入手机号码文件"), QStringLiteral("N_ImportFiles"),
        [this] { ImportNumberFiles(AskOpenFiles ? AskOpenFiles() : QStringList()); });
    add(QStringLiteral("从剪贴板导入手机号码"), QStringLiteral("N_ImportClipboard"),
        [this] { ImportClipboardNumbers(); });
    add(QStringLiteral("导入向导"), QStringLiteral("N_ImportWizard"), [this] { OpenImportWizard(); });
    m->addSeparator()->setObjectName(QStringLiteral("N_ClearSeparator"));
    add(QStringLiteral("清空所有组及用户"), QStringLiteral("N_ClearAll"), [this] { ClearAll(); });
    // Move and merge lists are rebuilt each time the menu is about to show, so they follow the
    // current group and the book.
    connect(m, &QMenu::aboutToShow, this, &TCandidatePanel::prepareGroupMenu);
}

void TCandidatePanel::prepareGroupMenu()
{
    // Renaming, deleting and clearing are hidden while the tree has no groups.
    const bool any = GroupTree->topLevelItemCount() > 0;
    for (const char* name : {"N_Rename", "N_Delete", "N_ClearSeparator", "N_ClearAll"})
        if (QAction* a = spSkinPopupMenu1->findChild<QAction*>(QString::fromLatin1(name)))
            a->setVisible(any);
    MoveMenu->clear();
    MergeMenu->clear();
    const int selected = SelectedGroup();
    if (!selected || !m_sources.Book)
        return;
    TAddressBook* book = m_sources.Book;
    // Every group of the book is offered as a target, indented six spaces per level, so a
    // third-level group gets 12 leading spaces; MoveGroup and MergeGroup decide whether the move
    // is allowed, and their message is shown on failure.
    std::function<void(int, int)> list = [&](int parent, int depth) {
        for (int id : book->Subgroups(parent)) {
            const QString caption = QString(depth * 6, u' ') + TAddressBook::CaptionOf(book->Group(id)->Name);
            // The actions capture group ids, not tree nodes, so they stay valid after a tree
            // rebuild.
            MoveMenu->addAction(caption, this, [this, selected, id] {
                const TAddressResult r = m_sources.Book->MoveGroup(selected, id);
                if (!r.ok && !r.message.isEmpty())
                    TSkinMessage::Show(this, r.message);
            });
            MergeMenu->addAction(caption, this, [this, selected, id] {
                const TAddressResult r = m_sources.Book->MergeGroup(selected, id);
                if (!r.ok && !r.message.isEmpty())
                    TSkinMessage::Show(this, r.message);
            });
            list(id, depth + 1);
        }
    };
    list(0, 0);
}

void TCandidatePanel::RenameGroup()
{
    QTreeWidgetItem* node = GroupTree->currentItem();
    if (!node || !m_sources.Book)
        return;
    const QString old = node->data(0, CaptionRole).toString();
    // The answer is cut to the group-name column like a stored name; an empty result or the
    // unchanged caption does nothing.
    const QString name = TAddressBook::CutToColumn(
        AskText(QStringLiteral("修改组名"), QStringLiteral("请输入新组名    "), old),
        TAddressBook::GroupNameBytes);
    if (name.isEmpty() || name == old)
        return;
    const TAddressResult r = m_sources.Book->RenameGroup(SelectedGroup(), name);
    if (!r.ok && !r.message.isEmpty())
        TSkinMessage::Show(this, r.message);
}

void TCandidatePanel::DeleteGroup()
{
    QTreeWidgetItem* node = GroupTree->currentItem();
    if (!node || !m_sources.Book)
        return;
    const QString caption = node->data(0, CaptionRole).toString();
    // Only an explicit Yes goes on to the book's DeleteGroup; the tree follows its signal.
    if (TSkinMessage::Show(this,
                           QStringLiteral("是否删除组") + caption + QStringLiteral("和该组下的所有名单？"),
                           TMessageKind::Question) != mrYes)
        return;
    const TAddressResult r = m_sources.Book->DeleteGroup(SelectedGroup());
    if (!r.ok && !r.message.isEmpty())
        TSkinMessage::Show(this, r.message);
}

void TCandidatePanel::ExportGroup(bool all)
{
    TAddressBook* book = m_sources.Book;
    // Exporting one group needs a current group; exporting all needs none.
    if (!book || (!all && !SelectedGroup()))
        return;
    const QString file = AskSaveFile ? AskSaveFile() : QString();
    if (file.isEmpty())
        return;
    const TAddressResult r =
        book->Export(all ? book->AllCustomers() : book->CustomersInTreeOrder(SelectedGroup()), file);
    // r.id is the count of exported rows; on success a non-empty message is added on a second
    // line, on failure only the message shows.
    TSkinMessage::Show(this, !r.ok ? r.message
                             : r.message.isEmpty()
                                 ? QStringLiteral("共导出%1条资料。").arg(r.id)
                                 : QStringLiteral("共导出%1条资料。\n%2。").arg(r.id).arg(r.message));
}

void TCandidatePanel::importInto(const QString& groupName, const QString& text)
{
    if (!m_sources.Book)
        return;
    TQvUserGroup group(*m_sources.Book);
    QString error;
    // Each source becomes its own root group. Open returns false both when the name exists and
    // when creating fails, and only the failure fills error.
    if (!group.Open(0, groupName, &error)) {
        // A group of that name exists already: the source is left out.
        if (!error.isEmpty())
            TSkinMessage::Show(this, error);
        return;
    }
    TQvStringGroupReader reader;
    reader.SetGroup(&group);
    reader.SetData(text);
    reader.Execute();
    // A negative Stored reports a failed import, with Error saying why.
    if (reader.Stored < 0)
        TSkinMessage::Show(this, QStringLiteral("导入失败: ") + reader.Error);
}

void TCandidatePanel::ImportNumberFiles(const QStringList& paths)
{
    const QPointer<TCandidatePanel> self(this);
    for (const QString& path : paths) {
        // Read off the window's thread (a workbook as the workbook it is), behind 取消; a file
        // that cannot be read adds no group.
        std::pair<QString, QString> read; // the text, or why it was not read
        const bool ok = imports::ReadOffThread(
            this, QStringLiteral("正在读取[%1]...").arg(QFileInfo(path).fileName()), read,
            [path](const std::atomic<bool>& cancel, std::pair<QString, QString>& r) {
                return ReadNumberFile(path, &r.first, &r.second, 64LL << 20, &cancel);
            });
        // If the panel was destroyed while a file was read, self is null now and the remaining
        // paths are dropped.
        if (!self)
            return;
        if (!ok) {
            // An empty reason means the read was cancelled; either way the next file is still
            // tried.
            TSkinMessage::Show(this, read.second.isEmpty() ? tables::CancelledText() : read.second);
            continue;
        }
        // The group is named after the file without its suffixes: list.v2.txt gives list.v2.
        importInto(QFileInfo(path).completeBaseName(), read.first);
    }
}

void TCandidatePanel::ImportClipboardNumbers()
{
    const QString text = QApplication::clipboard()->text().trimmed() + u' ';
    // The appended space makes a trimmed clipboard of 9 characters or fewer too short; 10 or more
    // go on, into a group named with the hour, minute and second.
    if (text.size() <= 10)
        return;
    importInto(QStringLiteral("剪贴板") + AppClock().now().toString(QStringLiteral("hhmmss")), text);
}

void TCandidatePanel::ClearAll()
{
    // Without a book nothing is asked; only Yes clears, and the trees follow the book's reset.
    if (!m_sources.Book || TSkinMessage::Show(this, QStringLiteral("即将清空您的所有联系资料, 是否继续?"),
                                              TMessageKind::Question) != mrYes)
        return;
    const TAddressResult r = m_sources.Book->ClearAll();
    if (!r.ok)
        TSkinMessage::Show(this, r.message);
}

namespace {

// After an import wrote rows: the address book reads them (the trees follow its reset).
std::function<void()> ReloadOf(TAddressBook* book)
{
    // The guard makes the callback do nothing if the book is gone when the import ends.
    return [guard = QPointer<TAddressBook>(book)] {
        if (guard)
            guard->Load();
    };
}

} // namespace

void TCandidatePanel::OpenImportWizard()
{
    TAddressBook* book = m_sources.Book;
    if (!book)
        return;
    // The wizard writes to the book's database; ReloadOf makes the book load again afterwards, and
    // the trees follow its reset.
    OpenCustomerImport(this, book->Database(), book->Connection(), ReloadOf(book));
}

void TCandidatePanel::DropFiles(const QStringList& paths)
{
    static const QStringList kinds{QStringLiteral("txt"), QStringLiteral("xls"), QStringLiteral("mdb"),
                                   QStringLiteral("htm"), QStringLiteral("xlsx")};
    for (const QString& path : paths) {
        const QString suffix = QFileInfo(path).suffix().toLower();
        // The first path with a suffix outside the list ends the loop, so paths after it are not
        // imported either.
        if (!kinds.contains(suffix))
            return;
        // startsWith matches both xls and xlsx; such a file goes to the customer-file import after
        // a question and ends the loop, while txt, mdb and htm are read as number files.
        if (suffix.startsWith(QLatin1String("xls"))) {
            if (TSkinMessage::Show(this,
                                   QStringLiteral("您要导入用户资料文件(") + path + QStringLiteral(")吗?"),
                                   TMessageKind::Question) == mrYes &&
                m_sources.Book) {
                TAddressBook* book = m_sources.Book;
                OpenCustomerFileImport(this, book->Database(), book->Connection(), path, ReloadOf(book));
            }
            return;
        }
        ImportNumberFiles({path});
    }
}
