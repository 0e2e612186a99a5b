// Presence and profile changes, online counts and the member lists built from them.
#include "groupbar_fixture.h"

#include <QTest>

namespace {

QString Presence(const QString& id, const QString& zt, const QString& ip = {}, const QString& pt = {},
                 const QString& gip = {})
{
    // The two-argument arg fills %1 with the id and %2 with the presence code in one pass.
    QString text = QStringLiteral("<本人id>%1</本人id><zt>%2</zt>").arg(id, zt);
    // A tag is added only for a non-null argument: the defaults are null and omit the tag, while a
    // literal "" still writes an empty tag, as the "online without address" case uses.
    if (!ip.isNull())
        text += QStringLiteral("<ip>%1</ip>").arg(ip);
    if (!pt.isNull())
        text += QStringLiteral("<pt>%1</pt>").arg(pt);
    if (!gip.isNull())
        text += QStringLiteral("<gip>%1</gip>").arg(gip);
    return text;
}

} // namespace

class PresenceTest : public GroupBarTest {
protected:
    void SetUp() override
    {
        GroupBarTest::SetUp();
        bar->SetOwnGateway(QStringLiteral("10.0.0.1"));
        dev = bar->AddGroup(QStringLiteral("研发部"));
        market = bar->AddGroup(QStringLiteral("市场部"));
        man = AddColleague(dev, QStringLiteral("1001"), QStringLiteral("张伟"), presence::Online);
        woman = AddColleague(dev, QStringLiteral("1002"), QStringLiteral("王芳"), presence::Online,
                             QStringLiteral("false"));
        // The copy in the second group points at the same ItemData and node ID as man, so a single
        // record shows as two nodes, and one push for 1001 must reach both.
        copy = bar->AddMember(market, QStringLiteral("张伟"));
        copy->Data.ItemKind = itemkind::Colleague;
        copy->Data.ItemData = man->Data.ItemData;
        copy->Data.ImageIndex = man->Data.ImageIndex;
        bar->SetNodeID(copy, QStringLiteral("1001"));
        user = AsFriend(man->Data.ItemData);
        ASSERT_NE(user, nullptr);
        // A known address, port and SameLan, so the cases can tell a kept address from a replaced
        // one.
        user->IP = QStringLiteral("192.168.1.5");
        user->Port = 9055;
        user->SameLan = true;
    }

    TBarNode *dev = nullptr, *market = nullptr, *man = nullptr, *woman = nullptr, *copy = nullptr;
    TFriendUser* user = nullptr;
};

TEST_F(PresenceTest, PresenceTable)
{
    struct Case {
        const char* what;
        QString text;
        int status;
        QString ip;
        int port;
        bool sameLan;
        int image;
    };
    const Case cases[] = {
        {"offline keeps the address", Presence("1001", "1", "192.168.9.9", "9099", "10.0.0.1:1x"), 1,
         "192.168.1.5", 9055, false, 5},
        {"online without address", Presence("1001", "0", ""), 0, "192.168.1.5", 9055, false, 4},
        {"online same gateway", Presence("1001", "0", "192.168.1.7", "9052", "10.0.0.1:300x"), 0,
         "192.168.1.7", 9052, true, 4},
        {"away other gateway", Presence("1001", "3", "192.168.1.8", "9053", "10.9.9.9:300x"), 3,
         "192.168.1.8", 9053, false, 7},
        {"mobile", Presence("1001", "5", "192.168.1.8", "9053", "10.0.0.1:1x"), 5, "192.168.1.8", 9053, true,
         6},
        {"unknown code", Presence("1001", "8", "192.168.1.8", "9053", "10.0.0.1:1x"), 8, "192.168.1.8", 9053,
         true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(bar->UpdateMemberStatus(c.text).ok);
        EXPECT_EQ(user->Status, c.status);
        EXPECT_EQ(user->IP, c.ip);
        EXPECT_EQ(user->Port, c.port);
        EXPECT_EQ(user->SameLan, c.sameLan);
        EXPECT_EQ(man->Data.ImageIndex, c.image);
        EXPECT_EQ(copy->Data.ImageIndex, c.image); // every node of the colleague
    }
    // A woman's pictures are the second row of the table.
    ASSERT_TRUE(bar->UpdateMemberStatus(Presence("1002", "1")).ok);
    // Offline is picture 5 for a man and 9 for a woman, four places on.
    EXPECT_EQ(woman->Data.ImageIndex, 9);
}

TEST_F(PresenceTest, PresenceFaultsAndUnknownIds)
{
    // Unknown colleague or missing id: nothing changes.
    EXPECT_TRUE(bar->UpdateMemberStatus(Presence("999", "1")).ok);
    // Text without <本人id> still reports ok and touches no record.
    EXPECT_TRUE(bar->UpdateMemberStatus(QStringLiteral("<zt>1</zt>")).ok);
    EXPECT_EQ(user->Status, 0);
    // A missing presence code fails after the address was applied.
    TBarResult r =
        bar->UpdateMemberStatus(QStringLiteral("<本人id>1001</本人id><ip>1.2.3.4</ip><pt>9070</pt>"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(user->IP, QStringLiteral("1.2.3.4"));
    EXPECT_EQ(user->Status, 0);
    // A port that is not a number while the address is applied.
    r = bar->UpdateMemberStatus(Presence("1001", "0", "5.6.7.8", "x"));
    // The non-numeric port fails the update after the IP has been written.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(user->IP, QStringLiteral("5.6.7.8"));
}

TEST_F(PresenceTest, StatusCallbackGetsIdAndPicture)
{
    QStringList lines;
    bar->SetStatusCallback([&](const QStringList& l) { lines = l; });
    ASSERT_TRUE(bar->UpdateMemberStatus(Presence("1002", "3")).ok);
    // The callback receives the id and the new picture: away (code 3) for a woman is 7 + 4 = 11.
    EXPECT_EQ(lines, (QStringList{"id=1002", "ImageIndex=11"}));
}

TEST_F(PresenceTest, PresencePushResortsTheGroups)
{
    // Sorting must be enabled, or a push leaves the order alone.
    bar->SetSortEnabled(true);
    AddColleague(dev, QStringLiteral("1003"), QStringLiteral("李娜"), presence::Online);
    bar->SortAll();
    ASSERT_EQ(Captions(dev), (QStringList{"李娜", "王芳", "张伟"}));
    // 李娜 going offline moves from first place to last, but only once the deferred sort runs.
    ASSERT_TRUE(bar->UpdateMemberStatus(Presence("1003", "1")).ok);
    // The order follows a moment later, with the event loop.
    EXPECT_TRUE(bar->SortIsPending());
    EXPECT_EQ(Captions(dev), (QStringList{"李娜", "王芳", "张伟"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->SortIsPending(); }, 2000));
    EXPECT_EQ(Captions(dev), (QStringList{"王芳", "张伟", "李娜"}));
    // A profile change of a name is sorted in with the next push.
    bar->UpdateMemberInfo(QStringLiteral("<id>1002</id><姓名>%1</姓名>").arg(B64(QStringLiteral("朱芳"))), 1);
    EXPECT_EQ(Captions(dev), (QStringList{"朱芳", "张伟", "李娜"}));
    ASSERT_TRUE(bar->UpdateMemberStatus(Presence("1001", "0")).ok);
    // SortPending runs the deferred sort at once instead of waiting for the event loop.
    bar->SortPending();
    EXPECT_EQ(Captions(dev), (QStringList{"张伟", "朱芳", "李娜"}));
    // Going away moves a colleague behind the online ones; a row move, not a reset.
    QSignalSpy moves(bar->Model(), &QAbstractItemModel::rowsMoved);
    QSignalSpy resets(bar->Model(), &QAbstractItemModel::modelReset);
    // Away puts 张伟 behind the still-online 朱芳; the model reports this as a single rowsMoved and no
    // modelReset.
    ASSERT_TRUE(bar->UpdateMemberStatus(Presence("1001", "3")).ok);
    bar->SortPending();
    EXPECT_FALSE(bar->SortIsPending());
    EXPECT_EQ(Captions(dev), (QStringList{"朱芳", "张伟", "李娜"}));
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(PresenceTest, ProfileTable)
{
    // Name: the found (first) node only; the record for all.
    bar->UpdateMemberInfo(
        QStringLiteral("<id>1001</id><姓名>%1</姓名><昵称>%2</昵称><电话>%3</电话><手机>%4</手机>")
            .arg(B64(QStringLiteral("张大伟")), B64(QStringLiteral("大伟")), B64(QStringLiteral("021-1")),
                 B64(QStringLiteral("139"))),
        1);
    EXPECT_EQ(man->Data.Caption, QStringLiteral("张大伟"));
    EXPECT_EQ(copy->Data.Caption, QStringLiteral("张伟"));
    EXPECT_EQ(user->Name, QStringLiteral("张大伟"));
    EXPECT_EQ(user->Nickname, QStringLiteral("大伟"));
    EXPECT_EQ(user->Phone, QStringLiteral("021-1"));
    EXPECT_EQ(user->Mobile, QStringLiteral("139"));

    // The same sex leaves the picture; "false" turns an online man into an online woman.
    bar->UpdateMemberInfo(QStringLiteral("<id>1001</id><性别>true</性别>"), 1);
    EXPECT_EQ(man->Data.ImageIndex, 4);
    bar->UpdateMemberInfo(QStringLiteral("<id>1001</id><性别>false</性别>"), 1);
    EXPECT_EQ(man->Data.ImageIndex, 8);
    EXPECT_EQ(user->Sex, QStringLiteral("false"));

    // Absent tags change nothing; other kinds and unknown ids are ignored.
    bar->UpdateMemberInfo(QStringLiteral("<id>1001</id>"), 1);
    EXPECT_EQ(user->Name, QStringLiteral("张大伟"));
    bar->UpdateMemberInfo(QStringLiteral("<id>1001</id><姓名>%1</姓名>").arg(B64(QStringLiteral("x"))), 2);
    bar->UpdateMemberInfo(QStringLiteral("<id>5</id><姓名>%1</姓名>").arg(B64(QStringLiteral("x"))), 1);
    EXPECT_EQ(user->Name, QStringLiteral("张大伟"));
}

TEST_F(PresenceTest, CountsAndOnlineLists)
{
    TBarNode* team = bar->AddGroup(QStringLiteral("测试组"));
    AddColleague(team, QStringLiteral("1"), QStringLiteral("a"), presence::Online);
    AddColleague(team, QStringLiteral("2"), QStringLiteral("b"), presence::Online);
    AddColleague(team, QStringLiteral("3"), QStringLiteral("c"), presence::Mobile);
    AddColleague(team, QStringLiteral("4"), QStringLiteral("d"), presence::Hidden);
    AddColleague(team, QStringLiteral("5"), QStringLiteral("e"), presence::Offline);
    // Marking the group itself as colleague kind gives the online/total form of count text.
    team->Data.ItemKind = itemkind::Colleague;
    bar->AddSubGroup(QStringLiteral("子组"), nullptr, team); // not counted
    // Online (a, b) and mobile (c) count as online; hidden (d) and offline (e) do not, and the
    // subgroup is not a member, so 3 of 5.
    EXPECT_EQ(bar->GroupCountText(team), QStringLiteral("[3/5]"));
    EXPECT_EQ(bar->Model()->data(bar->Model()->IndexOf(team)).toString(), QStringLiteral("测试组  [3/5]"));

    TBarNode* rooms = bar->AddGroup(QStringLiteral("会议室"));
    rooms->Data.ItemKind = itemkind::MeetingRoom;
    for (int i = 0; i < 4; ++i)
        bar->AddMember(rooms, QStringLiteral("room"));
    // A meeting-room group shows only its member count, with no online part.
    EXPECT_EQ(bar->GroupCountText(rooms), QStringLiteral("[4]"));
    TBarNode* empty = bar->AddGroup(QStringLiteral("空组"));
    // An empty group keeps the two separating spaces but has no count.
    EXPECT_EQ(bar->Model()->data(bar->Model()->IndexOf(empty)).toString(), QStringLiteral("空组  "));

    struct Case {
        bool hidden, mobile;
        int count;
    };
    // Two online members always count; hidden and mobile each add one when asked for, giving 2, 3,
    // 3 and 4.
    for (const Case c :
         {Case{false, false, 2}, Case{true, false, 3}, Case{false, true, 3}, Case{true, true, 4}}) {
        TMemberList list;
        // A placeholder entry that must vanish, showing GetOnlineMembers clears the list before
        // filling it.
        list.append({QStringLiteral("cleared"), {}});
        bar->GetOnlineMembers(list, team, c.hidden, c.mobile);
        EXPECT_EQ(list.size(), c.count) << c.hidden << c.mobile;
    }
    // Code 4 counts as online; the whole directory with group nil.
    AsFriend(bar->FindMemberData(QStringLiteral("5"))->ItemData)->Status = 4;
    TMemberList all;
    bar->GetOnlineMembers(all, nullptr, true, true);
    // e with code 4 joins the other four of the team, plus man, copy and woman from SetUp, giving
    // 8.
    EXPECT_EQ(all.size(), 5 + 3); // team plus 张伟 twice and 王芳
    const QList<TFriendUser> snapshot = bar->SnapshotOnlineMembers(true, true);
    EXPECT_EQ(snapshot.size(), all.size());

    // Every record goes offline: counts drop to zero and pictures switch to the offline ones, 5
    // for a man and 9 for a woman.
    bar->SetAllOffline(true);
    EXPECT_EQ(bar->GroupCountText(team), QStringLiteral("[0/5]"));
    EXPECT_EQ(man->Data.ImageIndex, 5);
    EXPECT_EQ(woman->Data.ImageIndex, 9);
    // The snapshot holds copies, so it keeps the status it had before SetAllOffline.
    EXPECT_EQ(snapshot.first().Status, 0); // the copy stays as it was
}
