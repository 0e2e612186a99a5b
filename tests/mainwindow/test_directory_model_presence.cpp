// The directory model applies presence and profile changes of colleagues and keeps
// members in order.
#include "groupbar_fixture.h"
#include "session/commands/ProfileChange.h"

#include <QTest>

namespace {

QString Presence(const QString& id, const QString& zt, const QString& ip = {}, const QString& pt = {},
                 const QString& gip = {})
{
    QString text = QStringLiteral("<本人id>%1</本人id><zt>%2</zt>").arg(id, zt);
    if (!ip.isNull())
        text += QStringLiteral("<ip>%1</ip>").arg(ip);
    if (!pt.isNull())
        text += QStringLiteral("<pt>%1</pt>").arg(pt);
    if (!gip.isNull())
        text += QStringLiteral("<gip>%1</gip>").arg(gip);
    return text;
}

} // namespace

class PresenceTest : public DirectoryModelTest {
protected:
    void SetUp() override
    {
        DirectoryModelTest::SetUp();
        model->SetOwnGateway(QStringLiteral("10.0.0.1"));
        dev = model->AddGroup(QStringLiteral("研发部"));
        market = model->AddGroup(QStringLiteral("市场部"));
        man = AddColleague(dev, QStringLiteral("1001"), QStringLiteral("张伟"), presence::Online);
        woman = AddColleague(dev, QStringLiteral("1002"), QStringLiteral("王芳"), presence::Online,
                             QStringLiteral("false"));
        copy = model->AddMember(market, QStringLiteral("张伟"));
        copy->Data.ItemKind = itemkind::Colleague;
        copy->Data.ItemData = man->Data.ItemData;
        copy->Data.ImageIndex = man->Data.ImageIndex;
        model->SetID(copy, QStringLiteral("1001"));
        user = AsFriend(man->Data.ItemData);
        ASSERT_NE(user, nullptr);
        user->IP = QStringLiteral("192.168.1.5");
        user->Port = 9055;
        user->SameLan = true;
    }

    // A profile change (24) as the session decodes it.
    void UpdateInfo(const QString& body)
    {
        const auto change = command::DecodeProfileChange(body);
        ASSERT_TRUE(change) << body.toStdString();
        model->UpdateMemberInfo(*change);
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
        ASSERT_TRUE(model->UpdateMemberStatus(c.text).ok);
        EXPECT_EQ(user->Status, c.status);
        EXPECT_EQ(user->IP, c.ip);
        EXPECT_EQ(user->Port, c.port);
        EXPECT_EQ(user->SameLan, c.sameLan);
        EXPECT_EQ(man->Data.ImageIndex, c.image);
        EXPECT_EQ(copy->Data.ImageIndex, c.image); // every node of the colleague
    }
    // A woman's pictures are the second row of the table.
    ASSERT_TRUE(model->UpdateMemberStatus(Presence("1002", "1")).ok);
    EXPECT_EQ(woman->Data.ImageIndex, 9);
}

TEST_F(PresenceTest, PresenceFaultsAndUnknownIds)
{
    // Unknown colleague or missing id: nothing changes.
    EXPECT_TRUE(model->UpdateMemberStatus(Presence("999", "1")).ok);
    EXPECT_TRUE(model->UpdateMemberStatus(QStringLiteral("<zt>1</zt>")).ok);
    EXPECT_EQ(user->Status, 0);
    // A missing presence code fails after the address was applied.
    TBarResult r =
        model->UpdateMemberStatus(QStringLiteral("<本人id>1001</本人id><ip>1.2.3.4</ip><pt>9070</pt>"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(user->IP, QStringLiteral("1.2.3.4"));
    EXPECT_EQ(user->Status, 0);
    // A port that is not a number while the address is applied.
    r = model->UpdateMemberStatus(Presence("1001", "0", "5.6.7.8", "x"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(user->IP, QStringLiteral("5.6.7.8"));
}

TEST_F(PresenceTest, StatusCallbackGetsIdAndPicture)
{
    QStringList lines;
    model->SetStatusCallback([&](const QStringList& l) { lines = l; });
    ASSERT_TRUE(model->UpdateMemberStatus(Presence("1002", "3")).ok);
    EXPECT_EQ(lines, (QStringList{"id=1002", "ImageIndex=11"}));
}

TEST_F(PresenceTest, PresencePushResortsTheGroups)
{
    model->SetSortEnabled(true);
    AddColleague(dev, QStringLiteral("1003"), QStringLiteral("李娜"), presence::Online);
    model->SortAll();
    ASSERT_EQ(Captions(dev), (QStringList{"李娜", "王芳", "张伟"}));
    // The order follows at once; the rows change places as data, with no layout to redo.
    QSignalSpy moves(model.get(), &QAbstractItemModel::rowsMoved);
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(model.get(), &QAbstractItemModel::layoutChanged);
    const QPersistentModelIndex li(model->IndexOf(dev->Child(0)));
    ASSERT_TRUE(model->UpdateMemberStatus(Presence("1003", "1")).ok);
    EXPECT_FALSE(model->SortIsPending());
    EXPECT_EQ(model->NodeOf(li)->Data.Caption, QStringLiteral("李娜")); // held indexes follow
    EXPECT_EQ(Captions(dev), (QStringList{"王芳", "张伟", "李娜"}));
    EXPECT_EQ(moves.count() + resets.count() + layouts.count(), 0);
    EXPECT_EQ(model->NodeOf(model->index(2, 0, model->IndexOf(dev)))->Data.Caption, QStringLiteral("李娜"));
    // A profile change of a name is sorted in with the next push.
    UpdateInfo(QStringLiteral("<id>1002</id><姓名>%1</姓名>").arg(B64(QStringLiteral("朱芳"))));
    EXPECT_EQ(Captions(dev), (QStringList{"朱芳", "张伟", "李娜"}));
    ASSERT_TRUE(model->UpdateMemberStatus(Presence("1001", "0")).ok);
    model->SortPending();
    EXPECT_EQ(Captions(dev), (QStringList{"张伟", "朱芳", "李娜"}));
    // Going away moves a colleague behind the online ones. Rows a selection spans wait for
    // the others and are a row move, not a reset; an index held on a row follows its node.
    model->SetRowsHeldHook([](const TBarNode*, int, int) { return true; });
    ASSERT_EQ(dev->Child(1)->Data.Caption, QStringLiteral("朱芳"));
    QPersistentModelIndex held(model->IndexOf(dev->Child(1)));
    moves.clear();
    ASSERT_TRUE(model->UpdateMemberStatus(Presence("1001", "3")).ok);
    EXPECT_TRUE(model->SortIsPending());
    model->SortPending();
    EXPECT_FALSE(model->SortIsPending());
    EXPECT_EQ(Captions(dev), (QStringList{"朱芳", "张伟", "李娜"}));
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(model->NodeOf(held)->Data.Caption, QStringLiteral("朱芳"));
}

TEST_F(PresenceTest, ProfileTable)
{
    // Name: the found (first) node only; the record for all.
    UpdateInfo(QStringLiteral("<id>1001</id><姓名>%1</姓名><昵称>%2</昵称><电话>%3</电话><手机>%4</手机>")
                   .arg(B64(QStringLiteral("张大伟")), B64(QStringLiteral("大伟")),
                        B64(QStringLiteral("021-1")), B64(QStringLiteral("139"))));
    EXPECT_EQ(man->Data.Caption, QStringLiteral("张大伟"));
    EXPECT_EQ(copy->Data.Caption, QStringLiteral("张伟"));
    EXPECT_EQ(user->Name, QStringLiteral("张大伟"));
    EXPECT_EQ(user->Nickname, QStringLiteral("大伟"));
    EXPECT_EQ(user->Phone, QStringLiteral("021-1"));
    EXPECT_EQ(user->Mobile, QStringLiteral("139"));

    // The same sex leaves the picture; "false" turns an online man into an online woman.
    UpdateInfo(QStringLiteral("<id>1001</id><性别>true</性别>"));
    EXPECT_EQ(man->Data.ImageIndex, 4);
    UpdateInfo(QStringLiteral("<id>1001</id><性别>false</性别>"));
    EXPECT_EQ(man->Data.ImageIndex, 8);
    EXPECT_EQ(user->Sex, QStringLiteral("false"));

    // Absent tags change nothing; unknown ids are ignored; an id is read as a number.
    UpdateInfo(QStringLiteral("<id>1001</id><姓名>%1"));
    EXPECT_EQ(user->Name, QStringLiteral("张大伟"));
    UpdateInfo(QStringLiteral("<id>5</id><姓名>%1</姓名>").arg(B64(QStringLiteral("x"))));
    EXPECT_EQ(user->Name, QStringLiteral("张大伟"));
    UpdateInfo(QStringLiteral("<id>01001</id><昵称>%1</昵称>").arg(B64(QStringLiteral("伟"))));
    EXPECT_EQ(user->Nickname, QStringLiteral("伟"));
    EXPECT_EQ(user->Name, QStringLiteral("张大伟"));
}

namespace {

// The pairwise presence comparison: positive when a goes first.
int PairwiseCompare(int a, int b)
{
    if (a == b)
        return 0;
    switch (a) {
    case 0:
        return 1;
    case 1:
    case 2:
        return (b == 1 || b == 2) ? 0 : -1;
    case 3:
        return (b == 0 || b == 5) ? -1 : 1;
    case 5:
        return b == 0 ? -1 : 1;
    default:
        return 0;
    }
}

} // namespace

TEST_F(DirectoryModelTest, SortRankAgreesWithPairwiseComparisonOnEveryCode)
{
    model->SetSortEnabled(true);
    const int codes[] = {0, 1, 2, 3, 5};
    const int others[] = {4, 7};
    auto firstOf = [&](int a, int b) {
        model->RemoveAll();
        TBarNode* g = model->AddGroup(QStringLiteral("G"));
        AddColleague(g, QStringLiteral("1"), QStringLiteral("同名"), a);
        AddColleague(g, QStringLiteral("2"), QStringLiteral("同名"), b);
        model->SortAll();
        const TFriendUser* first = AsFriend(g->Child(0)->Data.ItemData);
        return first && first->ID == 1 ? 'a' : 'b';
    };
    for (int a : codes)
        for (int b : codes) {
            const int c = PairwiseCompare(a, b);
            // Equal: stable, the first added stays first.
            EXPECT_EQ(firstOf(a, b), c >= 0 ? 'a' : 'b') << a << " vs " << b;
        }
    // A code outside the table goes where the comparison puts it as the second node.
    for (int a : codes)
        for (int o : others) {
            const int c = PairwiseCompare(a, o);
            EXPECT_EQ(firstOf(a, o), c >= 0 ? 'a' : 'b') << a << " vs " << o;
            EXPECT_EQ(firstOf(o, a), c > 0 ? 'b' : 'a') << o << " vs " << a;
        }
}

TEST_F(DirectoryModelTest, SortOrdersPresenceThenCaptionMembersBeforeSubgroups)
{
    TBarNode* top2 = model->AddGroup(QStringLiteral("乙部"));
    TBarNode* top1 = model->AddGroup(QStringLiteral("甲部"));
    model->AddGroup(QStringLiteral("子部"), top2);
    AddColleague(top2, QStringLiteral("1"), QStringLiteral("a"), presence::Away);
    AddColleague(top2, QStringLiteral("2"), QStringLiteral("b"), presence::Online);
    AddColleague(top2, QStringLiteral("3"), QStringLiteral("张三"), presence::Offline);
    AddColleague(top2, QStringLiteral("4"), QStringLiteral("李四"), presence::Hidden);
    AddColleague(top2, QStringLiteral("5"), QStringLiteral("王五"), presence::Offline);
    AddColleague(top2, QStringLiteral("6"), QStringLiteral("m"), presence::Mobile);
    const QStringList added = Captions(top2);

    model->SortAll(); // sorting off: insertion order stays
    EXPECT_EQ(Captions(top2), added);

    model->SetSortEnabled(true);
    model->SortAll();
    // Online, mobile, away, then offline and hidden together by caption (pinyin: li, wang, zhang).
    EXPECT_EQ(Captions(top2), (QStringList{"b", "m", "a", "李四", "王五", "张三", "子部"}));
    EXPECT_EQ(Captions(model->Root()), (QStringList{"乙部", "甲部"}));
    EXPECT_EQ(top1->ChildCount(), 0);
}
