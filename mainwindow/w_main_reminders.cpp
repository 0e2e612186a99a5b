// Tform_main: the reminders bar (TReminderBar) made once, today's reminders loaded when the
// main user interface is entered, and the open votes' notice a minute later.
#include "mainwindow/w_main.h"

#include "core/DataModule.h"
#include "core/DeferredCall.h"
#include "core/GlobalParameter.h"
#include "mainwindow/DirectoryIcons.h"
#include "mainwindow/ReminderBar.h"
#include "mainwindow/ReminderEditor.h"
#include "mainwindow/ReminderLeadDays.h"
#include "session/UserSettings.h"

#include <QTimer>

void Tform_main::SetupReminders()
{
    if (m_reminders)
        return;
    LoadReminderLeadDays(AppPaths().GlobalConfigPath);
    m_reminders = new TReminderBar(this, Panel_bottom);
    m_reminders->setObjectName(QStringLiteral("ReminderBar"));
    ButtonReminder = m_reminders->Button();

    // A minute after the main user interface is entered, the open votes get their notice.
    connect(Timer6, &QTimer::timeout, this, [this] {
        if (!CurrentAccount().Prefs.EnableClearSession)
            return;
        TDeferredCall::Create([self = QPointer<Tform_main>(this)] {
            if (self)
                self->RemindVotes();
        });
    });
    connect(this, &Tform_main::mainUIEntered, this, [this] {
        TDeferredCall::Create([self = QPointer<TReminderBar>(m_reminders)] {
            if (self)
                self->LoadToday();
        });
    });
}

void Tform_main::RemindVotes()
{
    if (!CurrentAccount().Client || CurrentAccount().Client->Status == 1 || !Bars.MeetingBar)
        return;
    // Each open vote waits in the pending list with the vote icon: the tray blinks and the
    // arrival pop-up lists it.
    for (TBarNode* vote : RemindOpenVotes(*Bars.MeetingBar))
        AddPending(smallimages::Vote, vote);
}
