// The recent contacts: the "最近联系人" group of the recent-contacts directory and its table.
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "session/directory/GroupBarModel.h"
#include "session/directory/RecentContacts.h"
#include "tests/support/client/TestDatabase.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

namespace {

class RecentContacts : public ::testing::Test, protected clienttest::TAccountDb {
protected:
    void SetUp() override
    {
        // The account "li" is prepared, its user directory is set under the program directory, and
        // its user database is opened. Any step failing stops the test.
        ASSERT_TRUE(Prepare(QStringLiteral("li")));
        CurrentAccount().UserDir = AppPaths().ProgramDir + QStringLiteral("li/");
        ASSERT_TRUE(db->OpenUser());
    }
    // The queries go through the log connection, the one that holds 最近联系人表.
    TDbRows rows(const QString& sql) { return db->Query(db->LogConnection, sql); }
    TGroupBarModel bar; // the recent-contacts directory
    // The tester checks the model's consistency on every change and fails fatally at the first
    // error.
    QAbstractItemModelTester tester{&bar, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(RecentContacts, RecentContactsMoveToTheTopAndLoadTheNewestFifty)
{
    TGroupBarModel colleagues, meetings;
    TBarNode* dept = colleagues.AddGroup(QStringLiteral("研发部"));
    // This makes sixty colleagues with ids 101 to 160, all in the organisation list.
    for (int i = 1; i <= 60; ++i) {
        TBarNode* n = colleagues.AddMember(dept, QStringLiteral("同事%1").arg(i));
        auto user = std::make_shared<TFriendUser>();
        user->ID = 100 + i;
        user->Name = n->Data.Caption;
        n->Data.ItemKind = itemkind::Colleague;
        n->Data.ItemData = user;
        n->ListKind = listkind::Organisation;
        colleagues.SetID(n, QString::number(100 + i));
    }
    TRecentContacts recent(bar, colleagues, meetings);
    ASSERT_TRUE(recent.Load(db.get()));
    // A second Load on the same object returns false.
    EXPECT_FALSE(recent.Load(db.get())); // once per run
    recent.Add(nullptr, QStringLiteral("101"), true, db.get());
    recent.Add(nullptr, QStringLiteral("102"), true, db.get());
    // Adding 101 again moves it to the top rather than listing it twice. The unknown 999 is
    // ignored, and the table keeps one row for 101.
    recent.Add(nullptr, QStringLiteral("101"), true, db.get());
    recent.Add(nullptr, QStringLiteral("999"), true, db.get()); // neither colleague nor meeting
    EXPECT_EQ(recent.Ids(), (QStringList{"101", "102"}));
    EXPECT_EQ(rows(QStringLiteral("select id from 最近联系人表 where id='101'")).rows.size(), 1u);
    TBarNode* top = recent.Group()->Child(0);
    EXPECT_EQ(top->Data.ItemKind, itemkind::Colleague);
    EXPECT_EQ(top->ListKind, listkind::Organisation);
    ASSERT_NE(AsFriend(top->Data.ItemData), nullptr);
    // The recent node holds its own friend object, not the colleague node's.
    EXPECT_NE(AsFriend(top->Data.ItemData), AsFriend(colleagues.FindMember("101")->Data.ItemData));

    // 80 rows: the 50 highest numbers load, the newest on top; unknown ids are skipped.
    recent.Clear(db.get());
    // The ids are 100+(i%60)+1: i=1..59 gives 102..160, i=60 gives 101, and i=61..80 gives
    // 102..121. Row 79 is 999, and the newest row, 80, gives 121. Rows 31 to 80 hold distinct ids
    // except for the one 999, which leaves 49.
    for (int i = 1; i <= 80; ++i)
        db->ExecSQL(db->LogConnection, QStringLiteral("insert into 最近联系人表(id) values(?)"),
                    {i == 79 ? QStringLiteral("999") : QString::number(100 + (i % 60) + 1)});
    bar.RemoveAll();
    TRecentContacts reloaded(bar, colleagues, meetings);
    ASSERT_TRUE(reloaded.Load(db.get()));
    const QStringList ids = reloaded.Ids();
    EXPECT_EQ(ids.first(), QString::number(100 + (80 % 60) + 1));
    EXPECT_FALSE(ids.contains(QStringLiteral("999")));
    EXPECT_EQ(ids.size(), 49); // 50 newest rows, one of them unknown
}

} // namespace
