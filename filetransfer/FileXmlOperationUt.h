#pragma once
// The folder description a folder offer carries: an XML document (root "FilesInfo" with the
// sender's folder path and counts, "Dir" and "File" children named by "Name"), sent as
// Base64 of its code page 936 text. The sender builds it with the list of files to send
// (full path TAB size per line); the receiver rebuilds the folder tree from it.
#include <QDomDocument>
#include <QString>
#include <QStringList>

namespace transfer {

// Standard Base64 without line breaks; the decoder skips characters outside the alphabet.
QByteArray Base64Encode(const QByteArray& data);
QByteArray Base64Decode(const QByteArray& text);

class TFhXmlOperation {
public:
    int DirCount = 0;
    int FileCount = 0;
    bool Active = false;
    QString RootPath;

    void CreateDescription(const QString& rootPath);
    // Walks folderPath (ending in "/") under node (the root when null), adding "Dir" and
    // "File" children and one "path<TAB>size" line per file (empty files included).
    void ScanFolder(QDomElement node, const QString& folderPath, QStringList& fileList);
    QString AsText() const;
    void Clear();
    bool LoadFromText(const QString& text);
    QDomElement Root() const { return m_root; }
    // The folder name the description is rooted at (last component of RootPath, which
    // LoadFromText reads).
    QString TopFolderName() const;
    // Rebuilds the tree under target (ending in "/") and lists the local file paths in the
    // sender's order. False when the text does not load, a name in it is not a plain name
    // (absolute, "..", separators) or a folder it names is a symbolic link already under
    // target (the top folder or any inside it: the files would land where the link leads);
    // then nothing is created, and link, when given, names that folder under target
    // ("top/sub"), empty for the other faults.
    bool CreateLocalTree(const QString& target, const QString& text, QStringList& paths,
                         QString* link = nullptr);

private:
    bool checkNames(const QDomElement& node) const;
    // The first folder under base the node's "Dir" children name that is a symbolic link,
    // as shown + its name; empty when none is.
    QString linkedFolder(const QDomElement& node, const QString& base, const QString& shown) const;
    void buildTree(const QDomElement& node, const QString& base, QStringList& paths) const;

    QDomDocument m_doc;
    QDomElement m_root;
};

} // namespace transfer
