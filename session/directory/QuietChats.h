#pragma once
// The quiet multi-person chats: those of the meeting directory's group "多人会话" made more
// than a number of days ago without a line since, and the user's leaving of them.
#include <QDateTime>
#include <QString>

class TGroupBarModel;
class TQvDatabase;
class TSession;

namespace quietchats {

// The ids of the quiet chats, each followed by ","; ok false when the log could not be read.
QString Find(const TGroupBarModel& meetings, TQvDatabase* db, int days, const QDateTime& now, bool* ok);
// Leaves every chat of the group named in candidates (its creator deletes it). Accepted
// changes take the chats out of the directory and tell the members (the session's common
// success handler).
void Leave(const TGroupBarModel& meetings, TSession& session, const QString& candidates);

} // namespace quietchats
