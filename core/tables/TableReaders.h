#pragma once
// The reader of each kind of file (see Tables.h for what they share).
#include "core/tables/Tables.h"

#include <QByteArray>
#include <QChar>

namespace tables {

#define TAVIMO_TABLE_READER(Name)                                                                            \
    class Name : public TTableReader {                                                                       \
    public:                                                                                                  \
        TKind Kind() const override;                                                                         \
        bool Accepts(const QString& path) const override;                                                    \
        bool TableNames(const QString& path, QStringList& names, QString* error) override;                   \
        bool Read(const QString& path, const QString& table, TTable& out, QString* error) override;          \
        QString PreferredTable(const QString& path) const override;                                          \
    }

TAVIMO_TABLE_READER(TTextReader);    // .txt .csv .tab (the folder's text files are its tables)
TAVIMO_TABLE_READER(TXlsReader);     // .xls through FreeXL
TAVIMO_TABLE_READER(THtmlReader);    // .htm .html through libxml2's HTML parser
TAVIMO_TABLE_READER(TDbfReader);     // .dbf, our own bounded reader (the folder's tables)
TAVIMO_TABLE_READER(TMdbReader);     // .mdb through mdbtools, read only
TAVIMO_TABLE_READER(TParadoxReader); // .db through pxlib (the folder's tables)

#undef TAVIMO_TABLE_READER

// .xlsx through libzip and an XML stream reader; a whole workbook is read from one opening of
// its package, each part once.
class TXlsxReader : public TTableReader {
public:
    TKind Kind() const override;
    bool Accepts(const QString& path) const override;
    bool TableNames(const QString& path, QStringList& names, QString* error) override;
    bool Read(const QString& path, const QString& table, TTable& out, QString* error) override;
    QString PreferredTable(const QString& path) const override;
    bool ReadEach(const QString& path, const std::function<bool(const QString&, TTable&)>& visit,
                  QString* error) override;
};

// Splits delimited text into rows (text and the dBase-free kinds share it).
bool ParseDelimited(const QString& text, QChar separator, const TLimits& limits, TTable& out, QString* error);

// Reads a dBase table from its bytes.
bool ParseDbf(const QByteArray& bytes, const TLimits& limits, TTable& out, QString* error);

} // namespace tables
