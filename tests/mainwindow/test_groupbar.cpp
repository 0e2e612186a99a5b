// The directory control over its model: structure by attach mode, lookups, queues and
// flashing, selection, enumeration, the group tree export and the lists fed through the
// dispatcher's adapter, with QAbstractItemModelTester watching every change.
#include "groupbar_fixture.h"

#include "mainwindow/DirectoryBars.h"
#include "session/Session.h"

#include <QSignalSpy>

namespace {

// Takes one queued message off the node and reads its number, or gives -1 when nothing is queued;
// the test messages carry 1, 2 and 3, so -1 always means an empty queue.
int TakeNumber(TUCGroupBar& bar, TBarNode* node)
{
    auto m = bar.TakeQueued<TTestMessage>(node);
    return m ? m->number : -1;
}

} // namespace

// Three messages queued by id raise the model-wide pending count and start the flash. Clearing the
// flash gives the three pending back, but the messages stay queued and come out in the order they
// went in.
TEST_F(GroupBarTest, QueueCountsPendingAndClearGivesItBack)
{
    TBarNode* g = bar->AddGroup(QStringLiteral("研发部"));
    TBarNode* m = AddColleague(g, QStringLiteral("1001"), QStringLiteral("张三"));
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(
            bar->QueueMessage(QStringLiteral("1001"), std::make_unique<TTestMessage>(TTestMessage{i})));
    // Pending counts messages across the whole model, so each successful QueueMessage adds one: 3
    // here.
    EXPECT_EQ(bar->Model()->PendingCount(), 3);
    EXPECT_TRUE(bar->FlashTimerActive());
    // A node with waiting messages is marked with flash state 1; clearing it below sets it back to
    // 0.
    EXPECT_EQ(m->Data.FlashState, 1);

    // A minimised window shows no flashing: the timer rests until the window is restored.
    bar->showMinimized();
    EXPECT_FALSE(bar->FlashTimerActive());
    bar->showNormal();
    EXPECT_TRUE(bar->FlashTimerActive());

    bar->ClearNodeFlash(m);
    EXPECT_EQ(bar->Model()->PendingCount(), 0);
    EXPECT_FALSE(bar->FlashTimerActive());
    EXPECT_EQ(m->Data.FlashState, 0);
    ASSERT_EQ(bar->Model()->QueuedCount(m), 3); // the queue is the caller's to drain
    EXPECT_EQ(TakeNumber(*bar, m), 1);
    EXPECT_EQ(TakeNumber(*bar, m), 2);
    EXPECT_EQ(TakeNumber(*bar, m), 3);
    // After the three typed takes the queue is empty, so the untyped take also yields nullptr.
    EXPECT_EQ(bar->Model()->TakeQueuedMessage(m), nullptr);

    // TakePending never goes below zero.
    bar->Model()->TakePending(5);
    EXPECT_EQ(bar->Model()->PendingCount(), 0);
}

// Lookup by id trims spaces first: " 42 " fails with an error that names the trimmed id 42, and "
// 7 " finds the colleague added as "7".
TEST_F(GroupBarTest, QueueForUnknownIdFailsAndIdIsTrimmed)
{
    TBarNode* g = bar->AddGroup(QStringLiteral("研发部"));
    TBarNode* m = AddColleague(g, QStringLiteral("7"), QStringLiteral("李四"));
    // A failed queue sets ok to false, carries the error text and adds nothing to pending.
    const TBarResult r = bar->QueueMessage(QStringLiteral(" 42 "), std::make_unique<TTestMessage>());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("没找到该用户的数据[ID: 42]"));
    EXPECT_EQ(bar->Model()->PendingCount(), 0);
    EXPECT_TRUE(bar->QueueMessage(QStringLiteral(" 7 "), std::make_unique<TTestMessage>()).ok);
    EXPECT_EQ(bar->Model()->QueuedCount(m), 1);
    // A nil record queues nothing; a group has no queue.
    EXPECT_TRUE(bar->QueueMessage<TTestMessage>(QStringLiteral("7"), nullptr).ok);
    // Queueing straight on a node gives a result that tests as bool; a group node gives false, so
    // pending stays at 1, from the " 7 " message only.
    EXPECT_FALSE(bar->QueueMessage(g, std::make_unique<TTestMessage>()));
    EXPECT_EQ(bar->Model()->PendingCount(), 1);
}

// One colleague under two groups gets a message on the node that FindMemberNode returns, and that
// is the node in B, the group created first, even though A now comes first in the tree.
TEST_F(GroupBarTest, ColleagueInTwoGroupsQueuesOnFirstNodeInGroupListOrder)
{
    // Created B then A; A is moved in front of B, so tree order and list order differ.
    TBarNode* b = bar->AddGroup(QStringLiteral("B"));
    TBarNode* a = bar->AddGroup(QStringLiteral("A"));
    // amInsertBefore with B as the anchor places A ahead of B among the root's children, which is
    // why the tree order reads A, B.
    bar->MoveNode(a, b, amInsertBefore);
    ASSERT_EQ(Captions(bar->Root()), (QStringList{"A", "B"}));
    TBarNode* inA = AddColleague(a, QStringLiteral("5"), QStringLiteral("王五"));
    TBarNode* inB = bar->AddMember(b, QStringLiteral("王五"));
    inB->Data.ItemKind = itemkind::Colleague;
    // Both nodes hold the same shared record, the way one colleague shows up in two departments.
    inB->Data.ItemData = inA->Data.ItemData; // one record for both nodes
    // Setting the id registers the node for lookup; without it only inA would answer to "5".
    bar->SetNodeID(inB, QStringLiteral("5"));

    EXPECT_EQ(bar->FindMemberNode(QStringLiteral("5")), inB);
    // The message follows the lookup, so only inB's queue grows and inA's stays empty.
    ASSERT_TRUE(bar->QueueMessage(QStringLiteral("5"), std::make_unique<TTestMessage>()).ok);
    EXPECT_EQ(bar->Model()->QueuedCount(inB), 1);
    EXPECT_EQ(bar->Model()->QueuedCount(inA), 0);
}

// Deleting nodes gives their queued messages back to the pending count, and a record shared by two
// nodes lives as long as one of them is left.
TEST_F(GroupBarTest, DeletingQueuedNodesGivesPendingBackAndKeepsSharedRecords)
{
    TBarNode* dept = bar->AddGroup(QStringLiteral("市场部"));
    TBarNode* sub = bar->AddSubGroup(QStringLiteral("华东区"), nullptr, dept);
    TBarNode* other = bar->AddGroup(QStringLiteral("销售部"));
    TBarNode* m1 = AddColleague(sub, QStringLiteral("11"), QStringLiteral("赵六"));
    TBarNode* copy = bar->AddMember(other, QStringLiteral("赵六"));
    copy->Data.ItemKind = itemkind::Colleague;
    copy->Data.ItemData = m1->Data.ItemData;
    bar->SetNodeID(copy, QStringLiteral("11"));
    TBarNode* m2 = AddColleague(other, QStringLiteral("12"), QStringLiteral("孙七"));
    // A weak_ptr watches the record without keeping it alive, so expired() shows when the last
    // node holding it has gone.
    std::weak_ptr<TFriendUser> record = std::get<std::shared_ptr<TFriendUser>>(m1->Data.ItemData);

    bar->QueueMessage(m1, std::make_unique<TTestMessage>());
    bar->QueueMessage(m1, std::make_unique<TTestMessage>());
    bar->QueueMessage(m2, std::make_unique<TTestMessage>());
    ASSERT_EQ(bar->Model()->PendingCount(), 3);

    // The nested member's messages come back with the outer group.
    bar->DeleteGroup(dept);
    // Deleting 市场部 takes 华东区 and m1 with it, so m1's two messages come back: 3 - 2 = 1, m2's, and
    // that one keeps the flash timer running.
    EXPECT_EQ(bar->Model()->PendingCount(), 1);
    EXPECT_TRUE(bar->FlashTimerActive());
    // The record lives on under the other node of the same colleague.
    ASSERT_FALSE(record.expired());
    EXPECT_EQ(AsFriend(copy->Data.ItemData)->Name, QStringLiteral("赵六"));
    EXPECT_EQ(bar->FindMemberNode(QStringLiteral("11")), copy);

    // Deleting m2 gives back the last pending message, so the count reaches 0 and the flash timer
    // stops.
    EXPECT_TRUE(bar->DeleteMember(m2));
    EXPECT_EQ(bar->Model()->PendingCount(), 0);
    EXPECT_FALSE(bar->FlashTimerActive());
    // copy was the last node holding the shared record, so deleting it releases the record.
    EXPECT_TRUE(bar->DeleteMember(copy));
    EXPECT_TRUE(record.expired());
    // A null node is refused with false.
    EXPECT_FALSE(bar->DeleteMember(nullptr));
}

// Deleting a group drops it and every nested subgroup from the registered groups, and leaves index
// lookups and caption lookups consistent.
TEST_F(GroupBarTest, NestedDeletesLeaveNoGroupRegistered)
{
    TBarNode* a = bar->AddGroup(QStringLiteral("总部"));
    TBarNode* b = bar->AddSubGroup(QStringLiteral("财务部"), nullptr, a);
    bar->AddSubGroup(QStringLiteral("会计组"), nullptr, b);
    TBarNode* c = bar->AddGroup(QStringLiteral("分部"));
    // Subgroups count as groups: two top-level groups plus two nested ones make 4.
    ASSERT_EQ(bar->GroupCount(), 4);
    bar->DeleteGroup(a);
    // 总部, 财务部 and 会计组 go together, so 4 becomes 1 and 分部 moves to index 0.
    EXPECT_EQ(bar->GroupCount(), 1);
    EXPECT_EQ(bar->GetGroup(0), c);
    // An index past the end or below zero gives nullptr rather than failing.
    EXPECT_EQ(bar->GetGroup(1), nullptr);
    EXPECT_EQ(bar->GetGroup(-1), nullptr);
    EXPECT_EQ(bar->FindGroupByCaption(QStringLiteral("会计组")), nullptr);
    EXPECT_EQ(bar->AddGroup(QString()), nullptr); // empty captions are refused
    EXPECT_EQ(bar->AddMember(nullptr, QStringLiteral("x")), nullptr);
}

// Ids and captions are matched without regard to case, for members and groups alike.
TEST_F(GroupBarTest, LookupsIgnoreCase)
{
    TBarNode* g = bar->AddGroup(QStringLiteral("Sales"));
    bar->SetNodeID(g, QStringLiteral("dept-a"));
    TBarNode* m = bar->AddMember(g, QStringLiteral("room"));
    bar->SetNodeID(m, QStringLiteral("abc"));
    EXPECT_EQ(bar->FindMemberNode(QStringLiteral("ABC")), m);
    EXPECT_EQ(bar->FindMemberData(QStringLiteral("aBc")), &m->Data);
    EXPECT_EQ(bar->FindGroupByCaption(QStringLiteral("SALES")), g);
    EXPECT_EQ(bar->FindGroupByID(QStringLiteral("DEPT-A")), g);
    // A changed id is found under the new value only.
    bar->SetNodeID(m, QStringLiteral("Xyz"));
    EXPECT_EQ(bar->FindMemberNode(QStringLiteral("abc")), nullptr);
    EXPECT_EQ(bar->FindMemberNode(QStringLiteral("XYZ")), m);
    // Members outside a registered group are not found.
    TBarNode* loose = bar->InsertMember(g, QStringLiteral("loose"), nullptr, amInsertAfter);
    bar->SetNodeID(loose, QStringLiteral("loose"));
    EXPECT_EQ(bar->FindMemberNode(QStringLiteral("loose")), nullptr);
}

// Traced step by step, g's children go b, then a b, then a b c, then first a b c, then first a b c
// last.
TEST_F(GroupBarTest, InsertAndMoveByAttachMode)
{
    TBarNode* g = bar->AddGroup(QStringLiteral("G"));
    TBarNode* b = bar->AddMember(g, QStringLiteral("b"));
    // Before and after use b as the anchor and put the new node beside it in g, while the two
    // child modes use g itself and put it at the start or the end.
    bar->InsertMember(b, QStringLiteral("a"), nullptr, amInsertBefore);
    bar->InsertMember(b, QStringLiteral("c"), nullptr, amInsertAfter);
    bar->InsertMember(g, QStringLiteral("first"), nullptr, amAddChildFirst);
    TGroupBarNodeData* data = nullptr;
    // The out parameter receives the new node's data, which is typed as a member.
    bar->InsertMember(g, QStringLiteral("last"), &data, amAddChildLast);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->NodeType, nodetype::Member);
    EXPECT_EQ(Captions(g), (QStringList{"first", "a", "b", "c", "last"}));
    // A null anchor inserts nothing and returns nullptr.
    EXPECT_EQ(bar->InsertMember(nullptr, QStringLiteral("x"), nullptr, amAddChildLast), nullptr);

    TBarNode* h = bar->AddGroup(QStringLiteral("H"));
    bar->MoveNode(b, h, amAddChildLast);
    // At this point g's first child is "first", so it goes to the head of h, ahead of b, which was
    // moved there a line earlier.
    bar->MoveNode(g->Child(0), h, amAddChildFirst);
    EXPECT_EQ(Captions(g), (QStringList{"a", "c", "last"}));
    EXPECT_EQ(Captions(h), (QStringList{"first", "b"}));
    // A group cannot go into its own subtree; the failure is ignored.
    TBarNode* sub = bar->AddSubGroup(QStringLiteral("S"), nullptr, h);
    // Moving h into its own subgroup S fails, so h stays under the root.
    bar->MoveNode(h, sub, amAddChildLast);
    EXPECT_EQ(h->Parent(), bar->Root());
}

TEST_F(GroupBarTest, MergeMovesChildrenAndDeletesSource)
{
    bar->SetSortEnabled(true);
    TBarNode* src = bar->AddGroup(QStringLiteral("旧组"));
    TBarNode* dst = bar->AddGroup(QStringLiteral("新组"));
    AddColleague(src, QStringLiteral("1"), QStringLiteral("乙"));
    bar->AddSubGroup(QStringLiteral("子组"), nullptr, src);
    AddColleague(dst, QStringLiteral("2"), QStringLiteral("甲"));
    bar->MergeGroup(src, src); // refused: it would delete the target
    // The target here is 甲, a member inside dst rather than a group, and this merge is refused as
    // well: the count stays at 3, that is 旧组, 新组 and the nested 子组.
    bar->MergeGroup(src, dst->Child(0));
    ASSERT_EQ(bar->GroupCount(), 3);
    // The real merge moves 乙 and 子组 under 新组 and deletes 旧组, so 3 groups become 2.
    bar->MergeGroup(src, dst);
    EXPECT_EQ(bar->GroupCount(), 2);
    EXPECT_EQ(Captions(bar->Root()), (QStringList{"新组"}));
    EXPECT_EQ(Captions(dst), (QStringList{"甲", "乙", "子组"}));
    EXPECT_EQ(bar->FindMemberNode(QStringLiteral("1"))->Parent(), dst);
}

TEST_F(GroupBarTest, EnumerationAndNestedMembers)
{
    TBarNode* a = bar->AddGroup(QStringLiteral("A"));
    TBarNode* b = bar->AddSubGroup(QStringLiteral("B"), nullptr, a);
    AddColleague(a, QStringLiteral("1"), QStringLiteral("one"));
    AddColleague(b, QStringLiteral("2"), QStringLiteral("two"));

    // The entry put in first survives, which shows the call adds to the list rather than replacing
    // it.
    TMemberList list;
    list.append({QStringLiteral("kept"), {}});
    bar->GetMemberList(list, nullptr, true); // appends; nested member once per registered group
    QStringList ids;
    for (const auto& e : list)
        ids << e.ID;
    EXPECT_EQ(ids, (QStringList{"kept", "2", "1", "2"})); // A in tree order (B first), then B

    TNodeList nodes;
    // With recursion off only a's direct children are listed: the subgroup b as a node, then
    // member 1, and b's member 2 is left out.
    bar->GetMemberNodes(nodes, a, false);
    ASSERT_EQ(nodes.size(), 2);
    EXPECT_EQ(nodes[0], b); // a subgroup met without recursion is listed itself
    EXPECT_EQ(nodes[1]->Data.ID(), QStringLiteral("1"));

    // Each pair's second member is a copy of the colleague record taken at this moment.
    const auto snapshot = bar->SnapshotMemberList(a, true);
    ASSERT_EQ(snapshot.size(), 2);
    // a's child 1 is member "one", because subgroup B was attached to a before it.
    AsFriend(a->Child(1)->Data.ItemData)->Name = QStringLiteral("changed");
    EXPECT_EQ(snapshot[0].second.Name, QStringLiteral("two")); // b comes first in a
    EXPECT_EQ(snapshot[1].second.Name, QStringLiteral("one")); // a copy, not the record
}

// With the second argument true, a selected group stands for all its members; with false only the
// selected member nodes count, and a lone selection is read with GetSelectedMember instead.
TEST_F(GroupBarTest, SelectionQueries)
{
    TBarNode* a = bar->AddGroup(QStringLiteral("A"));
    TBarNode* b = bar->AddGroup(QStringLiteral("B"));
    TBarNode* m1 = AddColleague(a, QStringLiteral("1"), QStringLiteral("one"));
    TBarNode* m2 = AddColleague(b, QStringLiteral("2"), QStringLiteral("two"));
    TBarNode* m3 = AddColleague(b, QStringLiteral("3"), QStringLiteral("three"));
    bar->FullExpand();

    bar->SelectNode(m1);
    TMemberList members;
    bar->GetSelectedMembers(members, true);
    EXPECT_TRUE(members.isEmpty()); // a single selection is read with GetSelectedMember
    EXPECT_EQ(bar->GetSelectedMember(), m1);
    EXPECT_EQ(bar->GetSelectedMemberID(), QStringLiteral("1"));
    EXPECT_EQ(bar->GetSelectedGroup(), a);

    // Passing true adds b to the selection rather than replacing it, so two nodes are selected.
    bar->SelectNode(b, true);
    EXPECT_EQ(bar->SelectedCount(), 2);
    bar->GetSelectedMembers(members, true);
    QStringList ids;
    for (const auto& e : members)
        ids << e.ID;
    EXPECT_EQ(ids, (QStringList{"1", "2", "3"}));
    // Without expanding b, only m1 is a selected member, so the list holds one entry.
    bar->GetSelectedMembers(members, false);
    EXPECT_EQ(members.size(), 1);
    TNodeList nodes;
    bar->GetSelectedNodes(nodes, false);
    EXPECT_EQ(nodes, (TNodeList{m1, b}));
    // GetNextSelected walks the selection: b follows m1, nothing follows b, and m3, which is not
    // selected, gives nullptr.
    EXPECT_EQ(bar->GetNextSelected(m1), b);
    EXPECT_EQ(bar->GetNextSelected(b), nullptr);
    EXPECT_EQ(bar->GetNextSelected(m3), nullptr);
    Q_UNUSED(m2);

    // A group selected with one of its own members gives way to the member.
    bar->SelectNode(b);
    bar->SelectNode(m2, true);
    EXPECT_EQ(bar->SelectedCount(), 1);
    EXPECT_EQ(bar->GetSelectedMember(), m2);
    // A group with a member of another group keeps both.
    bar->SelectNode(a);
    bar->SelectNode(m2, true);
    EXPECT_EQ(bar->SelectedCount(), 2);
}

// The export copies the group hierarchy only, leaving out members and nested outside groups, and
// its nodes keep links back to the directory nodes they came from.
TEST_F(GroupBarTest, GroupTreeExport)
{
    // With no groups in the directory the export has no first group.
    EXPECT_EQ(bar->BuildGroupTree()->GetFirstGroup(), nullptr);

    TBarNode* a = bar->AddGroup(QStringLiteral("A"));
    bar->SetNodeID(a, QStringLiteral("10"));
    TBarNode* b = bar->AddSubGroup(QStringLiteral("B"), nullptr, a);
    TBarNode* c = bar->AddSubGroup(QStringLiteral("C"), nullptr, a);
    // Marking C as outside drops C and its child C1 from the export; outsideTop below, marked the
    // same way, stays because it is top-level.
    c->Data.IsOutside = 1;
    bar->AddSubGroup(QStringLiteral("C1"), nullptr, c);
    AddColleague(a, QStringLiteral("1"), QStringLiteral("member"));
    TBarNode* outsideTop = bar->AddGroup(QStringLiteral("外部联系人"));
    outsideTop->Data.IsOutside = 1;

    int deleted = 0;
    TGroupTree* tree = bar->BuildGroupTree();
    // The hook counts export nodes as they are released.
    tree->OnDeleteNode = [&](TGroupTree*, TGroupNode*) { ++deleted; };
    TGroupNode* first = tree->GetFirstGroup();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Caption, QStringLiteral("A"));
    EXPECT_EQ(first->ID, QStringLiteral("10"));
    EXPECT_EQ(first->Level, 1);
    EXPECT_EQ(first->TreeNode, a);
    ASSERT_NE(first->FirstChild, nullptr);
    EXPECT_EQ(first->FirstChild, first->LastChild); // only B: the outside C is left out
    EXPECT_EQ(first->FirstChild->TreeNode, b);
    EXPECT_EQ(first->FirstChild->Level, 2);
    ASSERT_NE(first->NextSibling, nullptr);
    EXPECT_EQ(first->NextSibling->TreeNode, outsideTop); // a top-level outside group stays
    EXPECT_EQ(first->NextSibling->PrevSibling, first);

    // The same object, rebuilt: the first call's nodes are released.
    EXPECT_EQ(bar->BuildGroupTree(), tree);
    // The first export held A, B and 外部联系人, and neither the member nor C and C1 were in it, so the
    // rebuild releases 3 nodes.
    EXPECT_EQ(deleted, 3);
    tree->OnDeleteNode = nullptr;
    // A deleted directory group is no longer referenced by the export.
    bar->DeleteGroup(b);
    // B's export node is still in place, but its link back to the directory is cleared to nullptr.
    EXPECT_EQ(tree->GetFirstGroup()->FirstChild->TreeNode, nullptr);

    // Clear empties the directory and the export built from it.
    bar->Clear();
    EXPECT_EQ(tree->GetFirstGroup(), nullptr);
    EXPECT_EQ(bar->GroupCount(), 0);
}

TEST(GroupTree, AddDeleteKeepsLinks)
{
    TGroupTree tree;
    // A null parent adds at the top level, level 1; a1 is at level 2 and its child at level 3.
    TGroupNode* a = tree.AddChild(nullptr);
    TGroupNode* b = tree.AddChild(nullptr);
    TGroupNode* c = tree.AddChild(nullptr);
    TGroupNode* a1 = tree.AddChild(a);
    tree.AddChild(a1);
    QStringList order;
    tree.OnDeleteNode = [&](TGroupTree*, TGroupNode* n) { order << QString::number(n->Level); };
    // Removing the middle sibling joins a and c directly.
    tree.DeleteNode(b);
    EXPECT_EQ(a->NextSibling, c);
    EXPECT_EQ(c->PrevSibling, a);
    tree.DeleteNode(a); // children first
    // The first "1" is from b; deleting a then reports a1's child (3), then a1 (2), then a itself
    // (1).
    EXPECT_EQ(order, (QStringList{"1", "3", "2", "1"}));
    EXPECT_EQ(tree.GetFirstGroup(), c);
    EXPECT_EQ(c->PrevSibling, nullptr);
    tree.OnDeleteNode = nullptr;
    // The root is not deleted and keeps its caption "Root" and id "0".
    tree.DeleteNode(tree.Root()); // refused
    EXPECT_EQ(tree.Root()->Caption, QStringLiteral("Root"));
    EXPECT_EQ(tree.Root()->ID, QStringLiteral("0"));
}

// Clear gives queued messages back and stops the flash, but settings such as sorting survive it.
TEST_F(GroupBarTest, ClearGivesPendingBackAndKeepsSettings)
{
    bar->SetSortEnabled(true);
    TBarNode* g = bar->AddGroup(QStringLiteral("G"));
    TBarNode* m = AddColleague(g, QStringLiteral("1"), QStringLiteral("one"));
    bar->QueueMessage(m, std::make_unique<TTestMessage>());
    bar->Clear();
    EXPECT_EQ(bar->Model()->PendingCount(), 0);
    EXPECT_FALSE(bar->FlashTimerActive());
    EXPECT_EQ(bar->Root()->ChildCount(), 0);
    EXPECT_TRUE(bar->SortEnabled());
}

TEST_F(GroupBarTest, CountsAndOnlineLists)
{
    TBarNode* dev = bar->AddGroup(QStringLiteral("研发部"));
    TBarNode* market = bar->AddGroup(QStringLiteral("市场部"));
    TBarNode* man = AddColleague(dev, QStringLiteral("1001"), QStringLiteral("张伟"), presence::Online);
    TBarNode* woman = AddColleague(dev, QStringLiteral("1002"), QStringLiteral("王芳"), presence::Online,
                                   QStringLiteral("false"));
    TBarNode* copy = bar->AddMember(market, QStringLiteral("张伟"));
    copy->Data.ItemKind = itemkind::Colleague;
    copy->Data.ItemData = man->Data.ItemData;
    bar->SetNodeID(copy, QStringLiteral("1001"));
    TBarNode* team = bar->AddGroup(QStringLiteral("测试组"));
    AddColleague(team, QStringLiteral("1"), QStringLiteral("a"), presence::Online);
    AddColleague(team, QStringLiteral("2"), QStringLiteral("b"), presence::Online);
    AddColleague(team, QStringLiteral("3"), QStringLiteral("c"), presence::Mobile);
    AddColleague(team, QStringLiteral("4"), QStringLiteral("d"), presence::Hidden);
    AddColleague(team, QStringLiteral("5"), QStringLiteral("e"), presence::Offline);
    team->Data.ItemKind = itemkind::Colleague;
    bar->AddSubGroup(QStringLiteral("子组"), nullptr, team); // not counted
    // The [online/total] form comes with team's Colleague kind: three of the five direct members
    // count as online, the offline one does not, and the subgroup is not in the total.
    EXPECT_EQ(bar->GroupCountText(team), QStringLiteral("[3/5]"));
    // The text shown is the caption, two spaces, then the count; the empty group below shows its
    // caption and two spaces with nothing after them.
    EXPECT_EQ(bar->Model()->data(bar->Model()->IndexOf(team)).toString(), QStringLiteral("测试组  [3/5]"));

    TBarNode* rooms = bar->AddGroup(QStringLiteral("会议室"));
    rooms->Data.ItemKind = itemkind::MeetingRoom;
    for (int i = 0; i < 4; ++i)
        bar->AddMember(rooms, QStringLiteral("room"));
    // A MeetingRoom-kind group shows only its member count, here the four rooms.
    EXPECT_EQ(bar->GroupCountText(rooms), QStringLiteral("[4]"));
    TBarNode* empty = bar->AddGroup(QStringLiteral("空组"));
    EXPECT_EQ(bar->Model()->data(bar->Model()->IndexOf(empty)).toString(), QStringLiteral("空组  "));

    struct Case {
        bool hidden, mobile;
        int count;
    };
    for (const Case c :
         {Case{false, false, 2}, Case{true, false, 3}, Case{false, true, 3}, Case{true, true, 4}}) {
        TMemberList list;
        list.append({QStringLiteral("cleared"), {}});
        bar->GetOnlineMembers(list, team, c.hidden, c.mobile);
        EXPECT_EQ(list.size(), c.count) << c.hidden << c.mobile;
    }
    // Code 4 counts as online; the whole directory with group nil.
    AsFriend(bar->FindMemberData(QStringLiteral("5"))->ItemData)->Status = 4;
    TMemberList all;
    bar->GetOnlineMembers(all, nullptr, true, true);
    EXPECT_EQ(all.size(), 5 + 3); // team plus 张伟 twice and 王芳
    const QList<TFriendUser> snapshot = bar->SnapshotOnlineMembers(true, true);
    EXPECT_EQ(snapshot.size(), all.size());

    // Only live records change: team falls to [0/5] while the snapshot taken earlier keeps its old
    // status.
    bar->Model()->SetAllOffline();
    EXPECT_EQ(bar->GroupCountText(team), QStringLiteral("[0/5]"));
    EXPECT_EQ(man->Data.ImageIndex, 5);
    EXPECT_EQ(woman->Data.ImageIndex, 9);
    EXPECT_EQ(snapshot.first().Status, 0); // the copy stays as it was
}

TEST_F(GroupBarTest, TheBarsListenToTheSession)
{
    TUCGroupBar meetings;
    TQvClient client(false);
    client.GatewayIp = QStringLiteral("10.0.0.1");
    TSession session(client);
    // The lists object joins the session's dispatcher to both bars: organisation packets fill bar,
    // and chat lists fill meetings.
    TDirectoryLists lists(session, bar.get(), &meetings);
    const QString organisation =
        QStringLiteral("<root><group name=\"研发部\" id=\"2\">%1</group></root>")
            .arg(UserXml(QStringLiteral("1001"), QStringLiteral("张伟"), QStringLiteral("0"),
                         QStringLiteral("true"), QStringLiteral("<gip>10.0.0.1:4000x</gip>")));
    session.Dispatcher().Dispatch(121, organisation);
    EXPECT_EQ(bar->OwnGateway(), QStringLiteral("10.0.0.1"));
    EXPECT_TRUE(bar->Model()->ListLoaded(listkind::Organisation));
    const TFriendUser* user = AsFriend(bar->FindMemberData(QStringLiteral("1001"))->ItemData);
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->SameLan);
    // Packet 23 updates presence by id: zt 3 sets Away, and a packet with no zt leaves the status
    // as it was.
    session.Dispatcher().Dispatch(23, QStringLiteral("<本人id>1001</本人id><zt>3</zt>"));
    EXPECT_EQ(user->Status, presence::Away);
    session.Dispatcher().Dispatch(23, QStringLiteral("<本人id>1001</本人id>")); // no presence code
    EXPECT_EQ(user->Status, presence::Away);
    // An organisation whose user has the id "x" is refused, and LoadOrganisation returns false.
    EXPECT_FALSE(lists.LoadOrganisation(*command::DecodeOrganisation(
        QStringLiteral("<root><group name=\"a\" id=\"1\"><user id=\"x\"/></group></root>"))));

    // Messages queued on a chat that a later list no longer holds are given back.
    const auto chats = [](const QString& groups) {
        return QStringLiteral("<多人聊天列表>%1</多人聊天列表>").arg(groups);
    };
    const QString lunch = QStringLiteral("<group name=\"C100\" view=\"%1\"><id>1001</id></group>")
                              .arg(B64(QStringLiteral("午饭群")));
    const QString overtime = QStringLiteral("<group name=\"C200\" view=\"%1\"><id>1002</id></group>")
                                 .arg(B64(QStringLiteral("加班群")));
    // Packet 122 carries the chat list: each group's name is the chat id, and view holds its
    // base64 title.
    session.Dispatcher().Dispatch(122, chats(lunch + overtime));
    ASSERT_TRUE(meetings.QueueMessage(QStringLiteral("C200"), std::make_unique<TTestMessage>()).ok);
    EXPECT_EQ(meetings.Model()->PendingCount(), 1);
    // The second list holds only C100, so C200's node goes and its one queued message comes back:
    // pending falls from 1 to 0 and the flash stops.
    session.Dispatcher().Dispatch(122, chats(lunch));
    EXPECT_NE(meetings.FindMemberNode(QStringLiteral("C100")), nullptr);
    EXPECT_EQ(meetings.FindMemberNode(QStringLiteral("C200")), nullptr);
    EXPECT_EQ(meetings.Model()->PendingCount(), 0);
    EXPECT_FALSE(meetings.FlashTimerActive());
}
