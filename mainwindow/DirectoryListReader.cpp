/*
 * Turns the server's directory XML into flat records and builds no nodes. ReadOrganisation walks
 * the organisation reply token by token with its own stack of open-element kinds. It emits
 * group-start, user and group-end records in document order. ReadMeetingList reads each group
 * under root through ReadListGroup, using QXmlStreamReader's element-level calls. ReadPresence and
 * GatewayHost take single tags out of a presence change. Both list readers reset their output
 * first and clear it again on failure, so a caller gets either the whole result or an empty one.
 */
#include "mainwindow/DirectoryListReader.h"

#include "core/XmlBounds.h"
#include "core/u_Utils.h"

#include <QXmlStreamReader>

namespace directorylist {

namespace {

QString ParseError(const QXmlStreamReader& xml)
{
    // Every parse failure reports the reader's own error text together with the line and column
    // where reading stopped.
    return QStringLiteral("XML %1 (line %2, column %3)")
        .arg(xml.errorString())
        .arg(xml.lineNumber())
        .arg(xml.columnNumber());
}

bool Is(QStringView name, QLatin1String wanted)
{
    // The comparison ignores case. It is used for root, group and user in the organisation and for
    // root in the lists; every other name is compared exactly.
    return name.compare(wanted, Qt::CaseInsensitive) == 0;
}

// The names are in the order of the UserField enum, so a name's index is its enum value. There are
// 13 names for UserFieldCount 13.
const char* const UserFieldNames[] = {"xm",     "nc",  "tx", "sex", "zt", "ip", "pt",
                                      "mobile", "tel", "fx", "em",  "zw", "gip"};

int UserFieldOf(QStringView name)
{
    // The comparison is case-sensitive. A name that is not in the table gives -1, and the
    // organisation reader then ignores the element.
    for (int i = 0; i < UserFieldCount; ++i)
        if (name == QLatin1String(UserFieldNames[i]))
            return i;
    return -1;
}

// --- Lists of reply 122 ---

bool ReadRoot(QXmlStreamReader& xml)
{
    // Skips the declaration, comments and similar tokens up to the first start element. It returns
    // false when the text has none, either because it is empty or because it is broken.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return true;
    }
    return false;
}

void ReadToEnd(QXmlStreamReader& xml)
{
    // Reads the rest of the document so that a malformed tail still sets the reader's error.
    while (!xml.atEnd())
        xml.readNext();
}

void ReadIds(QXmlStreamReader& xml, QStringList& ids)
{
    // Collects the id children of the current element and skips every other child whole. It stops
    // at the end of that element.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("id"))
            ids.append(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        else
            xml.skipCurrentElement();
    }
}

// The kind decides which children count. Non-vote lists take every id child directly. Vote lists
// take their ids from the first all element, plus the first describe and the first nopassed;
// repeats of these three are skipped.
TListRecord ReadListGroup(QXmlStreamReader& xml, int kind)
{
    TListRecord e;
    const QXmlStreamAttributes attrs = xml.attributes();
    e.Name = attrs.value(QLatin1String("name")).toString();
    e.View = attrs.value(QLatin1String("view")).toString();
    // HasFix and HasSingle tell an absent attribute apart from an empty one; Fix and Single are
    // empty in both cases.
    e.HasFix = attrs.hasAttribute(QLatin1String("fix"));
    e.Fix = attrs.value(QLatin1String("fix")).toString();
    e.HasSingle = attrs.hasAttribute(QLatin1String("single"));
    e.Single = attrs.value(QLatin1String("single")).toString();
    e.Content = attrs.value(QLatin1String("content")).toString();
    bool seenAll = false, seenDescribe = false;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (kind != listkind::Votes && name == QLatin1String("id")) {
            // IncludeChildElements joins the text of any nested elements instead of failing on
            // them.
            e.Ids.append(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        } else if (kind == listkind::Votes && name == QLatin1String("all") && !seenAll) {
            seenAll = true;
            ReadIds(xml, e.Ids);
        } else if (kind == listkind::Votes && name == QLatin1String("describe") && !seenDescribe) {
            seenDescribe = true;
            e.Describe = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (kind == listkind::Votes && name == QLatin1String("nopassed") && !e.HasNoPassed) {
            e.HasNoPassed = true;
            e.NoPassed = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else {
            xml.skipCurrentElement();
        }
    }
    return e;
}

QString DecimalKey(const QString& text)
{
    bool ok = false;
    // For example, "0042" gives "42", and "x1" does not read as a number and gives "0".
    const qint64 id = text.toLongLong(&ok);
    return QString::number(ok ? id : 0);
}

} // namespace

TBarResult ReadOrganisation(const QString& text, TOrganisation& out)
{
    out = {};
    // Only the length is checked before parsing. The depth is checked while reading, as each
    // element opens.
    if (text.size() > xmlbounds::MaxChars)
        return TBarResult::Fail(XmlBoundsViolation(text));
    // One pass over the tokens with an explicit stack of what each open element is: the
    // document's nesting never becomes the program's.
    enum class Frame : quint8 { Other, Root, Group, User, Field };
    struct Open {
        Frame kind;
        int field;
    };
    std::vector<Open> stack;
    bool rootSeen = false;
    // Marks which user fields have already been read; the marks are reset at each new user.
    bool seen[UserFieldCount] = {};
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (int(stack.size()) >= xmlbounds::MaxDepth) {
                out = {}; // nothing of a refused document is applied
                return TBarResult::Fail(QStringLiteral("XML nested deeper than %1 elements (line %2)")
                                            .arg(xmlbounds::MaxDepth)
                                            .arg(xml.lineNumber()));
            }
            Open open{Frame::Other, -1};
            const QStringView name = xml.name();
            if (stack.empty()) {
                // Only the first top-level element counts as root, and only if it is named root.
                // Otherwise it becomes an Other frame, and everything inside an Other frame is
                // also Other, so nothing is recorded.
                if (!rootSeen && Is(name, QLatin1String("root"))) {
                    open.kind = Frame::Root;
                    out.HasRoot = true;
                }
                rootSeen = true;
            } else {
                const Open& parent = stack.back();
                // Groups may sit in root or inside another group, but users are read only inside a
                // group. A user directly under root is ignored.
                if (parent.kind == Frame::Root || parent.kind == Frame::Group) {
                    if (Is(name, QLatin1String("group"))) {
                        open.kind = Frame::Group;
                        TOrgRecord g;
                        const QXmlStreamAttributes attrs = xml.attributes();
                        g.HasName = attrs.hasAttribute(QLatin1String("name"));
                        g.Name = attrs.value(QLatin1String("name")).toString();
                        g.Id = attrs.value(QLatin1String("id")).toString();
                        g.Type = attrs.value(QLatin1String("type")).toString();
                        // The record is pushed when the group opens, so records keep document
                        // order. When the group closes, a GroupEnd record is added so the consumer
                        // can follow the nesting.
                        out.Records.push_back(std::move(g));
                    } else if (parent.kind == Frame::Group && Is(name, QLatin1String("user"))) {
                        open.kind = Frame::User;
                        TOrgRecord u;
                        u.Kind = TOrgRecord::User;
                        u.Id = xml.attributes().value(QLatin1String("id")).toString();
                        out.Records.push_back(std::move(u));
                        std::fill(std::begin(seen), std::end(seen), false);
                    }
                } else if (parent.kind == Frame::User) {
                    // The first element of each name counts; later ones are skipped.
                    const int field = UserFieldOf(name);
                    // For example, a user with two zt children keeps only the first one's text.
                    // The second becomes an Other frame, and its text is dropped.
                    if (field >= 0 && !seen[field]) {
                        seen[field] = true;
                        open = {Frame::Field, field};
                    }
                } else if (parent.kind == Frame::Field) {
                    // For example, an xm element holding "a<b>c</b>" gives "ac".
                    open = parent; // the text of child elements belongs to the field too
                }
            }
            stack.push_back(open);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!stack.empty()) {
                if (stack.back().kind == Frame::Group)
                    out.Records.push_back(TOrgRecord{TOrgRecord::GroupEnd, {}, {}, {}, false, {}});
                stack.pop_back();
            }
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            // Text outside a field, such as whitespace between elements, is dropped. Field frames
            // occur only under a user, and nothing pushes a record inside a user, so the last
            // record is that user.
            if (!stack.empty() && stack.back().kind == Frame::Field)
                out.Records.back().Fields[stack.back().field] += xml.text();
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) {
        // Text with no element at all, such as an empty reply, ends early before any root and
        // counts as success with an empty result. A document that started and then broke off is a
        // failure.
        const bool empty = !rootSeen && xml.error() == QXmlStreamReader::PrematureEndOfDocumentError;
        out = {};
        return empty ? TBarResult{} : TBarResult::Fail(ParseError(xml));
    }
    // A document whose top element is not root loads nothing, although it still counts as success.
    if (!out.HasRoot)
        out.Records.clear();
    return {};
}

TBarResult ReadMeetingList(const QString& text, int kind, TMeetingList& out)
{
    out = {};
    // XmlBoundsViolation gives a non-empty reason when the text is refused for its size or depth.
    if (const QString refused = XmlBoundsViolation(text); !refused.isEmpty())
        return TBarResult::Fail(refused);
    QXmlStreamReader xml(text);
    // With no start element, an early end (for example empty text) is success with nothing loaded,
    // while any other reader error fails.
    if (!ReadRoot(xml)) {
        if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            return TBarResult::Fail(ParseError(xml));
        return {};
    }
    // When the top element is not root, the rest is still read so that malformed XML fails. A
    // well-formed document succeeds with HasRoot false.
    if (!Is(xml.name(), QLatin1String("root"))) {
        ReadToEnd(xml);
        return xml.hasError() ? TBarResult::Fail(ParseError(xml)) : TBarResult{};
    }
    out.HasRoot = true;
    // Only group children of root become records; every other child is skipped with its whole
    // content.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("group"))
            out.Records.push_back(ReadListGroup(xml, kind));
        else
            xml.skipCurrentElement();
    }
    // After root's children are read, the rest is drained so trailing malformed content still
    // fails and clears the records already read.
    ReadToEnd(xml);
    if (xml.hasError()) {
        out = {};
        return TBarResult::Fail(ParseError(xml));
    }
    return {};
}

TPresence ReadPresence(const QString& text)
{
    TPresence p;
    p.Key = DecimalKey(GetXmlTagText(text, QStringLiteral("本人id")));
    p.Status = GetXmlTagText(text, QStringLiteral("zt"));
    p.Ip = GetXmlTagText(text, QStringLiteral("ip"));
    p.Port = GetXmlTagText(text, QStringLiteral("pt"));
    // Only the host part of gip is kept; see GatewayHost.
    p.GatewayHost = GatewayHost(GetXmlTagText(text, QStringLiteral("gip")));
    return p;
}

QString GatewayHost(const QString& gip)
{
    // For example, "gw:80;" loses its last character to become "gw:80", which gives "gw". Empty
    // text stays empty, because the length is clamped at 0. "gw" gives nothing, because it has no
    // colon.
    const QString cut = gip.left(std::max<qsizetype>(0, gip.size() - 1));
    const qsizetype colon = cut.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : cut.left(colon);
}

} // namespace directorylist
