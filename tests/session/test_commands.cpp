// The decoders of command bodies: a good body, one with its elements missing and hostile
// values (ids that are no numbers or too long, bad Base64, huge texts, tags out of order).
#include "core/DisplayBounds.h"
#include "platform/Gbk.h"
#include "tests/support/client/CommandPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace command;

// Turns text into GBK bytes and then Base64, the form that the decoders turn back into text, as
// the expected values built from it show (b64 of 王五 in a body comes out as 王五).
QString b64(const QString& text)
{
    return QString::fromLatin1(gbk::encode(text).toBase64());
}

// The table bodies are narrow literals holding the UTF-8 bytes of their Chinese tags, so each goes
// through fromUtf8 before it reaches a decoder.
QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Writes one character per record: '(' for a group's start, ')' for its end and 'u' for any other
// kind. Nesting can then be checked as a short string; a group holding one user gives "(u)".
QString Kinds(const TOrganisation& org)
{
    QString out;
    for (const TOrgRecord& r : org.Records)
        out += r.Kind == TOrgRecord::GroupStart ? u'(' : r.Kind == TOrgRecord::GroupEnd ? u')' : u'u';
    return out;
}

TEST(Commands, LoginReply)
{
    struct Row {
        const char* body;
        std::optional<TLoginReply> decoded;
    };
    // The status keeps only its low 8 bits, so 256 (0x100) reads as 0; the user number is trimmed
    // of spaces. A refusal with a number that is not a number still decodes, with number 0; an
    // acceptance whose number is missing or too long decodes to nothing.
    const Row rows[] = {
        {"<状态>256</状态><用户编号> 10000001 </用户编号><状态描述>a:1</状态描述>",
         TLoginReply{0, 10000001, U("a:1")}}, // the status's low 8 bits
        {"", TLoginReply{1, 0, {}}},          // nothing at all: status 1, no number
        {"<状态>zero</状态>", std::nullopt},
        // An acceptance needs a user number; a refusal does without.
        {"<状态>0</状态><用户编号>99999999999999999999999</用户编号>", std::nullopt},
        {"<状态>0</状态><状态描述>x</状态描述>", std::nullopt},
        {"<状态>2</状态><用户编号>abc</用户编号>", TLoginReply{2, 0, {}}},
    };
    // Each body is streamed after a failed check, so a failure names its row.
    for (const Row& r : rows)
        EXPECT_EQ(DecodeLoginReply(U(r.body)), r.decoded) << r.body;
}

TEST(Commands, ProfileChange)
{
    using P = TProfileChange::TPicture;
    // Builds the expected change for id "123": only the picture state and the name vary, and the
    // other four fields stay {}.
    auto change = [](P picture, std::optional<QString> name = {}) {
        return TProfileChange{U("123"), picture, std::move(name), {}, {}, {}, {}};
    };
    struct Row {
        const char* body;
        std::optional<TProfileChange> decoded;
    };
    // The picture rows show the rule: an index above 0 means Changed; 0, a negative number or a
    // non-number mean Removed; no 头像序号 at all means Unchanged.
    const Row rows[] = {
        {"<id>123</id><姓名>x</姓名>", change(P::Unchanged, QString())}, // not Base64: nothing decodes
        {"<id> 123 </id><头像序号>4</头像序号>", change(P::Changed)},
        {"<id>123</id><头像序号>0</头像序号>", change(P::Removed)},
        {"<id>123</id><头像序号>-3</头像序号>", change(P::Removed)},
        {"<id>123</id><头像序号>lots</头像序号>", change(P::Removed)},
        {"<姓名>x</姓名>", std::nullopt},                        // no id
        {"<id>../123</id><头像序号>4</头像序号>", std::nullopt}, // not a number
        {"</id>123<id>", std::nullopt},                          // tags the wrong way round
        // What the directory shows: each field only when both its tags came.
        {"<id>5</id><姓名>eA==</姓名><性别>false</性别><手机></手机><昵称>eA==<电话>",
         TProfileChange{U("5"), P::Unchanged, U("x"), {}, U("false"), {}, QString()}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DecodeProfileChange(U(r.body)), r.decoded) << r.body;
}

TEST(Commands, ProfileFieldsAreThoseThatCame)
{
    // Only the fields whose elements came are set. 性别 "TRUE" gives Sex 0, and the picture index "
    // 0 " is trimmed to "0".
    TProfileFields expected;
    expected.Name = U("王五");
    expected.Sex = 0;
    expected.Password = U("新");
    expected.PictureIndex = U("0");
    EXPECT_EQ(DecodeProfileFields(
                  QStringLiteral("<姓名>%1</姓名><性别>TRUE</性别><密码>%2</密码><头像序号> 0 </头像序号>")
                      .arg(b64(QStringLiteral("王五")), b64(QStringLiteral("新")))),
              expected);
    // Reset before the second body: 性别 "x" gives Sex 1, and an empty 电话 element gives an empty
    // Phone that differs from one left unset.
    expected = {};
    expected.Sex = 1;
    expected.Phone = QString();
    EXPECT_EQ(DecodeProfileFields(QStringLiteral("<性别>x</性别><电话></电话>")), expected);
}

TEST(Commands, Picture)
{
    struct Row {
        const char* body;
        std::optional<TPicture> decoded;
    };
    // A missing status counts as 0, but a missing type or a status of 2 makes the reply no
    // picture. The id is trimmed, and the 头像 text is read as Base64 into the picture bytes.
    const Row rows[] = {
        {"<状态>0</状态><类型>1</类型><id> 5 </id><头像>UE5H</头像>", TPicture{U("5"), "PNG"}},
        {"<类型>1</类型>", TPicture{}},   // a missing status reads as 0
        {"<状态>0</状态>", std::nullopt}, // a missing type is not a picture reply
        {"<状态>2</状态><类型>1</类型><id>5</id>", std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DecodePicture(U(r.body)), r.decoded) << r.body;
    // bad Base64 gives what it can, never more than the text
    const auto p = DecodePicture(QStringLiteral("<状态>0</状态><类型>1</类型><id>5</id><头像>%%%!</头像>"));
    ASSERT_TRUE(p);
    // Four characters of text can yield no more than three bytes of Base64, so 4 is a loose upper
    // bound that holds whatever the decoder salvages.
    EXPECT_LE(p->Picture.size(), 4);
}

TEST(Commands, MeetingChange)
{
    // The full body: the title travels Base64-encoded in 会议视图, the name is trimmed from " m1 " to
    // "m1", and the member lists are kept as the raw comma-ended text.
    const QString good =
        QStringLiteral("<命令类型>1</命令类型><会议类型>1</会议类型><会议视图>%1</会议视图>"
                       "<会议名称> m1 </会议名称><创建者id>5</创建者id><增加会议人员>7,</增加会议人员>"
                       "<减少的人员>8,</减少的人员><最终参加会议的人员>5,7,</最终参加会议的人员>")
            .arg(b64(QStringLiteral("午餐群")));
    // An expected change that carries only a name, a command and a type, with every other field
    // left {}.
    auto named = [](const QString& id, int command = 0, int type = 0) {
        return TMeetingChange{command, type, id, {}, {}, {}, {}, {}};
    };
    struct Row {
        QString body;
        std::optional<TMeetingChange> decoded;
    };
    // A name of 64 characters is accepted and one of 65 is refused. A creator id such as "5;rm"
    // that is not a number refuses the body, while a command type that is not a number reads as 0.
    const Row rows[] = {
        {good, TMeetingChange{1, 1, U("m1"), U("午餐群"), U("5"), U("7,"), U("8,"), U("5,7,")}},
        {QStringLiteral("<命令类型>0</命令类型>"), std::nullopt}, // no meeting
        {QStringLiteral("<命令类型>2</命令类型><会议类型>2</会议类型>"),
         named({}, 2, 2)}, // an ending may name none
        {QStringLiteral("<会议名称>%1</会议名称>").arg(QString(65, u'm')), std::nullopt}, // too long
        {QStringLiteral("<会议名称>%1</会议名称>").arg(QString(64, u'm')), named(QString(64, u'm'))},
        {QStringLiteral("<会议名称>m</会议名称><创建者id>5;rm</创建者id>"), std::nullopt},
        {QStringLiteral("<会议名称>m</会议名称><命令类型>many</命令类型>"), named(U("m"))}, // reads as 0
    };
    for (const Row& r : rows)
        EXPECT_EQ(DecodeMeetingChange(r.body), r.decoded) << r.body.toStdString();

    // a huge title is cut to the display bound
    const auto c = DecodeMeetingChange(
        QStringLiteral("<会议名称>m</会议名称><会议视图>%1</会议视图>").arg(b64(QString(100000, u'长'))));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Title, displaybounds::Bounded(QString(100000, u'长'), displaybounds::WholeChars));
    EXPECT_LT(c->Title.size(), 100000);
}

TEST(Commands, VoteChange)
{
    struct Row {
        QString body;
        std::optional<TVoteChange> decoded;
    };
    // 多选 "1" reads as true. A body with only a name still decodes, with the rest empty and single
    // choice; type 2 and a name of 65 characters are refused.
    const Row rows[] = {
        {QStringLiteral("<类型>0</类型><投票视图>%1</投票视图><投票名称>v1</投票名称>"
                        "<多选>1</多选><投票内容>%2</投票内容><创建者id>5</创建者id>"
                        "<参与投票人员>123,23</参与投票人员><投票选项>%3</投票选项>")
             .arg(b64(QStringLiteral("去哪里")), b64(QStringLiteral("说明")), b64(QStringLiteral("X\r\nY"))),
         TVoteChange{0, U("v1"), U("去哪里"), U("5"), U("123,23"), true, U("说明"), U("X\r\nY")}},
        // the rest missing
        {QStringLiteral("<投票名称>v2</投票名称>"), TVoteChange{0, U("v2"), {}, {}, {}, false, {}, {}}},
        {QStringLiteral("<类型>2</类型>"), std::nullopt},
        {QStringLiteral("<投票名称>%1</投票名称>").arg(QString(65, u'v')), std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DecodeVoteChange(r.body), r.decoded) << r.body.toStdString();
    // bad Base64 never throws; the texts are what it decodes to
    EXPECT_TRUE(DecodeVoteChange(QStringLiteral("<投票名称>v</投票名称><投票视图>\x01\x02</投票视图>")));
}

TEST(Commands, VoteState)
{
    struct Row {
        QString body;
        std::optional<TVoteState> decoded;
    };
    // The name fills the first 20 characters (leftJustified pads "v1" to 20), and the Base64
    // ballots follow. The third body is 17 characters long: <,4,>,4,</,4,> gives 1+4+1+4+2+4+1. It
    // lies wholly inside the name, so all of it is the name and no ballots are read.
    const Row rows[] = {
        {QStringLiteral("v1").leftJustified(20) +
             QStringLiteral("<投票内容>%1</投票内容>").arg(b64(QStringLiteral("5\tX"))),
         TVoteState{U("v1"), U("5\tX")}},
        {QStringLiteral("short"), TVoteState{U("short"), {}}}, // shorter than the padded name
        // the ballots element inside the name's 20 characters is not read
        {QStringLiteral("<投票内容>NQ==</投票内容>"),
         TVoteState{QStringLiteral("<投票内容>NQ==</投票内容>"), {}}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DecodeVoteState(r.body), r.decoded) << r.body.toStdString();
}

TEST(Commands, OrganisationRecordsInDocumentOrder)
{
    // Mixed-case ROOT, Group and USER tags are still read as the root, a group and a user, while
    // the user directly under the root is skipped.
    const std::optional<TOrganisation> read = DecodeOrganisation(QStringLiteral(
        "<ROOT><user id=\"9\"/><Group name=\"A\" id=\"1\" type=\"outside\">"
        "<USER id=\"7\"><xm>eA==</xm><xm>second</xm><zt>1<b>2</b></zt><ZT>3</ZT><x><y/></x>"
        "<nc>a&amp;b</nc><em>x\r\ny</em><tel><![CDATA[<1>]]></tel></USER>"
        "<group id=\"2\"><note><group name=\"inside a note\"/></note></group></Group></ROOT>"));
    // The user directly under the root and the note's group are not read; the first of each
    // element counts; child elements' text is included; field names keep their case; texts the
    // reader changes or joins (entities, line ends, CDATA) are kept apart from the document.
    const QString id1 = U("1"), id2 = U("2"), id7 = U("7"), xm = U("eA=="), zt = U("12"), nc = U("a&b"),
                  em = U("x\ny"), tel = U("<1>");
    // zt "1<b>2</b>" becomes "12" because child text is joined. ZT, in upper case, is another
    // field and is not kept. The first xm, "eA==", stays as raw text rather than being decoded.
    TOrgRecord user{TOrgRecord::User, id7, {}, {}, false, {}};
    user.Fields[XM] = xm;
    user.Fields[ZT] = zt;
    user.Fields[NC] = nc;
    user.Fields[EM] = em;
    user.Fields[TEL] = tel;
    // One end record closes group 2 and a second closes group 1, so the record order mirrors the
    // nesting: start 1, user, start 2, end, end.
    const TOrgRecord end{TOrgRecord::GroupEnd, {}, {}, {}, false, {}};
    TOrganisation expected;
    expected.HasRoot = true;
    expected.Records = {{TOrgRecord::GroupStart, id1, U("A"), U("outside"), true, {}},
                        user,
                        {TOrgRecord::GroupStart, id2, {}, {}, false, {}},
                        end,
                        end};
    EXPECT_EQ(read, expected);
}

// A large document is read as a whole: names and texts tens of thousands of characters long,
// with characters outside the basic plane, come out unbroken wherever they lie in it.
TEST(Commands, OrganisationLongTextsWhole)
{
    // Each character of U+20000 is a surrogate pair in QString, so 20 000 of them take 40 000
    // UTF-16 units; the loop over pad moves where these pairs fall in the document.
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
        // chopped(8) removes "</root>" (7 characters) and the '>' of the last "</group>", so the
        // document is no longer well-formed and must be refused with a reason.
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
    // Three hundred nested groups are refused and 250 are read, so the decoder's depth limit lies
    // between these counts, plus the root.
    const QString deep = QStringLiteral("<root>") + QStringLiteral("<group name=\"g\">").repeated(300) +
                         QStringLiteral("</group>").repeated(300) + QStringLiteral("</root>");
    const QString allowed = QStringLiteral("<root>") + QStringLiteral("<group name=\"g\">").repeated(250) +
                            QStringLiteral("</group>").repeated(250) + QStringLiteral("</root>");
    // An empty text or another root is not a fault: it decodes, without a root. Malformed or
    // truncated text is refused.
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
        // The refusal text is empty exactly when the decoding succeeds.
        EXPECT_EQ(refusal.isEmpty(), c.ok) << c.what; // a refusal says why
        if (org) {
            EXPECT_EQ(org->HasRoot, c.hasRoot) << c.what;
        }
    }
}

TEST(Commands, Presence)
{
    struct Row {
        const char* body;
        TPresence decoded;
    };
    const Row rows[] = {
        {"<本人id>007</本人id><zt>2</zt><ip>10.0.0.5</ip><pt>9051</pt><gip>10.0.0.1:4000x</gip>",
         TPresence{U("7"), U("2"), U("10.0.0.5"), U("9051"), U("10.0.0.1")}},
        {"<本人id>x</本人id>", TPresence{U("0"), {}, {}, {}, {}}},
        {"<本人id>99999999999999999999</本人id>", TPresence{U("0"), {}, {}, {}, {}}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DecodePresence(U(r.body)), r.decoded) << r.body;
    EXPECT_EQ(GatewayHost(QStringLiteral("10.0.0.1x")), QString()); // no ":"
    EXPECT_EQ(GatewayHost(QString()), QString());
    // The own change drops leading zeros in the same way, "0010000001" giving "10000001", and a
    // non-number id "x" gives "0".
    EXPECT_EQ(OwnPresenceChange(U("0010000001"), 3), (TPresence{U("10000001"), U("3"), {}, {}, {}}));
    EXPECT_EQ(OwnPresenceChange(U("x"), 0), (TPresence{U("0"), U("0"), {}, {}, {}}));
}

TEST(Commands, OwnPresence)
{
    struct Row {
        const char* body;
        TOwnPresence decoded;
    };
    // Only a leading ASCII digit is read, so "2<root>…" gives 2. A body that starts with anything
    // else, or is empty, gives 0.
    const Row rows[] = {
        {"3", TOwnPresence{3}},       {"2<root><状态>0</状态></root>", TOwnPresence{2}},
        {"<root/>", TOwnPresence{0}},                         // no leading digit
        {"", TOwnPresence{0}},        {"٣", TOwnPresence{0}}, // a digit of another script is not one
    };
    for (const Row& r : rows)
        EXPECT_EQ(DecodeOwnPresence(U(r.body)), r.decoded) << r.body;
}

TEST(Commands, MeetingAndVoteLists)
{
    // A meeting list takes each group's own <id> children, empty ones included. A vote list takes
    // the members of the group's first <all> and the first <describe> and <nopassed>. <note/> is
    // skipped by both.
    const QString doc = QStringLiteral(
        "<root><group name=\"m1\" view=\"V\" fix=\"1\" content=\"c\"><id>5</id><id></id>"
        "<all><id>7</id></all></group><note/>"
        "<group name=\"v1\" single=\"true\"><id>9</id><all><id>5</id><id>6</id></all><all><id>8</id></all>"
        "<describe>A</describe><describe>B</describe><nopassed>6</nopassed></group></root>");
    // The two groups as both lists read them, with the ids each list takes.
    auto m1 = [](const QStringList& ids) {
        TListRecord r;
        r.Name = U("m1");
        r.View = U("V");
        r.Fix = U("1");
        r.HasFix = true;
        r.Content = U("c");
        r.Ids = ids;
        return r;
    };
    auto v1 = [](const QStringList& ids) {
        TListRecord r;
        r.Name = U("v1");
        r.Single = U("true");
        r.HasSingle = true;
        r.Ids = ids;
        return r;
    };
    // Rooms and chats: a room's own ids (<all> is a vote's).
    EXPECT_EQ(DecodeMeetingList(doc), (TMeetingList{true, {m1({U("5"), QString()}), v1({U("9")})}, {}}));
    // Votes: the members of the first <all>, the first of each <describe> and <nopassed>.
    TListRecord v1Vote = v1({U("5"), U("6")});
    v1Vote.Describe = U("A");
    v1Vote.NoPassed = U("6");
    v1Vote.HasNoPassed = true;
    EXPECT_EQ(DecodeVoteList(doc), (TMeetingList{true, {m1({U("7")}), v1Vote}, {}}));

    struct Row {
        const char* what;
        QString text;
        bool decoded;
        bool hasRoot;
    };
    // Both list decoders are held to the same rules for faults and for a missing root, checked
    // each way below.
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

TEST(Commands, Balance)
{
    auto balance = [](int status) {
        TBalance b;
        b.Status = status;
        return b;
    };
    // 人民币 of 12345678901 is beyond an int and must decode whole, while 语音短信条 of 2147483647 is
    // exactly INT_MAX.
    TBalance all = balance(0);
    all.Sms = 500;
    all.Fax = 20;
    all.Voip = 1500;
    all.VoipOk = true;
    all.VideoMeetings = 3;
    all.VideoMeetingOk = true;
    all.Money = 12345678901LL;
    all.VoiceSms = 2147483647;
    // The VOIP value "x" stops the reading, so 人民币 99, which comes after it, stays unset.
    TBalance stopped = balance(0); // a bad value ends the reading: only what came before it
    stopped.Sms = 7;
    stopped.Fax = 8;
    TBalance byte = balance(0);
    byte.Sms = 7;
    TBalance noStatus = balance(1);
    noStatus.Sms = 500;
    struct Row {
        const char* body;
        std::optional<TBalance> decoded;
    };
    // With 短信条 "abc" even the following 传真页 20 is lost. 2147483648, one past INT_MAX, leaves 语音短信条
    // unset, and a status that is not a number refuses the reply.
    const Row rows[] = {
        {"<状态>0</状态><短信条>500</短信条><传真页>20</传真页><VOIP>1500</VOIP><VOIP状态>TRUE</VOIP状态>"
         "<视频会议次>3</视频会议次><视频会议状态>true</视频会议状态><人民币>12345678901</人民币>"
         "<语音短信条>2147483647</语音短信条>",
         all},
        {"<短信条>500</短信条>", noStatus}, // no status counts as 1
        {"<状态>0</状态><短信条>abc</短信条><传真页>20</传真页>", balance(0)},
        {"<状态>0</状态><短信条>7</短信条><传真页>8</传真页><VOIP>x</VOIP><人民币>99</人民币>", stopped},
        {"<状态>256</状态><短信条>7</短信条>", byte},                      // the status's low 8 bits
        {"<状态>0</状态><语音短信条>2147483648</语音短信条>", balance(0)}, // beyond an int
        {"<状态>zero</状态><短信条>7</短信条>", std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DecodeBalance(U(r.body)), r.decoded) << r.body;
}

TEST(Commands, ContentCheckAndListMark)
{
    // The description travels as GBK in Base64, and an empty body gives an empty check rather than
    // a refusal.
    EXPECT_EQ(DecodeContentCheck("<描述>" + b64(U("内容含有敏感词")) + "</描述>"),
              TContentCheck{U("内容含有敏感词")});
    EXPECT_EQ(DecodeContentCheck(QString()), TContentCheck{});
    const std::optional<TContentCheck> huge =
        DecodeContentCheck("<描述>" + b64(QString(10000, u'x')) + "</描述>");
    ASSERT_TRUE(huge);
    // A text of 10 000 characters is cut to exactly displaybounds::WholeChars characters.
    EXPECT_EQ(huge->Text.size(), displaybounds::WholeChars); // cut to the display bound

    struct Row {
        const char* body;
        int mark;
    };
    // A list mark is trimmed, and a negative one is kept; a non-number or a missing mark gives 0.
    const Row rows[] = {
        {"<标记值> 7 </标记值>", 7}, {"<标记值>x</标记值>", 0}, {"", 0}, {"<标记值>-1</标记值>", -1}};
    for (const Row& r : rows)
        EXPECT_EQ(DecodeListMark(U(r.body)), TListMark{r.mark}) << r.body;
}

TEST(Commands, ServerParameters)
{
    // Lines end in \r\n, \n or \r. A line without '=' is skipped; the name ends at the first '=',
    // so "视频参数=a=b" gives "a=b", and "=x" gives an empty name.
    const std::optional<TServerParameters> decoded = DecodeServerParameters(
        U("<root><回复内容>开通OA=否\r\n移动长度=0\nno value\r视频参数=a=b\r\n=x</回复内容></root>"));
    const TServerParameters expected{
        {{U("开通OA"), U("否")}, {U("移动长度"), U("0")}, {U("视频参数"), U("a=b")}, {QString(), U("x")}}};
    EXPECT_EQ(decoded, expected);
    EXPECT_EQ(expected.Value("开通oa"), U("否")); // names match in any case
    EXPECT_EQ(expected.Value("缴费地址"), QString());
    // When two lines differ only in case, Value returns the one that came first.
    const TServerParameters twice{{{U("A"), U("1")}, {U("a"), U("2")}}};
    EXPECT_EQ(twice.Value("a"), U("1")); // the first line counts
    EXPECT_EQ(DecodeServerParameters(U("<root/>")), TServerParameters{});
}

TEST(Commands, ColleagueDetails)
{
    TColleagueDetails full;
    full.Id = U("10000002");
    full.Name = U("李四");
    full.Department = U("市场部");
    // "经理01" is cut to "经理".
    full.Post = U("经理"); // trailing digits cut
    full.Email = U("l@x");
    full.Mobile = U("13900139000");
    // 性别 "False" sets Female in any case of its letters, while "true" leaves it false, as the
    // second row shows.
    full.Female = true; // 性别 "false" in any case
    TColleagueDetails male;
    male.Id = U("5");
    struct Row {
        QString body;
        std::optional<TColleagueDetails> decoded;
    };
    // The id must be a number: "abc", 21 digits or a missing id refuse the body. The other fields
    // are Base64 GBK, and an empty 昵称 leaves nothing set.
    const Row rows[] = {
        {"<id>10000002</id><姓名>" + b64(U("李四")) + "</姓名><昵称></昵称><部门>" + b64(U("市场部")) +
             "</部门><职务>" + b64(U("经理01")) + "</职务><电子邮件>" + b64(U("l@x")) + "</电子邮件><手机>" +
             b64(U("13900139000")) + "</手机><性别>False</性别>",
         full},
        {U("<id>5</id><性别>true</性别>"), male},
        {U("<id>abc</id>"), std::nullopt},
        {"<id>" + QString(21, u'1') + "</id>", std::nullopt},
        {U("<姓名>eA==</姓名>"), std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DecodeColleagueDetails(r.body), r.decoded) << r.body.toStdString();
}

TEST(Commands, VideoMeetingGroups)
{
    using G = TVideoMeetingGroups;
    struct Row {
        const char* body;
        std::optional<G> decoded;
    };
    // Each group's own ids are joined, each followed by ','. An empty <id> gives "0", and an <id>
    // nested in another element is skipped. Child text is joined, so "1<b>2</b>" gives "12".
    // Another root lists nothing, while malformed or empty text is refused.
    const Row rows[] = {
        {"<?xml version=\"1.0\" encoding=\"GB2312\"?><root><group "
         "name=\"m1\"><id>10000001</id><id>10000002</id>"
         "</group><other/><group name=\"m2\"><id></id><x><id>9</id></x></group></root>",
         G{{{U("m1"), U("10000001,10000002,")}, {U("m2"), U("0,")}}}}, // ids are the group's own
        {"<ROOT><group name=\"m2\"><id>1<b>2</b></id></group></ROOT>", G{{{U("m2"), U("12,")}}}},
        {"<list><group name=\"m1\"><id>7</id></group></list>", G{}}, // another root lists nothing
        {"<root><group name=\"m1\"><id>7</id>", std::nullopt},       // not well-formed
        {"", std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DecodeVideoMeetingGroups(U(r.body)), r.decoded) << r.body;
    const QString deep = QStringLiteral("<root>") + QStringLiteral("<group>").repeated(300) +
                         QStringLiteral("</group>").repeated(300) + QStringLiteral("</root>");
    // The depth limit holds here too: three hundred nested groups refuse the document.
    EXPECT_EQ(DecodeVideoMeetingGroups(deep), std::nullopt);
}

TEST(Commands, MeetingListsOfOneReply)
{
    auto group = [](const char* name, const QStringList& ids) {
        TListRecord r;
        r.Name = U(name);
        r.Ids = ids;
        return r;
    };
    // A section that is missing from the reply decodes as an empty list with HasRoot set.
    const TMeetingList none{true, {}, {}};
    struct Row {
        const char* body;
        std::optional<TMeetingLists> decoded;
    };
    // A refused first list refuses the whole reply. A refused second list leaves the first and
    // makes the second and third nullopt, since reading stops there.
    const Row rows[] = {
        {"<root><会议员工列表><group name=\"m\"><id>1</id></group></会议员工列表>"
         "<多人聊天列表><group name=\"c\"/></多人聊天列表></root>",
         TMeetingLists{TMeetingList{true, {group("m", {U("1")})}, {}},
                       TMeetingList{true, {group("c", {})}, {}}, none}},
        {"<root/>", TMeetingLists{none, none, none}},
        // A list that is refused ends the reply.
        {"<会议员工列表><group></会议员工列表><多人聊天列表><group name=\"c\"/></多人聊天列表>",
         std::nullopt},
        {"<多人聊天列表><group></多人聊天列表><投票列表><group name=\"v\"/></投票列表>",
         TMeetingLists{none, std::nullopt, std::nullopt}},
        {"<投票列表><group name=\"v\"><all><id>3</id></all></group></投票列表>",
         TMeetingLists{none, none, TMeetingList{true, {group("v", {U("3")})}, {}}}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DecodeMeetingLists(U(r.body)), r.decoded) << r.body;
}

TEST(Commands, OrganisationEndsAreCut)
{
    // Whitespace before the XML declaration and after the root is cut before parsing, so the
    // document reads with its root and one empty group.
    const std::optional<TOrganisation> org = DecodeOrganisation(
        QStringLiteral("\r\n <?xml version=\"1.0\"?><root><group name=\"a\" id=\"1\"/></root> \n"));
    ASSERT_TRUE(org);
    EXPECT_TRUE(org->HasRoot);
    EXPECT_EQ(Kinds(*org), "()");
    const std::optional<TOrganisation> blank = DecodeOrganisation(QStringLiteral(" \r\n\t"));
    ASSERT_TRUE(blank);
    EXPECT_FALSE(blank->HasRoot);
    EXPECT_TRUE(blank->Text.isEmpty()); // nothing came: the directory loads nothing
}

} // namespace
