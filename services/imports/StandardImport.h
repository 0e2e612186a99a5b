#pragma once
// The import of a file in the standard layout (a column of mobile numbers, usually under a
// header row naming the columns): load the rows, stage them in the nineteen standard columns,
// check them (the report lists every row left out and why), and write the rest, one group at a
// time. A plain object: the import window shows its steps, a test drives it directly.
#include "services/imports/ImportWriter.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

class TQvDatabase;

class TStandardImport {
public:
    // The staged columns, in their order.
    static const QStringList& Columns();
    static inline const QString NoData = QStringLiteral("错误:没有发现有效的数据(01).");
    static inline const QString BadWorkbook =
        QStringLiteral("请确定要导入的文件中包含用户资料信息并且格式正确.");

    TStandardImport(TQvDatabase& db, QString connection);

    // Steps 1 and 2: reads the file (a workbook by an extension starting ".xls", else text) and
    // stages its rows. False with the message to show when there is nothing to import;
    // boxMessage receives the text of a message box the user should see first, if any.
    bool Load(const QString& path, QString* message, QString* boxMessage = nullptr);
    // The reading half of Load, without the database: any thread may run it (cancel stops it).
    // False when the file gives no rows to stage; boxMessage as for Load.
    static bool ReadRows(const QString& path, std::vector<QStringList>& rows, QString* boxMessage = nullptr,
                         const std::atomic<bool>* cancel = nullptr);
    // The staging half of Load: false with the message to show when the rows hold nothing to import.
    bool LoadRows(const std::vector<QStringList>& rows, QString* message);
    // Stages rows given directly (what Load does after reading): the first row may be a header.
    bool Stage(const std::vector<QStringList>& rows);
    // Step 3: repairs dates, drops every row that must not be imported into the report.
    void Validate();
    // Step 4: writes the rows left, one transaction per group.
    TImportResult Commit();

    int Copied() const { return m_copied; }
    int Valid() const { return int(m_rows.size()); }
    const std::vector<TImportSkip>& Report() const { return m_report; }
    const std::vector<QStringList>& Staged() const { return m_rows; }

private:
    TQvDatabase& m_db;
    QString m_conn;
    std::vector<QStringList> m_rows;
    std::vector<TImportSkip> m_report;
    int m_copied = 0;
    int m_filtered = 0;
};

namespace importrules {
// The mobile-number rule of the standard import: 11 digits starting "1", or 11–12 digits
// starting "0".
bool IsImportableMobile(const QString& mobile);
// A date written y-m-d, y/m/d or y.m.d (two- or four-digit year, a time may follow) as
// "yyyy-MM-dd" (with " hh:mm:ss" when a time was given); empty when it is no date.
QString NormalizeDate(const QString& text);
} // namespace importrules
