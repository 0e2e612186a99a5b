#pragma once
// The program's skins: skins/<colour>/<colour>.skn is an INI file naming a Qt style
// sheet and the pictures of that colour:
//   [Skin]
//   Name=蓝色
//   StyleSheet=style.qss
//   [Colors]  Window=#RRGGBB, Header=..., Text=...
//   [Pictures] name=file (relative to the skin's folder)
#include <QColor>
#include <QHash>
#include <QString>

class QCoreApplication;

class TSkinData {
public:
    // Reads the skin file; false (with an error text) when it is missing or unreadable.
    bool LoadFromFile(const QString& path);
    // Applies the style sheet to the whole application where the display part of the
    // program let skins style it (nothing happens otherwise).
    void Apply() const;
    // Lets skins style the application `app` (a QApplication; what the display part does
    // once). The application holds the setting.
    static void StyleApplication(QCoreApplication& app);
    void Clear();

    bool IsLoaded() const { return m_loaded; }
    const QString& FileName() const { return m_file; }
    const QString& Name() const { return m_name; }
    const QString& StyleSheet() const { return m_styleSheet; }
    QColor Color(const QString& name, const QColor& fallback = {}) const;
    // Full path of a named picture, empty when the skin has none.
    QString Picture(const QString& name) const;
    const QString& ErrorText() const { return m_error; }

private:
    bool m_loaded = false;
    QString m_file;
    QString m_folder;
    QString m_name;
    QString m_styleSheet;
    QHash<QString, QColor> m_colors;
    QHash<QString, QString> m_pictures;
    QString m_error;
};
