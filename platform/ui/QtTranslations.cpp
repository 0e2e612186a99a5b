#include "platform/ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace qttranslations {

namespace {

// The type column of Qt's file chooser names folders and the like in a context that Qt's
// Chinese translations do not hold.
class TFileTypeTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const struct {
            const char* source;
            const char16_t* text;
        } texts[] = {{"Folder", u"文件夹"},     {"File Folder", u"文件夹"}, {"Drive", u"驱动器"},
                     {"Shortcut", u"快捷方式"}, {"Alias", u"快捷方式"},     {"Unknown", u"未知"}};
        for (const auto& t : texts)
            if (qstrcmp(source, t.source) == 0)
                return QString::fromUtf16(t.text);
        return {};
    }
};

} // namespace

void UseChineseLocale()
{
    // LC_ALL comes before every other variable; Qt keeps what it read until the program ends.
    const bool had = qEnvironmentVariableIsSet("LC_ALL");
    const QByteArray saved = qgetenv("LC_ALL");
    qputenv("LC_ALL", "zh_CN.UTF-8");
    (void)QLocale::system();
    if (had)
        qputenv("LC_ALL", saved);
    else
        qunsetenv("LC_ALL");
}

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
    QCoreApplication::installTranslator(new TFileTypeTexts(&app));
    if (!base && missing)
        *missing = dir + QStringLiteral("/qtbase_zh_CN.qm");
    return base;
}

} // namespace qttranslations
