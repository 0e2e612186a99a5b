#pragma once
// TFDataCn ("日期"): a month calendar whose day cells show the day number with the
// festivals or the lunar date. As a picker it returns a date (and its lunar text); as the
// reminder calendar ("查看日程") it marks each day's reminders and adds, changes and
// deletes them. TForm_ManageScheduleDetail lists the reminders of one day.
#include "mainwindow/ReminderMonth.h"

#include <QDate>
#include <QDialog>
#include <array>

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

// The calendar as a date picker on the shown date (modal): the date picked and its lunar
// text; false when nothing was picked. The contact editors' lunar-date picker.
bool PickLunarDate(QWidget* owner, const QDate& shown, QDate* picked, QString* lunar);

class TFDataCn : public QDialog {
    Q_OBJECT
public:
    static constexpr int CellCount = 38;
    static constexpr const char* CalendarCaption = "查看日程";
    static constexpr const char* NoReminderText = "请选择有设置提醒的日期";

    explicit TFDataCn(QWidget* owner = nullptr);
    ~TFDataCn() override;

    QDate SelectDate;
    QString PickedLunarText;

    struct TDayCell {
        QFrame* Frame = nullptr;
        QLabel* Mark = nullptr;     // top: reminder mark (blue)
        QLabel* Number = nullptr;   // middle: day number
        QLabel* Festival = nullptr; // bottom: festival or lunar text
        QDate Date;
    };
    std::array<TDayCell, CellCount> Cells;
    reminder::TReminderMonth Month; // the reminders of the days shown
    QLabel* HeaderLabel = nullptr;

    void ToSetPickMode(bool picker);
    QDate ToPickDate(const QDate& date);
    void FillMonth();
    // cell = 0: select the cell of SelectDate.
    void ToSetSelectDate(int cell);
    void ToOk();
    void QueryMonthReminders();
    void Navigate(int years, int months);
    void AddClick();
    void ModifyClick();
    void DeleteClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_picker = true;
    QWidget* m_pickPanel = nullptr;
    QWidget* m_calendarPanel = nullptr;
};

// Picker mode: runs the calendar modally on `date`; returns the picked date (and its
// lunar text), or `date` when cancelled.
QDate PickDateCn(QWidget* owner, const QDate& date, QString* lunarText);
// Calendar mode: opens (or focuses) the reminder calendar on today.
void OpenReminderCalendar(QWidget* owner);

class TForm_ManageScheduleDetail : public QDialog {
    Q_OBJECT
public:
    explicit TForm_ManageScheduleDetail(QWidget* parent = nullptr);
    ~TForm_ManageScheduleDetail() override;

    bool Changed = false;
    QDate Day;
    QLabel* DayLabel = nullptr;
    QListWidget* ListBox1 = nullptr;
    TReminderRecords Items;

    int ShowDay(const TReminderRecords& list, const QDate& date);
    void Fill(const TReminderRecords& list);
    void Reload();
    void AddClick();
    void ModifyClick();
    void DeleteClick();
};
