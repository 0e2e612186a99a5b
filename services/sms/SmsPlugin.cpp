/*
 * Finds the outside SMS library named in the configuration and rejects a relative path or one
 * inside the add-in folder. SendThroughPlugin loads that library for each send, calls its entry
 * with GBK strings and unloads it again. PluginResultText maps each result to the text shown.
 */
#include "services/sms/SmsPlugin.h"

#include "core/WriteLog.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace sms {

QString ConfiguredPluginLibrary(const QString& configPath, const QString& addinsDir)
{
    const QString path =
        TIniFile(configPath).ReadString(QStringLiteral("SmsPlugin"), QStringLiteral("Library"));
    // A missing or empty key turns the plug-in off without a log entry.
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.isAbsolute()) {
        AppLog().Add(QStringLiteral("SMS plug-in ignored: the library path is not absolute"));
        return {};
    }
    const QString file = QDir::cleanPath(info.absoluteFilePath());
    const QString addins = QDir::cleanPath(QFileInfo(addinsDir).absoluteFilePath());
    // The canonical paths resolve links, so a link into the add-in folder is caught too; for a
    // missing file the canonical path is empty and matches nothing.
    const QString canonical = info.canonicalFilePath();
    const QString canonicalAddins = QFileInfo(addinsDir).canonicalFilePath();
    auto inside = [](const QString& f, const QString& folder) {
        // Appending "/" keeps a sibling folder whose name starts with the add-in folder's name
        // from matching; the comparison ignores case.
        return !folder.isEmpty() && f.startsWith(folder + u'/', Qt::CaseInsensitive);
    };
    if (inside(file, addins) || inside(canonical, canonicalAddins)) {
        AppLog().Add(QStringLiteral("SMS plug-in ignored: the library lies in the add-in folder"));
        return {};
    }
    return file;
}

TPluginResult SendThroughPlugin(const QString& library, const QString& numbers, const QString& text,
                                const QDateTime& when, const QString& parameter)
{
    // Nothing is kept between calls: each send loads the library and unloads it again.
    QLibrary lib(library);
    if (!lib.load())
        return TPluginResult::NotLoaded;
    using TEntry = int (*)(const char*, const char*, const char*, const char*);
    const auto entry = reinterpret_cast<TEntry>(lib.resolve("F_SendSms"));
    if (!entry) {
        // The library is released before the format error is returned.
        lib.unload();
        return TPluginResult::BadFormat;
    }
    const QByteArray a = gbk::encode(numbers);
    const QByteArray b = gbk::encode(text);
    // The time holds only digits and separators, so Latin-1 can hold it.
    const QByteArray c = when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1();
    const QByteArray d = gbk::encode(parameter);
    // The four buffers live until the end of the function, so the pointers stay valid during the
    // call.
    const int result = entry(a.constData(), b.constData(), c.constData(), d.constData());
    lib.unload();
    // Any result other than 0 counts as a failure.
    return result == 0 ? TPluginResult::Sent : TPluginResult::Failed;
}

QString PluginResultText(TPluginResult result)
{
    switch (result) {
    case TPluginResult::Sent:
        return QStringLiteral("短信发送成功");
    case TPluginResult::Failed:
        return QStringLiteral("短信发送失败");
    case TPluginResult::NotLoaded:
        return QStringLiteral("请联系客服添加短信发送插件");
    case TPluginResult::BadFormat:
        return QStringLiteral("短信发送插件格式不正确");
    }
    // Reached only for a value outside the enum.
    return {};
}

} // namespace sms
