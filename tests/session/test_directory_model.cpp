// The directory's item model built alone under QAbstractItemModelTester (its lists are read
// by the decoders of session/commands, tested in tests/session/test_commands.cpp).
#include "session/directory/GroupBarModel.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<TBarNode> Node(const QString& caption, quint8 type)
{
    auto n = std::make_unique<TBarNode>();
    n->Data.Caption = caption;
    n->Data.NodeType = type;
    return n;
}

} // namespace

TEST(GroupBarModelAlone, StructureCountsFlagsAndRemovalHook)
{
    TGroupBarModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList removed;
    model.SetRemovalHook([&](TBarNode* n) { removed << n->Data.Caption; });

    TBarNode* a = model.Insert(nullptr, 0, Node(QStringLiteral("A"), nodetype::Group));
    model.Register(a);
    a->Data.ItemKind = itemkind::Colleague;
    TBarNode* b = model.Insert(nullptr, 1, Node(QStringLiteral("B"), nodetype::Group));
    model.Register(b);
    TBarNode* sub = model.Insert(a, 0, Node(QStringLiteral("Sub"), nodetype::Group));
    model.Register(sub);
    auto colleague = [&](TBarNode* group, const QString& id, int status) {
        TBarNode* n = model.Insert(group, group->ChildCount(), Node(id, nodetype::Member));
        auto user = std::make_shared<TFriendUser>();
        user->Status = status;
        n->Data.ItemKind = itemkind::Colleague;
        n->Data.ItemData = user;
        model.SetID(n, id);
        return n;
    };
    colleague(a, QStringLiteral("1"), presence::Online);
    colleague(a, QStringLiteral("2"), presence::Offline);
    colleague(a, QStringLiteral("3"), presence::Hidden);
    TBarNode* inB = colleague(b, QStringLiteral("1"), presence::Mobile);

    EXPECT_EQ(model.GroupCountText(a), "[1/3]"); // online and mobile count; hidden does not
    EXPECT_EQ(model.GroupCountText(b), "[1]");   // a group of another kind shows the total
    EXPECT_EQ(model.GroupCountText(sub), QString());
    EXPECT_EQ(model.FindMember(QStringLiteral("1"))->Parent(), a); // first group registered first
    EXPECT_EQ(model.MembersWithId(QStringLiteral("1")).size(), 2);
    EXPECT_EQ(model.data(model.IndexOf(a)).toString(), "A  [1/3]");

    EXPECT_EQ(model.flags(model.IndexOf(a)) & (Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled),
              Qt::NoItemFlags);
    model.SetDragAllowed(true);
    model.SetAcceptDrop(true);
    EXPECT_TRUE(model.flags(model.IndexOf(a)) & Qt::ItemIsDropEnabled);
    EXPECT_FALSE(model.flags(model.IndexOf(inB)) & Qt::ItemIsDropEnabled);
    EXPECT_TRUE(model.flags(model.IndexOf(inB)) & Qt::ItemIsDragEnabled);

    model.Remove(a);
    EXPECT_EQ(removed, QStringList{QStringLiteral("A")});
    EXPECT_EQ(model.Groups(), std::vector<TBarNode*>{b}); // the subgroup left the registry too
    EXPECT_EQ(model.FindMember(QStringLiteral("1")), inB);
    model.RemoveAll();
    EXPECT_EQ(removed.last(), "B");
    EXPECT_EQ(model.rowCount(), 0);
}

// What waits for members is the model's data: marks, the pending count and the shares of it
// that a member gives back when it waits no more or leaves, with no control to show them.
TEST(GroupBarModelAlone, WaitingMarksAndPendingShares)
{
    TGroupBarModel model;
    TBarNode* group = model.Insert(nullptr, 0, Node(QStringLiteral("G"), nodetype::Group));
    model.Register(group);
    TBarNode* one = model.Insert(group, 0, Node(QStringLiteral("1"), nodetype::Member));
    TBarNode* two = model.Insert(group, 1, Node(QStringLiteral("2"), nodetype::Member));
    QList<QPair<TBarNode*, bool>> told;
    QObject::connect(&model, &TGroupBarModel::waitingChanged, [&](TBarNode* n, bool waiting) {
        told.append({n, waiting});
    });

    EXPECT_FALSE(model.MarkWaiting(group)); // only members wait
    ASSERT_TRUE(model.MarkWaiting(one));
    ASSERT_TRUE(
        model.QueueMessageRecord(one, std::make_unique<TMessageRecord<int>>(std::make_unique<int>(7))));
    ASSERT_TRUE(model.MarkWaiting(two));
    EXPECT_EQ(model.PendingCount(), 3);
    EXPECT_EQ(model.FlashingChildCount(group), 2);
    group->Data.FlashState = 2; // the control blinks the group

    model.ClearWaiting(one);
    EXPECT_EQ(model.PendingCount(), 1);
    EXPECT_EQ(one->Data.FlashState, 0);
    EXPECT_EQ(group->Data.FlashState, 2); // the other member still waits
    EXPECT_EQ(model.QueuedCount(one), 1); // the queue is the caller's to drain

    model.Remove(two); // a leaving member gives its share back and its group stops blinking
    EXPECT_EQ(model.PendingCount(), 0);
    EXPECT_EQ(group->Data.FlashState, 0);
    model.TakePending(5);
    EXPECT_EQ(model.PendingCount(), 0); // never below zero
    EXPECT_EQ(told.size(), 5);          // one marked twice (a line, then a record), one cleared, one gone
    EXPECT_EQ(told.last(), qMakePair(two, false));
}
