#pragma once
// The pairing of the import wizard without its window: the source columns still free, the
// address-book columns still free, the pairs made (each with a sample from the preview), the
// automatic match of the mobile and name columns, and what a pair list hands to the import.
#include <QString>
#include <QStringList>
#include <vector>

class TQvFieldsAdmin;
class TTableImport;

struct TImportPair {
    QString caption; // "OK" or the warning
    QString source;
    QString target;
    QString sample;
};

// The kinds of source the wizard's file dialog offers, in its filter's order (1 to 6).
struct TImportSourceKind {
    static inline const QString Filter = QStringLiteral(
        "Excel文件(*.xls)|*.xls;*.xlsx|文本文件(*.txt;*.csv;*.tab)|*.txt;*.csv;*.tab|Access文件(*.mdb)|*.mdb|"
        "dBase文件(*.dbf)|*.dbf|Html表格文件(*.html;*.html)|*.htm;*.html|Paradox(*.db)|*.db");
    // The connection string of a file chosen with filter entry kind, and the table it
    // preselects (empty: the first).
    static QString ConnectionString(int kind, const QString& path);
    static QString PreselectedTable(int kind, const QString& path);
};

class TImportPairing {
public:
    static inline const QString Ok = QStringLiteral("OK");
    static inline const QString NotMobile = QStringLiteral("源列也许不是手机");
    static inline const QString NoSample = QStringLiteral("没有样本数据可供分析");
    static inline const QString Mobile = QStringLiteral("手机");
    static inline const QString Name = QStringLiteral("姓名");
    static inline const QString Group = QStringLiteral("组别");

    // The address-book columns by caption, then 组别.
    void SetTargets(const QStringList& captions);
    // A new table: its columns and the preview rows. Pairs made so far are undone.
    void SetSource(const QStringList& columns, const std::vector<QStringList>& preview);
    // Pairs a free source column with a free target; the index of the new pair, or -1.
    int Pair(const QString& source, const QString& target);
    // Undoes a pair: its source and target go back to the end of their lists.
    void Unpair(int index);
    // Pairs each column named like a free address-book column (a table's heading) with it, then
    // the first column holding a mobile number with 手机 and the first holding a Chinese name
    // with 姓名, when these are still free. False with the message when the preview is empty.
    bool AutoMatch(QString* message = nullptr);
    // Fills the import: pairs (captions turned into column names by the catalogue) and the
    // free source columns.
    void AssignTo(TTableImport& import, const TQvFieldsAdmin* fields) const;

    QStringList SourceFree; // "源数据列"
    QStringList TargetFree; // "目标数据列"
    std::vector<TImportPair> Pairs;
    QStringList Columns;
    std::vector<QStringList> Preview;
};
