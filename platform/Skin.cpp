#include "platform/Skin.h"

#include "platform/Gbk.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QFileInfo>

namespace {
std::function<void(const QString&)> g_styleApplier;
} // namespace

void TSkinData::SetStyleApplier(std::function<void(const QString& styleSheet)> applier)
{
    g_styleApplier = std::move(applier);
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
    m_name = ini.ReadString(QStringLiteral("Skin"), QStringLiteral("Name"), info.completeBaseName());
    const QString sheet = ini.ReadString(QStringLiteral("Skin"), QStringLiteral("StyleSheet"));
    if (!sheet.isEmpty()) {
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
    if (g_styleApplier)
        g_styleApplier(m_styleSheet);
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
