/*
 * Checks the phone number helpers against tables: whether a text is a fixed line or a phone
 * number, its normalized form, and which carrier class a number falls into. The class is checked
 * with the built-in prefix lists, then with lists given by the server, and finally with every list
 * empty.
 */
#include "core/PhoneNumber.h"

#include <gtest/gtest.h>

TEST(Phone, FixedLineAndPhoneNumberTables)
{
    // Each row gives the expected answers of all three functions for one text, and the failing
    // text is streamed after each check.
    struct Case {
        const char* text;
        bool fixed;
        bool phone;
        const char* normalized;
    };
    const Case cases[] = {
        {"0755-12345678", true, false, "075512345678"},
        {"010-12345678", false, false, "01012345678"},
        {"0755123", false, false, ""},
        {"13912345678", false, true, "13912345678"},
        {"013912345678", false, true, "013912345678"},
        {"075512345678", true, true, "075512345678"},
        {"00912345678", true, false, ""},
        {"23912345678", false, false, ""},
        {"1391234567", false, false, ""},
        {"139-1234-5678", false, false, "13912345678"},
        {"12345", false, false, ""},
        {"", false, false, ""},
        {"1391234567890", false, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFixedLineNumber(c.text), c.fixed) << c.text;
        EXPECT_EQ(IsPhoneNumber(c.text), c.phone) << c.text;
        EXPECT_EQ(NormalizePhoneNumber(c.text), QString(c.normalized)) << c.text;
    }
    // Only ASCII digits survive: letters, the dash, the space and the full-width three are all
    // dropped. An empty text counts as all digits, but a full-width digit does not.
    EXPECT_EQ(DigitsOnly(QStringLiteral("a1-2 ３3")), "123");
    EXPECT_TRUE(IsAllDigits(""));
    EXPECT_FALSE(IsAllDigits(QStringLiteral("12３")));
}

TEST(Phone, CarrierClassWithDefaultAndServerLists)
{
    // Empty lists leave the defaults in force, so 130 and 189 give class 1 here.
    SetCarrierPrefixLists("", "", "");
    struct Case {
        const char* number;
        int carrier;
    };
    for (const Case& c : {Case{"13912345678", 0}, Case{"13012345678", 1}, Case{"18912345678", 1},
                          Case{"075512345678", 2}, Case{"17012345678", 0}, Case{"15412345678", 0}})
        EXPECT_EQ(GetCarrierType(c.number), c.carrier) << c.number;

    // Server lists replace the defaults; full-width commas work like ASCII ones.
    SetCarrierPrefixLists(QStringLiteral("170，171"), "139,130", QStringLiteral("189， 199"));
    EXPECT_EQ(CurrentAccount().PhonePrefixes.Mobile, "170,171");
    // 139 now gives 1 through the second list, and 199 matches despite the space after the
    // full-width comma. 138 is in no list and falls back to 0.
    for (const Case& c : {Case{"17012345678", 0}, Case{"17112345678", 0}, Case{"13912345678", 1},
                          Case{"19912345678", 1}, Case{"13812345678", 0}, Case{"075512345678", 2}})
        EXPECT_EQ(GetCarrierType(c.number), c.carrier) << c.number;

    // Before the server parameters arrive every list is empty.
    CurrentAccount().PhonePrefixes.Mobile.clear();
    CurrentAccount().PhonePrefixes.Unicom.clear();
    CurrentAccount().PhonePrefixes.Telecom.clear();
    // Without lists 130 falls back to 0, yet the fixed-line number still gives 2, so that class
    // does not come from the lists.
    EXPECT_EQ(GetCarrierType("13012345678"), 0);
    EXPECT_EQ(GetCarrierType("075512345678"), 2);
}
