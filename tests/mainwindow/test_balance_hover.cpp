// The texts and placement of the balance pop-up and the hover card.
#include "core/ContactRecords.h"
#include "mainwindow/BalancePopup.h"
#include "mainwindow/HoverCard.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

// An amount is in thousandths of a yuan, so 12345 shows as 12.345元, while a count of 2147483647
// leaves its line blank after the colon; the empty amounts show every line at zero.
TEST(BalancePopup, LinesWithUnlimitedAmounts)
{
    EXPECT_EQ(BalanceLines({}), (QStringList{"账户余额：0.000元", "    短信：0条", "语音短信：0条",
                                             "    传真：0页", "网络电话：0.000元", "视频会议：0次"}));
    // Fields follow the line order of the pop-up: balance, SMS, voice SMS, fax, network calls,
    // video meetings.
    const TBalanceAmounts a{12345, 2147483647, 3, 2147483647, 2147483647, 2147483647};
    EXPECT_EQ(BalanceLines(a), (QStringList{"账户余额：12.345元", "    短信：  ", "语音短信：3条",
                                            "    传真：  ", "网络电话：  ", "视频会议：  "}));
    // 2147483648 is a real amount, not the unlimited mark.
    EXPECT_EQ(BalanceLines({0, 0, 0, 0, 2147483648LL, 0})[4], QStringLiteral("网络电话：2147483.648元"));
}

// With the cursor at (500, 300) and a card 232 wide, the right-hand card sits at 500+10, and the
// left-hand one at 500-232 = 268; both are 10 above the cursor, and 200 is the last main-window
// left that still opens to the right.
TEST(HoverCard, PlacementBesideTheCursor)
{
    struct Case {
        int mainLeft;
        QPoint expected;
    };
    // Screen 1000 wide: a main window left of 200 opens the card to the right.
    const Case cases[] = {{0, {510, 290}}, {200, {510, 290}}, {201, {268, 290}}, {900, {268, 290}}};
    for (const Case& c : cases)
        EXPECT_EQ(PlaceBesideCursor({500, 300}, 232, c.mainLeft, 1000), c.expected) << c.mainLeft;
}

// Only "FALSE" and "false" mark the card female among these sexes; statuses 0, 1/2, 3 and 5 have
// their own presence texts, and status 4 takes the text passed in.
TEST(HoverCard, ColleagueTexts)
{
    TFriendUser f;
    f.Name = QStringLiteral("张三");
    f.Mobile = QStringLiteral("13800000000");
    f.Phone = QStringLiteral("021");
    f.Position = QStringLiteral("经理");
    struct Case {
        const char* sex;
        int status;
        bool female;
        const char* presence;
    };
    const Case cases[] = {
        {"FALSE", 0, true, "当前状态：在线"}, {"", 1, false, "当前状态：离线"},
        {"true", 2, false, "当前状态：离线"}, {"false", 3, true, "当前状态：离开"},
        {"x", 5, false, "当前状态：手机"},    {"x", 4, false, "上一个"},
    };
    for (const Case& c : cases) {
        f.Sex = QString::fromUtf8(c.sex);
        f.Status = c.status;
        const THoverCardText t = ColleagueCardText(f, QStringLiteral("上一个"));
        EXPECT_EQ(t.female, c.female) << c.sex;
        EXPECT_EQ(t.line3, QString::fromUtf8(c.presence)) << c.status;
    }
    const THoverCardText t = ColleagueCardText(f, {});
    EXPECT_EQ(QStringList({t.line1, t.line2, t.line5, t.line6}),
              (QStringList{"姓名：张三", "手机：13800000000", "电话：021", "职务：经理"}));
}

// A null name means the id is no colleague, so it is not counted, while an empty name is counted
// but adds nothing to the member line.
TEST(HoverCard, MeetingMembers)
{
    auto names = [](const QString& id) -> QString {
        if (id == u"1")
            return QStringLiteral("甲");
        if (id == u"3")
            return QStringLiteral("丙");
        if (id == u"4")
            return QStringLiteral(""); // a colleague without a name counts, adds no name
        return QString();
    };
    THoverCardText t =
        MeetingCardText(QStringLiteral("周会"), QStringLiteral("甲"), QStringLiteral("1,2,3,9"), names);
    // Only ids followed by a comma are counted: "1" and "3" have names, "2" gets a null name, and
    // "9" has no comma after it, which gives (2).
    EXPECT_EQ(t.line1, QStringLiteral("会议名称：周会(2)")); // "9" has no comma after it
    EXPECT_EQ(t.line2, QStringLiteral("  创建者：甲"));
    EXPECT_EQ(t.line3, QStringLiteral("与会人员：甲、丙"));
    EXPECT_EQ(MeetingCardText({}, {}, QStringLiteral("1,4,"), names).line1, QStringLiteral("会议名称：(2)"));

    // Over 105 bytes: the first 102 and "...".
    auto many = [](const QString&) { return QStringLiteral("王小明"); };
    // Fourteen ids followed by commas, each named 王小明, make a member line past 105 GBK bytes, so
    // it is cut to 102 bytes plus "...".
    t = MeetingCardText({}, {}, QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12,13,14,"), many);
    EXPECT_TRUE(t.line3.endsWith(QStringLiteral("...")));
    EXPECT_EQ(gbk::byteLength(t.line3), 105);
    EXPECT_EQ(t.line1, QStringLiteral("会议名称：(14)"));
}
