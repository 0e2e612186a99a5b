#include "session/directory/QuietChats.h"

#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "session/ChatLog.h"
#include "session/PushedChanges.h"
#include "session/Session.h"
#include "session/directory/GroupBarModel.h"

#include <QStringList>

namespace quietchats {

QString Find(const TGroupBarModel& meetings, TQvDatabase* db, int days, const QDateTime& now, bool* ok)
{
    if (ok)
        *ok = true;
    const TBarNode* group = meetings.FindGroupByCaption(TPushedChanges::ChatsGroup);
    if (!group)
        return {};
    QStringList ids;
    for (int i = 0; i < group->ChildCount(); ++i)
        if (const TMeetingData* chat = AsMeeting(group->Child(i)->Data.ItemData))
            ids << chat->Name;
    return FindInactiveChats(db, ids, days, now, ok);
}

void Leave(const TGroupBarModel& meetings, TSession& session, const QString& candidates)
{
    const TBarNode* group = meetings.FindGroupByCaption(TPushedChanges::ChatsGroup);
    if (!group)
        return;
    for (int i = 0; i < group->ChildCount(); ++i) {
        const TMeetingData* chat = AsMeeting(group->Child(i)->Data.ItemData);
        if (!chat || !candidates.contains(chat->Name + u','))
            continue;
        const QString creator = chat->IdList.section(u',', 0, 0).trimmed();
        auto action = TPushedChanges::LeaveRequest(session.Client(), *chat, 1, creator);
        action->FinalMembers = chat->IdList;
        session.PostReported(std::move(action), TSession::TReport::Success);
    }
}

} // namespace quietchats
