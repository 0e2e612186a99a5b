#pragma once
// A history search on a worker thread of its own (with its own connection to the log
// database). Progress and the end reach the owner's thread as signals; Stop asks the
// worker to end before its next row and waits for it. Destroying the job stops it.
#include "conversations/TalkHistory.h"

#include <QObject>
#include <memory>

class QThread;

class TTalkHistorySearch : public QObject {
    Q_OBJECT
public:
    explicit TTalkHistorySearch(QObject* parent = nullptr);
    ~TTalkHistorySearch() override;

    // Starts a search unless one runs; false when one runs.
    bool Start(TQvDatabase* db, const QString& connection, const THistoryQuery& query);
    void Stop();
    // From Start until the result was handed over or Stop returned.
    bool Running() const;

signals:
    // Rows read so far (sent every few rows and at the end).
    void progressed(qint64 rowsRead);
    // The run ended by reading every row or by a failing statement (not after Stop).
    void finished(const THistorySearchResult& result);

private:
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop{false};
};

Q_DECLARE_METATYPE(THistorySearchResult)
