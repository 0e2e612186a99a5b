#pragma once
// The Chinese lunar calendar for the solar years 1901 to 2050: the lunar month and day of
// a date, its texts (month and day names, festivals, the year's stem, branch and animal)
// and the calendar header. Pure functions over constant tables; any thread may call them.
//
// A lunar date text is always four characters: the month part (two characters, "正月",
// "闰二") followed by the day part (two characters, "初一"). Stored reminders and the
// reminder matching cut texts at that boundary (LunarMonthPart/LunarDayPart), which in
// the code-page-936 form of the text is the byte position 4.
#include <QDate>
#include <QString>
#include <QStringView>

struct TFestival {
    const char16_t* Name; // shown
    const char16_t* Key;  // matched
};

inline constexpr int LunarFirstYear = 1901;
inline constexpr int LunarLastYear = 2050;

// Days of a solar month by the Gregorian rule.
int DaysInMonth(int year, int month);
// 1 for 1 January.
int DayOfYearOf(const QDate& date);
// month * 100 + day (正月初一 = 101, 腊月三十 = 1230), negative in a leap month (the leap
// month after the second month, day 1 = -201); 0 outside 1901..2050.
int LunarDate(const QDate& date);

// "正月", "冬月"; "闰二" for a leap month (two characters, no 月). Empty outside the range.
QString LunarMonthText(const QDate& date);
// "初一" .. "三十". Empty outside the range.
QString LunarDayText(const QDate& date);
// Month text followed by day text ("正月初一", "闰冬十一"); empty outside the range.
QString LunarDateText(const QDate& date);
// First two characters (the month part) and last two (the day part) of a lunar date text.
QString LunarMonthPart(const QString& lunarText);
QString LunarDayPart(const QString& lunarText);

// Name of the first of the rows 0..highest whose key equals the key exactly, else empty.
QString FindFestival(const TFestival* table, int highest, QStringView key);
// Lunar, solar and week festival names of the day joined without separator.
QString FestivalText(const QDate& date);
// Earthly branch and animal of the lunar year ("子鼠"); empty outside the range.
QString ZodiacText(const QDate& date);
// Heavenly stem of the lunar year ("甲"); empty outside the range.
QString HeavenlyStemText(const QDate& date);
// "甲辰(龙)年正月初一"; empty outside the range.
QString LunarHeaderText(const QDate& date);

// The festival tables (exposed for the calendar and for tests).
extern const TFestival LunarFestivals[10];
extern const TFestival SolarFestivals[60];
extern const TFestival WeekFestivals[3];
