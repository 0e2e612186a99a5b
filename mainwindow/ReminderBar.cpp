// The reminders bar (see ReminderBar.h).
#include "mainwindow/ReminderBar.h"

#include "core/ContactRecords.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "core/U_BaseClass.h"
#include "mainwindow/DateCnCalendar.h"
#include "mainwindow/ReminderEditor.h"
#include "mainwindow/ReminderLeadDays.h"
#include "mainwindow/Toast.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/Clock.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace {
// The tick looks at the clock just after each minute begins (a tick that comes late or twice
// in a minute is caught up or ignored by the tick itself).
constexpr int ReminderMarginMs = 200;
} // namespace

// The bottom-bar button, its two-entry menu, the tick callbacks and the timer are all created
// here. The timer is not started until LoadToday runs.
TReminderBar::TReminderBar(QWidget* owner, QWidget* bottomBar) : QObject(owner), m_owner(owner)
{
    m_button = new QToolButton(bottomBar);
    m_button->setObjectName(QStringLiteral("ButtonReminder"));
    m_button->setToolTip(QStringLiteral("日程提醒"));
    ShowCaption(QString::fromUtf8(TReminderTick::NoReminderText));
    m_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // With MenuButtonPopup, the main part of the button emits clicked and opens the calendar,
    // while its arrow shows the menu.
    m_button->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(m_button);
    menu->addAction(QStringLiteral("日程提醒"), this, [this] { OpenReminderCalendar(m_owner); });
    menu->addAction(QStringLiteral("提醒设置"), this, [this] {
        TForm_remainset dialog(AppPaths().GlobalConfigPath, m_owner);
        dialog.exec();
    });
    m_button->setMenu(menu);
    connect(m_button, &QToolButton::clicked, this, [this] { OpenReminderCalendar(m_owner); });
    // The button is added only to a box layout, or to a new horizontal layout when the bar has
    // none. A bar with any other layout gets no layout entry for the button.
    auto* box = qobject_cast<QBoxLayout*>(bottomBar->layout());
    if (!box && !bottomBar->layout())
        box = new QHBoxLayout(bottomBar);
    if (box)
        box->addWidget(m_button);
    // The filter lets FitCaption run again whenever the bar resizes or lays out again.
    bottomBar->installEventFilter(this);

    m_tick = std::make_unique<TReminderTick>();
    m_tick->ShowToast = [](const QString& content) {
        OpenTip(QString::fromUtf8(TReminderTick::ToastTitle), content);
    };
    m_tick->SetCaption = [this](const QString& caption) { ShowCaption(caption); };
    // Without a database, loading a day reports failure.
    m_tick->LoadDay = [](const QDate& day, TReminderRecords& out) {
        if (!CurrentAccount().Database)
            return false;
        return reminder::LoadDayReminders(*CurrentAccount().Database,
                                          CurrentAccount().Database->UserConnection, day,
                                          reminder::TDayQueryForm::Plain, AppClock().now(), out);
    };
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("TimerReminder"));
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    // Each single-shot timeout checks and then re-arms from the clock, so ticks stay on minute
    // starts instead of drifting as a repeating 60 s timer would.
    connect(m_timer, &QTimer::timeout, this, [this] {
        Check();
        ArmForNextMinute();
    });
}

TReminderBar::~TReminderBar() = default;

void TReminderBar::ShowCaption(const QString& caption)
{
    m_caption = caption;
    FitCaption();
}

// Worked case: the bar is 400 wide with margins 5+5 and one other visible button of hint 100 with
// spacing 6, giving room 284. The button's hint is 150 with a caption advance of 120, so its
// overhead of 30 leaves 254. A caption wider than 254 px is elided to 254.
void TReminderBar::FitCaption()
{
    QWidget* bar = m_button->parentWidget();
    QLayout* layout = bar->layout();
    // Before the bar has a layout or any width, the full caption is shown without trimming.
    if (!layout || bar->width() <= 0) {
        m_button->setText(m_caption);
        return;
    }
    // The room the other buttons leave, less what the button needs beside its caption.
    int room =
        bar->contentsRect().width() - layout->contentsMargins().left() - layout->contentsMargins().right();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* other = layout->itemAt(i)->widget();
        if (other && other != m_button && !other->isHidden())
            room -= other->sizeHint().width() + std::max(layout->spacing(), 0);
    }
    m_button->setText(m_caption);
    // The full caption is set first so that sizeHint includes it. Subtracting its advance leaves
    // only the button's own padding.
    room -= m_button->sizeHint().width() - m_button->fontMetrics().horizontalAdvance(m_caption);
    if (m_button->fontMetrics().horizontalAdvance(m_caption) > room)
        m_button->setText(m_button->fontMetrics().elidedText(m_caption, Qt::ElideRight, std::max(room, 0)));
}

bool TReminderBar::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) &&
        watched == m_button->parentWidget())
        FitCaption();
    return QObject::eventFilter(watched, event);
}

void TReminderBar::LoadToday()
{
    // Both the account data and the database are needed. A failed load leaves the current list and
    // tick as they were, and the timer is not armed.
    if (!CurrentAccount().Data || !CurrentAccount().Database)
        return;
    const QDateTime now = AppClock().now();
    TReminderRecords rows;
    if (!reminder::LoadDayReminders(*CurrentAccount().Database, CurrentAccount().Database->UserConnection,
                                    now.date(), reminder::TDayQueryForm::Today, now, rows))
        return;
    // A second sign-in in the same run starts the day's list over (no reminder twice).
    TTodayReminders& today = CurrentAccount().Data->TodayReminders;
    today.clear();
    // Entries are keyed by the record number as text, and the records are moved into the list.
    for (auto& record : rows)
        today.emplace_back(QString::number(record->Number), std::move(record));
    // The tick is reset, checked at once and then armed, so reminders due now show without waiting
    // for the next minute.
    m_tick->Reset();
    Check();
    ArmForNextMinute();
}

void TReminderBar::ArmForNextMinute()
{
    const QTime now = AppClock().now().time();
    // Worked case: at 10:15:42.300, 60000 − 42300 + 200 gives 17900 ms, so the timer fires at
    // 10:16:00.200.
    m_timer->start(60000 - (now.second() * 1000 + now.msec()) + ReminderMarginMs);
}

void TReminderBar::Check()
{
    if (!CurrentAccount().Data)
        return;
    m_tick->Check(CurrentAccount().Data->TodayReminders, AppClock().now());
}

QList<TBarNode*> RemindOpenVotes(TUCGroupBar& bar)
{
    QList<TBarNode*> reminded;
    TBarNode* votes = nullptr;
    // Only the first group whose caption equals "投票", ignoring case, is used.
    for (int i = 0; i < bar.GroupCount() && !votes; ++i) {
        TBarNode* group = bar.GetGroup(i);
        if (group && group->Data.Caption.compare(QStringLiteral("投票"), Qt::CaseInsensitive) == 0)
            votes = group;
    }
    if (!votes)
        return reminded;
    TNodeList members;
    bar.GetMemberNodes(members, votes, false);
    for (TBarNode* node : members) {
        const TGroupBarNodeData* nodeData = bar.GetNodeData(node);
        if (!nodeData)
            continue;
        // Members without node data are skipped, as are those whose ticket NoPassed reads "true"
        // in any case. Members that are not tickets still get a notice.
        const TTicketData* ticket = AsTicket(nodeData->ItemData);
        if (ticket && ticket->NoPassed.toLower() == QStringLiteral("true"))
            continue;
        bar.QueueMessage(node, std::make_unique<TMeetingTalkRecieve>());
        reminded << node;
    }
    return reminded;
}
