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
    // The folder name the description is rooted at (last component of RootPath), after
    // LoadFromText.
    QString TopFolderName() const;
    // Rebuilds the tree under target (ending in "/") and lists the local file paths in the
    // sender's order. False when the text does not load or a name in it is not a plain
    // name (absolute, "..", separators): then nothing is created.
    bool CreateLocalTree(const QString& target, const QString& text, QStringList& paths);

private:
    bool checkNames(const QDomElement& node) const;
    void buildTree(const QDomElement& node, const QString& base, QStringList& paths) const;

    QDomDocument m_doc;
    QDomElement m_root;
};

} // namespace transfer
