#pragma once
// INI files as the program stores them: code page 936 text, CR LF line ends,
// section and key names matched without regard to case. The file is read when the
// object is made and every write goes to disk at once, so an object is cheap to
// make around each use.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class TIniFile {
public:
    // Where a lone CR (one no LF follows) stands in the file.
    enum class TLoneCr {
        EndsLine, // a settings file: CR LF, LF and CR alone each end a line, whatever the others end with
        InValue,  // a file whose values may hold one (an MMS text): it stays inside its line, unless
                  // the file has no LF at all
    };

    explicit TIniFile(QString path, TLoneCr loneCr = TLoneCr::EndsLine);

    const QString& FileName() const { return m_path; }

    QString ReadString(const QString& section, const QString& key, const QString& def = {}) const;
    int ReadInteger(const QString& section, const QString& key, int def = 0) const;
    // 1 is on; any other number is off; a missing or non-numeric value is the default.
    bool ReadBool(const QString& section, const QString& key, bool def = false) const;

    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    bool WriteBool(const QString& section, const QString& key, bool value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSections() const;
    // Key names of a section, in file order.
    QStringList ReadSection(const QString& section) const;
    // "key=value" lines of a section, in file order.
    QStringList ReadSectionValues(const QString& section) const;
    bool EraseSection(const QString& section);
    bool DeleteKey(const QString& section, const QString& key);

    // The file is there but is no INI text: it holds control characters (binary noise, a
    // file of another kind; such lines are not read) or a line that is neither a section, a
    // key nor a comment (a cut file). What could be read is read all the same. Such a file is
    // never written over: the first write copies it to DamagedCopyName first (and fails,
    // writing nothing, when the copy cannot be made).
    bool Damaged() const { return !m_damagedDigest.isEmpty(); }
    // The name the file's damaged content is kept under beside it: the file name with
    // ".damaged" (a number added when that name is taken).
    static QString DamagedCopyName(const QString& path);

    // The lines of a settings file as they are read: code page 936 text (UTF-8 after the UTF-8
    // mark), line ends of CR LF, LF or CR alone (a lone CR as loneCr says), and nothing of the
    // NUL bytes, ^Z marks and blank lines it may end in.
    static QStringList TextLines(const QByteArray& bytes, TLoneCr loneCr = TLoneCr::EndsLine);

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };

    void load(TLoneCr loneCr);
    bool save();
    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);

    bool keepDamagedFile();

    QString m_path;
    std::vector<Section> m_sections;
    QByteArray m_damagedDigest; // of the damaged content read; empty when the file is sound
};
