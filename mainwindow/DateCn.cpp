// The lunar calendar of 1901..2050.
//
// LunarYearTable holds, for each solar year, the lunar months that touch it, starting with
// the month in progress on 1 January:
//   byte 0: bit 7 set = that month is 腊月 (12), clear = 冬月 (11); bits 6..0 = its day on
//           1 January;
//   bytes 1-2: 16-bit mask, byte 1 high; bit 15 is the month in progress on 1 January, bit
//           14 the next, ...; set = 30 days, clear = 29;
//   byte 3: the month that is followed by a leap month of the same number (0 = none).
//
// Provenance: the rows are derived by tools/lunar/make_lunar_data.js from the compact
// month table of 1900..2100 that has been published for decades in Chinese calendar
// libraries (here as `lunarInfo` of the npm package solarlunar 3.1.0), with one row mended:
// 1933's leap fifth month has 30 days and its sixth month 29 (the new moon that begins
// the sixth month falls at 00:04 on 1933-07-23 in UTC+8, the time the Hong Kong
// Observatory's tables count in). Every day of the range is checked against a second,
// astronomical implementation (lunar-javascript) by the lunar tests.
#include "mainwindow/DateCn.h"

#include <array>
#include <cstdint>

namespace {

const std::uint8_t LunarYearTable[150][4] = {
#include "mainwindow/DateCn_table.inc"
};

const char16_t* const LunarMonthNames[13] = {u"",   u"正", u"二", u"三", u"四", u"五", u"六",
                                             u"七", u"八", u"九", u"十", u"冬", u"腊"};

const char16_t* const LunarDayNames[31] = {
    u"",     u"初一", u"初二", u"初三", u"初四", u"初五", u"初六", u"初七", u"初八", u"初九", u"初十",
    u"十一", u"十二", u"十三", u"十四", u"十五", u"十六", u"十七", u"十八", u"十九", u"二十", u"廿一",
    u"廿二", u"廿三", u"廿四", u"廿五", u"廿六", u"廿七", u"廿八", u"廿九", u"三十"};

const char16_t* const Branches[12] = {u"子", u"丑", u"寅", u"卯", u"辰", u"巳",
                                      u"午", u"未", u"申", u"酉", u"戌", u"亥"};
const char16_t* const Animals[12] = {u"鼠", u"牛", u"虎", u"兔", u"龙", u"蛇",
                                     u"马", u"羊", u"猴", u"鸡", u"狗", u"猪"};
const char16_t* const Stems[10] = {u"甲", u"乙", u"丙", u"丁", u"戊", u"己", u"庚", u"辛", u"壬", u"癸"};

bool InRange(const QDate& date)
{
    return date.isValid() && date.year() >= LunarFirstYear && date.year() <= LunarLastYear;
}

// The lunar year a date counts for: the solar year, or the one before when the date lies
// in the eleventh or twelfth lunar month in the first quarter of the solar year.
int LunarYearOf(const QDate& date)
{
    int year = date.year();
    if (date.month() <= 3) {
        const int month = LunarDate(date) / 100;
        if (month == 11 || month == 12 || month == -11 || month == -12)
            --year;
    }
    return year;
}

int Mod(int value, int modulus)
{
    const int r = value % modulus;
    return r < 0 ? r + modulus : r;
}

} // namespace

const TFestival LunarFestivals[10] = {{u"春节", u"正月初一"},       {u"元宵节", u"正月十五"},
                                      {u"龙头节", u"二月初二"},     {u"端午节", u"五月初五"},
                                      {u"七夕情人节", u"七月初七"}, {u"鬼节", u"七月十四"},
                                      {u"中秋节", u"八月十五"},     {u"重阳节", u"九月初九"},
                                      {u"腊八节", u"腊月初八"},     {u"灶君节", u"腊月廿三"}};

const TFestival SolarFestivals[60] = {
    {u"元旦", u"01-01"},           {u"世界湿地日", u"02-02"},     {u"国际气象节", u"02-10"},
    {u"情人节", u"02-14"},         {u"全国爱耳日", u"03-03"},     {u"国际妇女节", u"03-08"},
    {u"植树节", u"03-12"},         {u"国际警察日", u"03-14"},     {u"消费权益日", u"03-15"},
    {u"世界森林日", u"03-21"},     {u"世界水日", u"03-22"},       {u"世界气象日", u"03-23"},
    {u"愚人节", u"04-01"},         {u"世界卫生日", u"04-07"},     {u"世界地球日", u"04-22"},
    {u"国际劳动节", u"05-01"},     {u"中国青年节", u"05-04"},     {u"世界红十字日", u"05-08"},
    {u"国际护士节", u"05-12"},     {u"国际家庭日", u"05-15"},     {u"世界电信日", u"05-17"},
    {u"国际博物馆日", u"05-18"},   {u"全国学生营养日", u"05-20"}, {u"国际牛奶日", u"05-23"},
    {u"世界无烟日", u"05-31"},     {u"国际儿童节", u"06-01"},     {u"世界环境日", u"06-05"},
    {u"全国爱眼日", u"06-06"},     {u"国际奥林匹克日", u"06-23"}, {u"全国土地日", u"06-25"},
    {u"国际反毒品日", u"06-26"},   {u"党的生日", u"07-01"},       {u"世界人口日", u"07-11"},
    {u"建军节", u"08-01"},         {u"国际扫盲日", u"09-08"},     {u"教师节", u"09-10"},
    {u"国际爱牙日", u"09-20"},     {u"国际和平日", u"09-21"},     {u"世界旅游日", u"09-27"},
    {u"国庆节", u"10-01"},         {u"国际音乐节", u"10-01"},     {u"世界动物日", u"10-04"},
    {u"国际住房日", u"10-07"},     {u"世界视觉日", u"10-08"},     {u"世界邮政日", u"10-09"},
    {u"世界精神卫生日", u"10-10"}, {u"国际盲人节", u"10-15"},     {u"世界粮食节", u"10-16"},
    {u"世界传统医药日", u"10-22"}, {u"联合国日", u"10-24"},       {u"万圣节", u"10-31"},
    {u"中国记者日", u"11-08"},     {u"消防宣传日", u"11-09"},     {u"世界青年节", u"11-10"},
    {u"国际大学生节", u"11-17"},   {u"世界残疾人日", u"12-03"},   {u"世界足球日", u"12-09"},
    {u"世界人权日", u"12-10"},     {u"平安夜", u"12-24"},         {u"圣诞节", u"12-25"}};

const TFestival WeekFestivals[3] = {
    {u"母亲节", u"05-W2-D7"}, {u"父亲节", u"06-W3-D7"}, {u"感恩节", u"11-W4-D4"}};

int DaysInMonth(int year, int month)
{
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

int DayOfYearOf(const QDate& date)
{
    return date.dayOfYear();
}

int LunarDate(const QDate& date)
{
    if (!InRange(date))
        return 0;
    const int year = date.year();
    const std::uint8_t* row = LunarYearTable[year - LunarFirstYear];
    const int mask = (row[1] << 8) | row[2];
    const int leap = row[3];

    std::array<int, 16> len{};
    std::array<int, 17> month{};
    month[0] = (row[0] & 0x80) ? 12 : 11;
    for (int i = 0; i < 16; ++i) {
        len[static_cast<size_t>(i)] = 29 + ((mask >> (15 - i)) & 1);
        const int current = month[static_cast<size_t>(i)];
        if (leap != 0 && current == leap)
            month[static_cast<size_t>(i) + 1] = -leap;
        else
            month[static_cast<size_t>(i) + 1] = (current < 0 ? -current : current) % 12 + 1;
    }

    const int start = row[0] & 0x7F;
    const int d = DayOfYearOf(date) - 1;
    int resultMonth = 0;
    int resultDay = 0;
    if (d <= len[0] - start) {
        resultDay = start + d;
        resultMonth = month[0];
        if (year > LunarFirstYear && LunarDate(QDate(year - 1, 12, 31)) < 0)
            resultMonth = -resultMonth;
    } else {
        int consumed = len[0] - start;
        size_t i = 1;
        while (i < 15 && d > consumed + len[i]) {
            consumed += len[i];
            ++i;
        }
        resultMonth = month[i];
        resultDay = d - consumed;
    }
    return resultMonth > 0 ? resultMonth * 100 + resultDay : resultMonth * 100 - resultDay;
}

QString LunarMonthText(const QDate& date)
{
    const int value = LunarDate(date);
    if (value == 0)
        return {};
    const int month = value / 100;
    if (month < 0)
        return QString::fromUtf16(u"闰") + QString::fromUtf16(LunarMonthNames[-month]);
    return QString::fromUtf16(LunarMonthNames[month]) + QString::fromUtf16(u"月");
}

QString LunarDayText(const QDate& date)
{
    const int value = LunarDate(date);
    if (value == 0)
        return {};
    return QString::fromUtf16(LunarDayNames[(value < 0 ? -value : value) % 100]);
}

QString LunarDateText(const QDate& date)
{
    const int value = LunarDate(date);
    if (value == 0)
        return {};
    const int month = value / 100;
    const int day = (value < 0 ? -value : value) % 100;
    QString text;
    text.reserve(4);
    if (month < 0) {
        text += QString::fromUtf16(u"闰");
        text += QString::fromUtf16(LunarMonthNames[-month]);
    } else {
        text += QString::fromUtf16(LunarMonthNames[month]);
        text += QString::fromUtf16(u"月");
    }
    text += QString::fromUtf16(LunarDayNames[day]);
    return text;
}

QString LunarMonthPart(const QString& lunarText)
{
    return lunarText.left(2);
}

QString LunarDayPart(const QString& lunarText)
{
    return lunarText.right(2);
}

QString FindFestival(const TFestival* table, int highest, QStringView key)
{
    for (int i = 0; i <= highest; ++i) {
        if (QStringView(table[i].Key) == key)
            return QString::fromUtf16(table[i].Name);
    }
    return {};
}

QString FestivalText(const QDate& date)
{
    if (!date.isValid())
        return {};
    QString result;
    static const QString firstMonth = QString::fromUtf16(u"正月");
    const QString monthText = LunarMonthText(date);
    if (LunarMonthText(date.addDays(1)) == firstMonth && monthText != firstMonth)
        result = QString::fromUtf16(u"除夕");
    else
        result = FindFestival(LunarFestivals, 9, LunarDateText(date));

    result += FindFestival(SolarFestivals, 59, QString::asprintf("%.2d-%.2d", date.month(), date.day()));
    const QString weekKey =
        QString::asprintf("%.2d-W%d-D%d", date.month(), (date.day() + 6) / 7, date.dayOfWeek());
    result += FindFestival(WeekFestivals, 2, weekKey);
    return result;
}

QString ZodiacText(const QDate& date)
{
    if (!InRange(date))
        return {};
    const int r = Mod(LunarYearOf(date) - 1972, 12);
    return QString::fromUtf16(Branches[r]) + QString::fromUtf16(Animals[r]);
}

QString HeavenlyStemText(const QDate& date)
{
    if (!InRange(date))
        return {};
    return QString::fromUtf16(Stems[Mod(LunarYearOf(date) - 1974, 10)]);
}

QString LunarHeaderText(const QDate& date)
{
    if (!InRange(date))
        return {};
    const QString zodiac = ZodiacText(date);
    return HeavenlyStemText(date) + zodiac.left(1) + QStringLiteral("(") + zodiac.mid(1, 1) +
           QString::fromUtf16(u")年") + LunarDateText(date);
}
