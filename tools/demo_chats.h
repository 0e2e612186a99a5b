#pragma once
// The demo account's multi-person chats: a colleague's line in each one that has been quiet as
// long as the account's clean-up of quiet chats looks for, so that a newcomer is not asked at
// his first sign-in to clear the chats the demo company made long ago.
#include <QDateTime>
#include <QString>

class TQvDatabase;
namespace testserver {
struct Company;
}

// Gives each multi-person chat of the account (its sign-in name) in the company that had no
// line for `quietDays` days a line of another member, stamped `now`. Returns the chats given
// a line, or -1 when the log database refused.
int LivenDemoChats(TQvDatabase& db, const testserver::Company& company, const QString& account, int quietDays,
                   const QDateTime& now);
