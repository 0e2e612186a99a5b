#pragma once
// The window of the standard-layout import "导入": the five steps with their marks and a
// gauge, then the report of the rows left out; "继续" writes the rest.
#include "services/imports/StandardImport.h"

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

class TForm_ImportReport : public QDialog {
    Q_OBJECT
public:
    TForm_ImportReport(TQvDatabase& db, QString connection, QWidget* parent = nullptr);
    ~TForm_ImportReport() override;

    QString FileName;
    QString ResultFlag = QStringLiteral("0"); // "1" once the rows were written
    TImportResult Result;

    // Steps 1 to 3 (run soon after the window shows).
    void RunImport();
    // Step 4 ("继续").
    void CommitStaging();
    void SetStepMarks(int step);
    void SetProgress(int percent);

    QLabel* Label_CFile;
    QLabel* Label_Err;
    QLabel* Label_Progress;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* L[5];
    QProgressBar* ProgressBar1;
    QTreeWidget* List_Failed;
    QPushButton* Button1; // 继续
    QStackedWidget* Pages;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<TStandardImport> m_import;
    bool m_started = false;
};
