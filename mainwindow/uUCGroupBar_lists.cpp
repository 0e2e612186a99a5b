// TUCGroupBar::LoadList: the organisation (reply 121) and the meeting rooms,
// multi-person chats and votes (reply 122) as XML documents.
#include "mainwindow/uUCGroupBar.h"

#include "core/WriteLog.h"
#include "platform/Gbk.h"

#include <QScopeGuard>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <deque>

namespace {

// Removes characters with codes up to 32 from both ends.
QString TrimControl(const QString& text)
{
    // b ends at the first kept character and e one past the last, and the loops stop when they
    // meet, so text made only of control characters or spaces gives an empty string. Example
    // "\t<root/>\r\n" (size 10): b becomes 1 and e becomes 8, so mid(1, 7) is "<root/>".
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= 32)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 32)
        --e;
    return text.mid(b, e - b);
}

// Base64 (standard alphabet, line breaks ignored) of code-page-936 text. Lists hold
// tens of thousands of such fields, so one decoder serves them all (loads run on the
// main thread only).
QString DecodeBase64(const QString& text)
{
    if (text.isEmpty())
        return {};
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    // Bytes all below 0x80 read the same in Latin-1 and GBK, so plain ASCII fields skip the codec
    // and are widened byte for byte.
    bool ascii = true;
    for (char c : bytes)
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(bytes);
    // The function-local static is built once, on the first field with a non-ASCII byte. Stateless
    // keeps an unfinished multibyte sequence at the end of one field from carrying into the next
    // call. When Qt has no GBK codec (isValid false), gbk::decode does the work instead.
    static QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return gbk::decode(bytes);
    return decoder.decode(bytes);
}

QString ParseError(const QXmlStreamReader& xml)
{
    return QStringLiteral("XML %1 (line %2, column %3)")
        .arg(xml.errorString())
        .arg(xml.lineNumber())
        .arg(xml.columnNumber());
}

// Moves the reader to the document's root element; false when there is none.
bool ReadRoot(QXmlStreamReader& xml)
{
    // Skips the declaration, comments, DTD and whitespace up to the first start tag. A reader
    // error makes atEnd true, so the loop also ends on malformed input and the caller checks
    // hasError.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return true;
    }
    return false;
}

// Reads the rest of the document so that a fault after the root is reported too.
void ReadToEnd(QXmlStreamReader& xml)
{
    // The reader only checks what it has read, so reading on lets it flag an unclosed root or junk
    // after it. An error sets atEnd, which ends the loop.
    while (!xml.atEnd())
        xml.readNext();
}

// --- Organisation ---

// The child elements of a user, in the order of UserField.
const char* const UserFieldNames[] = {"xm",     "nc",  "tx", "sex", "zt", "ip", "pt",
                                      "mobile", "tel", "fx", "em",  "zw", "gip"};
// The enum values index both UserFieldNames and OrgEvent::fields, and UserFieldCount sizes both,
// so a new field must go in both lists at the same position.
enum UserField { XM, NC, TX, SEX, ZT, IP, PT, MOBILE, TEL, FX, EM, ZW, GIP, UserFieldCount };

// The organisation tree flattened into a sequence: each group gives a GroupStart, then its users
// and subgroups, then a GroupEnd. LoadOrganisation replays the sequence with a stack only after
// the whole document has parsed.
struct OrgEvent {
    enum Kind { GroupStart, GroupEnd, User } kind;
    QString id;   // group id or user id attribute
    QString name; // group name
    QString type; // group type
    bool hasName = false;
    QString fields[UserFieldCount]; // user child elements, empty when missing
};

// Called with the reader on a <user> start tag; returns after its end tag. Child names are matched
// case-sensitively here, unlike the group and user tags. Only the first occurrence of each field
// is kept; repeats and unknown children are skipped. IncludeChildElements joins the text of nested
// elements instead of stopping with an error.
void ReadUser(QXmlStreamReader& xml, std::deque<OrgEvent>& out)
{
    OrgEvent u{OrgEvent::User, {}, {}, {}, false, {}};
    u.id = xml.attributes().value(QLatin1String("id")).toString();
    bool seen[UserFieldCount] = {};
    while (xml.readNextStartElement()) {
        int field = -1;
        for (int i = 0; i < UserFieldCount; ++i)
            if (xml.name() == QLatin1String(UserFieldNames[i])) {
                field = i;
                break;
            }
        if (field >= 0 && !seen[field]) {
            seen[field] = true;
            u.fields[field] = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else {
            xml.skipCurrentElement();
        }
    }
    out.push_back(std::move(u));
}

// Pushes GroupStart before reading the children and GroupEnd after them, so every start has a
// matching end later in the sequence and nesting can be rebuilt from order alone. Children that
// are neither group nor user are skipped with their content.
void ReadOrgGroup(QXmlStreamReader& xml, std::deque<OrgEvent>& out)
{
    OrgEvent g{OrgEvent::GroupStart, {}, {}, {}, false, {}};
    const QXmlStreamAttributes attrs = xml.attributes();
    g.hasName = attrs.hasAttribute(QLatin1String("name"));
    g.name = attrs.value(QLatin1String("name")).toString();
    g.id = attrs.value(QLatin1String("id")).toString();
    g.type = attrs.value(QLatin1String("type")).toString();
    out.push_back(std::move(g));
    while (xml.readNextStartElement()) {
        if (xml.name().compare(QLatin1String("group"), Qt::CaseInsensitive) == 0)
            ReadOrgGroup(xml, out);
        else if (xml.name().compare(QLatin1String("user"), Qt::CaseInsensitive) == 0)
            ReadUser(xml, out);
        else
            xml.skipCurrentElement();
    }
    out.push_back(OrgEvent{OrgEvent::GroupEnd, {}, {}, {}, false, {}});
}

// The gateway host of a gip text: the last character dropped, then what stands before
// the first ":" (nothing when there is no ":").
QString GatewayHost(const QString& gip)
{
    // Example "gw:80/": the last character goes, giving "gw:80", and the colon at 2 gives "gw". An
    // empty gip clamps the length to 0, finds no colon and gives an empty string.
    const QString cut = gip.left(std::max<qsizetype>(0, gip.size() - 1));
    const qsizetype colon = cut.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : cut.left(colon);
}

// --- Lists of reply 122 ---

struct ListEntry {
    // Attributes of one <group>. The has* flags tell a missing attribute from an empty one, so
    // LoadMeetingList can apply its defaults only when the attribute is absent.
    QString name, view, fix, single, content;
    bool hasFix = false, hasSingle = false;
    QStringList ids;
    // Filled only for votes.
    QString describe, nopassed;
    bool hasNopassed = false;
};

// Collects the text of each <id> child of the current element, skipping other children, and
// returns once that element's end tag is read.
void ReadIds(QXmlStreamReader& xml, QStringList& ids)
{
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("id"))
            ids.append(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        else
            xml.skipCurrentElement();
    }
}

// Meeting rooms and chats take every direct <id> child. Votes take ids only from inside the first
// <all>, plus the first <describe> and first <nopassed>; later repeats, and ids standing directly
// under a vote group, are skipped.
ListEntry ReadListGroup(QXmlStreamReader& xml, int kind)
{
    ListEntry e;
    const QXmlStreamAttributes attrs = xml.attributes();
    e.name = attrs.value(QLatin1String("name")).toString();
    e.view = attrs.value(QLatin1String("view")).toString();
    e.hasFix = attrs.hasAttribute(QLatin1String("fix"));
    e.fix = attrs.value(QLatin1String("fix")).toString();
    e.hasSingle = attrs.hasAttribute(QLatin1String("single"));
    e.single = attrs.value(QLatin1String("single")).toString();
    e.content = attrs.value(QLatin1String("content")).toString();
    bool seenAll = false, seenDescribe = false;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (kind != listkind::Votes && name == QLatin1String("id")) {
            e.ids.append(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        } else if (kind == listkind::Votes && name == QLatin1String("all") && !seenAll) {
            seenAll = true;
            ReadIds(xml, e.ids);
        } else if (kind == listkind::Votes && name == QLatin1String("describe") && !seenDescribe) {
            seenDescribe = true;
            e.describe = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (kind == listkind::Votes && name == QLatin1String("nopassed") && !e.hasNopassed) {
            e.hasNopassed = true;
            e.nopassed = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else {
            xml.skipCurrentElement();
        }
    }
    return e;
}

} // namespace

// Converts the raw code-page-936 reply to text with gbk::decode, then parses it as the QString
// overload does.
TBarResult TUCGroupBar::LoadList(const QByteArray& text936, int kind)
{
    return LoadList(gbk::decode(text936), kind);
}

TBarResult TUCGroupBar::LoadList(const QString& text, int kind)
{
    // Surrounding control characters and spaces are cut first, so a reply of only whitespace
    // returns a default result before any group is created.
    const QString body = TrimControl(text);
    if (body.isEmpty())
        return {};
    TBarResult result;
    switch (kind) {
    case listkind::Organisation:
        result = LoadOrganisation(body);
        break;
    case listkind::MeetingRooms:
    case listkind::Chats:
    case listkind::Votes:
        result = LoadMeetingList(body, kind);
        break;
    default:
        // An unknown kind loads nothing and leaves m_loaded untouched.
        return {};
    }
    // m_loaded[kind] is what the loaders read as their reload flag, so once it is set, later loads
    // of this kind reuse existing nodes instead of adding new ones.
    if (result)
        m_loaded[kind] = true;
    return result;
}

bool TUCGroupBar::ListLoaded(int kind) const
{
    // Any int is accepted. Values outside m_loaded give false instead of indexing past the array.
    return kind >= 0 && kind < int(std::size(m_loaded)) && m_loaded[kind];
}

TBarResult TUCGroupBar::LoadOrganisation(const QString& text)
{
    // Read the whole document first: a text that is not well-formed loads nothing.
    std::deque<OrgEvent> events;
    {
        QXmlStreamReader xml(text);
        if (!ReadRoot(xml)) {
            // A premature end before any start tag means the text had no element at all, for
            // example only an XML declaration; that counts as empty rather than as an error.
            if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                return TBarResult::Fail(ParseError(xml));
            return {}; // an empty document loads nothing
        }
        // A root element other than <root>, in any letter case, loads nothing. The rest is still
        // read so that malformed text reports its error.
        if (xml.name().compare(QLatin1String("root"), Qt::CaseInsensitive) != 0) {
            ReadToEnd(xml);
            return xml.hasError() ? TBarResult::Fail(ParseError(xml)) : TBarResult{};
        }
        // Only <group> children of the root are read. A <user> standing directly under the root is
        // skipped.
        while (xml.readNextStartElement()) {
            if (xml.name().compare(QLatin1String("group"), Qt::CaseInsensitive) == 0)
                ReadOrgGroup(xml, events);
            else
                xml.skipCurrentElement();
        }
        ReadToEnd(xml);
        if (xml.hasError())
            return TBarResult::Fail(ParseError(xml));
    }

    // Read before any node changes. Every reuse decision below depends on it.
    const bool reload = m_loaded[listkind::Organisation];
    // A first load into an empty directory is announced to the view as one reset;
    // otherwise the changed rows are announced once per group at the end.
    const bool bulk = Root()->ChildCount() == 0;
    // m_batch points at this set while the load runs, and the guard announces its nodes, plus
    // their parents, when the load ends.
    QSet<TBarNode*> touched;
    bool complete = false;
    if (bulk)
        m_model->BeginBulkLoad();
    else
        m_batch = &touched;
    // The guard runs on every exit, including the Fail for a bad id, so bulk mode always ends and
    // m_batch is cleared. complete is set only after the loop, so SortAll runs only after a full
    // pass; nodes added before a failure stay unsorted.
    auto finish = qScopeGuard([&] {
        m_batch = nullptr;
        if (complete)
            SortAll();
        if (bulk) {
            m_model->EndBulkLoad();
            return;
        }
        // A parent is added because a changed child alters the count its group row shows. Null
        // parents are filtered out before ChangedChildren.
        QSet<TBarNode*> rows = touched;
        for (TBarNode* p : touched)
            if (p)
                rows.insert(p->Parent()); // the counts shown by the groups
        for (TBarNode* p : rows)
            if (p)
                m_model->ChangedChildren(p);
    });

    // Groups by caption, first registered first (a reload reuses them by caption).
    QHash<QString, TBarNode*> byCaption;
    // The key is the case-folded caption, and the first group with that caption wins. A department
    // later matches by name alone, whatever its parent, so on reload a name that repeats in
    // different branches maps to one node.
    if (reload)
        for (TBarNode* g : m_model->Groups())
            if (const QString key = g->Data.Caption.toCaseFolded(); !byCaption.contains(key))
                byCaption.insert(key, g);
    // stack and names move together: both grow on a loaded GroupStart and shrink on its GroupEnd,
    // so names.last() always names the innermost loaded group.
    std::vector<TBarNode*> stack; // groups being loaded
    QStringList names;            // their name attributes
    // Example: an unnamed group holding one subgroup. Its start sets 1, the subgroup start raises
    // it to 2, the subgroup end lowers it to 1, and its own end lowers it to 0. Loading then
    // resumes, and any user seen meanwhile is ignored.
    int skipped = 0;              // depth inside a group that is not loaded
    for (const OrgEvent& ev : events) {
        if (ev.kind == OrgEvent::GroupEnd) {
            if (skipped > 0)
                --skipped;
            else {
                // Events come balanced from ReadOrgGroup, so each GroupEnd reached here with
                // skipped at 0 pops the group its GroupStart pushed.
                stack.pop_back();
                names.removeLast();
            }
            continue;
        }
        if (skipped > 0) {
            if (ev.kind == OrgEvent::GroupStart)
                ++skipped;
            continue;
        }
        TBarNode* parent = stack.empty() ? nullptr : stack.back();
        if (ev.kind == OrgEvent::GroupStart) {
            if (ev.name.isEmpty()) {
                // A department without a name cannot be shown; it is left out with
                // everything in it.
                AppLog().Add(QStringLiteral("组织列表: 部门没有名称, 已忽略 (id %1)").arg(ev.id));
                skipped = 1;
                continue;
            }
            TBarNode* group = reload ? byCaption.value(ev.name.toCaseFolded()) : nullptr;
            if (!group) {
                // A new group goes under the current parent; a null parent puts it at top level.
                // On reload it is registered so a later department of the same name reuses it.
                group = AddSubGroup(ev.name, nullptr, parent);
                if (reload)
                    byCaption.insert(ev.name.toCaseFolded(), group);
            }
            group->ListKind = listkind::Organisation;
            SetNodeID(group, ev.id);
            // IsOutside is 1 for type "outside" in any case and 0 otherwise. BuildGroupTree leaves
            // subgroups marked 1 out of its export.
            group->Data.IsOutside =
                ev.type.compare(QLatin1String("outside"), Qt::CaseInsensitive) == 0 ? 1 : 0;
            group->Data.ItemKind = itemkind::Colleague;
            Touch(group);
            stack.push_back(group);
            names.append(ev.name);
            continue;
        }

        // A user.
        TBarNode* group = parent;
        if (!group)
            continue; // users stand only inside groups
        const QString name = DecodeBase64(ev.fields[XM]);
        bool ok = true;
        // A missing id counts as 0. Text that is not an integer, such as "12a", stops the whole
        // load with an error, leaving the nodes added so far.
        const QString idText = ev.id.isEmpty() ? QStringLiteral("0") : ev.id;
        const qint64 id = idText.toLongLong(&ok);
        if (!ok)
            return TBarResult::Fail(QStringLiteral("'%1' is not a valid integer value").arg(ev.id));
        // Nodes carry the id in decimal, so the lookup uses the decimal text too (an id
        // with leading zeros would otherwise never be found again).
        const QString key = QString::number(id);
        // FindMemberNode may call OnMemberMissing and look again.
        TBarNode* found = FindMemberNode(key);
        TBarNode* node = nullptr;
        std::shared_ptr<TFriendUser> record;
        // A first load always adds a node for each user, even when the id already has one
        // elsewhere, but shares that node's TFriendUser so both rows show the same data. A reload
        // keeps the found node where it stands and adds a node only for an unknown id.
        if (!reload) {
            node = AddMember(group, name);
            if (found)
                if (auto* shared = std::get_if<std::shared_ptr<TFriendUser>>(&found->Data.ItemData))
                    record = *shared;
        } else if (found) {
            node = found;
            if (auto* shared = std::get_if<std::shared_ptr<TFriendUser>>(&found->Data.ItemData))
                record = *shared;
        } else {
            node = AddMember(group, name);
        }
        if (!record)
            record = std::make_shared<TFriendUser>();

        TFriendUser& u = *record;
        u.ID = id;
        u.Name = name;
        u.Nickname = DecodeBase64(ev.fields[NC]);
        // A missing tx gives "0"; a missing or non-integer zt gives Offline, and pt gives 9051.
        u.PictureIndex = ev.fields[TX].isEmpty() ? QStringLiteral("0") : ev.fields[TX];
        u.Sex = ev.fields[SEX];
        const int status = ev.fields[ZT].toInt(&ok);
        u.Status = ok ? status : presence::Offline;
        u.IP = ev.fields[IP];
        const int port = ev.fields[PT].toInt(&ok);
        u.Port = ok ? port : 9051;
        u.Mobile = DecodeBase64(ev.fields[MOBILE]);
        u.Phone = DecodeBase64(ev.fields[TEL]);
        u.Fax = DecodeBase64(ev.fields[FX]);
        u.Email = DecodeBase64(ev.fields[EM]);
        QString position = DecodeBase64(ev.fields[ZW]);
        // Trailing digits are cut: "Manager12" becomes "Manager", and a position made only of
        // digits becomes empty.
        while (!position.isEmpty() && position.back() >= QLatin1Char('0') &&
               position.back() <= QLatin1Char('9'))
            position.chop(1);
        u.Position = position;
        u.GroupName = names.last();
        // SameLan is true only when the gip host equals m_ownGateway and the user is not Offline.
        u.SameLan = GatewayHost(ev.fields[GIP]) == m_ownGateway && u.Status != presence::Offline;

        node->ListKind = listkind::Organisation;
        node->Data.ItemKind = itemkind::Colleague;
        // Reassigned even when record came from the found node, so a new node on first load points
        // at the same shared record.
        node->Data.ItemData = record;
        SetNodeID(node, key);
        node->Data.ImageIndex = StatusImageIndex(u);
        Touch(node);
        if (reload)
            SetMemberImageIndex(key, node->Data.ImageIndex);
    }
    // Set only when every event was applied, so a failed load skips SortAll in the guard.
    complete = true;
    return {};
}

TBarResult TUCGroupBar::LoadMeetingList(const QString& text, int kind)
{
    // On reload the list group is found again by this caption; otherwise a new top-level group is
    // added. The group is created and touched before parsing, so it exists even when the document
    // then fails or has no <root>.
    const QString caption = kind == listkind::MeetingRooms ? QStringLiteral("会议室")
                            : kind == listkind::Chats      ? QStringLiteral("多人会话")
                                                           : QStringLiteral("投票");
    const bool reload = m_loaded[kind];
    TBarNode* listGroup = reload ? FindGroupByCaption(caption) : nullptr;
    if (!listGroup)
        listGroup = AddGroup(caption);
    listGroup->Data.ItemKind = kind;
    listGroup->ListKind = kind;
    Touch(listGroup);

    std::vector<ListEntry> entries;
    {
        QXmlStreamReader xml(text);
        if (!ReadRoot(xml)) {
            if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                return TBarResult::Fail(ParseError(xml));
            return {};
        }
        if (xml.name().compare(QLatin1String("root"), Qt::CaseInsensitive) != 0) {
            ReadToEnd(xml);
            return xml.hasError() ? TBarResult::Fail(ParseError(xml)) : TBarResult{};
        }
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("group"))
                entries.push_back(ReadListGroup(xml, kind));
            else
                xml.skipCurrentElement();
        }
        ReadToEnd(xml);
        if (xml.hasError())
            return TBarResult::Fail(ParseError(xml));
    }

    const int count = m_smallImages ? m_smallImages->Count() : 0;
    // Counted from the end of the small image list. Example with 20 images: meeting rooms get 19,
    // chats 14 and votes 10. With no list or an empty one, all get 0.
    const int image = count == 0                       ? 0
                      : kind == listkind::MeetingRooms ? count - 1
                      : kind == listkind::Chats        ? count - 6
                                                       : count - 10;
    for (const ListEntry& e : entries) {
        QString idList, firstId;
        bool first = true;
        // Example ids "5", "", "7": rooms and chats give "5,0,7," with firstId "5"; votes drop the
        // blank one and give "5,7,". firstId is taken raw, so an empty first room or chat id
        // leaves it empty, not "0".
        for (const QString& id : e.ids) {
            if (kind == listkind::Votes) {
                if (id.trimmed().isEmpty())
                    continue;
                idList += id + QLatin1Char(',');
            } else {
                idList += (id.isEmpty() ? QStringLiteral("0") : id) + QLatin1Char(',');
            }
            if (first)
                firstId = id;
            first = false;
        }
        const QString title = DecodeBase64(e.view);

        // The name attribute is the node id. The lookup also runs on a first load, where it may
        // trigger OnMemberMissing, but its result is used only on reload. A node found there stays
        // in whatever group holds it.
        TBarNode* found = FindMemberNode(e.name);
        TBarNode* node = reload ? found : nullptr;
        if (!node)
            node = AddMember(listGroup, title);
        node->ListKind = kind;
        node->Data.ItemKind = kind;
        SetNodeID(node, e.name);
        node->Data.ImageIndex = image;
        if (kind == listkind::Votes) {
            std::shared_ptr<TTicketData> rec;
            // A record of the matching type already on the node is updated in place, so holders of
            // the same shared_ptr see the new values.
            if (auto* p = std::get_if<std::shared_ptr<TTicketData>>(&node->Data.ItemData))
                rec = *p;
            if (!rec)
                rec = std::make_shared<TTicketData>();
            rec->Name = e.name;
            rec->Title = title;
            rec->IdList = idList;
            rec->FirstId = firstId;
            // A missing single or nopassed attribute gives "true". A missing fix gives false;
            // otherwise fix is compared case-insensitively, so "True" counts.
            rec->Single = e.hasSingle ? e.single : QStringLiteral("true");
            rec->Content = DecodeBase64(e.content);
            rec->Describe = DecodeBase64(e.describe);
            rec->NoPassed = e.hasNopassed ? e.nopassed : QStringLiteral("true");
            node->Data.ItemData = rec;
        } else {
            std::shared_ptr<TMeetingData> rec;
            if (auto* p = std::get_if<std::shared_ptr<TMeetingData>>(&node->Data.ItemData))
                rec = *p;
            if (!rec)
                rec = std::make_shared<TMeetingData>();
            rec->Name = e.name;
            rec->Title = title;
            rec->IdList = idList;
            rec->FirstId = firstId;
            if (kind == listkind::MeetingRooms)
                rec->Fixed = (e.hasFix ? e.fix : QStringLiteral("false")).toLower() == QLatin1String("true");
            node->Data.ItemData = rec;
        }
        Touch(node);
    }

    // Chats and votes the server no longer lists go; meeting rooms stay. The test is a
    // plain substring search over the whole text.
    if (kind == listkind::Chats || kind == listkind::Votes) {
        // Walking from the last row down keeps deleting a child from shifting the rows still to
        // visit. A child goes when its ID does not occur anywhere in the text.
        for (int i = listGroup->ChildCount() - 1; i >= 0; --i) {
            TBarNode* child = listGroup->Child(i);
            if (!text.contains(child->Data.ID()))
                DeleteMember(child);
        }
    }
    return {};
}
