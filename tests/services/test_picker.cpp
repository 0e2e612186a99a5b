// The recipient picker on small directories: in colleague mode browsing levels with the
// back entry, a group and one of its members chosen give that member once, an empty
// choice is refused, cancelling keeps the caller's list; in the address-book modes the
// same browsing over nested customer groups, keys by mobile or fax number (one customer
// listed twice under one number, one without a fax number).
#include "conversations/ColleagueDirectoryService.h"
#include "core/QvDb.h"
#include "platform/MessageBox.h"
#include "services/addressbook/AddressBookService.h"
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

TEST_F(Picker, EmptyChoiceAndCancel)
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
}

// 客户 (1) > 北京 (11) > 朝阳 (111), and 供应商 (2). 甲 is listed twice (in 客户 and in 北京)
// under one mobile and fax number; 乙 has no fax number, 丁 no mobile number.
class CustomerPicker : public Picker {
protected:
    void SetUp() override
    {
        Picker::SetUp();
        TAddressBookData data;
        data.ok = true;
        data.groups = {{1, 0, QStringLiteral("客户")},
                       {2, 0, QStringLiteral("供应商")},
                       {11, 1, QStringLiteral("北京")},
                       {111, 11, QStringLiteral("朝阳")}};
        auto customer = [&](int no, int group, const char* name, const char* mobile, const char* fax) {
            auto u = std::make_shared<TCustomerUser>();
            u->RecordNo = no;
            u->GroupNo = group;
            u->Name = QString::fromUtf8(name);
            u->Mobile = QString::fromLatin1(mobile);
            u->Fax = QString::fromLatin1(fax);
            data.customers.push_back(u);
        };
        customer(1, 1, "甲", "13900000001", "0101");
        customer(2, 11, "乙", "13900000002", "");
        customer(3, 11, "甲", "13900000001", "0101");
        customer(4, 111, "丁", "", "0104");
        customer(5, 2, "戊", "13900000005", "");
        book.Apply(std::move(data));
        dialog.Book = &book;
        dialog.Recipients = &recipients;
    }
    QStringList left() const { return texts(dialog.ListView1); }
    QStringList right() const { return texts(dialog.ListView2); }
    static QStringList texts(QTreeWidget* view)
    {
        QStringList list;
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            list << view->topLevelItem(i)->text(0);
        return list;
    }
    void open(int row) { emit dialog.ListView1->itemDoubleClicked(dialog.ListView1->topLevelItem(row), 0); }
    void choose(int row)
    {
        dialog.ListView1->clearSelection();
        dialog.ListView1->topLevelItem(row)->setSelected(true);
        dialog.Button3->click();
    }
    QStringList keys() const
    {
        QStringList list;
        for (const TRecipient& r : recipients)
            list << r.Key + QLatin1Char('/') + QString::number(ItemRecord<TCustomerUser>(r.Record)->RecordNo);
        return list;
    }
    std::shared_ptr<TCustomerUser> held(int no) const { return book.Customer(no); }

    TQvDatabase db;
    TAddressBook book{db, QStringLiteral("none")};
    TForm_selectcustomer dialog{nullptr};
    TRecipientList recipients;
};

TEST_F(CustomerPicker, ByMobileBrowsesGroupsAndExpandsEachRecordOnce)
{
    recipients = {{QStringLiteral("13900000001"), TItemData(held(1))}};
    dialog.Mode = QStringLiteral("0");
    dialog.FormShow();
    EXPECT_EQ(left(), (QStringList{"客户", "供应商"}));
    EXPECT_EQ(right(), QStringList{"13900000001      甲"});
    open(0); // a top-level group: no back entry
    EXPECT_EQ(left(), (QStringList{"北京", "13900000001      甲"}));
    open(0);
    EXPECT_EQ(left(), (QStringList{"回上一层", "朝阳", "13900000002      乙", "13900000001      甲"}));
    dialog.Button5->click(); // 朝阳 and 乙; the second 甲 has a number already chosen
    EXPECT_EQ(right(), (QStringList{"13900000001      甲", "朝阳", "13900000002      乙"}));
    open(0); // back to 客户
    EXPECT_EQ(left(), (QStringList{"北京", "13900000001      甲"}));
    choose(0);
    dialog.Button1->click();
    EXPECT_TRUE(dialog.Confirmed);
    // Groups expand to every customer under them, each record once (丁 without a number too).
    EXPECT_EQ(keys(), (QStringList{"13900000001/1", "/4", "13900000002/2", "13900000001/3"}));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(CustomerPicker, ByFaxListsOnlyCustomersWithAFaxNumber)
{
    recipients = {{QStringLiteral("13900000001"), TItemData(held(1))},
                  {QStringLiteral("13900000002"), TItemData(held(2))}};
    dialog.Mode = QStringLiteral("1");
    dialog.FormShow();
    EXPECT_EQ(right(), QStringList{"0101      甲"}); // 乙 has no fax number
    open(0);
    open(0);
    EXPECT_EQ(left(), (QStringList{"回上一层", "朝阳", "0101      甲"}));
    choose(2); // the same fax number as the 甲 held: skipped
    EXPECT_EQ(right().size(), 1);
    open(1);
    EXPECT_EQ(left(), (QStringList{"回上一层", "0104      丁"}));
    open(0);
    EXPECT_EQ(left(), (QStringList{"回上一层", "朝阳", "0101      甲"}));
    dialog.Button6->click();
    dialog.Button1->click(); // nothing chosen: refused, the caller's list kept
    EXPECT_EQ(messages, QStringList{QStringLiteral("对不起，没有可以发送的对象")});
    EXPECT_EQ(recipients.size(), 2);
    open(0);
    choose(0); // 北京: its customers without a fax number come too, with an empty key
    dialog.Button1->click();
    EXPECT_EQ(keys(), (QStringList{"/2", "0101/3", "0104/4"}));
}
