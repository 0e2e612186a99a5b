#pragma once
// The outside SMS library some installations send through instead of the server. It is
// off unless the installation's own configuration (config/Im.ini, section [SmsPlugin],
// key Library) names an absolute library path outside the add-in folder: the add-in
// download fills that folder, so code is never loaded from there.
#include <QDateTime>
#include <QString>

namespace sms {

enum class TPluginResult { Sent, Failed, NotLoaded, BadFormat };

// The configured library, or empty when the path is off (none named, relative, or inside
// the add-in folder). configPath: the installation's Im.ini.
QString ConfiguredPluginLibrary(const QString& configPath, const QString& addinsDir);

// Loads the library, calls its entry "F_SendSms" (numbers, text, "yyyy-MM-dd hh:mm:ss",
// parameter; 0 is success) and releases it.
TPluginResult SendThroughPlugin(const QString& library, const QString& numbers, const QString& text,
                                const QDateTime& when, const QString& parameter);

// The message shown for a result.
QString PluginResultText(TPluginResult result);

} // namespace sms
