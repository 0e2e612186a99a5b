#pragma once
// Qt's own Chinese translations (qtbase_zh_CN and the modules the program uses), so that the
// standard dialogs and buttons (file dialogs, colour and font dialogs, "OK"/"Cancel") speak
// the program's language, and a Chinese locale for what Qt writes by the user's locale (the
// file chooser's dates, sizes and file types). Every program of the client calls both at start.
#include <QString>

class QCoreApplication;

namespace qttranslations {
// Qt reads the user's locale from the environment once, when it is first asked, and writes the
// dates, sizes and file types of its file chooser by it: this makes that locale Chinese for this
// program (its formats and the languages of Qt's texts, as LC_ALL and LANGUAGE name them), while
// the environment (and with it the C library and the programs this one starts) keeps the user's
// own. Call it first in main, before the application is made.
// Some libraries ask Qt for the locale while they are loaded, before main (Qt Quick, under the
// web view, does while it sets up its logging): Qt is made to read it again here, in this process.
void UseChineseLocale();
// Installs the translations found in folder (Qt's translations folder when empty) on the
// application, and the few texts of Qt's file chooser they lack; the translators live as long
// as it. Returns false, with what is missing in *missing, when qtbase_zh_CN was not found.
bool InstallChinese(QCoreApplication& app, const QString& folder = {}, QString* missing = nullptr);
} // namespace qttranslations
