/*
 * Loads a skin's INI file into TSkinData and applies its style sheet. LoadFromFile resets the
 * object first, so after a failure IsLoaded stays false and ErrorText tells why. Colour and
 * picture keys are stored lower-cased and looked up the same way, which makes their names
 * case-insensitive.
 */
#include "platform/Skin.h"

#include "platform/Gbk.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QVariant>

namespace {
// The property of the application that lets skins style it.
constexpr char StyledBySkins[] = "tavimoStyledBySkins";
} // namespace

void TSkinData::StyleApplication(QCoreApplication& app)
{
    // The property is what Apply checks before touching the style sheet.
    app.setProperty(StyledBySkins, true);
}

bool TSkinData::LoadFromFile(const QString& path)
{
    Clear();
    QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        m_error = QStringLiteral("skin file not found: ") + path;
        return false;
    }
    TIniFile ini(path);
    if (!ini.SectionExists(QStringLiteral("Skin"))) {
        m_error = QStringLiteral("not a skin file: ") + path;
        return false;
    }
    m_file = path;
    m_folder = info.absolutePath() + u'/';
    // Without a Name entry the file name less its last suffix is used, "blue.skn" giving "blue".
    m_name = ini.ReadString(QStringLiteral("Skin"), QStringLiteral("Name"), info.completeBaseName());
    const QString sheet = ini.ReadString(QStringLiteral("Skin"), QStringLiteral("StyleSheet"));
    if (!sheet.isEmpty()) {
        // The style sheet and the pictures are named relative to the skin's folder.
        QFile qss(m_folder + sheet);
        if (!qss.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("style sheet unreadable: ") + qss.fileName();
            return false;
        }
        m_styleSheet = QString::fromUtf8(qss.readAll());
    }
    for (const QString& key : ini.ReadSection(QStringLiteral("Colors")))
        m_colors.insert(key.toLower(), QColor(ini.ReadString(QStringLiteral("Colors"), key)));
    for (const QString& key : ini.ReadSection(QStringLiteral("Pictures")))
        m_pictures.insert(key.toLower(), m_folder + ini.ReadString(QStringLiteral("Pictures"), key));
    m_loaded = true;
    return true;
}

void TSkinData::Apply() const
{
    // QApplication::setStyleSheet is a slot: reached without the display's headers.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->property(StyledBySkins).toBool())
        QMetaObject::invokeMethod(app, "setStyleSheet", Qt::DirectConnection, Q_ARG(QString, m_styleSheet));
}

void TSkinData::Clear()
{
    *this = TSkinData();
}

QColor TSkinData::Color(const QString& name, const QColor& fallback) const
{
    return m_colors.value(name.toLower(), fallback);
}

QString TSkinData::Picture(const QString& name) const
{
    return m_pictures.value(name.toLower());
}
