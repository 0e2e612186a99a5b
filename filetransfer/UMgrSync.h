#pragma once
// Hands data from worker threads to the thread that created the synchroniser (the main
// thread): producers call AddData and Wakeup from any thread; the items are delivered in
// order on the owning thread, each freed after delivery.
//
// At most 5000 items wait; beyond that an item is freed at once without delivery, unless it
// was added as one that must arrive. A kind can be coalesced: a new item of that kind
// replaces one still waiting, and items of it are delivered at most once per interval (the
// newest values win; a later item of another kind flushes it first).
#include <QEvent>
#include <QMutex>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace transfer {

struct TSyncPayload {
    virtual ~TSyncPayload() = default;
};

class TDataSynchronizer : public QObject {
public:
    static constexpr int kMaxPending = 5000;
    static const QEvent::Type SyncEvent;

    explicit TDataSynchronizer(QObject* parent = nullptr);
    ~TDataSynchronizer() override;

    // Runs on the owning thread for each item; an exception skips the rest of the batch
    // (all items of the batch are still freed).
    std::function<void(TSyncPayload&, int kind)> OnSyncData;
    // Runs just before an item is freed (delivered or not).
    std::function<void(TSyncPayload&, int kind)> OnFreeData;

    // False when the item was freed at once (queue full).
    bool AddData(std::unique_ptr<TSyncPayload> data, int kind, bool mustArrive = false);
    // Coalesces items of kind: the last waiting one of that kind, if any, is given to update
    // (true) instead of adding; delivery of the kind is spaced by intervalMs.
    void SetCoalesced(int kind, int intervalMs);
    bool UpdatePending(int kind, const std::function<void(TSyncPayload&)>& update);
    void Wakeup();
    int PendingCount() const;
    // Delivers what is waiting now (what the wake-up event does).
    void Drain();

protected:
    bool event(QEvent* e) override;

private:
    struct Item {
        std::unique_ptr<TSyncPayload> data;
        int kind = 0;
    };
    void freeItem(Item& item);

    mutable QMutex m_lock;
    std::vector<Item> m_items;
    std::atomic<bool> m_wakePending{false};
    bool m_draining = false;
    int m_coalescedKind = -1;
    int m_coalesceMs = 0;
    qint64 m_lastCoalescedDelivery = -1'000'000;
    QTimer m_holdTimer;
};

} // namespace transfer
