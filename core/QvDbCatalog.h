#pragma once
// The column tables of every local table: for each column its name, Jet type, null rule
// and default expression, in the order of the create statement; the indexes; the first rows.
#include <QString>
#include <QStringList>
#include <vector>

struct TQvColumn {
    QString name;
    QString type;        // Jet type: "autoincrement(1,1)", "varchar(50)", "memo", "datetime", ...
    QString nullRule;    // "primary key", "not null", "null" or empty
    QString defaultExpr; // Jet expression, empty for none
};
using TQvColumnTable = std::vector<TQvColumn>;

struct TQvIndex {
    QString name;   // named after its field
    QString fields; // field list
};
using TQvIndexTable = std::vector<TQvIndex>;

enum class TQvDbKind { User, Log, Shared };

struct TQvTableDef {
    QString name;
    TQvDbKind db = TQvDbKind::User;
    TQvColumnTable columns;
    TQvIndexTable indexes;
    QString firstRows;     // a batch (one statement a line) run after the table is created
    bool upgraded = false; // missing columns are added by the structure upgrade
};

// Every table, log tables first and then the per-account ones, each group in creation order,
// then the two tables of the shared phrase database.
const std::vector<TQvTableDef>& QvTableCatalog();
const TQvTableDef* FindQvTable(const QString& name);
// Names of the tables of one database, in creation order.
QStringList QvTableNames(TQvDbKind db);

// Names the import gives its staging tables ("yyyymmddhhnnss_temp1", "yyyymmddhhnnsszzz_temp0"):
// the tables the structure build drops from the per-account database.
bool IsImportScratchTable(const QString& name);
