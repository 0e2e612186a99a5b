/*
 * Hands out one-byte tags per namespace under a mutex, recording each live tag as ns << 8 | tag in
 * m_used until ReleaseTag removes it.
 */
#include "filetransfer/UMgrTag.h"

#include <stdexcept>

namespace transfer {

quint8 TTagManager::GetValidTag(int ns)
{
    QMutexLocker lock(&m_lock);
    int found = 0;
    // The search wraps around: first m_last+1..255, then 1..m_last. For example, with m_last 254
    // and 255 taken, 1 is tried next. found stays 0 for none, since 0 is never a tag.
    for (int t = m_last + 1; t <= 255 && !found; ++t)
        if (!m_used.contains(ns << 8 | t))
            found = t;
    for (int t = 1; t <= m_last && !found; ++t)
        if (!m_used.contains(ns << 8 | t))
            found = t;
    if (!found)
        throw std::runtime_error("Getting Valid Tag Fail");
    m_last = quint8(found);
    m_used.insert(ns << 8 | found);
    return quint8(found);
}

void TTagManager::ReleaseTag(int ns, quint8 tag)
{
    QMutexLocker lock(&m_lock);
    m_used.remove(ns << 8 | tag);
}

quint8 TTagManager::LastTag() const
{
    QMutexLocker lock(&m_lock);
    return m_last;
}

void TTagManager::SetLastTag(quint8 tag)
{
    QMutexLocker lock(&m_lock);
    m_last = tag;
}

} // namespace transfer
