// The directory menus' visibility rules: what each menu shows and enables for 0, 1 and
// 2+ selected nodes, the own row, and the account's rights.
#include "mainwindow/DirectoryMenus.h"

#include <gtest/gtest.h>

using namespace dirmenu;

namespace {

// The names of the visible entries, in menu order.
QStringList visible(const TMenuState& menu)
{
    QStringList names;
    for (const TEntryState& e : menu)
        if (e.visible)
            names << e.name;
    return names;
}

QStringList disabled(const TMenuState& menu)
{
    QStringList names;
    for (const TEntryState& e : menu)
        if (e.visible && !e.enabled)
            names << e.name;
    return names;
}

} // namespace

TEST(DirectoryMenus, ColleagueGroupMenuBySelection)
{
    struct Case {
        int selected;
        QStringList shown;
    };
    const Case cases[] = {
        // Empty space: the sends that address every colleague, the vote and the video meeting.
        {0, {"N22", "N25", "N14", "N45"}},
        {1, {"N41", "N22", "N25", "N14", "N45"}},
        {2, {"N37", "N38", "N22", "N25", "N14", "N45"}},
        {7, {"N37", "N38", "N22", "N25", "N14", "N45"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        EXPECT_EQ(visible(ColleagueGroupMenu(c.selected)), c.shown);
    }
}

TEST(DirectoryMenus, ColleagueMemberMenuForOthersAndTheOwnRow)
{
    TColleagueFacts other{true, false, QStringLiteral("13800000001"), QStringLiteral("02155550000"), false};
    TMenuState menu = ColleagueMemberMenu(other);
    EXPECT_EQ(visible(menu), (QStringList{"N15", "N23", "N26", "N52", "N24", "N16", "N17"}));
    EXPECT_EQ(Find(menu, "N16").caption, QStringLiteral("查看详细资料"));
    EXPECT_EQ(disabled(menu), QStringList{"N24"}); // no network-phone right
    EXPECT_TRUE(PhoneSubEntries(other).isEmpty());

    // A short mobile disables the SMS; with the phone right both long numbers are offered.
    TColleagueFacts shortMobile = other;
    shortMobile.mobile = QStringLiteral("12345678");
    shortMobile.phoneRight = true;
    EXPECT_EQ(disabled(ColleagueMemberMenu(shortMobile)), QStringList{"N23"});
    EXPECT_EQ(PhoneSubEntries(shortMobile), QStringList{"02155550000"});
    other.phoneRight = true;
    EXPECT_EQ(PhoneSubEntries(other), (QStringList{"02155550000", "13800000001"}));

    // The own row: the details entry opens the settings; nothing is sent to oneself.
    TColleagueFacts self = other;
    self.isSelf = true;
    menu = ColleagueMemberMenu(self);
    EXPECT_EQ(visible(menu), (QStringList{"N24", "N16"}));
    EXPECT_EQ(Find(menu, "N16").caption, QStringLiteral("个人设置"));
}

TEST(DirectoryMenus, MeetingGroupMenuByKindAndSelection)
{
    struct Case {
        int selected, kind;
        QStringList shown;
    };
    const Case cases[] = {
        {0, 0, {"N2"}}, {1, 2, {"N2"}}, {1, 3, {"N7"}}, {1, 5, {"N1"}},
        {1, 6, {"N8"}}, {1, 4, {}},     {2, 2, {}},     {3, 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 selected, kind %2").arg(c.selected).arg(c.kind).toStdString());
        EXPECT_EQ(visible(MeetingGroupMenu(c.selected, c.kind)), c.shown);
    }
}

TEST(DirectoryMenus, MeetingItemMenuByKindCreatorAndRights)
{
    const QStringList meeting{"N11", "N12", "N13", "N19", "N20", "N54", "N6", "N21"};
    struct Case {
        TMeetingItemFacts facts;
        QStringList shown;
        QStringList off;
    };
    const Case cases[] = {
        {{true, 1, false, true, false}, {"N21"}, {}},
        {{true, 5, false, true, false}, {"N21"}, {}},
        {{true, 2, true, true, false}, meeting, {"N54"}},
        {{true, 3, false, true, false}, meeting, {"N20"}},
        {{true, 3, true, false, false}, meeting, {"N19", "N54"}}, // no video right
        {{true, 2, true, true, true}, meeting, {"N19", "N54"}},   // behind a proxy
        {{true, 6, true, true, false}, {"N9"}, {}},
        {{true, 6, false, true, false}, {"N9"}, {"N9"}},
        {{true, 4, false, true, false}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("kind %1 creator %2").arg(c.facts.kind).arg(c.facts.isCreator).toStdString());
        const TMenuState menu = MeetingItemMenu(c.facts);
        QStringList shownSorted = visible(menu), expected = c.shown;
        shownSorted.sort();
        expected.sort();
        EXPECT_EQ(shownSorted, expected);
        EXPECT_EQ(disabled(menu), c.off);
    }
}

TEST(DirectoryMenus, EveryColleagueAsksAboveAHundred)
{
    EXPECT_FALSE(NeedsRecipientConfirmation(0, 100));
    EXPECT_TRUE(NeedsRecipientConfirmation(0, 101));
    EXPECT_FALSE(NeedsRecipientConfirmation(1, 5000)); // chosen by hand
}
