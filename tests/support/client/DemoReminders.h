#pragma once
// Reminders of the demo account, saved in its database as a person left them before the
// program starts: each a daily reminder ("01") at its time, on the given day.
#include "core/GlobalParameter.h"
#include "core/QvDBVersion.h"
#include "core/QvDb.h"
#include "mainwindow/Reminders.h"

#include <QDateTime>
#include <QDir>
#include <QList>
#include <QString>
#include <utility>

namespace clienttest {

// False when the database cannot be opened or a reminder cannot be saved.
inline bool SaveDemoReminders(const QDate& day, const QList<std::pair<QTime, QString>>& reminders)
{
    QDir().mkpath(AppPaths().DataDir);
    TQvDatabase db;
    db.Account = QStringLiteral("demo");
    db.UserType = QStringLiteral("C");
    TQvDBVersion::SetProgramBuild(57);
    bool saved = db.OpenUser();
    for (const auto& [time, content] : reminders) {
        if (!saved)
            break;
        TRemainSchedule r;
        r.RemindType = QStringLiteral("01");
        r.RemindTime = QDateTime(day, time);
        r.Content = content;
        saved = reminder::SaveReminder(db, db.UserConnection, 0, r) > 0;
    }
    TQvDatabase::CloseConnections(db.UserConnection);
    TQvDatabase::CloseConnections(db.LogConnection);
    CurrentAccount().UserDir.clear();
    return saved;
}

} // namespace clienttest
