#pragma once
// The customers of the address-book model by record number. Those of a read stay as it
// made them (TCustomerRows, never changed afterwards, so the next read can take over the
// rows that did not change); what changed since is kept beside them.
#include "core/ContactRecords.h"
#include "services/addressbook/ColumnStore.h"

#include <QHash>
#include <QList>
#include <memory>

// A customer of the model: its group, and its record. A read leaves the customer's columns
// in its store; the record is made from them when first asked for (most customers are never
// shown), and from then on it is the one record every node of it refers to.
struct TCustomerSlot {
    int Group = 0;
    qsizetype At = -1; // where its columns are in TCustomerRows::columns; -1 for none
    mutable std::shared_ptr<TCustomerUser> Record;
};

// The customers of one read in record order: record number, group and the place of the
// columns, in arrays of the chunks of a store.
struct TCustomerRows {
    struct TRow {
        qint32 RecordNo;
        qint32 Group;
        qint64 At;
    };
    TColumnStore rows;
    std::vector<qint32> firsts; // the first record number of each chunk of rows
    TColumnStore columns;
    qsizetype count = 0;

    // Adds a row after the last (record numbers rising).
    void Add(int recordNo, int group, qsizetype at);
    const TRow* Find(int recordNo) const;
    // The rows of a chunk of rows.
    const TRow* Begin(size_t chunk) const;
    const TRow* End(size_t chunk) const;
};

class TCustomerTable {
public:
    TCustomerTable() = default;
    explicit TCustomerTable(std::shared_ptr<const TCustomerRows> rows);

    const std::shared_ptr<const TCustomerRows>& Rows() const { return m_rows; }
    qsizetype Size() const { return m_size; }
    // The customer's slot, nullptr when there is none; valid until the next change.
    const TCustomerSlot* Find(int recordNo) const { return Slot(recordNo); }
    TCustomerSlot* Edit(int recordNo) { return Slot(recordNo); }
    int GroupOf(int recordNo) const; // 0 when there is no such customer
    void Insert(int recordNo, TCustomerSlot slot);
    bool Remove(int recordNo);
    // Every customer's record number and group, those of the read first.
    template <class F> void ForEach(F f) const
    {
        if (m_rows)
            for (size_t c = 0; c < m_rows->rows.ChunkCount(); ++c)
                for (const TCustomerRows::TRow* r = m_rows->Begin(c); r != m_rows->End(c); ++r) {
                    auto it = m_changes.constFind(r->RecordNo);
                    if (it == m_changes.cend())
                        f(int(r->RecordNo), int(r->Group));
                    else if (it->Group != Gone)
                        f(int(r->RecordNo), it->Group);
                }
        for (auto it = m_changes.cbegin(); it != m_changes.cend(); ++it)
            if (it->Group != Gone && !(m_rows && m_rows->Find(it.key())))
                f(it.key(), it->Group);
    }
    QList<int> Keys() const;

private:
    // The slot in the changes (a row of the read is copied there first).
    TCustomerSlot* Slot(int recordNo) const;

    static constexpr int Gone = 0; // a removed customer of the read (no customer is at the top)
    std::shared_ptr<const TCustomerRows> m_rows;
    mutable QHash<int, TCustomerSlot> m_changes; // rows of the read taken out to change, and new ones
    qsizetype m_size = 0;
};
