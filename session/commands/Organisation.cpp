#include "session/commands/Organisation.h"

#include "core/XmlBounds.h"
#include "session/commands/BodyFields.h"

#include <QXmlStreamReader>
#include <algorithm>

namespace command {

namespace {

constexpr QLatin1StringView UserFieldNames[] = {
    QLatin1StringView("xm"),  QLatin1StringView("nc"), QLatin1StringView("tx"), QLatin1StringView("sex"),
    QLatin1StringView("zt"),  QLatin1StringView("ip"), QLatin1StringView("pt"), QLatin1StringView("mobile"),
    QLatin1StringView("tel"), QLatin1StringView("fx"), QLatin1StringView("em"), QLatin1StringView("zw"),
    QLatin1StringView("gip")};

// Characters given to the reader at a time.
constexpr qsizetype FeedChars = 32 * 1024;

int UserFieldOf(QStringView name)
{
    for (int i = 0; i < UserFieldCount; ++i)
        if (name == UserFieldNames[i])
            return i;
    return -1;
}

} // namespace

std::optional<TOrganisation> DecodeOrganisation(const QString& text, QString* refusal)
{
    const auto refuse = [refusal](const QString& reason) -> std::optional<TOrganisation> {
        if (refusal)
            *refusal = reason;
        return std::nullopt;
    };
    // Characters up to a space at either end are not part of the document.
    qsizetype first = 0, last = text.size();
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    TOrganisation out;
    out.Text = text.mid(first, last - first);
    if (out.Text.size() > xmlbounds::MaxChars)
        return refuse(XmlBoundsViolation(out.Text));
    if (const QString refused = XmlDtdViolation(QStringView(out.Text)); !refused.isEmpty())
        return refuse(refused);
    // One pass over the tokens with an explicit stack of what each open element is: the
    // document's nesting never becomes the program's.
    enum class Frame : quint8 { Other, Root, Group, User, Field };
    struct Open {
        Frame kind;
        int field;
    };
    std::vector<Open> stack;
    bool rootSeen = false;
    bool seen[UserFieldCount] = {};
    // A text the reader returns as it stands in the document is viewed there (the reader
    // has just passed it: it ends at, or a tag's attribute shortly before, the reader's
    // offset); anything else (entities, text in pieces) is kept in a piece of its own.
    // A user with its thirteen fields takes a few hundred characters: room for the records
    // is set aside once instead of copying them as they grow (pages never written are never
    // touched).
    out.Records.reserve(size_t(text.size() / 128) + 16);
    const QStringView document(out.Text);
    const auto view = [&out, document](QStringView token, qint64 end) -> QStringView {
        end = std::clamp<qint64>(end, 0, document.size());
        const qint64 begin = end - token.size();
        if (token.isEmpty())
            return {};
        // Text ends where the next tag's '<' was read, an attribute value before '">': the
        // nearest places first, as the search below would find them.
        for (qint64 at = begin; at >= std::max<qint64>(0, begin - 2); --at)
            if (document.sliced(at, token.size()) == token)
                return document.sliced(at, token.size());
        const qint64 from = std::max<qint64>(0, begin - 1024);
        const qsizetype at = document.sliced(from, end - from).lastIndexOf(token);
        if (at >= 0)
            return document.sliced(from + at, token.size());
        out.Pieces.push_back(token.toString());
        return out.Pieces.back();
    };
    // The reader is given the document a slice at a time: handed all of it at once, it would
    // hold two more copies of it (one in UTF-8, one read back), and those pages are new to
    // the process on every load. A token that runs past a slice waits for the next one.
    QXmlStreamReader xml;
    qsizetype fed = 0;
    const auto feed = [&xml, &fed, document] {
        if (fed >= document.size())
            return false;
        qsizetype n = std::min<qsizetype>(FeedChars, document.size() - fed);
        if (fed + n < document.size() && document[fed + n - 1].isHighSurrogate())
            --n; // a pair stays together
        xml.addData(document.sliced(fed, n).toString());
        fed += n;
        return true;
    };
    feed();
    for (;;) {
        if (xml.atEnd()) {
            if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && feed())
                continue;
            break;
        }
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (int(stack.size()) >= xmlbounds::MaxDepth) {
                return refuse(QStringLiteral("XML nested deeper than %1 elements (line %2)")
                                  .arg(xmlbounds::MaxDepth)
                                  .arg(xml.lineNumber()));
            }
            Open open{Frame::Other, -1};
            const QStringView name = xml.name();
            if (stack.empty()) {
                if (!rootSeen && body::IsName(name, QLatin1String("root"))) {
                    open.kind = Frame::Root;
                    out.HasRoot = true;
                }
                rootSeen = true;
            } else {
                const Open& parent = stack.back();
                if (parent.kind == Frame::Root || parent.kind == Frame::Group) {
                    if (body::IsName(name, QLatin1String("group"))) {
                        open.kind = Frame::Group;
                        TOrgRecord g;
                        const QXmlStreamAttributes attrs = xml.attributes();
                        g.HasName = attrs.hasAttribute(QLatin1String("name"));
                        g.Name = attrs.value(QLatin1String("name")).toString();
                        g.Id = view(attrs.value(QLatin1String("id")), xml.characterOffset());
                        g.Type = attrs.value(QLatin1String("type")).toString();
                        out.Records.push_back(std::move(g));
                    } else if (parent.kind == Frame::Group && body::IsName(name, QLatin1String("user"))) {
                        open.kind = Frame::User;
                        TOrgRecord u;
                        u.Kind = TOrgRecord::User;
                        u.Id = view(xml.attributes().value(QLatin1String("id")), xml.characterOffset());
                        out.Records.push_back(std::move(u));
                        std::fill(std::begin(seen), std::end(seen), false);
                    }
                } else if (parent.kind == Frame::User) {
                    // The first element of each name counts; later ones are skipped.
                    const int field = UserFieldOf(name);
                    if (field >= 0 && !seen[field]) {
                        seen[field] = true;
                        open = {Frame::Field, field};
                    }
                } else if (parent.kind == Frame::Field) {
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
            if (!stack.empty() && stack.back().kind == Frame::Field) {
                QStringView& field = out.Records.back().Fields[stack.back().field];
                if (field.isEmpty()) {
                    field = view(xml.text(), xml.characterOffset());
                } else {
                    out.Pieces.push_back(field.toString().append(xml.text()));
                    field = out.Pieces.back();
                }
            }
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) {
        const bool empty = !rootSeen && xml.error() == QXmlStreamReader::PrematureEndOfDocumentError;
        if (!empty)
            return refuse(body::XmlError(xml));
        out.Records.clear(); // nothing but a declaration or comments: no root
        return out;
    }
    if (!out.HasRoot)
        out.Records.clear();
    return out;
}

} // namespace command
