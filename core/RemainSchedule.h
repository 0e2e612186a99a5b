#pragma once
// One reminder of table 日程表, as held in the list of today's pending reminders.
#include <QDateTime>
#include <QString>

struct TRemainSchedule {
    int Id = 0;           // 编号
    QString Title;        // 提醒标题
    QString Content;      // 提醒内容
    QString RemindType;   // 提醒类型: "0" once, "01" daily, "02" weekly, ...
    QDateTime RemindTime; // 提醒时间
    QString LunarDate;    // 农历日期
};
