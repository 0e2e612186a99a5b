#pragma once
// INI files as the program stores them: code page 936 text, CR LF line ends,
// section and key names matched without regard to case. The file is read when the
// object is made and every write goes to disk at once, so an object is cheap to
// make around each use.
#include <QString>
#include <QStringList>
#include <vector>

class TIniFile {
public:
    explicit TIniFile(QString path);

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

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };

    void load();
    bool save() const;
    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);

    QString m_path;
    std::vector<Section> m_sections;
};
