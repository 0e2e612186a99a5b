#include "platform/ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace qttranslations {

bool InstallChinese(QCoreApplication& app, const QString& folder, QString* missing)
{
    const QString dir = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    bool base = false;
    for (const char* module : {"qtbase", "qtmultimedia", "qtwebengine"}) {
        auto* translator = new QTranslator(&app);
        if (!translator->load(chinese, QString::fromLatin1(module), QStringLiteral("_"), dir)) {
            delete translator;
            continue;
        }
        QCoreApplication::installTranslator(translator);
        base = base || qstrcmp(module, "qtbase") == 0;
    }
    if (!base && missing)
        *missing = dir + QStringLiteral("/qtbase_zh_CN.qm");
    return base;
}

} // namespace qttranslations
