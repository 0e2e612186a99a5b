/*
 * Shows an import's outcome: a summary built from TImportResult and the skipped rows with their
 * reasons in a list that is hidden when there are none.
 */
#include "services/imports/w_ImportResult.h"

#include "services/imports/SkipList.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

QString TImportResultDlg::Summary(const TImportResult& r)
{
    // An unfinished import shows only its error; a finished one shows the counts, the groups
    // written to joined with 、, and any error as a last line.
    if (!r.finished)
        return QStringLiteral("导入没有完成: %1").arg(r.error);
    QString text = QStringLiteral("导入完成\n共有记录: %1 条, 导入: %2 条, 未导入: %3 条")
                       .arg(r.total)
                       .arg(r.imported)
                       .arg(r.skipped);
    if (!r.groupNames.isEmpty())
        text += QStringLiteral("\n导入到组: %1").arg(r.groupNames.join(QStringLiteral("、")));
    if (!r.error.isEmpty())
        text += QStringLiteral("\n") + r.error;
    return text;
}

TImportResultDlg::TImportResultDlg(const TImportResult& result, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportResult"));
    setWindowTitle(QStringLiteral("导入"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    SummaryLabel = new QLabel(Summary(result));
    SummaryLabel->setObjectName(QStringLiteral("Summary"));
    layout->addWidget(SummaryLabel);
    SkipList = importview::MakeSkipList(this);
    SkipList->setObjectName(QStringLiteral("SkipList"));
    importview::FillSkipList(SkipList, result.skips);
    SkipList->setVisible(!result.skips.empty());
    layout->addWidget(SkipList);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // Without skips the dialog is 120 high, with them 400.
    resize(640, result.skips.empty() ? 120 : 400);
}
