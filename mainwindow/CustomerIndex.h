#pragma once
// The address-book customers (table 用户表) as the quick search reads them: record number,
// name, mobile, phone and unit of every row, in table order, held in memory so that a
// keystroke looks through them without a pass of the database.
//
// The index is read once and read again only when the database changed: the thread's
// connection reports a new data version whenever another connection committed, counts the
// rows it changed itself, and a mark left in its own temp schema tells a reopened
// connection (the file was replaced) from the one that read the rows. Used from one thread
// at a time (the search's worker).
#include <QList>
#include <QString>
#include <atomic>
#include <string>
#include <vector>

class TQvDatabase;
struct TSearchLine;

class TCustomerIndex {
public:
    // Reads the table again when it may have changed since the last reading. False when it
    // cannot be read (logged) or stop was raised meanwhile; the index is then empty.
    bool Refresh(TQvDatabase& db, const QString& connection, const std::atomic<bool>& stop);

    // The customer lines for the text, appended until there are max lines: a customer whose
    // name or unit holds the text lists its long numbers (over eight characters), else the
    // numbers that begin with the text. Returns false when stop was raised meanwhile.
    bool Match(const QString& text, QList<TSearchLine>& lines, int max, const std::atomic<bool>& stop) const;

private:
    // One field of every row: the values as UTF-8 one after another, row r at
    // [starts[r], starts[r + 1]).
    struct Column {
        std::string bytes;
        std::vector<qsizetype> starts{0};
        void Append(const char* data, qsizetype size);
        void Reset();
        // Values that are no valid UTF-8 replaced by what QString::fromUtf8 makes of them.
        void Repair();
        QString At(qsizetype row) const;
        const char* Begin(qsizetype row) const { return bytes.data() + starts[row]; }
        qsizetype Size(qsizetype row) const { return starts[row + 1] - starts[row]; }
        // The first row from `from` on whose value holds needle; the row count when none.
        qsizetype NextHolding(qsizetype from, QByteArrayView needle) const;
    };
    enum Field { Id, Name, Mobile, Phone, Unit, Fields };
    enum : quint8 { LongMobile = 1, LongPhone = 2 };

    void Clear(); // no rows; the memory stays for the next reading

    Column m_columns[Fields];
    std::vector<quint8> m_long; // LongMobile | LongPhone per row
    qsizetype m_rows = 0;
    bool m_loaded = false;
    qint64 m_version = 0; // the data version the rows were read at
    qint64 m_changes = 0; // the rows the connection itself had changed by then
    int m_mark = 0;       // the temp-schema mark of the connection that read them
};
