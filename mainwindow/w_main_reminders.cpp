// The main window's reminders: today's reminders loaded when the main user interface is
// entered, the minute tick that shows them as toasts, and the reminder button that opens
// the reminder calendar (its menu also holds the lead days of the customer reminders).
#include "mainwindow/w_main.h"

#include "core/ContactRecords.h"
#include "core/DataModule.h"
#include "core/DeferredCall.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "core/U_BaseClass.h"
#include "mainwindow/DateCnCalendar.h"
#include "mainwindow/ReminderEditor.h"
#include "mainwindow/ReminderLeadDays.h"
#include "mainwindow/Toast.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/Clock.h"
#include "session/UserSettings.h"

#include <QBoxLayout>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

namespace {
// The tick looks at the clock more often than once a minute; each minute is handled once.
constexpr int ReminderTickMs = 15000;
} // namespace

void Tform_main::SetupReminders()
{
    if (ButtonReminder)
        return;
    LoadReminderLeadDays(GlobalConfigPath);

    ButtonReminder = new QToolButton(Panel_bottom);
    ButtonReminder->setObjectName(QStringLiteral("ButtonReminder"));
    ButtonReminder->setToolTip(QStringLiteral("日程提醒"));
    ButtonReminder->setText(QString::fromUtf8(TReminderTick::NoReminderText));
    ButtonReminder->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ButtonReminder->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(ButtonReminder);
    menu->addAction(QStringLiteral("日程提醒"), this, [this] { OpenReminderCalendar(this); });
    menu->addAction(QStringLiteral("提醒设置"), this, [this] {
        TForm_remainset dialog(GlobalConfigPath, this);
        dialog.exec();
    });
    ButtonReminder->setMenu(menu);
    connect(ButtonReminder, &QToolButton::clicked, this, [this] { OpenReminderCalendar(this); });
    auto* box = qobject_cast<QBoxLayout*>(Panel_bottom->layout());
    if (!box && !Panel_bottom->layout())
        box = new QHBoxLayout(Panel_bottom);
    if (box)
        box->addWidget(ButtonReminder);

    TForm_ManageSchedule::SetSmsCallbacks = [self = QPointer<Tform_main>(this)](TQvAction& action) {
        action.OnResponse = [self](TQvAction* sender) {
            if (self)
                self->ActionSucceeded(sender);
        };
        action.OnFail = [self](TQvAction* sender) {
            if (self)
                self->ActionFailed(sender);
        };
    };

    ReminderTick = std::make_unique<TReminderTick>();
    ReminderTick->ShowToast = [](const QString& content) {
        OpenTip(QString::fromUtf8(TReminderTick::ToastTitle), content);
    };
    ReminderTick->SetCaption = [this](const QString& caption) { ButtonReminder->setText(caption); };
    ReminderTick->LoadDay = [](const QDate& day, TReminderRecords& out) {
        if (!LocalDatabase)
            return false;
        return reminder::LoadDayReminders(*LocalDatabase, LocalDatabase->UserConnection, day,
                                          reminder::TDayQueryForm::Plain, AppClock().now(), out);
    };
    TimerReminder = new QTimer(this);
    TimerReminder->setInterval(ReminderTickMs);
    connect(TimerReminder, &QTimer::timeout, this, [this] { CheckReminders(); });
    // A minute after the main user interface is entered, the open votes get their notice.
    connect(Timer6, &QTimer::timeout, this, [this] {
        if (!UserPrefs.EnableClearSession)
            return;
        TDeferredCall::Create([self = QPointer<Tform_main>(this)] {
            if (self)
                self->RemindVotes();
        });
    });
    connect(this, &Tform_main::mainUIEntered, this, [this] {
        TDeferredCall::Create([self = QPointer<Tform_main>(this)] {
            if (self)
                self->LoadTodayReminders();
        });
    });
}

void Tform_main::LoadTodayReminders()
{
    if (!DataModule1 || !LocalDatabase || !ReminderTick)
        return;
    const QDateTime now = AppClock().now();
    TReminderRecords rows;
    if (!reminder::LoadDayReminders(*LocalDatabase, LocalDatabase->UserConnection, now.date(),
                                    reminder::TDayQueryForm::Today, now, rows))
        return;
    // A second sign-in in the same run starts the day's list over (no reminder twice).
    TTodayReminders& today = DataModule1->TodayReminders;
    today.clear();
    for (auto& record : rows)
        today.emplace_back(QString::number(record->Number), std::move(record));
    ReminderTick->Reset();
    CheckReminders();
    TimerReminder->start();
}

void Tform_main::CheckReminders()
{
    if (!DataModule1 || !ReminderTick)
        return;
    ReminderTick->Check(DataModule1->TodayReminders, AppClock().now());
}

void Tform_main::RemindVotes()
{
    if (!QvClient || QvClient->Status == 1 || !Bars.MeetingBar)
        return;
    TUCGroupBar* bar = Bars.MeetingBar;
    TBarNode* votes = nullptr;
    for (int i = 0; i < bar->GroupCount() && !votes; ++i) {
        TBarNode* group = bar->GetGroup(i);
        if (group && group->Data.Caption.compare(QStringLiteral("投票"), Qt::CaseInsensitive) == 0)
            votes = group;
    }
    if (!votes)
        return;
    TNodeList members;
    bar->GetMemberNodes(members, votes, false);
    for (TBarNode* node : members) {
        const TGroupBarNodeData* nodeData = bar->GetNodeData(node);
        if (!nodeData)
            continue;
        const TTicketData* ticket = AsTicket(nodeData->ItemData);
        if (ticket && ticket->NoPassed.toLower() == QStringLiteral("true"))
            continue;
        bar->QueueMessage(node, std::make_unique<TMeetingTalkRecieve>());
    }
}
