// Tform_showtalklog: the send, call and video-meeting log pages.
#include "conversations/w_showtalklog.h"

#include "core/DataModule.h"
#include "core/QvDBVersion.h"
#include "core/QvDb.h"
#include "core/WriteLog.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Each tick row keeps its database row id under this role in column 0, and TickedIds reads it back
// from the same place, so the two must agree.
constexpr int RoleId = Qt::UserRole;
// Tab indexes that TabChanged maps to a reload, so they must match the order in which the pages
// are added to PageControl.
constexpr int SendPage = 1;
constexpr int CallPage = 2;
constexpr int VideoPage = 3;

// A flat list with no root decoration, so rows line up at the left edge like a table.
QTreeWidget* TickList(QWidget* parent, const QStringList& columns)
{
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setHeaderLabels(columns);
    return list;
}

// Appends a row with an unticked box in column 0 and the row id stored beside it, so every freshly
// loaded list starts with nothing ticked.
QTreeWidgetItem* TickItem(QTreeWidget* list, const QStringList& cells, qint64 id)
{
    auto* item = new QTreeWidgetItem(list, cells);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    item->setData(0, RoleId, id);
    return item;
}

// Creates both date edits and stores them through the out-pointers into the caller's members, with
// a default range of ten days back to today by the app clock. For example, if today is the 15th,
// the range runs from the 5th to the 15th.
QHBoxLayout* DateBar(QWidget* page, QDateEdit** from, QDateEdit** to)
{
    auto* bar = new QHBoxLayout;
    const QDate today = AppClock().now().date();
    *from = new QDateEdit(today.addDays(-10), page);
    *to = new QDateEdit(today, page);
    for (QDateEdit* edit : {*from, *to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    bar->addWidget(new QLabel(QStringLiteral("日期起始"), page));
    bar->addWidget(*from);
    bar->addWidget(new QLabel(QStringLiteral("至"), page));
    bar->addWidget(*to);
    return bar;
}

// The window is the connection context, so the lambdas stop firing once it is destroyed. "全选"
// passes its own checked state, so unticking it clears every row, while "反选" flips every row
// whatever its own state is. Null out-pointers are skipped.
QHBoxLayout* TickBar(Tform_showtalklog* window, QWidget* page, QTreeWidget* list, QCheckBox** allOut,
                     QCheckBox** invertOut)
{
    auto* bar = new QHBoxLayout;
    auto* all = new QCheckBox(QStringLiteral("全选"), page);
    auto* invert = new QCheckBox(QStringLiteral("反选"), page);
    QObject::connect(all, &QCheckBox::clicked, window,
                     [list](bool on) { Tform_showtalklog::TickAll(list, on); });
    QObject::connect(invert, &QCheckBox::clicked, window, [list] { Tform_showtalklog::InvertTicks(list); });
    bar->addWidget(all);
    bar->addWidget(invert);
    bar->addStretch(1);
    if (allOut)
        *allOut = all;
    if (invertOut)
        *invertOut = invert;
    return bar;
}
} // namespace

QWidget* Tform_showtalklog::BuildSendPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    QHBoxLayout* top = DateBar(page, &SendFrom, &SendTo);
    top->addWidget(new QLabel(QStringLiteral("发送类型"), page));
    ComboBox_kind = new QComboBox(page);
    // The kind box is filled in SendKinds order, because its current index is passed straight to
    // LoadSendLog as the kind.
    for (const talklogs::TSendKind& kind : talklogs::SendKinds)
        ComboBox_kind->addItem(QString::fromUtf8(kind.caption));
    top->addWidget(ComboBox_kind);
    Button_sendFind = new QPushButton(QStringLiteral("查找"), page);
    top->addWidget(Button_sendFind);
    top->addStretch(1);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("发送内容"), page));
    Memo_content = new QPlainTextEdit(page);
    Memo_content->setReadOnly(true);
    Memo_content->setMaximumHeight(70);
    layout->addWidget(Memo_content);
    ListView_send =
        TickList(page, {QStringLiteral("发送时间"), QStringLiteral("成功数"), QStringLiteral("成功手机"),
                        QStringLiteral("失败数"), QStringLiteral("失败手机"), QStringLiteral("发送内容")});
    ListView_send->setColumnWidth(0, 125);
    ListView_send->setColumnWidth(2, 100);
    ListView_send->setColumnWidth(4, 100);
    layout->addWidget(ListView_send, 1);
    Label_totals = new QLabel(page);
    layout->addWidget(Label_totals);
    QHBoxLayout* bottom = TickBar(this, page, ListView_send, &Check_sendAll, &Check_sendInvert);
    Button_sendDelete = new QPushButton(QStringLiteral("删除(&D)"), page);
    Button_export = new QPushButton(QStringLiteral("导出(&E)"), page);
    auto* cancel = new QPushButton(QStringLiteral("取消"), page);
    bottom->addWidget(Button_sendDelete);
    bottom->addWidget(Button_export);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);

    connect(Button_sendFind, &QPushButton::clicked, this, &Tform_showtalklog::SendFindClick);
    connect(Button_sendDelete, &QPushButton::clicked, this, &Tform_showtalklog::SendDeleteClick);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    // Selecting a row copies its content column into the memo. A null item, which arrives when the
    // list is cleared, empties the memo.
    connect(ListView_send, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { Memo_content->setPlainText(item ? item->text(5) : QString()); });
    connect(Button_export, &QPushButton::clicked, this, [this] {
        // Ticked rows are checked before the file dialog opens so the user isn't asked for a name
        // for nothing; ExportTo checks again because it can also be called directly.
        if (TickedIds(ListView_send).empty()) {
            TSkinMessage::Show(this, QStringLiteral("请选择要操作的项."));
            return;
        }
        const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("导出到Excel文件."), QString(),
                                                          QStringLiteral("Excel文件.(*.xlsx)"));
        // A cancelled dialog returns an empty name, and then nothing is exported.
        if (!name.isEmpty())
            ExportTo(name);
    });
    return page;
}

// The last column holds the row id, which the find methods append to each row, and it is hidden.
// The first column stretches to fill the width. The table name is captured by the delete lambda,
// so each page deletes from its own table.
QWidget* Tform_showtalklog::BuildLogPage(QDateEdit** from, QDateEdit** to, QTreeWidget** list,
                                         const QStringList& columns, const QString& table, bool video)
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    QHBoxLayout* top = DateBar(page, from, to);
    auto* find = new QPushButton(QStringLiteral("查看"), page);
    top->addWidget(find);
    top->addStretch(1);
    layout->addLayout(top);
    *list = TickList(page, columns);
    QTreeWidget* view = *list;
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // This sizes only the middle columns; for example, with five columns, columns 1 and 2 get 150,
    // column 3 gets 100, and column 4 stays hidden.
    for (int c = 1; c < columns.size() - 1; ++c)
        view->setColumnWidth(c, c == 3 ? 100 : 150);
    view->setColumnHidden(columns.size() - 1, true);
    layout->addWidget(view, 1);
    QHBoxLayout* bottom = TickBar(this, page, view, nullptr, nullptr);
    auto* cancel = new QPushButton(QStringLiteral("取消"), page);
    auto* remove = new QPushButton(QStringLiteral("删除(&D)"), page);
    bottom->addWidget(cancel);
    bottom->addWidget(remove);
    layout->addLayout(bottom);
    connect(find, &QPushButton::clicked, this,
            video ? &Tform_showtalklog::VideoFindClick : &Tform_showtalklog::CallFindClick);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(remove, &QPushButton::clicked, this, [this, view, table] { LogDeleteClick(view, table); });
    return page;
}

// Reloads the log page each time it becomes current. Changes while hidden are skipped, so choosing
// a page before the window is shown runs no query. Index 0, the chat page, needs no reload here.
void Tform_showtalklog::TabChanged(int index)
{
    if (!isVisible())
        return;
    if (index == SendPage)
        SendFindClick();
    else if (index == CallPage)
        CallFindClick();
    else if (index == VideoPage)
        VideoFindClick();
}

// DayRange validates the two dates. On a refusal its message is shown and an empty result is
// returned, and every caller then stops.
std::optional<talklogs::TDayRange> Tform_showtalklog::RangeOf(QDateEdit* from, QDateEdit* to)
{
    QString refusal;
    std::optional<talklogs::TDayRange> range = talklogs::DayRange(from->date(), to->date(), &refusal);
    if (!range)
        TSkinMessage::Show(this, refusal);
    return range;
}

// Logs the error, calls Upgrade only when the store reads the account's own database and that
// database has a version object, and asks the user to rerun. It always returns false.
bool Tform_showtalklog::LoadFailed(const QString& error)
{
    AppLog().Add(QStringLiteral("history log: ") + error);
    if (CurrentAccount().Database && CurrentAccount().Database->DBVersion() &&
        Store().Database() == CurrentAccount().Database)
        CurrentAccount().Database->DBVersion()->Upgrade();
    TSkinMessage::Show(this, QStringLiteral("需要您重新运行一下本软件."));
    return false;
}

void Tform_showtalklog::SendFindClick()
{
    const std::optional<talklogs::TDayRange> range = RangeOf(SendFrom, SendTo);
    if (!range || !Store().Database())
        return;
    // The list is hidden while it is rebuilt and shown again only after a successful fill.
    ListView_send->hide();
    TSendLog log = Logs().LoadSendLog(*range, ComboBox_kind->currentIndex());
    if (!log.ok) {
        LoadFailed(log.error);
        return;
    }
    // Repainting is held off while rows are added one by one.
    ListView_send->setUpdatesEnabled(false);
    ListView_send->clear();
    // m_sendItems is replaced as a whole and kept in the same order as the rows, so a delete can
    // filter it by id.
    m_sendItems = std::move(log.items);
    for (const TMobileItem& item : m_sendItems)
        TickItem(ListView_send,
                 {item.SendTime, QString::number(item.SuccessCount), item.SuccessMobiles,
                  QString::number(item.FailureCount), item.FailureMobiles, item.Content},
                 item.ID);
    Label_totals->setText(log.TotalsText());
    ListView_send->setUpdatesEnabled(true);
    ListView_send->show();
}

// Only top-level rows are touched, which is every row, since tick lists are flat.
void Tform_showtalklog::TickAll(QTreeWidget* list, bool ticked)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        list->topLevelItem(i)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

void Tform_showtalklog::InvertTicks(QTreeWidget* list)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

// Ids come back in list order and only for rows ticked at this moment.
std::vector<qint64> Tform_showtalklog::TickedIds(QTreeWidget* list)
{
    std::vector<qint64> ids;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->checkState(0) == Qt::Checked)
            ids.push_back(list->topLevelItem(i)->data(0, RoleId).toLongLong());
    return ids;
}

void Tform_showtalklog::SendDeleteClick()
{
    LogDeleteClick(ListView_send, QStringLiteral("发送明细表"));
}

// The steps run in a fixed order: check that something is ticked, confirm, delete from the
// database, then drop the rows from the list. A negative DeleteRows result is treated as failure
// and leaves the list untouched.
void Tform_showtalklog::LogDeleteClick(QTreeWidget* list, const QString& table)
{
    const std::vector<qint64> ids = TickedIds(list);
    if (ids.empty()) {
        TSkinMessage::Show(this, QStringLiteral("请选择删除的项."));
        return;
    }
    if (TSkinMessage::Show(this, QStringLiteral("确定要删除选中的历史记录?"), TMessageKind::Question) !=
        mrYes)
        return;
    QString error;
    if (Logs().DeleteRows(table, ids, &error) < 0) {
        // The rows are still stored, so they stay listed.
        TSkinMessage::Show(this, QStringLiteral("删除失败: ") + error);
        return;
    }
    // Rows are removed from the back so that taking one doesn't shift the rows still to be
    // visited. For example, with rows 1 and 3 ticked, 3 goes first and 1 keeps its index.
    for (int i = list->topLevelItemCount() - 1; i >= 0; --i)
        if (list->topLevelItem(i)->checkState(0) == Qt::Checked)
            delete list->takeTopLevelItem(i);
    // Only the send list has a parallel item vector, so only it is filtered, and by the deleted
    // ids.
    if (list == ListView_send)
        std::erase_if(m_sendItems, [&ids](const TMobileItem& item) {
            return std::find(ids.begin(), ids.end(), item.ID) != ids.end();
        });
}

// Refuses an existing file rather than overwrite it. A failure is only written to the app log,
// while success reports the row count that ExportSendLog returned.
void Tform_showtalklog::ExportTo(const QString& fileName)
{
    const std::vector<qint64> ids = TickedIds(ListView_send);
    if (ids.empty()) {
        TSkinMessage::Show(this, QStringLiteral("请选择要操作的项."));
        return;
    }
    if (QFileInfo::exists(fileName)) {
        TSkinMessage::Show(this, QStringLiteral("文件已经存在,请使用其它文件名."));
        return;
    }
    QString error;
    const int written = Logs().ExportSendLog(ids, fileName, &error);
    if (written < 0) {
        AppLog().Add(QStringLiteral("history export: ") + error);
        return;
    }
    TSkinMessage::Show(this,
                       QStringLiteral("导出完成. %1条数已经成功导出到文件%2.").arg(written).arg(fileName));
}

// Each row gets its cells plus its id as the hidden last column. The list is cleared only after a
// successful load, so a failed load leaves the earlier rows showing.
void Tform_showtalklog::CallFindClick()
{
    const std::optional<talklogs::TDayRange> range = RangeOf(CallFrom, CallTo);
    if (!range || !Store().Database())
        return;
    const TLogRows rows = Logs().LoadCallLog(*range);
    if (!rows.ok) {
        LoadFailed(rows.error);
        return;
    }
    ListView_call->clear();
    for (const TLogRow& row : rows.rows)
        TickItem(ListView_call, QStringList(row.cells) << QString::number(row.ID), row.ID);
}

// Works like CallFindClick, but reads from LoadVideoLog.
void Tform_showtalklog::VideoFindClick()
{
    const std::optional<talklogs::TDayRange> range = RangeOf(VideoFrom, VideoTo);
    if (!range || !Store().Database())
        return;
    const TLogRows rows = Logs().LoadVideoLog(*range);
    if (!rows.ok) {
        LoadFailed(rows.error);
        return;
    }
    ListView_video->clear();
    for (const TLogRow& row : rows.rows)
        TickItem(ListView_video, QStringList(row.cells) << QString::number(row.ID), row.ID);
}
