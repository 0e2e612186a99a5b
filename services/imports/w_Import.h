#pragma once
// The import start dialog "客户资料导入": a file in the standard layout (with its report) or
// the import wizard over any table. It keeps a sample workbook and two explaining pictures in
// ImportFileStyle/ of the program folder.
#include <QDialog>
#include <functional>

class QLabel;
class QRadioButton;
class TQvDatabase;

class TForm_Import : public QDialog {
    Q_OBJECT
public:
    static inline const QString SampleName = QStringLiteral("客户资料导入样例_EXCEL.xls");
    static inline const QString Done = QStringLiteral("导入完成");

    TForm_Import(TQvDatabase& db, QString connection, QWidget* parent = nullptr);

    // Writes what is missing of ImportFileStyle/ (the sample and the pictures); never replaces.
    static void WriteSampleFiles();
    static QString SampleFolder();
    void ShowSamplePicture(int n);
    void Button5Click();

    std::function<void()> Reload;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton4;
    QLabel* Image1;

private:
    void Finish(bool wrote);
    TQvDatabase& m_db;
    QString m_conn;
};
