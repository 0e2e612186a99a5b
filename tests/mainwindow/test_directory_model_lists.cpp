// The directory model loads the organisation list (reply 121) and the meeting lists
// (reply 122) from documents in code page 936.
#include "groupbar_fixture.h"

#include "mainwindow/DirectoryIcons.h"

namespace {

// Prepends the declaration naming GB2312 and encodes in code page 936, so LoadList gets bytes as a
// reply carries them.
QByteArray Document(const QString& body)
{
    return gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>") + body);
}

// The organisation of the fixture: 总公司 > 研发部 (two users) and 外部联系人 (outside),
// plus 市场部 at the top level; 王芳 is listed in 研发部 and in 市场部.
QByteArray Organisation(const QString& extraUsers = {})
{
    // 张伟 carries every optional field: an empty pt, a position ending in a digit and a gip whose
    // host is the own gateway; 王芳's position is only digits, and her pt is 9060.
    const QString devUsers =
        UserXml(QStringLiteral("1001"), QStringLiteral("张伟"), QStringLiteral("0"), QStringLiteral("true"),
                QStringLiteral("<tx></tx><ip>192.168.1.20</ip><pt></pt><mobile>%1</mobile><tel>%2</tel>"
                               "<em>%3</em><fx>%4</fx><zw>%5</zw><nc>%6</nc><gip>10.0.0.1:4000x</gip>")
                    .arg(B64(QStringLiteral("13800000001")), B64(QStringLiteral("010-12345678")),
                         B64(QStringLiteral("zhangwei@example.com")), B64(QStringLiteral("010-87654321")),
                         B64(QStringLiteral("高级工程师2")), B64(QStringLiteral("小张")))) +
        UserXml(QStringLiteral("1002"), QStringLiteral("王芳"), QStringLiteral("1"), QStringLiteral("false"),
                QStringLiteral("<zw>%1</zw><gip>10.0.0.1:4000x</gip><pt>9060</pt>")
                    .arg(B64(QStringLiteral("123"))));
    // 王芳 again, without the extra fields, and 刘洋 with a zt that is not a number and a gip without
    // a colon; extraUsers is appended after them.
    const QString marketUsers = UserXml(QStringLiteral("1002"), QStringLiteral("王芳"), QStringLiteral("1"),
                                        QStringLiteral("false")) +
                                UserXml(QStringLiteral("1003"), QStringLiteral("刘洋"), QStringLiteral("abc"),
                                        QStringLiteral("true"), QStringLiteral("<gip>10.0.0.9</gip>")) +
                                extraUsers;
    // Root and GROUP are in mixed case, and the note element is not a group, so four groups
    // result.
    return Document(QStringLiteral("<Root><group name=\"总公司\" id=\"1\">"
                                   "<group name=\"研发部\" id=\"2\">%1</group>"
                                   "<group name=\"外部联系人\" id=\"3\" type=\"Outside\"></group>"
                                   "<note>ignored</note></group>"
                                   "<GROUP name=\"市场部\" id=\"4\">%2</GROUP></Root>")
                        .arg(devUsers, marketUsers));
}

} // namespace

TEST_F(DirectoryModelTest, OrganisationFirstLoadAppliesEveryRule)
{
    model->SetOwnGateway(QStringLiteral("10.0.0.1"));
    ASSERT_TRUE(model->LoadList(Organisation(), listkind::Organisation).ok);
    EXPECT_TRUE(model->ListLoaded(listkind::Organisation));

    TBarNode* head = model->FindGroupByCaption(QStringLiteral("总公司"));
    TBarNode* dev = model->FindGroupByCaption(QStringLiteral("研发部"));
    TBarNode* outside = model->FindGroupByCaption(QStringLiteral("外部联系人"));
    TBarNode* market = model->FindGroupByCaption(QStringLiteral("市场部"));
    ASSERT_TRUE(head && dev && outside && market);
    EXPECT_EQ(dev->Parent(), head);
    EXPECT_EQ(head->Data.ID(), QStringLiteral("1"));
    EXPECT_EQ(outside->Data.IsOutside, 1);
    EXPECT_EQ(dev->Data.IsOutside, 0);
    EXPECT_EQ(dev->ListKind, listkind::Organisation);
    EXPECT_EQ(dev->Data.ItemKind, itemkind::Colleague);
    EXPECT_EQ(int(model->Groups().size()), 4);

    TBarNode* zhang = model->FindMember(QStringLiteral("1001"));
    ASSERT_NE(zhang, nullptr);
    const TFriendUser& z = *AsFriend(zhang->Data.ItemData);
    EXPECT_EQ(zhang->Data.Caption, QStringLiteral("张伟"));
    EXPECT_EQ(z.Nickname, QStringLiteral("小张"));
    EXPECT_EQ(z.PictureIndex, QStringLiteral("0"));
    EXPECT_EQ(z.Port, 9051); // empty pt
    EXPECT_EQ(z.IP, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(z.Mobile, QStringLiteral("13800000001"));
    EXPECT_EQ(z.Phone, QStringLiteral("010-12345678"));
    EXPECT_EQ(z.Email, QStringLiteral("zhangwei@example.com"));
    EXPECT_EQ(z.Fax, QStringLiteral("010-87654321"));
    EXPECT_EQ(z.Position, QStringLiteral("高级工程师")); // trailing digit removed
    EXPECT_TRUE(z.SameLan);                              // gateway matches, not offline
    EXPECT_EQ(z.GroupName, QStringLiteral("研发部"));
    EXPECT_EQ(zhang->Data.ImageIndex, 4);
    EXPECT_EQ(zhang->ListKind, listkind::Organisation);

    // Listed twice: two nodes, one record, the department read last.
    const TNodeList wangNodes = model->MembersWithId(QStringLiteral("1002"));
    ASSERT_EQ(wangNodes.size(), 2);
    // Both nodes hold the same record pointer, so later listings update the one record that both
    // nodes show.
    EXPECT_EQ(wangNodes[0]->Data.ItemData, wangNodes[1]->Data.ItemData);
    const TFriendUser& w = *AsFriend(wangNodes[0]->Data.ItemData);
    EXPECT_EQ(w.GroupName, QStringLiteral("市场部"));
    EXPECT_EQ(w.Position, QString()); // digits only
    EXPECT_FALSE(w.SameLan);          // offline
    EXPECT_EQ(w.Port, 9051);          // the second listing had no pt
    EXPECT_EQ(wangNodes[0]->Data.ImageIndex, 9);

    const TFriendUser& l = *AsFriend(model->FindMember(QStringLiteral("1003"))->Data.ItemData);
    EXPECT_EQ(l.Status, presence::Offline); // zt not a number
    EXPECT_FALSE(l.SameLan);                // gip without a colon
}

// No own gateway is set here; a gip without a colon is taken to match the unset gateway, so with
// zt 0 the colleague counts as on the same LAN.
TEST_F(DirectoryModelTest, GipWithoutColonMatchesAnEmptyGateway)
{
    ASSERT_TRUE(model
                    ->LoadList(Document(QStringLiteral("<root><group name=\"G\">%1</group></root>")
                                            .arg(UserXml(QStringLiteral("1"), QStringLiteral("甲"),
                                                         QStringLiteral("0"), QStringLiteral("true"),
                                                         QStringLiteral("<gip>nocolon</gip>")))),
                               listkind::Organisation)
                    .ok);
    const TFriendUser* user = AsFriend(model->FindMember(QStringLiteral("1"))->Data.ItemData);
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->SameLan);
}

TEST_F(DirectoryModelTest, OrganisationReloadKeepsNodesInPlace)
{
    model->SetSortEnabled(true);
    ASSERT_TRUE(model->LoadList(Organisation(), listkind::Organisation).ok);
    TBarNode* zhang = model->FindMember(QStringLiteral("1001"));
    TBarNode* dev = zhang->Parent();
    // The rows under 研发部 before the reload, compared after it to show that no node was added
    // there.
    const int nodesBefore = model->rowCount(model->IndexOf(dev));

    // 张伟 now under 市场部 with a new name and online from a phone; 王芳 online; a new user
    // with leading zeros in the id.
    const QByteArray second = Document(
        QStringLiteral(
            "<root><group name=\"市场部\" id=\"44\">%1%2%3</group><group name=\"新部门\">%4</group></root>")
            .arg(UserXml(QStringLiteral("1001"), QStringLiteral("张伟伟"), QStringLiteral("5")),
                 UserXml(QStringLiteral("1002"), QStringLiteral("王芳"), QStringLiteral("0"),
                         QStringLiteral("false")),
                 UserXml(QStringLiteral("007"), QStringLiteral("邦德")),
                 UserXml(QStringLiteral("1003"), QStringLiteral("刘洋"))));
    // The reload updates each known colleague's record and the groups' ids but moves no node: 张伟
    // stays under 研发部 with his first caption.
    ASSERT_TRUE(model->LoadList(second, listkind::Organisation).ok);

    EXPECT_EQ(zhang->Parent(), dev);                        // not moved
    EXPECT_EQ(zhang->Data.Caption, QStringLiteral("张伟")); // caption kept
    const TFriendUser& z = *AsFriend(zhang->Data.ItemData);
    EXPECT_EQ(z.Name, QStringLiteral("张伟伟"));
    EXPECT_EQ(z.GroupName, QStringLiteral("市场部"));
    // zt 5 reads as Mobile.
    EXPECT_EQ(z.Status, presence::Mobile);
    EXPECT_EQ(zhang->Data.ImageIndex, 6);
    EXPECT_EQ(model->rowCount(model->IndexOf(dev)), nodesBefore);
    // The group's id follows the list: 4 before, 44 now.
    EXPECT_EQ(model->FindGroupByCaption(QStringLiteral("市场部"))->Data.ID(), QStringLiteral("44"));
    EXPECT_NE(model->FindGroupByCaption(QStringLiteral("新部门")), nullptr);

    // Every node of 王芳 shows the new picture.
    const TNodeList wang = model->MembersWithId(QStringLiteral("1002"));
    // 王芳's shared record changes once, yet both of her nodes get the new picture.
    EXPECT_EQ(wang.size(), 2);
    for (TBarNode* n : wang)
        EXPECT_EQ(n->Data.ImageIndex, 8);

    // The id "007" is the colleague 7, and a third load does not add it twice.
    TBarNode* bond = model->FindMember(QStringLiteral("7"));
    ASSERT_NE(bond, nullptr);
    ASSERT_TRUE(model->LoadList(second, listkind::Organisation).ok);
    EXPECT_EQ(model->MembersWithId(QStringLiteral("7")).size(), 1);
    // A later list that no longer holds a colleague removes nothing.
    EXPECT_NE(model->FindGroupByCaption(QStringLiteral("外部联系人")), nullptr);
}

TEST_F(DirectoryModelTest, ReloadOfAnUnchangedListRestoresWhatChangedSince)
{
    // A reload reuses the texts read last time only while the record still holds them.
    ASSERT_TRUE(model->LoadList(Organisation(), listkind::Organisation).ok);
    TBarNode* zhang = model->FindMember(QStringLiteral("1001"));
    TFriendUser& z = *AsFriend(zhang->Data.ItemData);
    // A copy of the record as loaded, taken before the edits below.
    const TFriendUser loaded = z;
    z.Name = QStringLiteral("改名");
    z.Mobile = QStringLiteral("139");
    z.Status = presence::Offline;
    // The same document again: the edited name, mobile and status return to what it holds, and the
    // picture follows the restored status.
    ASSERT_TRUE(model->LoadList(Organisation(), listkind::Organisation).ok);
    EXPECT_EQ(z.Name, loaded.Name);
    EXPECT_EQ(z.Mobile, loaded.Mobile);
    EXPECT_EQ(z.Status, loaded.Status);
    EXPECT_EQ(zhang->Data.ImageIndex, ::StatusImageIndex(loaded));

    // A changed name is read again and announced.
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    const QByteArray renamed = Document(QStringLiteral("<root><group name=\"研发部\">%1</group></root>")
                                            .arg(UserXml(QStringLiteral("1001"), QStringLiteral("张伟伟"))));
    ASSERT_TRUE(model->LoadList(renamed, listkind::Organisation).ok);
    EXPECT_EQ(z.Name, QStringLiteral("张伟伟"));
    EXPECT_FALSE(changes.isEmpty());
}

TEST_F(DirectoryModelTest, OrganisationFaults)
{
    // Not well-formed: nothing is added, and the list does not count as loaded.
    TBarResult r =
        model->LoadList(Document(QStringLiteral("<root><group name=\"A\"><user id=\"1\"></group></root>")),
                        listkind::Organisation);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(int(model->Groups().size()), 0);
    EXPECT_FALSE(model->ListLoaded(listkind::Organisation));

    // Blank text does nothing; a wrong root loads nothing but counts as loaded.
    EXPECT_TRUE(model->LoadList(QStringLiteral(" \r\n\t "), listkind::Organisation).ok);
    EXPECT_FALSE(model->ListLoaded(listkind::Organisation));
    // A foreign root loads nothing, yet the list counts as loaded, unlike the blank text above.
    EXPECT_TRUE(
        model->LoadList(Document(QStringLiteral("<list><group name=\"A\"/></list>")), listkind::Organisation)
            .ok);
    EXPECT_TRUE(model->ListLoaded(listkind::Organisation));
    EXPECT_EQ(int(model->Groups().size()), 0);
    // Kind 9 matches no list, so nothing is loaded, and the call still succeeds.
    EXPECT_TRUE(model->LoadList(QStringLiteral("<root/>"), 9).ok); // unknown kind: nothing

    // A user id that is not a number stops the load there; users before it stay. A
    // department without a name is left out with its users.
    model->RemoveAll();
    // The nameless first group drops user 5. In G the user with an empty id is added as 0, x1
    // stops the load, and user 3 after it never arrives, so only G exists and the result fails.
    r = model->LoadList(
        Document(QStringLiteral("<root><group><user id=\"5\"><xm>%1</xm></user></group><group "
                                "name=\"G\">%2%3%4</group></root>")
                     .arg(B64(QStringLiteral("无名")), UserXml(QString(), QStringLiteral("零号")),
                          UserXml(QStringLiteral("x1"), QStringLiteral("坏")),
                          UserXml(QStringLiteral("3"), QStringLiteral("后")))),
        listkind::Organisation);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(int(model->Groups().size()), 1);
    EXPECT_NE(model->FindMember(QStringLiteral("0")), nullptr); // empty id stands for 0
    EXPECT_EQ(model->FindMember(QStringLiteral("3")), nullptr);
    EXPECT_EQ(model->FindMember(QStringLiteral("5")), nullptr);
}

namespace {

// Room R100 is fixed (fix TRUE) with the ids 1001, an empty one and 1003; R200 has no fix
// attribute, and the Group named ignored does not become a room.
QString MeetingRooms(bool withSecond)
{
    QString body =
        QStringLiteral(
            "<group name=\"R100\" view=\"%1\" fix=\"TRUE\"><id>1001</id><id></id><id>1003</id></group>")
            .arg(B64(QStringLiteral("周例会")));
    if (withSecond)
        body += QStringLiteral("<group name=\"R200\" view=\"%1\"><id>1002</id></group>")
                    .arg(B64(QStringLiteral("项目会")));
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"GB2312\"?><root>%1<Group name=\"ignored\"/></root>")
        .arg(body);
}

// Chat C100 with two ids, plus C200 only when asked; the text has no XML declaration.
QString Chats(bool withSecond)
{
    QString body = QStringLiteral("<group name=\"C100\" view=\"%1\"><id>1001</id><id>1002</id></group>")
                       .arg(B64(QStringLiteral("午饭群")));
    if (withSecond)
        body += QStringLiteral("<group name=\"C200\" view=\"%1\"><id>1002</id></group>")
                    .arg(B64(QStringLiteral("加班群")));
    return QStringLiteral("<root>%1</root>").arg(body);
}

} // namespace

TEST_F(DirectoryModelTest, MeetingListsLoadAndReload)
{
    // The image count set here places the meeting pictures relative to the end of the list;
    // without it they get 0, as the last test shows.
    const TDirectoryImages images = BuildSmallImageList();
    model->SetPictureCount(images.Count());
    const int count = images.Count();

    // Each kind fills its own list group, made in load order: 会议室, 多人会话, 投票.
    ASSERT_TRUE(model->LoadList(gbk::encode(MeetingRooms(true)), listkind::MeetingRooms).ok);
    ASSERT_TRUE(model->LoadList(gbk::encode(Chats(true)), listkind::Chats).ok);
    const QString votes =
        QStringLiteral(
            "<root><group name=\"V1\" view=\"%1\" content=\"%2\"><describe>%3</describe>"
            "<all><id> </id><id>1002</id><id>1001</id></all></group>"
            "<group name=\"V2\" view=\"%4\" single=\"false\"><nopassed>false</nopassed></group></root>")
            .arg(B64(QStringLiteral("聚餐地点")), B64(QStringLiteral("去哪儿吃?")),
                 B64(QStringLiteral("火锅\r\n烧烤")), B64(QStringLiteral("团建")));
    ASSERT_TRUE(model->LoadList(gbk::encode(votes), listkind::Votes).ok);

    EXPECT_EQ(Captions(model->Root()), (QStringList{"会议室", "多人会话", "投票"}));
    TBarNode* rooms = model->Root()->Child(0);
    EXPECT_EQ(rooms->Data.ItemKind, itemkind::MeetingRoom);
    EXPECT_EQ(rooms->ListKind, listkind::MeetingRooms);
    EXPECT_EQ(Captions(rooms), (QStringList{"周例会", "项目会"}));
    // r100 finds the room named R100, so the lookup ignores case.
    TBarNode* r100 = model->FindMember(QStringLiteral("r100"));
    ASSERT_NE(r100, nullptr);
    const TMeetingData& room = *AsMeeting(r100->Data.ItemData);
    // Each id is followed by a comma, the empty id becomes 0, and FirstId is the first of them.
    EXPECT_EQ(room.IdList, QStringLiteral("1001,0,1003,"));
    EXPECT_EQ(room.FirstId, QStringLiteral("1001"));
    EXPECT_TRUE(room.Fixed);
    const TMeetingData* r200 = AsMeeting(model->FindMember(QStringLiteral("R200"))->Data.ItemData);
    ASSERT_NE(r200, nullptr);
    EXPECT_FALSE(r200->Fixed);
    EXPECT_EQ(r100->Data.ImageIndex, count - 1);
    EXPECT_EQ(model->FindMember(QStringLiteral("C100"))->Data.ImageIndex, count - 6);

    TBarNode* v1 = model->FindMember(QStringLiteral("V1"));
    const TTicketData& vote = *AsTicket(v1->Data.ItemData);
    EXPECT_EQ(v1->Data.ImageIndex, count - 10);
    // In a vote the blank id is dropped rather than turned into 0, and the order of the all
    // element is kept.
    EXPECT_EQ(vote.IdList, QStringLiteral("1002,1001,"));
    EXPECT_EQ(vote.FirstId, QStringLiteral("1002"));
    // With no single attribute and no nopassed element, both read as true; V2 sets both to false
    // and, without all, has no ids.
    EXPECT_EQ(vote.Single, QStringLiteral("true"));
    EXPECT_EQ(vote.NoPassed, QStringLiteral("true"));
    EXPECT_EQ(vote.Content, QStringLiteral("去哪儿吃?"));
    EXPECT_EQ(vote.Describe, QStringLiteral("火锅\r\n烧烤"));
    const TTicketData& v2 = *AsTicket(model->FindMember(QStringLiteral("V2"))->Data.ItemData);
    EXPECT_EQ(v2.Single, QStringLiteral("false"));
    EXPECT_EQ(v2.NoPassed, QStringLiteral("false"));
    EXPECT_EQ(v2.IdList, QString());

    // Nodes that go are announced to the control first (it gives their messages back).
    QStringList removed;
    // The hook receives each node before it goes, recorded here by id.
    model->SetRemovalHook([&](TBarNode* n) { removed << n->Data.ID(); });

    // A second reply 122 without R200, C200 and V2: rooms stay, chats and votes go.
    ASSERT_TRUE(model->LoadList(gbk::encode(MeetingRooms(false)), listkind::MeetingRooms).ok);
    ASSERT_TRUE(model->LoadList(gbk::encode(Chats(false)), listkind::Chats).ok);
    ASSERT_TRUE(model
                    ->LoadList(gbk::encode(QStringLiteral("<root><group name=\"V1\" view=\"%1\"/></root>")
                                               .arg(B64(QStringLiteral("新标题")))),
                               listkind::Votes)
                    .ok);
    // R200 stays although the new room list omits it, while C200 and V2 are removed, in that
    // order.
    EXPECT_EQ(Captions(rooms), (QStringList{"周例会", "项目会"}));
    EXPECT_EQ(Captions(model->Root()->Child(1)), (QStringList{"午饭群"}));
    EXPECT_EQ(Captions(model->Root()->Child(2)), (QStringList{"聚餐地点"})); // caption kept
    // The title follows the new view even though the caption stays.
    EXPECT_EQ(AsTicket(v1->Data.ItemData)->Title, QStringLiteral("新标题"));
    EXPECT_EQ(removed, (QStringList{"C200", "V2"}));
    EXPECT_EQ(int(model->Groups().size()), 3); // list groups reused, not added again

    // A list group the user deleted comes back on the next load.
    model->Remove(model->Root()->Child(1));
    ASSERT_TRUE(model->LoadList(gbk::encode(Chats(true)), listkind::Chats).ok);
    EXPECT_NE(model->FindGroupByCaption(QStringLiteral("多人会话")), nullptr);
    EXPECT_EQ(model->FindGroupByCaption(QStringLiteral("多人会话"))->ChildCount(), 2);
}

TEST_F(DirectoryModelTest, MeetingListWithoutImageListAndBadText)
{
    // Text instead of bytes also loads; without SetPictureCount the chat's picture index is 0.
    ASSERT_TRUE(model->LoadList(Chats(false), listkind::Chats).ok);
    EXPECT_EQ(model->FindMember(QStringLiteral("C100"))->Data.ImageIndex, 0);
    // A broken document keeps the list group it made and is not counted as loaded.
    const TBarResult r = model->LoadList(QStringLiteral("<root><group name=\"x\">"), listkind::Votes);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(model->FindGroupByCaption(QStringLiteral("投票")), nullptr);
    EXPECT_FALSE(model->ListLoaded(listkind::Votes));
}
