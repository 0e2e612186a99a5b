#pragma once
// The reminders bar of the main window: the reminder button names the next reminder of
// today and opens the reminder calendar (its menu also holds the lead days of the customer
// reminders); a timer ticks the day's list, which shows due reminders as toasts.
#include "mainwindow/ReminderTick.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class QTimer;
class QToolButton;
class QWidget;
class TBarNode;
class TUCGroupBar;

class TReminderBar : public QObject {
    Q_OBJECT
public:
    // The button ("ButtonReminder") goes at the end of the bottom bar; the dialogs it opens
    // belong to owner.
    TReminderBar(QWidget* owner, QWidget* bottomBar);
    ~TReminderBar() override;

    // Loads today's reminders into the day list (starting it over) and starts the tick.
    void LoadToday();
    // One tick: fires the due reminders and names the next one.
    void Check();

    QToolButton* Button() const { return m_button; }
    // The caption the button names (shown cut at its end with "…" when the bar has no room for
    // all of it).
    const QString& Caption() const { return m_caption; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Names caption on the button, as much of it as the bar leaves room for.
    void ShowCaption(const QString& caption);
    void FitCaption();

    // The tick's timer runs once, to just after the next minute begins on the clock.
    void ArmForNextMinute();

    QWidget* m_owner;
    QToolButton* m_button = nullptr; // ButtonReminder
    QString m_caption;
    QTimer* m_timer = nullptr; // TimerReminder
    std::unique_ptr<TReminderTick> m_tick;
};

// The votes of the meeting tree's "投票" group that are still open each get a queued notice
// (the tree marks them); passed votes are left alone. Returns the votes given a notice.
QList<TBarNode*> RemindOpenVotes(TUCGroupBar& meetingBar);
