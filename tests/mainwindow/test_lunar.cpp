// The lunar calendar: every day of 1901..2050 against a fixture computed by an independent
// astronomical implementation (tools/lunar/make_lunar_data.js), and the texts of known days.
#include "mainwindow/DateCn.h"

#include <QFile>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Reads the whole gzip file through zlib in 64 KiB chunks. A file that cannot be opened gives an
// empty array, so the size assertion below fails instead of the loop running. A read error
// (negative gzread) also ends the loop, leaving the data cut short.
QByteArray ReadGzip(const QString& path)
{
    QByteArray out;
    gzFile file = gzopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return out;
    char buffer[65536];
    int n = 0;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    gzclose(file);
    return out;
}

// A malformed string gives an invalid QDate; the range test below expects such a date to give 0
// and empty texts.
QDate D(const char* iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

} // namespace

TEST(lunar, EveryDayOfTheRangeMatchesTheAstronomicalFixture)
{
    // Named by the build: under ccache's base folder __FILE__ is relative to the build folder.
    const QString path = QStringLiteral(TAVIMO_LUNAR_FIXTURE);
    // A trailing newline leaves a final empty element, which the loop skips. The count 54787 is
    // every day of 1901 through 2050: 150 × 365 = 54750, plus 37 leap days (1904 to 2048 in steps
    // of four, 2000 included).
    const QList<QByteArray> lines = ReadGzip(path).split('\n');
    ASSERT_GE(lines.size(), 54787) << path.toStdString();
    QDate day(1901, 1, 1);
    int checked = 0;
    int mismatches = 0;
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        // Each line holds the value LunarDate returns: month × 100 + day, negated for a leap
        // month. So 1111 is 冬月十一 and -201 is 闰二初一.
        const int expected = line.toInt();
        const int actual = LunarDate(day);
        // The counter is incremented on every mismatch, but only the first five are reported, so a
        // shifted fixture does not flood the output.
        if (actual != expected && ++mismatches <= 5)
            ADD_FAILURE() << day.toString(Qt::ISODate).toStdString() << ": " << actual << " != " << expected;
        // The date advances once per non-empty line, so the final check proves the fixture ends
        // exactly at 2050-12-31.
        day = day.addDays(1);
        ++checked;
    }
    EXPECT_EQ(checked, 54787);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(day, QDate(2051, 1, 1));
}

TEST(lunar, KnownDays)
{
    struct Case {
        const char* date;
        int value;
        const char16_t* text;
        const char16_t* festival;
    };
    // A day with several festivals gives their texts joined without a separator, as in 中秋节国庆节. The
    // range ends give 0 and an empty lunar text, while the solar 元旦 of 2051-01-01 still shows.
    const Case cases[] = {
        {"1901-01-01", 1111, u"冬月十一", u"元旦"},
        {"2000-01-01", 1125, u"冬月廿五", u"元旦"},
        {"2000-02-04", 1229, u"腊月廿九", u"除夕"},
        {"2000-02-05", 101, u"正月初一", u"春节"},
        {"2023-03-21", 230, u"二月三十", u"世界森林日"},
        {"2023-03-22", -201, u"闰二初一", u"世界水日"},
        {"2023-04-20", 301, u"三月初一", u""},
        {"2033-12-22", -1101, u"闰冬初一", u""},
        {"2034-01-01", -1111, u"闰冬十一", u"元旦"},
        {"2034-01-20", 1201, u"腊月初一", u""},
        {"2034-02-19", 101, u"正月初一", u"春节"},
        {"1949-10-01", 810, u"八月初十", u"国庆节"},
        {"2020-10-01", 815, u"八月十五", u"中秋节国庆节"},
        {"2024-02-10", 101, u"正月初一", u"春节国际气象节"},
        {"2024-05-12", 405, u"四月初五", u"国际护士节母亲节"},
        {"2023-11-23", 1011, u"十月十一", u"感恩节"},
        {"2021-06-20", 511, u"五月十一", u"父亲节"},
        {"2050-12-31", 1118, u"冬月十八", u""},
        {"2051-01-01", 0, u"", u"元旦"},
        {"1900-12-31", 0, u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        const QDate date = D(c.date);
        EXPECT_EQ(LunarDate(date), c.value);
        EXPECT_EQ(LunarDateText(date), QString::fromUtf16(c.text));
        EXPECT_EQ(FestivalText(date), QString::fromUtf16(c.festival));
    }
}

TEST(lunar, NewYearsEveFollowsTheLengthOfTheTwelfthMonth)
{
    // 腊月 of the 2023/24 year has 30 days: 廿九 is not the eve, 三十 is.
    EXPECT_EQ(FestivalText(D("2024-02-08")), QString());
    EXPECT_EQ(FestivalText(D("2024-02-09")), QString::fromUtf16(u"除夕"));
    // A leap month never matches a lunar festival: 闰二初二 is not 龙头节.
    EXPECT_EQ(LunarDateText(D("2023-03-23")), QString::fromUtf16(u"闰二初二"));
    EXPECT_EQ(FestivalText(D("2023-03-23")), QString::fromUtf16(u"世界气象日"));
}

TEST(lunar, YearNamesAroundTheNewYear)
{
    struct Case {
        const char* date;
        const char16_t* header;
    };
    const Case cases[] = {
        {"2024-02-09", u"癸卯(兔)年腊月三十"}, {"2024-02-10", u"甲辰(龙)年正月初一"},
        {"2034-01-01", u"癸丑(牛)年闰冬十一"}, {"2019-02-05", u"己亥(猪)年正月初一"},
        {"1959-02-08", u"己亥(猪)年正月初一"}, {"1959-12-31", u"己亥(猪)年腊月初二"},
        {"1901-01-01", u"庚子(鼠)年冬月十一"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(LunarHeaderText(D(c.date)), QString::fromUtf16(c.header));
    }
    EXPECT_EQ(ZodiacText(D("2024-02-10")), QString::fromUtf16(u"辰龙"));
    EXPECT_EQ(HeavenlyStemText(D("2024-02-10")), QString::fromUtf16(u"甲"));
}

TEST(lunar, OutsideTheRangeTextsAreEmptyButSolarFestivalsRemain)
{
    // The default QDate() is invalid and must be treated like a date outside the range.
    for (const QDate& date : {D("1900-12-31"), D("2051-02-14"), D("1850-06-01"), QDate()}) {
        EXPECT_EQ(LunarDate(date), 0);
        EXPECT_TRUE(LunarMonthText(date).isEmpty());
        EXPECT_TRUE(LunarDayText(date).isEmpty());
        EXPECT_TRUE(ZodiacText(date).isEmpty());
        EXPECT_TRUE(HeavenlyStemText(date).isEmpty());
        EXPECT_TRUE(LunarHeaderText(date).isEmpty());
    }
    EXPECT_EQ(FestivalText(D("2051-02-14")), QString::fromUtf16(u"情人节"));
}

TEST(lunar, TextPartsAndSolarHelpers)
{
    const QString text = LunarDateText(D("2033-12-22"));
    EXPECT_EQ(LunarMonthPart(text), QString::fromUtf16(u"闰冬"));
    EXPECT_EQ(LunarDayPart(text), QString::fromUtf16(u"初一"));
    // 2000 is divisible by 400 and so is a leap year; 1900 is divisible by 100 but not by 400, so
    // its February has 28 days.
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 4), 30);
    // 2024 is a leap year, so its last day is day 366.
    EXPECT_EQ(DayOfYearOf(D("2024-12-31")), 366);
    EXPECT_EQ(FindFestival(SolarFestivals, 59, u"10-01"), QString::fromUtf16(u"国庆节"));
    EXPECT_EQ(FindFestival(SolarFestivals, 38, u"10-01"), QString());
}
