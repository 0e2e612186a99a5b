#pragma once
// What an import did: "导入完成" with the rows imported and left out, and every row left out
// with its reason; or why the import could not run.
#include "services/imports/ImportWriter.h"

#include <QDialog>

class QLabel;
class QTreeWidget;

class TImportResultDlg : public QDialog {
    Q_OBJECT
public:
    TImportResultDlg(const TImportResult& result, QWidget* parent = nullptr);
    static QString Summary(const TImportResult& result);
    QLabel* SummaryLabel;
    QTreeWidget* SkipList;
};
