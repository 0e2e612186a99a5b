#include "core/TurnBatch.h"

#include "core/QvDb.h"
#include "core/QvDb_conn.h"
#include "core/WriteLog.h"
#include "platform/MainThread.h"
#include "platform/NetworkEvent.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>
#include <vector>

namespace turnbatch {

namespace {

// Main thread only.
struct TState {
    QStringList files;                            // files with the turn's savepoint open
    std::vector<std::function<void(bool)>> after; // waiting for the commit
    bool queued = false;                          // the end-of-turn commit is queued
    bool routineAdded = false;
    QString error; // why the last commit failed
};

TState& State()
{
    static TState state;
    return state;
}

void QueueCommit()
{
    TState& s = State();
    if (s.queued)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    s.queued = true;
    if (!s.routineAdded) {
        s.routineAdded = true;
        qAddPostRoutine(&Commit); // rows of the last turn are not lost when the program ends
    }
    // Posted now, it runs after every event already queued for this turn.
    QMetaObject::invokeMethod(
        app,
        [] {
            State().queued = false;
            Commit();
        },
        Qt::QueuedConnection);
}

} // namespace

void Join(const QString& connection)
{
    if (!mainthread::IsMainThread() || !QCoreApplication::instance())
        return;
    const QString path = TQvDatabase::PathOfConnection(connection);
    TState& s = State();
    if (path.isEmpty() || s.files.contains(path))
        return;
    QString error;
    auto c = qvdb::TDbConnection::ForThread(path, false, &error);
    if (!c || !c->run("SAVEPOINT qv_turn", &error)) {
        AppLog().Add(QStringLiteral("批量事务无法开始: ") + error);
        return;
    }
    s.files << path;
    QueueCommit();
}

void AfterCommit(std::function<void(bool committed)> fn)
{
    if (!fn)
        return;
    TState& s = State();
    if (!mainthread::IsMainThread() || s.files.isEmpty()) {
        fn(true);
        return;
    }
    s.after.push_back(std::move(fn));
    QueueCommit();
}

void Commit()
{
    if (!mainthread::IsMainThread())
        return;
    TState& s = State();
    const QStringList files = std::exchange(s.files, {});
    bool committed = true;
    s.error.clear();
    for (const QString& path : files) {
        QString error;
        auto c = qvdb::TDbConnection::ForThread(path, false, &error);
        if (c && c->run("RELEASE qv_turn", &error))
            continue;
        // The rows of the turn are not stored: the log says so, and what waited hears it (a
        // push stays unacknowledged, to be delivered again; its line is to be stored then).
        committed = false;
        s.error = error;
        AppLog().Add(QStringLiteral("批量事务提交失败: ") + error);
        if (c && c->run("ROLLBACK TO qv_turn"))
            c->run("RELEASE qv_turn");
    }
    // What waits may store rows of its own: those open the next turn's transaction.
    const std::vector<std::function<void(bool)>> after = std::exchange(s.after, {});
    for (const auto& fn : after)
        fn(committed);
}

bool Open()
{
    return mainthread::IsMainThread() && !State().files.isEmpty();
}

QString CommitError()
{
    return mainthread::IsMainThread() ? State().error : QString();
}

} // namespace turnbatch

TTurnCall::TTurnCall(QObject* context, std::function<void()> fn) : m_context(context), m_fn(std::move(fn)) {}

void TTurnCall::Request()
{
    if (!networkevent::Handling() || !mainthread::IsMainThread()) {
        m_pending = true;
        Flush();
        return;
    }
    if (m_pending || !m_context)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        m_context.data(),
        [this, round = m_round] {
            if (round == m_round)
                Flush();
        },
        Qt::QueuedConnection);
}

void TTurnCall::Flush()
{
    if (!m_pending)
        return;
    m_pending = false;
    ++m_round;
    if (m_fn)
        m_fn();
}
