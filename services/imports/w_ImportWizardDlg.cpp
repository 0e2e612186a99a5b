/*
 * Drives the import wizard. Choosing a file starts an off-thread listing of its tables. Choosing a
 * table starts an off-thread read, and its first rows fill the preview and become the source side
 * of Pairing. The pairing buttons move columns between Pairing's free lists and its pairs. Every
 * change to Pairing is followed by ShowPairing, which rebuilds the combo boxes and the pair list
 * from it, so those widgets hold no state of their own. AssignToReader hands the file, the table
 * and the pairing on to a TTableImport.
 */
#include "services/imports/w_ImportWizardDlg.h"

#include "core/QvDb.h"
#include "core/QvFieldsAdmin.h"
#include "core/tables/Tables.h"
#include "platform/MessageBox.h"
#include "services/imports/ImportService.h"
#include "services/imports/OffThreadRead.h"
#include "services/imports/TableImport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The number of rows shown in the preview and given to Pairing as sample rows.
constexpr int kPreviewRows = 10;

// The preview's caption over a table of rows records.
QString PreviewTitle(qulonglong rows)
{
    return QStringLiteral("数据预览(共%1条记录, 现显示前10条以供参考)").arg(rows);
}

// A flat, read-only list that selects whole rows, used for both the preview and the pairs.
QTreeWidget* reportList(const char* name)
{
    auto* list = new QTreeWidget;
    list->setObjectName(QLatin1String(name));
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

} // namespace

TQvImportWizardDlg::TQvImportWizardDlg(TQvDatabase& db, QWidget* parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("TQvImportWizardDlg"));
    setWindowTitle(QStringLiteral("数据导入向导"));
    auto* outer = new QVBoxLayout(this);

    auto* source = new QGroupBox(QStringLiteral("来源"));
    auto* sg = new QGridLayout(source);
    sg->addWidget(new QLabel(QStringLiteral("文件名称")), 0, 0);
    DataSourceEdit = new QLineEdit;
    DataSourceEdit->setObjectName(QStringLiteral("DataSourceEdit"));
    DataSourceEdit->setReadOnly(true);
    sg->addWidget(DataSourceEdit, 0, 1);
    auto* browse = new QPushButton(QStringLiteral("浏览"));
    browse->setObjectName(QStringLiteral("spSkinButton1"));
    sg->addWidget(browse, 0, 2);
    sg->addWidget(new QLabel(QStringLiteral("表格名称")), 1, 0);
    TableList = new QComboBox;
    TableList->setObjectName(QStringLiteral("TableList"));
    sg->addWidget(TableList, 1, 1, 1, 2);
    outer->addWidget(source);

    PreviewGroup = new QGroupBox(QStringLiteral("数据预览"));
    PreviewGroup->setObjectName(QStringLiteral("PreviewGroup"));
    auto* pv = new QVBoxLayout(PreviewGroup);
    PreviewList = reportList("PreviewList");
    pv->addWidget(PreviewList);
    outer->addWidget(PreviewGroup);

    auto* candidates = new QGroupBox(QStringLiteral("候选列"));
    auto* cg = new QGridLayout(candidates);
    cg->addWidget(new QLabel(QStringLiteral("源数据列")), 0, 0);
    SrcField = new QComboBox;
    SrcField->setObjectName(QStringLiteral("SrcField"));
    cg->addWidget(SrcField, 1, 0);
    cg->addWidget(new QLabel(QStringLiteral("目标数据列")), 0, 1);
    DstField = new QComboBox;
    DstField->setObjectName(QStringLiteral("DstField"));
    cg->addWidget(DstField, 1, 1);
    auto* moves = new QHBoxLayout;
    MoveToRight = new QPushButton(QStringLiteral(">>>"));
    MoveToRight->setObjectName(QStringLiteral("MoveToRight"));
    MoveToLeft = new QPushButton(QStringLiteral("<<<"));
    MoveToLeft->setObjectName(QStringLiteral("MoveToLeft"));
    AutoMatch = new QPushButton(QStringLiteral("自动"));
    AutoMatch->setObjectName(QStringLiteral("AutoMatch"));
    for (QPushButton* b : {MoveToRight, MoveToLeft, AutoMatch})
        moves->addWidget(b);
    cg->addLayout(moves, 2, 0, 1, 2);
    PairList = reportList("PairList");
    PairList->setHeaderLabels({QStringLiteral("提示"), QStringLiteral("源数据列"),
                               QStringLiteral("目标数据列"), QStringLiteral("示例数据")});
    cg->addWidget(PairList, 3, 0, 1, 2);
    outer->addWidget(candidates);

    auto* buttons = new QDialogButtonBox;
    auto* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkBtn"));
    auto* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
    auto* status = new QStatusBar;
    status->addWidget(new QLabel(QStringLiteral("提示")));
    status->addWidget(
        new QLabel(QStringLiteral("未配对的列将自动汇集为备注, 点击自动按钮可以自动匹配手机及姓名列")));
    outer->addWidget(status);

    // The address book's columns by caption (the catalogue's order), then 组别.
    QStringList captions;
    const TQvFieldsAdmin& fields = m_db.FieldsAdmin();
    for (int i = 0; i < fields.Count(); ++i)
        captions << fields.Items(i)->UI_Caption;
    // The targets are set once here, so ShowPairing fills the target combo while the source side
    // is still empty.
    Pairing.SetTargets(captions);
    ShowPairing();

    connect(browse, &QPushButton::clicked, this, [this] {
        // kind starts at 1 and ChooseFile gets its address, so the filter entry the user ended
        // with is what SetSourceFile receives. An empty path means nothing was chosen.
        int kind = 1;
        const QString path = TImportHooks::Get().ChooseFile(this, QStringLiteral("选择来源文件"),
                                                            TImportSourceKind::Filter, &kind);
        if (!path.isEmpty())
            SetSourceFile(path, kind);
    });
    connect(TableList, &QComboBox::currentIndexChanged, this, [this] {
        // SetSourceFile sets m_filling while it refills the list, so the index changes caused by
        // clear, addItems and setCurrentIndex do not each start a table read.
        if (!m_filling)
            LoadPreview();
    });
    connect(MoveToRight, &QPushButton::clicked, this, [this] { MoveToRightClick(); });
    connect(MoveToLeft, &QPushButton::clicked, this, [this] { MoveToLeftClick(); });
    // Double-clicking a pair undoes it, the same as "<<<".
    connect(PairList, &QTreeWidget::itemDoubleClicked, this, [this] { MoveToLeftClick(); });
    connect(AutoMatch, &QPushButton::clicked, this, [this] { AutoMatchClick(); });
    resize(640, 600);
}

void TQvImportWizardDlg::SetSourceFile(const QString& path, int kind)
{
    SourceFile = path;
    DataSourceEdit->setText(path);
    // The previous table name is dropped at once, so a failed listing leaves no table of the
    // earlier file behind.
    TableName.clear();
    SourceKind = kind;
    ConnectionString = TImportSourceKind::ConnectionString(kind, path);
    const QString preselected = TImportSourceKind::PreselectedTable(kind, path);
    std::pair<QStringList, QString> found; // the tables, or why there are none
    // The worker captures a copy of the connection string rather than this, so it reads nothing of
    // the dialog.
    const QString connection = ConnectionString;
    const QPointer<TQvImportWizardDlg> self(this);
    imports::ReadOffThread(this, QStringLiteral("正在读取[%1]...").arg(QFileInfo(path).fileName()), found,
                           [connection](const std::atomic<bool>& cancel, std::pair<QStringList, QString>& r) {
                               return tables::GetConnectionTableNames(connection, r.first, &cancel,
                                                                      &r.second) > 0;
                           });
    // self turns null if the dialog was destroyed before ReadOffThread returned, and nothing of it
    // may be touched then.
    if (!self)
        return;
    const QStringList& names = found.first;
    m_filling = true;
    TableList->clear();
    TableList->addItems(names);
    // The first table is the default. A preselected name replaces it with that name's position,
    // which is -1 when the name is not listed; then no table is selected and LoadPreview does
    // nothing.
    int index = names.isEmpty() ? -1 : 0;
    if (!preselected.isEmpty())
        index = int(names.indexOf(preselected));
    TableList->setCurrentIndex(index);
    m_filling = false;
    if (names.isEmpty()) {
        // What the file chosen before showed is not this one's.
        ClearPreview();
        TellRefused(QFileInfo(path).fileName(), found.second);
        return;
    }
    // Called once here, after m_filling is cleared, for whichever table ended up selected.
    LoadPreview();
}

void TQvImportWizardDlg::LoadPreview()
{
    // With no table selected, the preview keeps what it showed.
    if (TableList->currentIndex() < 0)
        return;
    TableName = TableList->currentText();
    std::pair<tables::TTable, QString> got; // the table, or why it was not read
    // These copies go to the worker, so it depends on nothing in the dialog while it runs.
    const QString file = SourceFile, name = TableName;
    const QPointer<TQvImportWizardDlg> self(this);
    const bool read = imports::ReadOffThread(
        this, QStringLiteral("正在读取[%1]...").arg(name), got,
        [file, name](const std::atomic<bool>& cancel, std::pair<tables::TTable, QString>& r) {
            return tables::ReadTable(file, name, r.first, &r.second, &cancel);
        });
    if (!self)
        return;
    // A failed read empties the preview and the pairing, so columns of an earlier table cannot
    // remain pairable.
    if (!read) {
        ClearPreview();
        TellRefused(name, got.second);
        return;
    }
    const tables::TTable& table = got.first;
    PreviewGroup->setTitle(PreviewTitle(table.rows.size()));
    // At most kPreviewRows rows are kept: a table of 3 rows gives 3, one of 250 gives 10. The
    // title still counts all rows.
    std::vector<QStringList> preview(table.rows.begin(),
                                     table.rows.begin() + std::min<size_t>(table.rows.size(), kPreviewRows));
    // The sample rows reach Pairing before the pair list is rebuilt, so the sample column of the
    // pairs comes from this table.
    Pairing.SetSource(table.columns, preview);
    PreviewList->clear();
    QStringList headers{QStringLiteral("序号")};
    headers += table.columns;
    PreviewList->setHeaderLabels(headers);
    for (size_t r = 0; r < preview.size(); ++r) {
        // Row numbers start at 1 in the first column, ahead of the table's own columns.
        QStringList cells{QString::number(r + 1)};
        cells += preview[r];
        new QTreeWidgetItem(PreviewList, cells);
    }
    ShowPairing();
}

void TQvImportWizardDlg::ClearPreview()
{
    PreviewGroup->setTitle(PreviewTitle(0));
    // An empty source leaves Pairing with its targets only.
    Pairing.SetSource({}, {});
    PreviewList->clear();
    PreviewList->setHeaderLabels({});
    ShowPairing();
}

void TQvImportWizardDlg::TellRefused(const QString& what, const QString& reason)
{
    // A read the user cancelled needs no word; it may also have been left behind (no reason).
    if (reason.isEmpty() || reason == tables::CancelledText())
        return;
    TSkinMessage::Show(this, QStringLiteral("无法读取[%1]: %2").arg(what, reason));
}

void TQvImportWizardDlg::ShowPairing(int select)
{
    SrcField->clear();
    SrcField->addItems(Pairing.SourceFree);
    DstField->clear();
    DstField->addItems(Pairing.TargetFree);
    PairList->clear();
    for (const TImportPair& p : Pairing.Pairs)
        new QTreeWidgetItem(PairList, {p.caption, p.source, p.target, p.sample});
    // select is a row in Pairs. Out-of-range values such as -1 leave nothing selected.
    if (select >= 0 && select < PairList->topLevelItemCount())
        PairList->setCurrentItem(PairList->topLevelItem(select));
    // ">>>" works only while both sides still have a free column.
    MoveToRight->setEnabled(SrcField->count() > 0 && DstField->count() > 0);
}

void TQvImportWizardDlg::MoveToRightClick()
{
    // The index that Pair returns is the row selected after the rebuild.
    const int pair = Pairing.Pair(SrcField->currentText(), DstField->currentText());
    ShowPairing(pair);
}

void TQvImportWizardDlg::MoveToLeftClick()
{
    const int index = PairList->indexOfTopLevelItem(PairList->currentItem());
    if (index < 0)
        return;
    // Both names are copied before Unpair, since afterwards index no longer names this pair.
    const QString source = Pairing.Pairs[size_t(index)].source;
    const QString target = Pairing.Pairs[size_t(index)].target;
    Pairing.Unpair(index);
    ShowPairing();
    // After the rebuild both columns are free again and are preselected, so ">>>" would restore
    // the pair.
    SrcField->setCurrentText(source);
    DstField->setCurrentText(target);
}

void TQvImportWizardDlg::AutoMatchClick()
{
    QString message;
    // The message is shown only when AutoMatch reports failure; the pairs are redrawn either way.
    if (!Pairing.AutoMatch(&message))
        TSkinMessage::Show(this, message);
    // This selects the last pair. With no pairs the index is -1 and nothing is selected.
    ShowPairing(int(Pairing.Pairs.size()) - 1);
}

void TQvImportWizardDlg::AssignToReader(TTableImport& reader) const
{
    reader.SourceFile = SourceFile;
    // This is the table last chosen for a preview, or empty when the current file listed none.
    reader.Table = TableName;
    // The pairing goes over together with the field catalogue whose captions formed its targets.
    Pairing.AssignTo(reader, &m_db.FieldsAdmin());
}
