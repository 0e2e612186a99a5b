// The recipient picker in colleague mode on a small directory: browsing levels with the
// back entry, a group and one of its members chosen give that member once, an empty
// choice is refused, cancelling keeps the caller's list; the address-book modes are not
// available yet.
#include "conversations/ColleagueDirectoryService.h"
#include "platform/MessageBox.h"
#include "services/sms/w_formselectcustomer.h"
#include "tests/support/client/FakeColleagueDirectory.h"

#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

std::shared_ptr<TFriendUser> Colleague(qint64 id, const QString& name)
{
    auto f = std::make_shared<TFriendUser>();
    f->ID = id;
    f->Name = name;
    f->Mobile = QStringLiteral("138%1").arg(id, 8, 10, QLatin1Char('0'));
    return f;
}

class Picker : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = Colleague(1, QStringLiteral("甲"));
        b = Colleague(2, QStringLiteral("乙"));
        c = Colleague(3, QStringLiteral("丙"));
        // 总部 > 研发部 (甲, 乙); 总部 holds 丙 directly.
        directory.Level = [this](const QString& group) {
            QList<TDirectoryEntry> level;
            if (group.isEmpty())
                return QList<TDirectoryEntry>{
                    {TDirectoryEntry::Group, QStringLiteral("总部"), QStringLiteral("g1"), {}}};
            if (group == u"g1")
                return QList<TDirectoryEntry>{
                    {TDirectoryEntry::Group, QStringLiteral("研发部"), QStringLiteral("g2"), {}},
                    {TDirectoryEntry::Member, c->Name, QStringLiteral("3"), c}};
            return QList<TDirectoryEntry>{{TDirectoryEntry::Back, QString(), QStringLiteral("g1"), {}},
                                          {TDirectoryEntry::Member, a->Name, QStringLiteral("1"), a},
                                          {TDirectoryEntry::Member, b->Name, QStringLiteral("2"), b}};
        };
        directory.GroupMembers = [this](const QString& group) {
            TTalkMemberList list;
            if (group == u"g2" || group == u"g1") {
                list.AddMember(QStringLiteral("1"), a);
                list.AddMember(QStringLiteral("2"), b);
            }
            if (group == u"g1")
                list.AddMember(QStringLiteral("3"), c);
            return list;
        };
        TSkinMessage::SetResponder([this](TMessageKind, const QString& text) {
            messages << text;
            return mrOk;
        });
    }
    void TearDown() override { TSkinMessage::SetResponder(nullptr); }
    clienttest::TFakeColleagueDirectory directory;
    std::shared_ptr<TFriendUser> a, b, c;
    QStringList messages;
};

} // namespace

TEST_F(Picker, ColleagueModeBrowsesChoosesAndExpands)
{
    TRecipientList recipients{{c->Mobile, TItemData(c)}};
    TForm_selectcustomer dialog(nullptr);
    dialog.Recipients = &recipients;
    dialog.FormShow();
    ASSERT_EQ(dialog.ListView1->topLevelItemCount(), 1); // no back entry at the top
    ASSERT_EQ(dialog.ListView2->topLevelItemCount(), 1); // the caller's colleague
    emit dialog.ListView1->itemDoubleClicked(dialog.ListView1->topLevelItem(0), 0);
    emit dialog.ListView1->itemDoubleClicked(dialog.ListView1->topLevelItem(0), 0); // into 研发部
    ASSERT_EQ(dialog.ListView1->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.ListView1->topLevelItem(0)->text(0), QStringLiteral("回上一层"));
    dialog.Button5->click(); // 甲 and 乙 (the back entry is never chosen)
    dialog.Button5->click(); // not twice
    EXPECT_EQ(dialog.ListView2->topLevelItemCount(), 3);
    emit dialog.ListView1->itemDoubleClicked(dialog.ListView1->topLevelItem(0), 0); // back to 总部
    dialog.ListView1->topLevelItem(0)->setSelected(true);                           // the group 研发部
    dialog.Button3->click();
    EXPECT_EQ(dialog.ListView2->topLevelItemCount(), 4);
    dialog.Button1->click();
    EXPECT_TRUE(dialog.Confirmed);
    ASSERT_EQ(recipients.size(), 3); // the group's members once each
    EXPECT_EQ(recipients[0].Key, QStringLiteral("3"));
    EXPECT_EQ(ItemRecord<TFriendUser>(recipients[1].Record), a.get());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Picker, EmptyChoiceAndCancelAndAddressBookModes)
{
    TRecipientList recipients{{c->Mobile, TItemData(c)}};
    {
        TForm_selectcustomer dialog(nullptr);
        dialog.Recipients = &recipients;
        dialog.FormShow();
        dialog.Button6->click();
        dialog.Button1->click();
        EXPECT_FALSE(dialog.Confirmed);
        EXPECT_EQ(messages, QStringList{QStringLiteral("对不起，没有可以发送的对象")});
        dialog.spSkinButton1->click();
        EXPECT_FALSE(dialog.Confirmed);
    }
    ASSERT_EQ(recipients.size(), 1);
    EXPECT_EQ(recipients[0].Key, c->Mobile);
    messages.clear();
    EXPECT_FALSE(ChooseRecipients(nullptr, QStringLiteral("0"), recipients));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("暂不可用")));
}
