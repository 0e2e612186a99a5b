#pragma once
// Hands work to the thread an object lives on, without waiting.
#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

// A QObject whose thread runs the work posted to it, in posting order. The work passes
// through a standard mutex, so whatever the poster wrote before posting is visible to the
// work (also to the thread sanitizer, which does not see through Qt's own event queue); the
// wake-up itself carries no data of ours.
class TThreadMailbox : public QObject {
    Q_OBJECT
public:
    explicit TThreadMailbox(QObject* parent = nullptr) : QObject(parent) {}
    // Queues fn for this object's thread and returns at once. Work still queued when the
    // object is destroyed is dropped.
    void Post(std::function<void()> fn);
    // Runs fn on this object's thread and waits until it has returned; runs it at once when
    // called on that thread. The thread must be running its event loop.
    void RunAndWait(const std::function<void()>& fn);

private slots:
    void Drain();

private:
    std::mutex m_lock;
    std::deque<std::function<void()>> m_items;
};
