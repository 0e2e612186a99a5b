#pragma once
// The import of one outside table with paired columns (what the import wizard prepares): each
// pair names a source column and the column of 用户表 it fills, or 组别 for a column of group
// names; source columns left unpaired are gathered into 备注. With a group column the rows go
// to groups of those names (found by name or made at the top level); without one they go to a
// new group named after the file. Rows are checked, written one group per transaction, and the
// result says what was left out and why.
#include "core/tables/Tables.h"
#include "services/imports/ImportWriter.h"

#include <QString>
#include <QStringList>
#include <vector>

class TQvDatabase;

struct TColumnPair {
    QString source;
    QString target; // a column of 用户表, or 组别
};

class TTableImport {
public:
    static inline const QString GroupTarget = QStringLiteral("组别");
    static inline const QString UnknownTarget = QStringLiteral("无法导入到列: %1");
    static inline const QString NoMobilePair = QStringLiteral("没有配对的手机列.");
    static constexpr int GroupNameChars = 50;

    TTableImport(TQvDatabase& db, QString connection);

    QString SourceFile;
    QString Table; // an entry of the source's own table list
    std::vector<TColumnPair> Pairs;
    QStringList Unpaired; // source columns gathered into 备注, in this order

    // Reads the table and imports it.
    TImportResult Execute();
    // Imports rows already read (the columns name the source columns).
    TImportResult Run(const tables::TTable& table);

private:
    TQvDatabase& m_db;
    QString m_conn;
};
