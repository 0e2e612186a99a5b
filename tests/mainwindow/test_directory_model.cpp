// The directory's parts apart from its control: the list reader's records, and the item
// model built alone under QAbstractItemModelTester.
#include "mainwindow/DirectoryListReader.h"
#include "mainwindow/GroupBarModel.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace directorylist;

namespace {

// Turns the records into one string, ( for a group start, ) for its end and u for a user, so
// document order compares at once; "(u())" is group A, user 7, group 2 opened and closed, then A
// closed.
QString Kinds(const TOrganisation& org)
{
    QString out;
    for (const TOrgRecord& r : org.Records)
        out += r.Kind == TOrgRecord::GroupStart ? u'(' : r.Kind == TOrgRecord::GroupEnd ? u')' : u'u';
    return out;
}

// A loose node owned by the caller until Insert takes it.
std::unique_ptr<TBarNode> Node(const QString& caption, quint8 type)
{
    auto n = std::make_unique<TBarNode>();
    n->Data.Caption = caption;
    n->Data.NodeType = type;
    return n;
}

} // namespace

TEST(DirectoryListReader, OrganisationRecordsInDocumentOrder)
{
    TOrganisation org;
    // Upper-case ROOT, Group and USER are read; a second xm, the ZT element and the child x do not
    // change the fields asserted below.
    ASSERT_TRUE(ReadOrganisation(
        QStringLiteral(
            "<ROOT><user id=\"9\"/><Group name=\"A\" id=\"1\" type=\"outside\">"
            "<USER id=\"7\"><xm>eA==</xm><xm>second</xm><zt>1<b>2</b></zt><ZT>3</ZT><x><y/></x></USER>"
            "<group id=\"2\"><note><group name=\"inside a note\"/></note></group></Group></ROOT>"),
        org));
    ASSERT_TRUE(org.HasRoot);
    EXPECT_EQ(Kinds(org), "(u())"); // the user directly under the root and the note's group are not read
    const TOrgRecord& a = org.Records[0];
    EXPECT_EQ(a.Name, "A");
    EXPECT_EQ(a.Type, "outside");
    const TOrgRecord& u = org.Records[1];
    EXPECT_EQ(u.Id, "7");
    EXPECT_EQ(u.Fields[XM], "eA=="); // the first of each element counts
    EXPECT_EQ(u.Fields[ZT], "12");   // child elements' text included; field names keep their case
    // Group 2 has no name attribute, so HasName is false.
    EXPECT_FALSE(org.Records[2].HasName);
}

TEST(DirectoryListReader, OrganisationFaults)
{
    struct Case {
        const char* what;
        QString text;
        bool ok;
        bool hasRoot;
    };
    // 300 nested groups fail and 250 pass, so the depth limit lies between the two.
    const QString deep = QStringLiteral("<root>") + QStringLiteral("<group name=\"g\">").repeated(300) +
                         QStringLiteral("</group>").repeated(300) + QStringLiteral("</root>");
    const QString allowed = QStringLiteral("<root>") + QStringLiteral("<group name=\"g\">").repeated(250) +
                            QStringLiteral("</group>").repeated(250) + QStringLiteral("</root>");
    const Case cases[] = {
        {"empty", QString(), true, false},
        {"another root", QStringLiteral("<list><group name=\"a\"/></list>"), true, false},
        {"not well-formed", QStringLiteral("<root><group name=\"a\"></root>"), false, false},
        {"truncated", QStringLiteral("<root><group name=\"a\">"), false, false},
        {"nested too deep", deep, false, false},
        {"nested deep within the limit", allowed, true, true},
    };
    // A failed read leaves no records behind; empty text and a foreign root succeed without a
    // root.
    for (const Case& c : cases) {
        TOrganisation org;
        const TBarResult r = ReadOrganisation(c.text, org);
        EXPECT_EQ(r.ok, c.ok) << c.what << ": " << r.error.toStdString();
        EXPECT_EQ(org.HasRoot, c.hasRoot) << c.what;
        if (!c.ok) {
            EXPECT_TRUE(org.Records.empty()) << c.what;
        }
    }
}

TEST(DirectoryListReader, Presence)
{
    // The key loses its leading zeros, and the gateway host is the part of gip before the colon.
    const TPresence p =
        ReadPresence(QStringLiteral("<本人id>007</本人id><zt>2</zt><ip>10.0.0.5</ip><pt>9051</pt>"
                                    "<gip>10.0.0.1:4000x</gip>"));
    EXPECT_EQ(p.Key, "7");
    EXPECT_EQ(p.Status, "2");
    EXPECT_EQ(p.GatewayHost, "10.0.0.1");
    // A key that is not a number reads as 0.
    EXPECT_EQ(ReadPresence(QStringLiteral("<本人id>x</本人id>")).Key, "0");
}

TEST(GroupBarModelAlone, StructureCountsFlagsAndRemovalHook)
{
    TGroupBarModel model;
    // Fatal mode aborts on the first inconsistency the tester finds, so every insert and removal
    // below is also checked against the model's own signals.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList removed;
    model.SetRemovalHook([&](TBarNode* n) { removed << n->Data.Caption; });

    // Groups are inserted and then registered; members get their id through SetID instead.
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
    // The display text is the caption, two spaces and the count.
    EXPECT_EQ(model.data(model.IndexOf(a)).toString(), "A  [1/3]");

    // Drag and drop are off until enabled; after that a group accepts drops, a member does not,
    // and a member can be dragged.
    EXPECT_EQ(model.flags(model.IndexOf(a)) & (Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled),
              Qt::NoItemFlags);
    model.SetDragAllowed(true);
    model.SetAcceptDrop(true);
    EXPECT_TRUE(model.flags(model.IndexOf(a)) & Qt::ItemIsDropEnabled);
    EXPECT_FALSE(model.flags(model.IndexOf(inB)) & Qt::ItemIsDropEnabled);
    EXPECT_TRUE(model.flags(model.IndexOf(inB)) & Qt::ItemIsDragEnabled);

    // The hook runs once, for A only, not for its subgroup or members, yet all of them leave the
    // registry and the id 1 falls to B's member.
    model.Remove(a);
    EXPECT_EQ(removed, QStringList{QStringLiteral("A")});
    EXPECT_EQ(model.Groups(), std::vector<TBarNode*>{b}); // the subgroup left the registry too
    EXPECT_EQ(model.FindMember(QStringLiteral("1")), inB);
    model.RemoveAll();
    // RemoveAll runs the hook for the remaining group B.
    EXPECT_EQ(removed.last(), "B");
    EXPECT_EQ(model.rowCount(), 0);
}
