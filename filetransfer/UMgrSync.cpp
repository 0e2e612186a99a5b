/*
 * Queues payloads from any thread under a mutex and delivers them on the thread this object lives
 * in. Wakeup posts one Qt event at a time, and that event or the hold timer runs Drain. Drain
 * swaps the whole queue out under the lock and calls back outside it, so producers can keep adding
 * while callbacks run. The last item of the coalesced kind may be held back by the timer.
 */
#include "filetransfer/UMgrSync.h"

#include <chrono>

#include <QCoreApplication>

namespace transfer {

namespace {
// Display pacing runs on real time, whatever clock the protocol timers use.
qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

const QEvent::Type TDataSynchronizer::SyncEvent = QEvent::Type(QEvent::registerEventType());

TDataSynchronizer::TDataSynchronizer(QObject* parent) : QObject(parent)
{
    m_holdTimer.setSingleShot(true);
    connect(&m_holdTimer, &QTimer::timeout, this, &TDataSynchronizer::Drain);
}

TDataSynchronizer::~TDataSynchronizer()
{
    QMutexLocker lock(&m_lock);
    for (Item& item : m_items)
        freeItem(item);
    m_items.clear();
}

void TDataSynchronizer::freeItem(Item& item)
{
    if (OnFreeData && item.data) {
        try {
            OnFreeData(*item.data, item.kind);
        } catch (...) {
        }
    }
    item.data.reset();
}

bool TDataSynchronizer::AddData(std::unique_ptr<TSyncPayload> data, int kind, bool mustArrive)
{
    QMutexLocker lock(&m_lock);
    Item item{std::move(data), kind};
    // Only droppable items are refused at the cap; must-arrive items always join the queue.
    if (!mustArrive && int(m_items.size()) >= kMaxPending) {
        freeItem(item);
        return false;
    }
    m_items.push_back(std::move(item));
    return true;
}

void TDataSynchronizer::SetCoalesced(int kind, int intervalMs)
{
    QMutexLocker lock(&m_lock);
    m_coalescedKind = kind;
    m_coalesceMs = intervalMs;
}

bool TDataSynchronizer::UpdatePending(int kind, const std::function<void(TSyncPayload&)>& update)
{
    QMutexLocker lock(&m_lock);
    // Only the newest item is checked. If an item of another kind came after it, the caller adds a
    // new one instead.
    if (m_items.empty() || m_items.back().kind != kind)
        return false;
    update(*m_items.back().data);
    return true;
}

void TDataSynchronizer::Wakeup()
{
    // Only the first Wakeup since the last event posts one. event clears the flag before Drain, so
    // a Wakeup during a drain posts again.
    if (!m_wakePending.exchange(true))
        QCoreApplication::postEvent(this, new QEvent(SyncEvent));
}

int TDataSynchronizer::PendingCount() const
{
    QMutexLocker lock(&m_lock);
    return int(m_items.size());
}

bool TDataSynchronizer::event(QEvent* e)
{
    if (e->type() != SyncEvent)
        return QObject::event(e);
    m_wakePending = false;
    Drain();
    return true;
}

void TDataSynchronizer::Drain()
{
    // A Drain started from inside a callback returns at once, and the outer Drain keeps delivering
    // in order.
    if (m_draining)
        return;
    m_draining = true;
    std::vector<Item> batch;
    {
        QMutexLocker lock(&m_lock);
        batch.swap(m_items);
        // A coalesced item at the very end that comes too soon after the last one waits.
        if (!batch.empty() && batch.back().kind == m_coalescedKind) {
            // For example, with a 50 ms interval, a last delivery at 1000 and now at 1020, the
            // wait is 30. The item goes back into the queue and the timer drains it 30 ms later.
            const qint64 wait = m_lastCoalescedDelivery + m_coalesceMs - steadyMs();
            if (wait > 0) {
                m_items.push_back(std::move(batch.back()));
                batch.pop_back();
                m_holdTimer.start(int(wait)); // Drain runs on the owning thread
            }
        }
    }
    size_t i = 0;
    try {
        for (; i < batch.size(); ++i) {
            if (batch[i].kind == m_coalescedKind)
                m_lastCoalescedDelivery = steadyMs();
            if (OnSyncData && batch[i].data)
                OnSyncData(*batch[i].data, batch[i].kind);
        }
    } catch (...) {
    }
    // Every item of the batch is freed here, including those skipped after an exception.
    for (auto it = batch.rbegin(); it != batch.rend(); ++it)
        freeItem(*it);
    m_draining = false;
}

} // namespace transfer
