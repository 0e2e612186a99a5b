/*
 * Gives the account's quiet multi-person chats a new line. It finds the account's id in the
 * company and collects the type-1 meetings it belongs to. It asks the log database which of them
 * are inactive, then writes a greeting from another member of each. Returns 0 for an unknown
 * account.
 */
#include "tools/demo_chats.h"

#include "conversations/ConversationServices.h"
#include "core/QvDb.h"
#include "core/TurnBatch.h"
#include "session/ChatLog.h"
#include "tests/support/testserver/TsCompany.h"

#include <QStringList>

namespace {

const QString Greeting = QStringLiteral("大家好，有事就在这里说吧。");

} // namespace

int LivenDemoChats(TQvDatabase& db, const testserver::Company& company, const QString& account, int quietDays,
                   const QDateTime& now)
{
    qint64 own = 0;
    for (const testserver::Account& a : company.accounts)
        if (a.account.compare(account, Qt::CaseInsensitive) == 0)
            own = a.id;
    if (own == 0)
        return 0;
    QStringList chats;
    for (const testserver::Meeting& m : company.meetings)
        if (m.type == 1 && m.members.contains(own))
            chats << m.id;
    bool ok = true;
    const QStringList quiet =
        FindInactiveChats(&db, chats, quietDays, now, &ok).split(u',', Qt::SkipEmptyParts);
    if (!ok)
        return -1;
    int given = 0;
    for (const testserver::Meeting& m : company.meetings) {
        if (!quiet.contains(m.id))
            continue;
        const testserver::Account* speaker = nullptr;
        // Takes the first member other than the account that the company knows; chats with no such
        // member get no line.
        for (qint64 member : m.members)
            if (member != own && (speaker = company.findUser(member)) != nullptr)
                break;
        if (!speaker)
            continue;
        if (!SaveChatRecord(&db, speaker->name, RichFormFromPlainText(Greeting), m.id, now, speaker->id))
            return -1;
        ++given;
    }
    // The saved lines are only batched; a failed commit makes the whole call return -1.
    turnbatch::Commit();
    return turnbatch::CommitError().isEmpty() ? given : -1;
}
