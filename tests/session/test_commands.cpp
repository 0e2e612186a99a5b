// The decoders of command bodies: a good body, one with its elements missing and hostile
// values (ids that are no numbers or too long, bad Base64, huge texts, tags out of order).
#include "core/DisplayBounds.h"
#include "platform/Gbk.h"
#include "session/commands/LoginReply.h"
#include "session/commands/MeetingChange.h"
#include "session/commands/MeetingList.h"
#include "session/commands/Organisation.h"
#include "session/commands/Picture.h"
#include "session/commands/Presence.h"
#include "session/commands/ProfileChange.h"
#include "session/commands/VoteChange.h"
#include "session/commands/VoteState.h"

#include <gtest/gtest.h>

namespace {

using namespace command;

QString b64(const QString& text)
{
    return QString::fromLatin1(gbk::encode(text).toBase64());
}

QString Kinds(const TOrganisation& org)
{
    QString out;
    for (const TOrgRecord& r : org.Records)
        out += r.Kind == TOrgRecord::GroupStart ? u'(' : r.Kind == TOrgRecord::GroupEnd ? u')' : u'u';
    return out;
}

TEST(Commands, LoginReply)
{
    auto r = DecodeLoginReply(
        QStringLiteral("<状态>256</状态><用户编号> 10000001 </用户编号><状态描述>a:1</状态描述>"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, 0); // low 8 bits
    EXPECT_EQ(r->UserNumber, 10000001);
    EXPECT_EQ(r->Description, QStringLiteral("a:1"));

    r = DecodeLoginReply(QString()); // nothing at all: status 1, no number
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, 1);
    EXPECT_EQ(r->UserNumber, 0);

    EXPECT_FALSE(DecodeLoginReply(QStringLiteral("<状态>zero</状态>")));
    // An acceptance needs a user number; a refusal does without.
    EXPECT_FALSE(
        DecodeLoginReply(QStringLiteral("<状态>0</状态><用户编号>99999999999999999999999</用户编号>")));
    EXPECT_FALSE(DecodeLoginReply(QStringLiteral("<状态>0</状态><状态描述>x</状态描述>")));
    r = DecodeLoginReply(QStringLiteral("<状态>2</状态><用户编号>abc</用户编号>"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->UserNumber, 0);
}

TEST(Commands, ProfileChange)
{
    using P = TProfileChange::TPicture;
    struct Row {
        const char* body;
        bool decoded;
        P picture;
    };
    const Row rows[] = {
        {"<id>123</id><姓名>x</姓名>", true, P::Unchanged},
        {"<id> 123 </id><头像序号>4</头像序号>", true, P::Changed},
        {"<id>123</id><头像序号>0</头像序号>", true, P::Removed},
        {"<id>123</id><头像序号>-3</头像序号>", true, P::Removed},
        {"<id>123</id><头像序号>lots</头像序号>", true, P::Removed},
        {"<姓名>x</姓名>", false, P::Unchanged},                        // no id
        {"<id>../123</id><头像序号>4</头像序号>", false, P::Unchanged}, // not a number
        {"</id>123<id>", false, P::Unchanged},                          // tags the wrong way round
    };
    for (const Row& r : rows) {
        const QString body = QString::fromUtf8(r.body);
        const auto c = DecodeProfileChange(body);
        ASSERT_EQ(bool(c), r.decoded) << r.body;
        if (!c)
            continue;
        EXPECT_EQ(c->Id, QStringLiteral("123"));
        EXPECT_EQ(c->Picture, r.picture) << r.body;
    }
    // What the directory shows: each field only when both its tags came.
    const auto q = DecodeProfileChange(
        QStringLiteral("<id>5</id><姓名>eA==</姓名><性别>false</性别><手机></手机><昵称>eA==<电话>"));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->Name, QStringLiteral("x"));
    EXPECT_EQ(q->Sex, QStringLiteral("false"));
    EXPECT_EQ(q->Mobile, QString());
    EXPECT_FALSE(q->Phone.has_value());
    EXPECT_FALSE(q->Nickname.has_value());
}

TEST(Commands, ProfileFieldsAreThoseThatCame)
{
    const TProfileFields f = DecodeProfileFields(
        QStringLiteral("<姓名>%1</姓名><性别>TRUE</性别><密码>%2</密码><头像序号> 0 </头像序号>")
            .arg(b64(QStringLiteral("王五")), b64(QStringLiteral("新"))));
    EXPECT_EQ(f.Name, QStringLiteral("王五"));
    EXPECT_EQ(f.Sex, 0);
    EXPECT_EQ(f.Password, QStringLiteral("新"));
    EXPECT_EQ(f.PictureIndex, QStringLiteral("0"));
    EXPECT_FALSE(f.Email || f.Phone || f.Mobile || f.Fax || f.EmergencyPhone);
    EXPECT_EQ(DecodeProfileFields(QStringLiteral("<性别>x</性别><电话></电话>")).Sex, 1);
    EXPECT_EQ(DecodeProfileFields(QStringLiteral("<电话></电话>")).Phone, QString());
}

TEST(Commands, Picture)
{
    auto p = DecodePicture(QStringLiteral("<状态>0</状态><类型>1</类型><id> 5 </id><头像>UE5H</头像>"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Id, QStringLiteral("5"));
    EXPECT_EQ(p->Picture, QByteArray("PNG"));
    // missing status reads as 0; a missing type is not a picture reply
    EXPECT_TRUE(DecodePicture(QStringLiteral("<类型>1</类型>")));
    EXPECT_FALSE(DecodePicture(QStringLiteral("<状态>0</状态>")));
    EXPECT_FALSE(DecodePicture(QStringLiteral("<状态>2</状态><类型>1</类型><id>5</id>")));
    // bad Base64 gives what it can, never more than the text
    p = DecodePicture(QStringLiteral("<状态>0</状态><类型>1</类型><id>5</id><头像>%%%!</头像>"));
    ASSERT_TRUE(p);
    EXPECT_LE(p->Picture.size(), 4);
}

TEST(Commands, MeetingChange)
{
    const QString good =
        QStringLiteral("<命令类型>1</命令类型><会议类型>1</会议类型><会议视图>%1</会议视图>"
                       "<会议名称> m1 </会议名称><创建者id>5</创建者id><增加会议人员>7,</增加会议人员>"
                       "<减少的人员>8,</减少的人员><最终参加会议的人员>5,7,</最终参加会议的人员>")
            .arg(b64(QStringLiteral("午餐群")));
    auto c = DecodeMeetingChange(good);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Command, 1);
    EXPECT_EQ(c->Type, 1);
    EXPECT_EQ(c->Id, QStringLiteral("m1"));
    EXPECT_EQ(c->Title, QStringLiteral("午餐群"));
    EXPECT_EQ(c->Creator, QStringLiteral("5"));
    EXPECT_EQ(c->Added, QStringLiteral("7,"));
    EXPECT_EQ(c->Removed, QStringLiteral("8,"));
    EXPECT_EQ(c->Final, QStringLiteral("5,7,"));

    struct Row {
        QString body;
        bool decoded;
    };
    const Row rows[] = {
        {QStringLiteral("<命令类型>0</命令类型>"), false},                         // no meeting
        {QStringLiteral("<命令类型>2</命令类型><会议类型>2</会议类型>"), true},    // an ending may name none
        {QStringLiteral("<会议名称>%1</会议名称>").arg(QString(65, u'm')), false}, // too long
        {QStringLiteral("<会议名称>%1</会议名称>").arg(QString(64, u'm')), true},
        {QStringLiteral("<会议名称>m</会议名称><创建者id>5;rm</创建者id>"), false},
        {QStringLiteral("<会议名称>m</会议名称><命令类型>many</命令类型>"), true}, // reads as 0
    };
    for (const Row& r : rows)
        EXPECT_EQ(bool(DecodeMeetingChange(r.body)), r.decoded) << r.body.toStdString();

    // a huge title is cut to the display bound
    c = DecodeMeetingChange(
        QStringLiteral("<会议名称>m</会议名称><会议视图>%1</会议视图>").arg(b64(QString(100000, u'长'))));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Title, displaybounds::Bounded(QString(100000, u'长'), displaybounds::WholeChars));
    EXPECT_LT(c->Title.size(), 100000);
}

TEST(Commands, VoteChange)
{
    auto v = DecodeVoteChange(
        QStringLiteral("<类型>0</类型><投票视图>%1</投票视图><投票名称>v1</投票名称>"
                       "<多选>1</多选><投票内容>%2</投票内容><创建者id>5</创建者id>"
                       "<参与投票人员>123,23</参与投票人员><投票选项>%3</投票选项>")
            .arg(b64(QStringLiteral("去哪里")), b64(QStringLiteral("说明")), b64(QStringLiteral("X\r\nY"))));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Kind, 0);
    EXPECT_EQ(v->Id, QStringLiteral("v1"));
    EXPECT_EQ(v->Title, QStringLiteral("去哪里"));
    EXPECT_TRUE(v->MultiChoice);
    EXPECT_EQ(v->Content, QStringLiteral("说明"));
    EXPECT_EQ(v->Creator, QStringLiteral("5"));
    EXPECT_EQ(v->Voters, QStringLiteral("123,23"));
    EXPECT_EQ(v->Options, QStringLiteral("X\r\nY"));

    v = DecodeVoteChange(QStringLiteral("<投票名称>v2</投票名称>")); // the rest missing
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Kind, 0);
    EXPECT_FALSE(v->MultiChoice);
    EXPECT_TRUE(v->Title.isEmpty());
    EXPECT_FALSE(DecodeVoteChange(QStringLiteral("<类型>2</类型>")));
    EXPECT_FALSE(DecodeVoteChange(QStringLiteral("<投票名称>%1</投票名称>").arg(QString(65, u'v'))));
    // bad Base64 never throws; the texts are what it decodes to
    EXPECT_TRUE(DecodeVoteChange(QStringLiteral("<投票名称>v</投票名称><投票视图>\x01\x02</投票视图>")));
}

TEST(Commands, VoteState)
{
    auto s = DecodeVoteState(QStringLiteral("v1").leftJustified(20) +
                             QStringLiteral("<投票内容>%1</投票内容>").arg(b64(QStringLiteral("5\tX"))));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->VoteId, QStringLiteral("v1"));
    EXPECT_EQ(s->Ballots, QStringLiteral("5\tX"));
    s = DecodeVoteState(QStringLiteral("short")); // shorter than the padded name
    ASSERT_TRUE(s);
    EXPECT_EQ(s->VoteId, QStringLiteral("short"));
    EXPECT_TRUE(s->Ballots.isEmpty());
    // the ballots element inside the name's 20 characters is not read
    s = DecodeVoteState(QStringLiteral("<投票内容>NQ==</投票内容>"));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->Ballots.isEmpty());
}

TEST(Commands, OrganisationRecordsInDocumentOrder)
{
    const std::optional<TOrganisation> read = DecodeOrganisation(QStringLiteral(
        "<ROOT><user id=\"9\"/><Group name=\"A\" id=\"1\" type=\"outside\">"
        "<USER id=\"7\"><xm>eA==</xm><xm>second</xm><zt>1<b>2</b></zt><ZT>3</ZT><x><y/></x>"
        "<nc>a&amp;b</nc><em>x\r\ny</em><tel><![CDATA[<1>]]></tel></USER>"
        "<group id=\"2\"><note><group name=\"inside a note\"/></note></group></Group></ROOT>"));
    ASSERT_TRUE(read);
    const TOrganisation& org = *read;
    ASSERT_TRUE(org.HasRoot);
    EXPECT_EQ(Kinds(org), "(u())"); // the user directly under the root and the note's group are not read
    const TOrgRecord& a = org.Records[0];
    EXPECT_EQ(a.Name, "A");
    EXPECT_EQ(a.Type, "outside");
    const TOrgRecord& u = org.Records[1];
    EXPECT_EQ(u.Id.toString(), "7");
    EXPECT_EQ(u.Fields[XM].toString(), "eA=="); // the first of each element counts
    EXPECT_EQ(u.Fields[ZT].toString(), "12");   // child elements' text included; field names keep their case
    // Texts the reader changes or joins are kept apart from the document.
    EXPECT_EQ(u.Fields[NC].toString(), "a&b");
    EXPECT_EQ(u.Fields[EM].toString(), "x\ny");
    EXPECT_EQ(u.Fields[TEL].toString(), "<1>");
    EXPECT_FALSE(org.Records[2].HasName);
}

// A large document is read as a whole: names and texts tens of thousands of characters long,
// with characters outside the basic plane, come out unbroken wherever they lie in it.
TEST(Commands, OrganisationLongTextsWhole)
{
    const QString wide = QString::fromUcs4(U"\U00020000").repeated(20000);
    const QString text = QStringLiteral("x").repeated(40000);
    for (int pad = 0; pad < 4; ++pad) {
        const QString doc =
            QStringLiteral("<root>") + QStringLiteral(" ").repeated(pad) + QStringLiteral("<group name=\"") +
            wide + QStringLiteral("\" id=\"1\"><user id=\"7\"><xm>") + text + wide +
            QStringLiteral("</xm><nc>") + wide + QStringLiteral("</nc></user></group></root>");
        const std::optional<TOrganisation> org = DecodeOrganisation(doc);
        ASSERT_TRUE(org) << pad;
        EXPECT_EQ(Kinds(*org), "(u)") << pad;
        EXPECT_EQ(org->Records[0].Name, wide) << pad;
        EXPECT_EQ(org->Records[1].Id.toString(), "7") << pad;
        EXPECT_EQ(org->Records[1].Fields[XM].toString(), text + wide) << pad;
        EXPECT_EQ(org->Records[1].Fields[NC].toString(), wide) << pad;
        QString refusal;
        EXPECT_FALSE(DecodeOrganisation(doc.chopped(8), &refusal)) << pad; // cut short
        EXPECT_FALSE(refusal.isEmpty()) << pad;
    }
}

TEST(Commands, OrganisationFaults)
{
    struct Case {
        const char* what;
        QString text;
        bool ok;
        bool hasRoot;
    };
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
    for (const Case& c : cases) {
        QString refusal;
        const std::optional<TOrganisation> org = DecodeOrganisation(c.text, &refusal);
        EXPECT_EQ(bool(org), c.ok) << c.what << ": " << refusal.toStdString();
        EXPECT_EQ(refusal.isEmpty(), c.ok) << c.what; // a refusal says why
        if (org) {
            EXPECT_EQ(org->HasRoot, c.hasRoot) << c.what;
        }
    }
}

TEST(Commands, Presence)
{
    const std::optional<TPresence> read = DecodePresence(QStringLiteral(
        "<本人id>007</本人id><zt>2</zt><ip>10.0.0.5</ip><pt>9051</pt><gip>10.0.0.1:4000x</gip>"));
    ASSERT_TRUE(read);
    const TPresence& p = *read;
    EXPECT_EQ(p.Key, "7");
    EXPECT_EQ(p.Status, "2");
    EXPECT_EQ(p.GatewayHost, "10.0.0.1");
    EXPECT_EQ(DecodePresence(QStringLiteral("<本人id>x</本人id>"))->Key, "0");
    EXPECT_EQ(DecodePresence(QStringLiteral("<本人id>99999999999999999999</本人id>"))->Key, "0");
    EXPECT_EQ(GatewayHost(QStringLiteral("10.0.0.1x")), QString()); // no ":"
    EXPECT_EQ(GatewayHost(QString()), QString());
}

TEST(Commands, MeetingAndVoteLists)
{
    const QString doc = QStringLiteral(
        "<root><group name=\"m1\" view=\"V\" fix=\"1\" content=\"c\"><id>5</id><id></id>"
        "<all><id>7</id></all></group><note/>"
        "<group name=\"v1\" single=\"true\"><id>9</id><all><id>5</id><id>6</id></all><all><id>8</id></all>"
        "<describe>A</describe><describe>B</describe><nopassed>6</nopassed></group></root>");
    const std::optional<TMeetingList> rooms = DecodeMeetingList(doc);
    ASSERT_TRUE(rooms);
    ASSERT_TRUE(rooms->HasRoot);
    ASSERT_EQ(rooms->Records.size(), 2u);
    const TListRecord& m1 = rooms->Records[0];
    EXPECT_EQ(m1.Name, "m1");
    EXPECT_EQ(m1.View, "V");
    EXPECT_TRUE(m1.HasFix);
    EXPECT_FALSE(m1.HasSingle);
    EXPECT_EQ(m1.Ids, (QStringList{"5", ""})); // a room's own ids; <all> is a vote's
    EXPECT_EQ(rooms->Records[1].Ids, QStringList{"9"});
    EXPECT_TRUE(rooms->Records[1].Describe.isEmpty());

    const std::optional<TMeetingList> votes = DecodeVoteList(doc);
    ASSERT_TRUE(votes);
    ASSERT_EQ(votes->Records.size(), 2u);
    EXPECT_EQ(votes->Records[0].Ids, QStringList{"7"});
    const TListRecord& v1 = votes->Records[1];
    EXPECT_EQ(v1.Ids, (QStringList{"5", "6"})); // the first <all> only
    EXPECT_EQ(v1.Describe, "A");                // the first of each
    EXPECT_TRUE(v1.HasNoPassed);
    EXPECT_EQ(v1.NoPassed, "6");
    EXPECT_EQ(v1.Single, "true");

    struct Row {
        const char* what;
        QString text;
        bool decoded;
        bool hasRoot;
    };
    const Row rows[] = {
        {"empty", QString(), true, false},
        {"another root", QStringLiteral("<list><group name=\"a\"/></list>"), true, false},
        {"not well-formed", QStringLiteral("<root><group name=\"a\"></root>"), false, false},
        {"truncated", QStringLiteral("<root><group name=\"a\">"), false, false},
        {"nested too deep",
         QStringLiteral("<root>") + QStringLiteral("<group>").repeated(300) +
             QStringLiteral("</group>").repeated(300) + QStringLiteral("</root>"),
         false, false},
    };
    for (const Row& r : rows) {
        for (const bool vote : {false, true}) {
            QString refusal;
            const std::optional<TMeetingList> list =
                vote ? DecodeVoteList(r.text, &refusal) : DecodeMeetingList(r.text, &refusal);
            EXPECT_EQ(bool(list), r.decoded) << r.what;
            EXPECT_EQ(refusal.isEmpty(), r.decoded) << r.what;
            if (list) {
                EXPECT_EQ(list->HasRoot, r.hasRoot) << r.what;
            }
        }
    }
}

} // namespace
