#pragma once
// One reminder of table 日程表, as held in the list of today's pending reminders and in
// the day lists of the reminder calendar.
#include <QDateTime>
#include <QString>

struct TRemainSchedule {
    int Number = 0;       // 编号
    QString Title;        // 提醒标题
    QString Content;      // 提醒内容
    QDateTime RemindTime; // 提醒时间
    QString
        RemindType; // 提醒类型: "0" once, "01" daily, "02" weekly, "03"/"04" monthly/yearly, "13"/"14" lunar
    QString LunarText; // 农历日期: weekday digit ("02") or lunar day / month-and-day text ("13", "14")
};
