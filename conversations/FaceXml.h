#pragma once
// The account's custom faces: face/face.xml under the account folder lists the groups
// (one folder each under face/) and the picture files of every group in display order.
// The file is code page 936 text declared "GB2312", written with an XML writer:
//   <FACESETTING><CUSTOMFACEGROUP name="..."><FACE name="..."/>...</CUSTOMFACEGROUP>...</FACESETTING>
// Readers take every child of the root as a group and every child of a group as a face,
// whatever the element names; a file whose root is not FACESETTING (any case) is neither
// shown nor rewritten.
#include <QList>
#include <QString>
#include <QStringList>

struct TFaceGroup {
    QString Name;
    QStringList Faces; // file names inside the group's folder; a name may repeat
};

class TFaceXml {
public:
    enum class State { Missing, Broken, OtherRoot, Ok };

    explicit TFaceXml(QString path) : m_path(std::move(path)) {}

    // Reads the file; Groups is empty unless the result is Ok.
    State Load();
    // Writes Groups to the file; false when the file could not be written.
    bool Save() const;

    QList<TFaceGroup> Groups;

    // The first group of the name (exact comparison), nullptr when none.
    TFaceGroup* Find(const QString& name);
    const QString& Path() const { return m_path; }

private:
    QString m_path;
};

// The account's face folder (the account's UserDir + "face/"), empty when nobody is signed in.
QString CustomFaceFolder();
// The account's face.xml.
QString CustomFaceXmlPath();

// Adds to face.xml: a new file gets the root FACESETTING; a missing group is appended
// (with the face when one is given); an existing group gets the face as its last entry.
// A file with another root, or a broken one, is left alone: false.
bool AddFaceToXml(const QString& xmlPath, const QString& group, const QString& face);

// Why a group name typed by the user cannot name a folder under face/ (empty: it can):
// path separators, "." and "..", characters no folder name may hold, trailing dots or
// blanks, and names longer than 100 characters are refused.
QString GroupNameProblem(const QString& name);

// The path of a face of a group under the account's face folder; empty when the group or
// the file name would lead outside the group's folder.
QString CustomFacePath(const QString& group, const QString& face);
