#include "services/sms/SendResults.h"

#include "core/QvDb.h"
#include "core/QvStatuCodes.h"
#include "core/WriteLog.h"

#include <algorithm>

QString TSendResults::FailureDetails(const QList<command::TSendFailure>& failures)
{
    QString details;
    for (const command::TSendFailure& f : failures)
        details += f.Number + u':' + GetSendFailureText(f.Code) + u',';
    return details;
}

bool TSendResults::Log(const QString& content, const command::TSendResult& result)
{
    if (!m_stores.Database)
        return false;
    QString failedNumbers;
    for (const command::TSendFailure& f : result.Failures)
        failedNumbers += f.Number + u',';
    // The account's log database is opened at sign-in: without a fixed connection it is
    // looked up for each answer.
    const QString connection =
        m_stores.Connection.isEmpty() ? m_stores.Database->LogConnectionString() : m_stores.Connection;
    QString error;
    const int rows = m_stores.Database->ExecSQL(
        connection,
        QStringLiteral("insert into 发送明细表(content,SuccessMobileCount,SuccessMobile,FalureMobileCount,"
                       "FalureMobile,msgtype) values (?,?,?,?,?,?)"),
        {content, int(result.Successes.size()), result.SuccessText, int(result.Failures.size()),
         failedNumbers, QString::number(result.Kind)},
        &error);
    if (rows < 0) {
        AppLog().Add(QStringLiteral("发送明细表 not written: ") + error);
        return false;
    }
    return true;
}

void TSendResults::Handle(const command::TSendResult& result)
{
    const QString id = QString::number(result.ActionId);
    const QString needle = u',' + id + u',';
    const bool inTask =
        m_stores.TaskIds && std::any_of(m_stores.TaskIds->cbegin(), m_stores.TaskIds->cend(),
                                        [&](const QString& ids) { return ids.contains(needle); });
    // Only an answer to a job of this client is logged and shown: one that answers none (a
    // result the server pushes unasked, or a job forgotten after its request failed) is dropped.
    if (!inTask && !(m_stores.Pending && m_stores.Pending->contains(id))) {
        AppLog().Add(QStringLiteral("发送结果不属于本机的发送任务，已忽略: ") + id);
        return;
    }
    QString content;
    if (m_stores.Pending && m_stores.Pending->contains(id)) {
        content = m_stores.Pending->take(id);
        content.chop(3);
    }
    // A log that cannot be written is noted; the user still sees the result.
    Log(content, result);

    const QString details = FailureDetails(result.Failures);
    if (m_stores.TaskIds && m_stores.TaskResults) {
        QStringList& ids = *m_stores.TaskIds;
        QStringList& results = *m_stores.TaskResults;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (!ids[i].contains(needle))
                continue;
            if (NotifyTaskWindow)
                NotifyTaskWindow(result.ActionId, int(result.Failures.size() + result.Successes.size()));
            ids[i].replace(ids[i].indexOf(needle), needle.size() - 1, QString());
            while (results.size() <= i)
                results << QString();
            results[i] += result.SuccessText + u':' + details + u'=';
            if (ids[i].size() > 1)
                return; // more answers of the task to come
            EndTask(i, content);
            return;
        }
    }
    if (ShowResult)
        ShowResult({content, result.SuccessText, details});
}

void TSendResults::EndTask(qsizetype task, const QString& content)
{
    QStringList& ids = *m_stores.TaskIds;
    QStringList& results = *m_stores.TaskResults;
    const QString collected = task < results.size() ? results[task] : QString();
    ids.removeAt(task);
    if (task < results.size())
        results.removeAt(task);
    if (collected.isEmpty() || !ShowResult)
        return; // no request of the task was answered
    TSendOutcome outcome;
    outcome.Content = content;
    for (const QString& part : collected.split(u'=', Qt::SkipEmptyParts)) {
        const qsizetype colon = part.indexOf(u':');
        // Each answer's list is joined to the last with a separator.
        if (!outcome.Successes.isEmpty() && !outcome.Successes.endsWith(u','))
            outcome.Successes += u',';
        outcome.Successes += colon < 0 ? part : part.left(colon);
        if (colon >= 0)
            outcome.FailureDetails += part.mid(colon + 1);
    }
    ShowResult(outcome);
}

void TSendResults::Forget(qint64 actionId)
{
    const QString id = QString::number(actionId);
    QString content;
    if (m_stores.Pending && m_stores.Pending->contains(id)) {
        content = m_stores.Pending->take(id);
        content.chop(3);
    }
    if (!m_stores.TaskIds || !m_stores.TaskResults)
        return;
    const QString needle = u',' + id + u',';
    QStringList& ids = *m_stores.TaskIds;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const qsizetype at = ids[i].indexOf(needle);
        if (at < 0)
            continue;
        ids[i].replace(at, needle.size() - 1, QString());
        // The last outstanding request of the task: what was answered is shown now.
        if (ids[i].size() <= 1)
            EndTask(i, content);
        return;
    }
}
