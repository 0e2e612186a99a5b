/*
 * Runs at most one RunHistorySearch at a time on a QThread that m_thread owns, sharing only m_stop
 * with it. The worker posts progress every 64 rows. Unless stopped, it then posts one queued call
 * that waits for the thread, clears m_thread and emits the result on the owner's thread. Stop
 * instead sets m_stop, waits for the thread and discards whatever was posted.
 */
#include "conversations/TalkHistorySearch.h"

#include "core/QvDb.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace {
constexpr qint64 ProgressStep = 64;
}

TTalkHistorySearch::TTalkHistorySearch(QObject* parent) : QObject(parent)
{
    // Registered so that the result can travel through a queued call.
    qRegisterMetaType<THistorySearchResult>();
}

TTalkHistorySearch::~TTalkHistorySearch()
{
    Stop();
}

bool TTalkHistorySearch::Running() const
{
    return m_thread != nullptr;
}

bool TTalkHistorySearch::Start(TQvDatabase* db, const QString& connection, const THistoryQuery& query)
{
    if (Running())
        return false;
    m_thread.reset();
    m_stop = false;
    m_thread.reset(QThread::create([this, db, connection, query] {
        qint64 read = 0;
        THistorySearchResult result = RunHistorySearch(db, connection, query, m_stop, [this, &read] {
            if (++read % ProgressStep == 0)
                QMetaObject::invokeMethod(
                    this, [this, read] { emit progressed(read); }, Qt::QueuedConnection);
        });
        // Closes the database connections this worker thread opened before the thread ends.
        TQvDatabase::CloseThreadConnections();
        if (result.state == THistorySearchResult::Stopped)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                if (m_thread)
                    m_thread->wait();
                m_thread.reset();
                emit progressed(result.rowsRead);
                emit finished(result);
            },
            Qt::QueuedConnection);
    }));
    m_thread->start();
    return true;
}

void TTalkHistorySearch::Stop()
{
    if (!m_thread)
        return;
    m_stop = true;
    m_thread->wait();
    m_thread.reset();
    // What the worker handed over before it saw the request is dropped.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}
