/*
 * Reads and writes the account's face.xml, and builds and checks the folder paths of its custom
 * face groups. Load decodes the whole file as code page 936, walks the elements by depth, and
 * replaces Groups only when the file is well formed. Save serializes Groups with Qt's writer, puts
 * the declaration in front, turns characters the code page lacks into references, and writes the
 * bytes through safewrite. AddFaceToXml is a Load, Find, append and Save sequence built on these.
 */
#include "conversations/FaceXml.h"

#include "core/GlobalParameter.h"
#include "core/XmlBounds.h"
#include "platform/Gbk.h"
#include "platform/SafeWrite.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString RootName = QStringLiteral("FACESETTING");
const QString Declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n");
constexpr int GroupNameLimit = 100;

// Characters outside code page 936 would turn into '?' when the text is encoded: they
// are written as character references instead.
QString KeepInCodePage(const QString& text)
{
    QString out;
    // Each code point is round-tripped through the encoder. One that fails is written as a decimal
    // reference, such as "&#128512;" for U+1F600. This runs after the XML writer has escaped the
    // text, so the "&" is not escaped again and a reader decodes the reference back.
    for (const char32_t code : text.toUcs4()) {
        const QString one = QString::fromUcs4(&code, 1);
        if (gbk::decode(gbk::encode(one)) == one)
            out += one;
        else
            out += QStringLiteral("&#%1;").arg(quint32(code));
    }
    return out;
}

} // namespace

TFaceXml::State TFaceXml::Load()
{
    // Groups is cleared first, so every result other than Ok leaves it empty.
    Groups.clear();
    QFile file(m_path);
    if (!file.exists())
        return State::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return State::Broken;
    // The bytes are code page 936 whatever the declaration says; the reader gets text.
    const QString text = gbk::decode(file.readAll());
    // Any problem reported by the bounds check counts as Broken, before parsing starts.
    if (!XmlBoundsViolation(text).isEmpty())
        return State::Broken;
    QXmlStreamReader xml(text);
    QList<TFaceGroup> groups;
    int depth = 0;
    bool rootSeen = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QString name = xml.attributes().value(QStringLiteral("name")).toString();
            // Depth 1 is the root, depth 2 each group, and depth 3 each face; deeper elements are
            // ignored. A face always follows an open group, so groups.last() exists.
            if (depth == 1) {
                // The root name is compared without regard to case. A different root stops the
                // read at once with OtherRoot.
                if (xml.name().compare(RootName, Qt::CaseInsensitive) != 0)
                    return State::OtherRoot;
                rootSeen = true;
            } else if (depth == 2) {
                groups.append(TFaceGroup{name, {}});
            } else if (depth == 3) {
                groups.last().Faces.append(name);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // Groups is only assigned after a parse with no error and a seen root, so a partial read never
    // replaces it.
    if (xml.hasError() || !rootSeen)
        return State::Broken;
    Groups = std::move(groups);
    return State::Ok;
}

bool TFaceXml::Save() const
{
    QString body;
    QXmlStreamWriter xml(&body);
    xml.setAutoFormatting(true);
    xml.writeStartElement(RootName);
    for (const TFaceGroup& group : Groups) {
        xml.writeStartElement(QStringLiteral("CUSTOMFACEGROUP"));
        xml.writeAttribute(QStringLiteral("name"), group.Name);
        for (const QString& face : group.Faces) {
            xml.writeEmptyElement(QStringLiteral("FACE"));
            xml.writeAttribute(QStringLiteral("name"), face);
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    // The writer produces no declaration, so the GB2312 declaration is put in front by hand before
    // encoding.
    return safewrite::WriteFile(m_path, gbk::encode(Declaration + KeepInCodePage(body)));
}

TFaceGroup* TFaceXml::Find(const QString& name)
{
    // The pointer points into Groups, so it must not be kept across changes to that list.
    for (TFaceGroup& group : Groups)
        if (group.Name == name)
            return &group;
    return nullptr;
}

QString CustomFaceFolder()
{
    return CurrentAccount().UserDir.isEmpty() ? QString()
                                              : CurrentAccount().UserDir + QStringLiteral("face/");
}

QString CustomFaceXmlPath()
{
    const QString folder = CustomFaceFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("face.xml");
}

bool AddFaceToXml(const QString& xmlPath, const QString& group, const QString& face)
{
    TFaceXml xml(xmlPath);
    const TFaceXml::State state = xml.Load();
    // Missing goes on with an empty list, so Save creates a new file with the FACESETTING root.
    // Broken and OtherRoot files are never rewritten.
    if (state != TFaceXml::State::Ok && state != TFaceXml::State::Missing)
        return false;
    TFaceGroup* entry = xml.Find(group);
    if (!entry) {
        xml.Groups.append(TFaceGroup{group, {}});
        // The pointer is taken after the append, so it refers to the new element.
        entry = &xml.Groups.last();
    }
    // An empty face name only makes sure the group exists.
    if (!face.isEmpty())
        entry->Faces.append(face);
    return xml.Save();
}

QString GroupNameProblem(const QString& name)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    bool bad = name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") ||
               name.size() > GroupNameLimit || name.endsWith(u'.') || name.endsWith(u' ') ||
               name.startsWith(u' ');
    // Characters below 0x20 are refused along with the listed ones. Any problem gives the same
    // single message.
    for (const QChar c : name)
        if (forbidden.contains(c) || c.unicode() < 0x20)
            bad = true;
    if (!bad)
        return {};
    return QStringLiteral("组名不能作为文件夹名称：不能含有 \\ / : * ? \" < > | 等字符，也不能是 . 或 ..");
}

QString CustomFacePath(const QString& group, const QString& face)
{
    const QString folder = CustomFaceFolder();
    // The face name may not hold either separator or be "." or "..". Together with the group
    // check, this keeps the path inside folder + group. For example, group "a" and face "b.gif"
    // give the face folder followed by "a/b.gif".
    if (folder.isEmpty() || !GroupNameProblem(group).isEmpty() || face.isEmpty() || face.contains(u'/') ||
        face.contains(u'\\') || face == QStringLiteral("..") || face == QStringLiteral("."))
        return {};
    return folder + group + u'/' + face;
}
