#pragma once
// The Jet-dialect adapter: the SQL texts the program writes in the Jet dialect (iif, isnull,
// cstr, format, dateadd, mid, len, left, now, #dates#, SELECT ... INTO, delete *, double-quoted
// texts, & concatenation, Jet column types and defaults, external sources in brackets) are
// rewritten token by token into SQLite statements. String literals are never touched
// except for their quoting; functions SQLite lacks are registered on every connection
// (RegisterJetFunctions) under names beginning with "jet_".
//
// Outside text never belongs in the SQL text: callers bind it to '?' placeholders.
#include <QString>
#include <QStringList>
#include <vector>

struct sqlite3;
class QDateTime;

namespace jetsql {

// One lexical token of a Jet statement.
struct TToken {
    enum Kind : unsigned char { Space, Word, Number, String, Bracket, Date, Param, Op, Comment };
    Kind kind = Op;
    QString text; // the text written out (already rewritten for strings and dates)
    QString
        value; // String: the unquoted value; Bracket: the name inside; Date: inside the #; Word: lower case
    QString prefix, suffix; // text written before / after the token by the rewriter
};

std::vector<TToken> Tokenize(const QString& sql);

// A table of an outside file named the Jet way: "[Text;Database=/tmp/].[t.txt]",
// "[Excel 8.0;HDR=NO;IMEX=1;Database=/x/a.xls].[Sheet1$]" or "[/x/old.mdb].[用户表]".
struct TExternalRef {
    QString raw; // the first bracket's text, as written
    QString
        provider; // "Text", "Excel 8.0", "Html IMPORT", "dBase 5.0", "Paradox 7.X"; empty for an .mdb file
    QString database;    // the value of Database= (or the .mdb path)
    QStringList options; // the other "key=value" items of the first bracket, as written
    QString table;       // the name inside the second bracket
    QString alias;       // the temporary table that stands for it in the translated statement
};
// True when the text inside a first bracket names an outside source rather than a schema.
bool IsExternalSourceText(const QString& bracketText);
TExternalRef ParseExternalRef(const QString& first, const QString& table);

// One step of a translated statement.
struct TStep {
    enum Kind { Sql, PatchDefault } kind = Sql;
    QString sql;    // Sql: one or more SQLite statements
    QString table;  // PatchDefault: the table whose stored CREATE text is changed
    QString oldDef; // PatchDefault: the column definition as added
    QString newDef; // PatchDefault: the definition it becomes (the real default)
};

struct TTranslation {
    std::vector<TStep> steps;          // empty: the statement has no effect on SQLite (e.g. ALTER COLUMN)
    std::vector<TExternalRef> sources; // outside tables read by the statement (load before running)
    std::vector<TExternalRef> targets; // SELECT ... INTO an outside table (store after running)
    QString countTable;                // SELECT ... INTO: the rows of this table are the rows affected
    QString error;                     // set when the text cannot be translated
};

// Translates one Jet statement (a whole text, as ExecSQL receives it).
TTranslation Translate(const QString& jetSql);
// The same through a process-wide cache of recent texts (thread-safe).
TTranslation TranslateCached(const QString& jetSql);
// Translates a Jet expression (as used in a default or a set clause) into an SQLite expression.
QString TranslateExpression(const QString& jetExpr);

// The SQLite column definition of a Jet column (name, type, null rule, default expression).
struct TColumnSql {
    QString definition; // full SQLite definition as it should stand in CREATE TABLE
    QString type;       // SQLite declared type ("VARCHAR(50)", "TEXT", "DATETIME TEXT", ...)
    bool autoIncrement = false;
    bool notNull = false;
    bool constantDefault = true; // false: the default calls a function (now, dateadd, ...)
    QString defaultSql;          // SQLite default expression, empty without default
    QString defaultValueSql;     // the same as a plain expression for UPDATE ... SET
};
// The declared SQLite type for a Jet type ("varchar(50)", "memo", "datetime", "IMAGE" ...).
QString MapJetType(const QString& jetType, bool* isText = nullptr, bool* isAuto = nullptr);

// Registers the jet_* functions on a connection. Returns false when SQLite refuses one.
bool RegisterJetFunctions(sqlite3* db);

// Text of a date-time as the databases store it: "yyyy-mm-dd hh:nn:ss".
QString DateTimeText(const QDateTime& value);

} // namespace jetsql
