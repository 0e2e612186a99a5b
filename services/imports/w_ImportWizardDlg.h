#pragma once
// The import wizard "数据导入向导": choose a file and one of its tables, see its first rows,
// and pair its columns with the address book's (by hand or automatically). The pairing itself
// lives in TImportPairing; the import in TTableImport.
#include "services/imports/ImportPairing.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TQvDatabase;
class TTableImport;

class TQvImportWizardDlg : public QDialog {
    Q_OBJECT
public:
    TQvImportWizardDlg(TQvDatabase& db, QWidget* parent = nullptr);

    // The file and the filter entry it was chosen with (what "浏览" does after its dialog).
    void SetSourceFile(const QString& path, int kind);
    void LoadPreview();
    void MoveToRightClick();
    void MoveToLeftClick();
    void AutoMatchClick();
    void AssignToReader(TTableImport& reader) const;

    QString SourceFile;
    int SourceKind = 0;
    QString ConnectionString;
    QString TableName;
    TImportPairing Pairing;

    QLineEdit* DataSourceEdit;
    QComboBox* TableList;
    QGroupBox* PreviewGroup;
    QTreeWidget* PreviewList;
    QComboBox* SrcField;
    QComboBox* DstField;
    QPushButton* MoveToRight;
    QPushButton* MoveToLeft;
    QPushButton* AutoMatch;
    QTreeWidget* PairList;

private:
    void ShowPairing(int select = -1);
    // Empties the preview and the pairing (the file or table chosen cannot be read).
    void ClearPreview();
    // Says why what (a file or a table) cannot be read, unless the user cancelled the read.
    void TellRefused(const QString& what, const QString& reason);
    TQvDatabase& m_db;
    bool m_filling = false;
};
