#include "platform/ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QtCore/private/qlocale_p.h>
#include <iterator>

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

// The variables that name the locale before every other one (LC_ALL for the formats, LANGUAGE for
// the languages of texts), and what they are while Qt reads the locale.
constexpr struct {
    const char* name;
    const char* chinese;
} Overrides[] = {{"LC_ALL", "zh_CN.UTF-8"}, {"LANGUAGE", "zh_CN"}};

QByteArray Own(const char* name)
{
    return qEnvironmentVariableIsSet(name) ? "=" + qgetenv(name) : QByteArray("-");
}

void GiveBack(const char* name, const QByteArray& own)
{
    if (own.startsWith('='))
        qputenv(name, own.mid(1));
    else
        qunsetenv(name);
}

} // namespace

void UseChineseLocale()
{
    QByteArray own[std::size(Overrides)];
    for (size_t i = 0; i < std::size(Overrides); ++i) {
        own[i] = Own(Overrides[i].name);
        qputenv(Overrides[i].name, Overrides[i].chinese);
    }
    // Qt keeps the locale it read first, also when that was before main. A system locale made and
    // dropped marks what it keeps as out of date, so the next question reads the environment
    // again; the languages are read at their first question, so both are asked for now.
    {
        const QSystemLocale reread;
    }
    (void)QLocale::system().uiLanguages();
    for (size_t i = 0; i < std::size(Overrides); ++i)
        GiveBack(Overrides[i].name, own[i]);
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
