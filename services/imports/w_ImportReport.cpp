/*
 * Runs a standard-layout import in one window with two pages: page 0 shows the five steps with
 * their marks and a gauge, page 1 the counts and the rows left out. Soon after the first show
 * RunImport reads the file off the window's thread, then has TStandardImport load, validate and
 * report the rows, and switches to page 1. "继续" goes back to page 0 and commits. ResultFlag
 * becomes "1" only after the commit, and callers go by it to decide on reloading.
 */
#include "services/imports/w_ImportReport.h"

#include "platform/MessageBox.h"
#include "services/imports/OffThreadRead.h"
#include "services/imports/SkipList.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// One caption per mark label L[0] to L[4], in the order SetStepMarks walks them.
const char* const kSteps[] = {"1. 导入数据到临时位置", "2. 整理数据格式", "3. 校对数据的合法性",
                              "4. 正式导入", "5. 刷新通讯录.完成导入"};

QLabel* named(QLabel* label, const char* name)
{
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

TForm_ImportReport::TForm_ImportReport(TQvDatabase& db, QString connection, QWidget* parent)
    : QDialog(parent), m_import(std::make_unique<TStandardImport>(db, std::move(connection)))
{
    setObjectName(QStringLiteral("TForm_ImportReport"));
    setWindowTitle(QStringLiteral("导入"));
    auto* outer = new QVBoxLayout(this);
    Pages = new QStackedWidget(this);
    outer->addWidget(Pages);

    auto* progress = new QWidget;
    progress->setObjectName(QStringLiteral("CtPStep2"));
    auto* grid = new QGridLayout(progress);
    Label_CFile = named(new QLabel, "Label_CFile");
    grid->addWidget(Label_CFile, 0, 0, 1, 2);
    for (int i = 0; i < 5; ++i) {
        // Mark labels are named L1 to L5 and sit in column 0 beside their step captions.
        L[i] = named(new QLabel, ("L" + std::to_string(i + 1)).c_str());
        grid->addWidget(L[i], i + 1, 0);
        grid->addWidget(new QLabel(QString::fromUtf8(kSteps[i])), i + 1, 1);
    }
    grid->addWidget(new QLabel(QStringLiteral("整体进度:")), 6, 0);
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    grid->addWidget(ProgressBar1, 6, 1);
    Label_Progress = named(new QLabel, "Label_Progress");
    grid->addWidget(Label_Progress, 6, 2);
    Label_Err = named(new QLabel, "Label_Err");
    grid->addWidget(Label_Err, 7, 0, 1, 3);
    auto* cancel1 = new QPushButton(QStringLiteral("取消"));
    cancel1->setObjectName(QStringLiteral("Button4"));
    grid->addWidget(cancel1, 8, 2);
    connect(cancel1, &QPushButton::clicked, this, &QDialog::reject);
    Pages->addWidget(progress);

    auto* report = new QWidget;
    report->setObjectName(QStringLiteral("CtPStep3"));
    auto* col = new QVBoxLayout(report);
    // The %d texts are placeholders; RunImport replaces all three labels with counts.
    Label2 = named(new QLabel(QStringLiteral("共有记录: %d 条")), "Label2");
    Label3 = named(new QLabel(QStringLiteral("可以导入: %d 条")), "Label3");
    Label4 = named(new QLabel(QStringLiteral("过滤掉: %d 条")), "Label4");
    for (QLabel* l : {Label2, Label3, Label4})
        col->addWidget(l);
    col->addWidget(new QLabel(QStringLiteral("被过滤号码信息:")));
    List_Failed = importview::MakeSkipList();
    List_Failed->setObjectName(QStringLiteral("List_Failed"));
    col->addWidget(List_Failed);
    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("继续"));
    Button1->setObjectName(QStringLiteral("Button1"));
    auto* cancel2 = new QPushButton(QStringLiteral("取消"));
    cancel2->setObjectName(QStringLiteral("Button2"));
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(cancel2);
    col->addLayout(buttons);
    // The commit runs on this thread with the progress page shown; marks 4 and 5 both show every
    // step done.
    connect(Button1, &QPushButton::clicked, this, [this] {
        Pages->setCurrentIndex(0);
        SetStepMarks(4);
        CommitStaging();
        SetStepMarks(5);
        ResultFlag = QStringLiteral("1");
        accept();
    });
    connect(cancel2, &QPushButton::clicked, this, &QDialog::reject);
    Pages->addWidget(report);
    resize(640, 400);
}

TForm_ImportReport::~TForm_ImportReport() = default;

void TForm_ImportReport::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        // Starts once, 20 ms after the first show, so the window appears before the work; a later
        // show does nothing, and the timer is dropped if the window is destroyed first.
        QTimer::singleShot(20, this, [this] { RunImport(); });
    }
}

void TForm_ImportReport::SetStepMarks(int step)
{
    // Steps before step get √, step itself gets >, later ones stay blank; step 4 or more marks all
    // five. E.g. step 2: L1 and L2 √, L3 >, L4 and L5 blank.
    for (int i = 0; i < 5; ++i)
        L[i]->setText(i < step || step >= 4 ? QStringLiteral("√")
                      : i == step           ? QStringLiteral(">")
                                            : QString());
}

void TForm_ImportReport::SetProgress(int percent)
{
    ProgressBar1->setValue(percent);
    Label_Progress->setText(QString::number(percent) + u'%');
}

void TForm_ImportReport::RunImport()
{
    Label_CFile->setText(QStringLiteral("正在导入[%1]:").arg(QFileInfo(FileName).fileName()));
    SetStepMarks(0);
    SetProgress(3);
    QString message, box;
    // The file is read off the window's thread (a large or hostile one can be cancelled); only
    // the staging touches the database, here.
    std::pair<std::vector<QStringList>, QString> readRows; // the rows, and what to tell
    const QString file = FileName;
    const QPointer<TForm_ImportReport> self(this);
    const bool read = imports::ReadOffThread(
        this, QStringLiteral("正在读取[%1]...").arg(QFileInfo(file).fileName()), readRows,
        [file](const std::atomic<bool>& cancel, std::pair<std::vector<QStringList>, QString>& r) {
            return TStandardImport::ReadRows(file, r.first, &r.second, &cancel);
        });
    std::vector<QStringList>& rows = readRows.first;
    box = readRows.second;
    // The window may have been destroyed while the read ran; then none of its members are touched.
    if (!self)
        return;
    // On failure the window stays on page 0 with ResultFlag "0": a read failure shows NoData, a
    // load failure the loader's message, and any text the read returned is shown in a box first.
    if (!read || !m_import->LoadRows(rows, &message)) {
        if (!box.isEmpty())
            TSkinMessage::Show(this, box);
        Label_Err->setText(read ? message : TStandardImport::NoData);
        return;
    }
    SetStepMarks(1);
    // The gauge moves through 3, 60, 80 and, after the commit, 100.
    SetProgress(60);
    SetStepMarks(2);
    m_import->Validate();
    SetStepMarks(3);
    importview::FillSkipList(List_Failed, m_import->Report());
    const int copied = m_import->Copied(), valid = m_import->Valid();
    Label2->setText(QStringLiteral("共有记录: %1 条").arg(copied));
    Label3->setText(QStringLiteral("合法记录: %1 条").arg(valid));
    // Rows left out are the copied minus the valid ones, e.g. 120 copied and 115 valid give 5.
    Label4->setText(QStringLiteral("非法记录: %1 条").arg(copied - valid));
    SetProgress(80);
    Pages->setCurrentIndex(1);
}

void TForm_ImportReport::CommitStaging()
{
    Result = m_import->Commit();
    SetProgress(100);
}
