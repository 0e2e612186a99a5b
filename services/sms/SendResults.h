#pragma once
// The answers to mass sends (command 106): each is logged in 发送明细表, counted for the
// enterprise-SMS window when it belongs to one of its tasks, and shown once its job is
// complete (a task of several requests, or a single request). An answer to no job of this
// client is logged and dropped.
#include "session/commands/SendResult.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class TQvDatabase;

// What the send-result window shows.
struct TSendOutcome {
    QString Content;
    QString Successes;      // numbers, each followed by "," (as the service listed them)
    QString FailureDetails; // "number:text," per failed number
};

class TSendResults {
public:
    // The lists the data module keeps (any may be null in tests).
    struct TStores {
        TQvDatabase* Database = nullptr;
        QString Connection;                         // the log database's connection; empty: its current one
        QHash<QString, QString>* Pending = nullptr; // the jobs waiting for answers (sms::TJobs)
        QStringList* TaskIds = nullptr;             // SendTaskIdLists
        QStringList* TaskResults = nullptr;         // SendTaskResults
    };

    explicit TSendResults(TStores stores) : m_stores(std::move(stores)) {}

    // The window waiting for task answers ("企业短信"): action id and receivers answered.
    std::function<void(qint64 actionId, int answered)> NotifyTaskWindow;
    // Opens a send-result window.
    std::function<void(const TSendOutcome& outcome)> ShowResult;

    void Handle(const command::TSendResult& result);

    // Drops the job of a failed request from the lists (its answer will never come). When it
    // was the last outstanding request of a task, the task ends: what its other requests
    // answered is shown, and its entries go.
    void Forget(qint64 actionId);

    // "number:text," of each failure, texts of the mass-send table.
    static QString FailureDetails(const QList<command::TSendFailure>& failures);

private:
    bool Log(const QString& content, const command::TSendResult& result);
    // Removes the task's entries and shows the answers it collected (none: nothing shown).
    void EndTask(qsizetype task, const QString& content);
    TStores m_stores;
};
