#pragma once
// Qt's own Chinese translations (qtbase_zh_CN and the modules the program uses), so that the
// standard dialogs and buttons (file dialogs, colour and font dialogs, "OK"/"Cancel") speak
// the program's language.
#include <QString>

class QCoreApplication;

namespace qttranslations {
// Installs the translations found in folder (Qt's translations folder when empty) on the
// application; the translators live as long as it. Returns false, with what is missing in
// *missing, when qtbase_zh_CN was not found.
bool InstallChinese(QCoreApplication& app, const QString& folder = {}, QString* missing = nullptr);
} // namespace qttranslations
