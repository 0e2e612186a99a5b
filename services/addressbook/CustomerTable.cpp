// The address book's customers by record number (CustomerTable.h).
#include "services/addressbook/CustomerTable.h"

#include <algorithm>
#include <new>

// Precondition: recordNo is higher than every row added before, or Find's binary searches fail.
void TCustomerRows::Add(int recordNo, int group, qsizetype at)
{
    qsizetype place = 0;
    char* p = rows.Append(sizeof(TRow), &place);
    new (p) TRow{recordNo, group, at};
    // Append never splits a piece, so offset 0 means the row opened a new chunk. firsts then gets
    // one sorted entry per chunk.
    if ((place & 0xffffffff) == 0)
        firsts.push_back(recordNo);
    ++count;
}

const TCustomerRows::TRow* TCustomerRows::Begin(size_t chunk) const
{
    // The rows were made with placement new, so the pointer is laundered before it is read as
    // TRow.
    return std::launder(reinterpret_cast<const TRow*>(rows.Chunk(chunk).data()));
}

const TCustomerRows::TRow* TCustomerRows::End(size_t chunk) const
{
    return Begin(chunk) + rows.Chunk(chunk).size() / qsizetype(sizeof(TRow));
}

const TCustomerRows::TRow* TCustomerRows::Find(int recordNo) const
{
    // Only the last chunk whose first number is not above recordNo can hold it. Example: firsts
    // {1, 500, 1200} and 700 select chunk 1; 0 finds no chunk.
    const auto after = std::upper_bound(firsts.begin(), firsts.end(), recordNo);
    if (after == firsts.begin())
        return nullptr;
    const size_t chunk = size_t(after - firsts.begin() - 1);
    const TRow* end = End(chunk);
    const TRow* r = std::lower_bound(Begin(chunk), end, recordNo,
                                     [](const TRow& row, int n) { return row.RecordNo < n; });
    return r != end && r->RecordNo == recordNo ? r : nullptr;
}

TCustomerTable::TCustomerTable(std::shared_ptr<const TCustomerRows> rows)
    : m_rows(std::move(rows)), m_size(m_rows ? m_rows->count : 0)
{
}

TCustomerSlot* TCustomerTable::Slot(int recordNo) const
{
    // A changed entry overrides the read's row, and a Gone entry hides that row.
    auto it = m_changes.find(recordNo);
    if (it != m_changes.end())
        return it->Group == Gone ? nullptr : &*it;
    const TCustomerRows::TRow* r = m_rows ? m_rows->Find(recordNo) : nullptr;
    if (!r)
        return nullptr;
    // The read's row is copied into the changes so the slot can be edited and keep its Record. A
    // later insert may move it, so the pointer lasts only until the next change.
    return &*m_changes.insert(recordNo, {int(r->Group), qsizetype(r->At), nullptr});
}

int TCustomerTable::GroupOf(int recordNo) const
{
    auto it = m_changes.constFind(recordNo);
    if (it != m_changes.cend())
        return it->Group;
    const TCustomerRows::TRow* r = m_rows ? m_rows->Find(recordNo) : nullptr;
    return r ? int(r->Group) : 0;
}

void TCustomerTable::Insert(int recordNo, TCustomerSlot slot)
{
    // Counts only a new customer, so replacing one keeps the size. This depends on no customer
    // having group 0.
    if (!GroupOf(recordNo))
        ++m_size;
    m_changes.insert(recordNo, std::move(slot));
}

bool TCustomerTable::Remove(int recordNo)
{
    if (!GroupOf(recordNo))
        return false;
    --m_size;
    // A row of the read is hidden by a Gone entry; a customer added since the read is simply
    // erased.
    if (m_rows && m_rows->Find(recordNo))
        m_changes.insert(recordNo, {Gone, -1, nullptr});
    else
        m_changes.remove(recordNo);
    return true;
}

QList<int> TCustomerTable::Keys() const
{
    QList<int> keys;
    // ForEach visits every live customer once, so m_size is the exact length.
    keys.reserve(m_size);
    ForEach([&keys](int recordNo, int) { keys.append(recordNo); });
    return keys;
}
