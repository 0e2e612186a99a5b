// The number picker: which nodes may be chosen, and the trees it fills from a directory.
#include "mainwindow/w_selectone.h"
#include "tests/mainwindow/groupbar_fixture.h"

#include <QTreeWidget>

namespace {

TEST(NumberPicker, WhichNodesMayBeChosen)
{
    // Each row gives IsPickableNumberNode its three inputs (whether the node has a parent, whether
    // it has children, and its text) together with the expected answer.
    struct Case {
        bool parent, children;
        const char* text;
        bool ok;
    };
    // By these rows, a leaf with a parent is accepted for "13900000000", "9", "0" and the empty
    // text, and refused for "95555" and a department name. A node without a parent, or with
    // children, is refused even when its text is a valid number.
    const Case cases[] = {
        {true, false, "13900000000", true}, {true, false, "9", true},
        {true, false, "0", true},           {true, false, "95555", false},
        {true, false, "研发", false},       {false, false, "13900000000", false},
        {true, true, "13900000000", false}, {true, false, "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPickableNumberNode(c.parent, c.children, QString::fromUtf8(c.text)), c.ok) << c.text;
}

using NumberPickerTree = GroupBarTest;

TEST_F(NumberPickerTree, MembersWithNumbersLongerThanEight)
{
    TBarNode* group = bar->AddGroup(QStringLiteral("研发"));
    TBarNode* a = AddColleague(group, QStringLiteral("1"), QStringLiteral("甲"));
    AsFriend(a->Data.ItemData)->Mobile = QStringLiteral("13900000000");
    AsFriend(a->Data.ItemData)->Phone = QStringLiteral("12345678"); // 8 characters: left out
    AddColleague(group, QStringLiteral("2"), QStringLiteral("乙"));
    bar->AddGroup(QStringLiteral("空组"));

    // The picker is built over the fixture's bar, and FormShow fills ColleagueTree, so the tree
    // can only be read after that call.
    TForm_selectone picker(bar.get(), nullptr);
    picker.FormShow();
    QTreeWidget* tree = picker.ColleagueTree;
    // The empty group 空组 still gets a top-level item, which makes two items. Only member 甲's
    // Mobile becomes a child, because its 8-character Phone is left out; 乙 has no number and gets
    // no child.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* dept = tree->topLevelItem(0);
    EXPECT_EQ(dept->text(0), QStringLiteral("研发"));
    ASSERT_EQ(dept->childCount(), 2);
    EXPECT_EQ(dept->child(0)->text(0), QStringLiteral("甲"));
    ASSERT_EQ(dept->child(0)->childCount(), 1);
    EXPECT_EQ(dept->child(0)->child(0)->text(0), QStringLiteral("13900000000"));
    EXPECT_EQ(dept->child(1)->childCount(), 0);
    EXPECT_TRUE(dept->isExpanded());

    // A member name (it has children) cannot be chosen; its number can.
    tree->setCurrentItem(dept->child(0));
    // A double-click on a member node, which has children, leaves SelectedNumber empty.
    // Button8Click on the number under it sets SelectedNumber to that number's text, and
    // Button7Click clears it again.
    picker.TreeView1DblClick(tree);
    EXPECT_TRUE(picker.SelectedNumber.isEmpty());
    tree->setCurrentItem(dept->child(0)->child(0));
    picker.Button8Click();
    EXPECT_EQ(picker.SelectedNumber, QStringLiteral("13900000000"));
    picker.Button7Click();
    EXPECT_TRUE(picker.SelectedNumber.isEmpty());
}

} // namespace
