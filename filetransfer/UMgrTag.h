#pragma once
// One-byte tags: namespace 1 for transfers, 2 for wait items. Tags of a namespace are handed
// out in turn (one starting point shared by all namespaces), 0 never.
#include <QMutex>
#include <QSet>

namespace transfer {

constexpr int kTagTransfer = 1;
constexpr int kTagWait = 2;

class TTagManager {
public:
    // A free tag of 1-255; throws std::runtime_error("Getting Valid Tag Fail") when none.
    quint8 GetValidTag(int ns);
    void ReleaseTag(int ns, quint8 tag);
    quint8 LastTag() const;
    void SetLastTag(quint8 tag); // for tests

private:
    mutable QMutex m_lock;
    QSet<int> m_used; // ns << 8 | tag
    quint8 m_last = 0;
};

} // namespace transfer
