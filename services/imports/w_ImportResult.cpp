#include "services/imports/w_ImportResult.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

QString TImportResultDlg::Summary(const TImportResult& r)
{
    if (!r.finished)
        return QStringLiteral("导入没有完成: %1").arg(r.error);
    QString text = QStringLiteral("导入完成\n共有记录: %1 条, 导入: %2 条, 未导入: %3 条")
                       .arg(r.total)
                       .arg(r.imported)
                       .arg(r.skipped);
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
    SkipList = new QTreeWidget;
    SkipList->setObjectName(QStringLiteral("SkipList"));
    SkipList->setRootIsDecorated(false);
    SkipList->setHeaderLabels({QStringLiteral("号码"), QStringLiteral("姓名"), QStringLiteral("组别"),
                               QStringLiteral("信息"), QStringLiteral("过滤原因")});
    for (const TImportSkip& s : result.skips)
        new QTreeWidgetItem(SkipList, {s.mobile, s.name, s.group, QString::number(s.count), s.reason});
    SkipList->setVisible(!result.skips.empty());
    layout->addWidget(SkipList);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(520, result.skips.empty() ? 120 : 360);
}
