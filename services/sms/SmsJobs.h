#pragma once
// sms::TJobs: the road of the session's SMS, MMS and fax jobs from the send to the answer.
// A job goes to the server through the session, its answer and failure reported; an
// accepted job waits under its sequence number for its answers 106, which are logged in
// 发送明细表 and shown (TSendResults); a failed one is forgotten. The enterprise-SMS window
// is told the count of each answer, -1 for a failure. One object per session, its child (made by
// sms::WireSession); the sending windows reach it through the current session (sms::PostJob).
#include "core/U_Actions_results.h"
#include "services/sms/SendResults.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <memory>

class TQvAction;
class TSession;

namespace sms {

class TJobs : public QObject {
    Q_OBJECT
public:
    // stores.Pending is the object's own list of waiting jobs; the rest as given.
    TJobs(TSession& session, TSendResults::TStores stores);

    // The jobs of the current session; none while no session is wired.
    static TJobs* Current();

    // Posts a job: its answers are logged and shown like every send's, its failure is said.
    void Post(std::unique_ptr<TQvAction> job);

    // Accepted jobs waiting for their answers: sequence number -> label (TaskLabel).
    const QHash<QString, QString>& Waiting() const { return m_waiting; }
    TSendResults& Results() { return m_results; }

    // The label an accepted job waits under (empty: it waits for no answer); an MMS is named
    // by its title when it has one. The last three digits are the send kind.
    static QString TaskLabel(int sendKind, const QString& content, const QString& title = {});

private:
    void Accepted(const actionresult::TMassSend& send);
    void Failed(const actionresult::TMassSend& send);

    TSession& m_session;
    QHash<QString, QString> m_waiting;
    TSendResults m_results;
};

} // namespace sms
