/*
 * Builds the id lists of meeting-change requests from whole-id string lists, makes meeting names
 * and ids, and posts the change through the current session. Each list function fills a
 * TMeetingChange, setting the command and joining id lists with idlist::Join. PostMeetingChange
 * copies such a change into a create-meeting action.
 */
#include "conversations/MeetingMembers.h"

#include "core/IdList.h"
#include "core/U_Actions.h"
#include "platform/Clock.h"
#include "session/Session.h"

namespace meetingmembers {

TMeetingChange CreateLists(const QStringList& chosen)
{
    TMeetingChange change;
    change.Command = 0;
    change.Added = idlist::Join(chosen);
    // Duplicates in the chosen list are not removed here, unlike in the other list builders.
    change.Final = change.Added;
    return change;
}

namespace {

QString FinalList(QStringList ids)
{
    ids.removeDuplicates();
    return idlist::Join(ids);
}

} // namespace

TMeetingChange ChangeLists(const QStringList& previous, const QStringList& chosen)
{
    TMeetingChange change;
    change.Command = 1;
    QStringList removed;
    // For example, previous [12, 3125] and chosen [12, 7] give Removed "3125,", Added "7," and
    // Final "12,7,".
    for (const QString& id : previous)
        if (!chosen.contains(id))
            removed << id;
    QStringList added;
    for (const QString& id : chosen)
        if (!previous.contains(id))
            added << id;
    change.Removed = idlist::Join(removed);
    change.Added = idlist::Join(added);
    change.Final = FinalList(chosen);
    return change;
}

TMeetingChange DragInLists(const QStringList& members, const QStringList& collected)
{
    TMeetingChange change;
    change.Command = 1;
    QStringList all = members;
    QStringList added;
    for (const QString& id : collected) {
        // Because all grows as ids are taken, an id repeated within collected is added once. Empty
        // ids are skipped.
        if (id.isEmpty() || all.contains(id))
            continue;
        all << id;
        added << id;
    }
    change.Added = idlist::Join(added);
    change.Final = FinalList(all);
    return change;
}

TMeetingChange DragOutLists(const QStringList& members, const QStringList& removed, const QString& creator)
{
    TMeetingChange change;
    change.Command = 1;
    QStringList gone;
    QStringList stay;
    // Members keep their order in Final. Added stays empty, since dragging out only removes.
    for (const QString& id : members) {
        if (removed.contains(id)) {
            gone << id;
            if (id == creator)
                change.Command = 2;
        } else {
            stay << id;
        }
    }
    change.Removed = idlist::Join(gone);
    change.Final = idlist::Join(stay);
    return change;
}

QString AutoName(const QStringList& names)
{
    if (names.isEmpty())
        return {};
    if (names.size() == 1)
        return QStringLiteral("和") + names.first() + QStringLiteral("的会议");
    // Only the first two names are used, whatever the count.
    return QStringLiteral("和") + names.at(0) + u'/' + names.at(1) + QStringLiteral("多人聊天");
}

QString TMeetingIdMaker::Make(const QString& ownId, const QDateTime& now)
{
    const QString base = ownId.right(8) + now.toString(QStringLiteral("yyMMddhhmmss"));
    // Only the last base is remembered. Calls in one second give base, base_2 and base_3, and a
    // new second starts again at the plain base.
    if (base != m_lastBase) {
        m_lastBase = base;
        m_sameSecond = 1;
        return base;
    }
    ++m_sameSecond;
    return base + u'_' + QString::number(m_sameSecond);
}

QString NewMeetingId(const QString& ownId)
{
    static TMeetingIdMaker maker;
    return maker.Make(ownId, AppClock().now());
}

} // namespace meetingmembers

void PostMeetingChange(const TMeetingChange& change, quint8 meetingType, const QString& name,
                       const QString& meetingId, qint64 creatorId, const QString& failText)
{
    TSession* session = CurrentSession();
    // With no session the change is dropped silently.
    if (!session)
        return;
    auto action = std::make_unique<TQvCreateMeetingAction>(&session->Client());
    action->Command = change.Command;
    action->MeetingType = meetingType;
    action->View = name;
    action->SetMeetingName(meetingId);
    action->SetCreatorId(creatorId);
    action->AddedMembers = change.Added;
    action->RemovedMembers = change.Removed;
    action->FinalMembers = change.Final;
    action->FailText = failText;
    // The action's ownership moves to the session. Failure is reported as well only when a failure
    // text is given.
    session->PostReported(std::move(action),
                          failText.isEmpty() ? TSession::TReport::Success : TSession::TReport::Both);
}
