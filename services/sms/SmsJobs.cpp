/*
 * TJobs ties the session's signals together. An accepted mass send is recorded in m_waiting under
 * its sequence number. A failure is forgotten in TSendResults and reported to the workbench as -1.
 * Each answer goes to TSendResults, whose Pending list is m_waiting itself. A successful sign-in
 * clears the waiting jobs.
 */
#include "services/sms/SmsJobs.h"

#include "core/U_BaseClass.h"
#include "platform/WindowMessages.h"
#include "platform/WindowRegistry.h"
#include "session/Session.h"
#include "session/SignInRules.h"

namespace sms {

namespace {
TSendResults::TStores WithWaiting(TSendResults::TStores stores, QHash<QString, QString>* waiting)
{
    // Pending always points at the object's own list, whatever the caller put there.
    stores.Pending = waiting;
    return stores;
}

// The workbench marks the task row of request id with its count of answers (-1: failed).
void TellWorkbench(qint64 id, int count)
{
    TWindowRegistry* open = OpenWindowsRegistry();
    // Without a registry or an open window nothing is sent; SendMessage waits until the window has
    // handled the message.
    if (const HWND window = open ? open->Find(QStringLiteral("企业短信")) : 0)
        SendMessage(window, WM_SEND_RESULT, WPARAM(id), LPARAM(count));
}
} // namespace

TJobs::TJobs(TSession& session, TSendResults::TStores stores)
    : QObject(&session), m_session(session), m_results(WithWaiting(std::move(stores), &m_waiting))
{
    m_results.NotifyTaskWindow = TellWorkbench;
    connect(&session, &TSession::massSendAccepted, this, &TJobs::Accepted);
    connect(&session, &TSession::massSendFailed, this, &TJobs::Failed);
    connect(&session, &TSession::sendResultReceived, this,
            [this](const command::TSendResult& result) { m_results.Handle(result); });
    // A new sign-in: no answer to a job of the link before comes any more.
    connect(&session, &TSession::loginReply, this, [this](const command::TLoginReply& reply) {
        // Only a successful reply clears the list; a failed sign-in keeps the waiting jobs.
        if (signin::ReplyKind(reply.Status) == signin::TReplyKind::Success)
            m_waiting.clear();
    });
}

TJobs* TJobs::Current()
{
    TSession* session = CurrentSession();
    // Looks only at the session's direct children and takes the first TJobs found.
    return session ? session->findChild<TJobs*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void TJobs::Post(std::unique_ptr<TQvAction> job)
{
    m_session.PostReported(std::move(job));
}

QString TJobs::TaskLabel(int sendKind, const QString& content, const QString& title)
{
    switch (sendKind) {
    case 70:
    case 73:
    case 101:
        // For example, content "hi" of kind 73 gives "hi073".
        return content + QStringLiteral("%1").arg(sendKind, 3, 10, QLatin1Char('0'));
    case 72:
        return QStringLiteral("传真072");
    case 75:
        return (title.isEmpty() ? QStringLiteral("彩信") : title) + QStringLiteral("075");
    case 102:
        return QStringLiteral("专项短信101");
    default:
        // Other kinds get an empty label, so Accepted records nothing for them.
        return {};
    }
}

void TJobs::Accepted(const actionresult::TMassSend& send)
{
    const QString label = TaskLabel(send.SmsType, send.Content, send.Title);
    if (!label.isEmpty())
        m_waiting.insert(QString::number(send.Sequence), label);
}

void TJobs::Failed(const actionresult::TMassSend& send)
{
    m_results.Forget(send.Sequence);
    TellWorkbench(send.Sequence, -1);
}

} // namespace sms
