/*
 * Describes a folder tree as XML and rebuilds it on the receiving side, carrying the description
 * as Base64 of GBK text. The sender calls CreateDescription, then ScanFolder, which adds Dir and
 * File elements, keeps the counts on the root and lists each file with its size; AsText then
 * serializes the document. The receiver calls CreateLocalTree: LoadFromText decodes and
 * bounds-checks the text, every name is checked, the offer is refused when a folder it names is a
 * link under the target, and buildTree lists each file with its THeldFolder. Active tells whether
 * a document is present, and ScanFolder does nothing without one.
 */
#include "filetransfer/FileXmlOperationUt.h"

#include "core/QvCodec.h"
#include "core/XmlBounds.h"
#include "filetransfer/ULibFun.h"
#include "platform/Gbk.h"
#include "platform/HeldFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace transfer {

QByteArray Base64Encode(const QByteArray& data)
{
    // Encodes with Qt's Base64; decoding goes through qvcodec.
    return data.toBase64();
}

QByteArray Base64Decode(const QByteArray& text)
{
    return qvcodec::Base64Decode(text);
}

void TFhXmlOperation::CreateDescription(const QString& rootPath)
{
    // The root element and one of its attributes are both named "FilesInfo"; the attribute holds
    // the root path. ScanFolder works only after this call has set Active.
    Clear();
    m_doc = QDomDocument();
    m_root = m_doc.createElement(QStringLiteral("FilesInfo"));
    m_root.setAttribute(QStringLiteral("FilesInfo"), rootPath);
    m_root.setAttribute(QStringLiteral("FileCount"), 0);
    m_root.setAttribute(QStringLiteral("DirCount"), 0);
    m_doc.appendChild(m_root);
    DirCount = FileCount = 0;
    Active = true;
}

void TFhXmlOperation::ScanFolder(QDomElement node, const QString& folderPath, QStringList& fileList)
{
    // The counts add up across calls and nested levels. The root attributes are rewritten after
    // every level, so they are final once the outermost call returns.
    if (!Active)
        return;
    if (node.isNull())
        node = m_root;
    const QDir dir(folderPath);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& info : entries) {
        if (info.isSymLink())
            continue; // a link could lead out of the folder or round in a circle
        if (info.isDir()) {
            ++DirCount;
            QDomElement child = m_doc.createElement(QStringLiteral("Dir"));
            child.setAttribute(QStringLiteral("Name"), info.fileName());
            node.appendChild(child);
            ScanFolder(child, IncludeBackslash(folderPath) + info.fileName() + u'/', fileList);
        } else if (info.isFile()) { // empty files too: the receiver creates them alike
            ++FileCount;
            // Each entry is the path, a tab and the size in bytes; a 12-byte file ends in "\t12".
            fileList << IncludeBackslash(folderPath) + info.fileName() + u'\t' + QString::number(info.size());
            QDomElement child = m_doc.createElement(QStringLiteral("File"));
            child.setAttribute(QStringLiteral("Name"), info.fileName());
            node.appendChild(child);
        }
    }
    m_root.setAttribute(QStringLiteral("DirCount"), DirCount);
    m_root.setAttribute(QStringLiteral("FileCount"), FileCount);
}

QString TFhXmlOperation::AsText() const
{
    // An empty document gives an empty string.
    if (m_doc.isNull())
        return {};
    // The declaration is written by hand: the document class only writes encodings it knows.
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>");
    QTextStream stream(&xml);
    // An indent of -1 makes save() add no whitespace at all. The result is pure ASCII Base64, so
    // fromLatin1 loses nothing.
    m_doc.documentElement().save(stream, -1);
    stream.flush();
    return QString::fromLatin1(Base64Encode(gbk::encode(xml)));
}

void TFhXmlOperation::Clear()
{
    m_doc = QDomDocument();
    m_root = QDomElement();
    Active = false;
}

bool TFhXmlOperation::LoadFromText(const QString& text)
{
    // The text is decoded as GBK whatever its declaration says, which matches what AsText writes.
    QString xml = gbk::decode(Base64Decode(text.toLatin1()));
    QDomDocument doc;
    // Out-of-bounds text, unparsable text and a document with no root element all end in Clear(),
    // leaving Active false.
    if (!XmlBoundsViolation(xml).isEmpty() || !doc.setContent(xml) || doc.documentElement().isNull()) {
        Clear();
        return false;
    }
    m_doc = doc;
    m_root = m_doc.documentElement();
    RootPath = m_root.attribute(QStringLiteral("FilesInfo"));
    Active = true;
    return true;
}

QString TFhXmlOperation::TopFolderName() const
{
    QString root = RootPath;
    // Only one trailing separator of either kind is dropped before LastComponent takes the last
    // part.
    if (root.endsWith(u'/') || root.endsWith(u'\\'))
        root.chop(1);
    return LastComponent(root);
}

bool TFhXmlOperation::checkNames(const QDomElement& node) const
{
    for (QDomElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        // Elements other than Dir and File are not checked, and buildTree ignores them as well.
        // Every Dir is checked down to its deepest level.
        if (child.tagName() != u"Dir" && child.tagName() != u"File")
            continue;
        if (!IsSafeName(child.attribute(QStringLiteral("Name"))))
            return false;
        if (child.tagName() == u"Dir" && !checkNames(child))
            return false;
    }
    return true;
}

QString TFhXmlOperation::linkedFolder(const QDomElement& node, const std::shared_ptr<THeldFolder>& folder,
                                      const QString& shown) const
{
    if (!folder)
        return {};
    // Searches depth first and returns the path of the first link, relative to the target, for
    // example "docs/a/b". Names whose kind is neither Link nor Folder are skipped.
    for (QDomElement child = node.firstChildElement(QStringLiteral("Dir")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("Dir"))) {
        const QString name = child.attribute(QStringLiteral("Name"));
        const THeldFolder::TKind kind = folder->Kind(name);
        if (kind == THeldFolder::TKind::Link)
            return shown + name;
        if (kind != THeldFolder::TKind::Folder)
            continue;
        const QString inner = linkedFolder(child, folder->Sub(name, false), shown + name + u'/');
        if (!inner.isEmpty())
            return inner;
    }
    return {};
}

void TFhXmlOperation::buildTree(const QDomElement& node, const std::shared_ptr<THeldFolder>& folder,
                                const QString& base, std::vector<TLocalFile>& files) const
{
    for (QDomElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.attribute(QStringLiteral("Name"));
        if (child.tagName() == u"Dir") {
            // A folder that cannot be made leaves its files without one: each fails at its turn.
            buildTree(child, folder ? folder->Sub(name, true) : nullptr, base + name + u'/', files);
        } else if (child.tagName() == u"File") {
            // Each file keeps the folder it goes into (null when that folder could not be opened)
            // and its full target path.
            files.push_back({folder, name, base + name});
        }
    }
}

bool TFhXmlOperation::CreateLocalTree(const QString& target, const QString& text,
                                      std::vector<TLocalFile>& files, QString* link)
{
    if (link)
        link->clear();
    // files is cleared only after the text has loaded, so a failed load leaves the caller's list
    // as it was.
    if (!LoadFromText(text)) {
        Active = false;
        return false;
    }
    files.clear();
    RootPath = m_root.attribute(QStringLiteral("FilesInfo"));
    // The counts come from the sender's attributes and are not recounted here.
    DirCount = m_root.attribute(QStringLiteral("DirCount")).toInt();
    FileCount = m_root.attribute(QStringLiteral("FileCount")).toInt();
    const QString top = TopFolderName();
    // Gives false with no link when the top folder name or any name in the tree fails IsSafeName.
    if (!IsSafeName(top) || !checkNames(m_root))
        return false;
    // The chosen folder may be reached through a link; nothing of the offer is. A folder is
    // never chosen or made through a link (a file of that name is replaced by the rename that
    // stores it, the link itself and not what it leads to).
    const std::shared_ptr<THeldFolder> chosen = THeldFolder::Open(target);
    QString linked;
    // Example: when the target already holds a link named like the top folder, *link becomes that
    // name, for example "docs"; a link deeper down gives a path such as "docs/a/b".
    if (chosen && chosen->Kind(top) == THeldFolder::TKind::Link)
        linked = top;
    else if (chosen && chosen->Kind(top) == THeldFolder::TKind::Folder)
        linked = linkedFolder(m_root, chosen->Sub(top, false), top + u'/');
    if (!linked.isEmpty()) {
        if (link)
            *link = linked;
        return false;
    }
    // When the target cannot be opened, chosen is null and every file is listed without a folder.
    buildTree(m_root, chosen ? chosen->Sub(top, true) : nullptr, IncludeBackslash(target) + top + u'/',
              files);
    return true;
}

} // namespace transfer
