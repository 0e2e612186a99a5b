#pragma once
// The folder description a folder offer carries: an XML document (root "FilesInfo" with the
// sender's folder path and counts, "Dir" and "File" children named by "Name"), sent as
// Base64 of its code page 936 text. The sender builds it with the list of files to send
// (full path TAB size per line); the receiver rebuilds the folder tree from it.
#include <QDomDocument>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class THeldFolder;

namespace transfer {

// A file of a received folder: the folder it goes into, held open from the rebuilding of the
// tree until the file is stored (null when that folder could not be made or opened), and its
// name there.
struct TLocalFile {
    std::shared_ptr<THeldFolder> Folder;
    QString Name;
    QString Path; // where it was meant to land, for texts
};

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
    // Rebuilds the tree under target (ending in "/") and lists the local files in the
    // sender's order. Every folder is made and opened from the one it is in, never through a
    // link, and stays held by the files meant for it (a request's body is a few KiB, so its
    // folders are few). False when the text does not load, a name in it is not a plain name
    // (absolute, "..", separators) or a folder it names is a symbolic link already under
    // target (the top folder or any inside it: the files would land where the link leads);
    // then nothing is created, and link, when given, names that folder under target
    // ("top/sub"), empty for the other faults.
    bool CreateLocalTree(const QString& target, const QString& text, std::vector<TLocalFile>& files,
                         QString* link = nullptr);

private:
    bool checkNames(const QDomElement& node) const;
    // The first folder the node's "Dir" children name in folder (null: none of them exists)
    // that is a symbolic link, or that has one inside, as shown + its name; empty when none is.
    QString linkedFolder(const QDomElement& node, const std::shared_ptr<THeldFolder>& folder,
                         const QString& shown) const;
    void buildTree(const QDomElement& node, const std::shared_ptr<THeldFolder>& folder, const QString& base,
                   std::vector<TLocalFile>& files) const;

    QDomDocument m_doc;
    QDomElement m_root;
};

} // namespace transfer
