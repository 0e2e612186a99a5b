#pragma once
// Work that a burst of network events would repeat for every event is done once per turn of
// the main thread's event loop, after the events queued for that turn have run.
//
// Rows the main thread stores while it handles one turn's events share one transaction per
// database file, committed at the end of the turn; what must wait until its row is committed
// (a push's acknowledgement: once acknowledged, the server never delivers the push again) runs
// right after that commit. Off the main thread nothing is batched: rows commit one by one and
// AfterCommit runs at once.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace turnbatch {

// Makes the turn's transaction on this connection's file open (main thread only).
void Join(const QString& connection);
// Runs fn once the rows stored so far in this turn are committed (committed true), or once their
// commit has failed and they are lost (false): at once, with true, when there are none.
void AfterCommit(std::function<void(bool committed)> fn);
// Commits the turn's transactions now and runs what waited for them (before a connection of
// the file closes, or when the program ends).
void Commit();
// Whether a transaction of the turn is open.
bool Open();
// Why the last commit failed (empty when it did not): for what waited for it to tell.
QString CommitError();

} // namespace turnbatch

// A call asked for by the handlers of network events runs once per turn, after the events
// queued for that turn (one title, one sound, one repaint for a burst of lines instead of one
// per line); asked for anywhere else, it runs at once. It lives as long as its context object
// (a member of it, or a child): once the context is gone, nothing runs.
class TTurnCall {
public:
    TTurnCall(QObject* context, std::function<void()> fn);
    void Request();
    // Runs the call now when one is asked for (before something reads what it updates).
    void Flush();
    bool Pending() const { return m_pending; }

private:
    QPointer<QObject> m_context;
    std::function<void()> m_fn;
    bool m_pending = false;
    quint64 m_round = 0; // the queued call of an earlier round that Flush ran does nothing
};
