// The customer field catalogue of a new account and of older catalogues.
#include "core/QvDb.h"
#include "core/QvFieldsAdmin.h"
#include "tests/support/client/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Each test prepares an account named fields and opens its user databases, so every test starts
// from a new account's catalogue.
class FieldsAdmin : public ::testing::Test, protected clienttest::TAccountDb {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Prepare(QStringLiteral("fields")));
        ASSERT_TRUE(db->OpenUser());
    }
    // names lists each FieldName by index, 0 to Count() - 1, in the order the catalogue holds
    // them.
    QStringList names() const
    {
        QStringList list;
        for (int i = 0; i < db->FieldsAdmin().Count(); ++i)
            list << db->FieldsAdmin().Items(i)->FieldName;
        return list;
    }
};

TEST_F(FieldsAdmin, ANewAccountListsTheListFieldsFirst)
{
    // There are 16 fields, and the fields shown in lists come before the others.
    EXPECT_EQ(names(), (QStringList{"手机", "姓名", "备注", "加入时间", "到期时间", "传真", "Email", "QQ",
                                    "称呼", "生日", "性别", "电话", "地址", "单位", "邮编", "农历生日"}));
    // FindByName matches regardless of case: "email" finds the field stored as Email.
    const TQvFieldItem* email = db->FieldsAdmin().FindByName(QStringLiteral("email"));
    ASSERT_NE(email, nullptr);
    EXPECT_EQ(email->FieldName, QStringLiteral("Email"));
    EXPECT_EQ(db->FieldsAdmin().FindByName(QStringLiteral("nothing")), nullptr);
    // Index 16 is one past the last of 16 items, so Items gives nullptr.
    EXPECT_EQ(db->FieldsAdmin().Items(16), nullptr);
    const TQvFieldItem* remark = db->FieldsAdmin().FindByName(QStringLiteral("备注"));
    EXPECT_TRUE(remark->ListAutoWidth && remark->preload && remark->ListIndex == 3 &&
                remark->ListWidth == 120);
}

TEST_F(FieldsAdmin, OlderCataloguesAreRepairedAndReadByTheirRules)
{
    const QString conn = db->UserConnection;
    // A default field is deleted from the stored catalogue. Load adds it back at the end and
    // writes it to the table again, as the count check shows.
    db->Exec(conn, QStringLiteral("delete from UserFieldsEx where FieldName='农历生日'"));
    // Out of lists with a list position left over.
    db->Exec(conn,
             QStringLiteral("update UserFieldsEx set EnableInList=0, ListIndex=4 where FieldName='QQ'"));
    db->FieldsAdmin().Load();
    EXPECT_EQ(names().last(), QStringLiteral("农历生日"));
    EXPECT_EQ(db->LookupValue(conn, QStringLiteral("UserFieldsEx"), 0, QStringLiteral("FieldName='农历生日'"),
                              QStringLiteral("count(*)")),
              1);
    const QStringList order = names();
    EXPECT_LT(order.indexOf(QStringLiteral("Email")), order.indexOf(QStringLiteral("QQ")));
    EXPECT_LT(order.indexOf(QStringLiteral("QQ")), order.indexOf(QStringLiteral("称呼")));
    EXPECT_EQ(db->FieldsAdmin().FindByName(QStringLiteral("QQ"))->ListIndex, 0);
}

} // namespace
