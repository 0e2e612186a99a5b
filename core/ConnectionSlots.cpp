/*
 * Counts slots under one mutex: a total count, plus a per-address count in a hash.
 */
#include "core/ConnectionSlots.h"

bool TConnectionSlots::Take(const QString& address)
{
    std::lock_guard lock(m_lock);
    // operator[] inserts a zero entry for a new address.
    int& mine = m_byAddress[address];
    if (m_count >= m_total || mine >= m_perAddress) {
        // Drops the entry just inserted, so refused addresses leave nothing behind in the hash.
        if (mine == 0)
            m_byAddress.remove(address);
        return false;
    }
    ++mine;
    ++m_count;
    return true;
}

void TConnectionSlots::Give(const QString& address)
{
    std::lock_guard lock(m_lock);
    auto it = m_byAddress.find(address);
    // Giving back a slot for an address that holds none changes nothing.
    if (it == m_byAddress.end())
        return;
    --m_count;
    if (--it.value() <= 0)
        m_byAddress.erase(it);
}

int TConnectionSlots::Count() const
{
    std::lock_guard lock(m_lock);
    return m_count;
}
