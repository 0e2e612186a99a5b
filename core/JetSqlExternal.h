#pragma once
// Outside tables in Jet's bracket form ("[Text;Database=/tmp/].[t.txt]", "[Excel 8.0;...].[Sheet1$]",
// "[/x/old.mdb].[用户表]", "[Html IMPORT;...]", "[dBase 5.0;...]", "[Paradox 7.X;...]"). SQLite
// has no such drivers: a reader registers here and the database object asks it to load the
// table's rows before a statement runs (FROM) or to write them after it (SELECT ... INTO).
// The rows travel as plain values; every cell a reader gives should be text, as Jet's
// text-file driver would give it when told so, so that no leading zero is lost.
#include "core/JetSql.h"

#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace jetsql {

struct TExternalTable {
    QStringList columns;
    std::vector<QVariantList> rows;
};

class TExternalSource {
public:
    virtual ~TExternalSource() = default;
    // True when this reader handles the source (decided by provider, database, table).
    virtual bool Accepts(const TExternalRef& ref) const = 0;
    // Reads the table. False with an error text when it cannot.
    virtual bool Load(const TExternalRef& ref, TExternalTable& table, QString* error) = 0;
    // Writes the table (SELECT ... INTO). The default refuses.
    virtual bool Store(const TExternalRef& ref, const TExternalTable& table, QString* error);
};

// Readers are asked in the order of registration; the first that accepts a source serves it.
void RegisterExternalSource(std::shared_ptr<TExternalSource> source);
void UnregisterExternalSource(const std::shared_ptr<TExternalSource>& source);
std::shared_ptr<TExternalSource> FindExternalSource(const TExternalRef& ref);

} // namespace jetsql
