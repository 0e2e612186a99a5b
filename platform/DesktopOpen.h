#pragma once
// The one routine through which the program hands something to the desktop: a web or mail
// address, a local file or folder (its handler opens it), or a program of the installation
// (started without arguments). When that cannot be done the user is told what could not be
// opened and why in a message box; nothing fails silently. Addresses go to the desktop
// through QDesktopServices, whose handlers of a scheme (setUrlHandler) see them first.
#include <QString>

class QUrl;
class QWidget;

namespace desktop {

// What a caller lets through to the desktop.
enum Kinds { Web = 1, Mail = 2, Ftp = 4, Local = 8, Any = Web | Mail | Ftp | Local };

// Opens `url` (http or https with a host, mailto, ftp, or an existing local file or folder,
// as far as `kinds` allows) with the desktop's handler. `what` names it for the user
// ("帮助文档"); empty: the address.
bool Open(const QUrl& url, QWidget* parent = nullptr, const QString& what = {}, int kinds = Any);

// Starts the program `path` of the installation, without arguments and without a shell.
bool StartProgram(const QString& path, QWidget* parent = nullptr, const QString& what = {});

// Why `url` cannot be opened ("" when it may be handed to the desktop).
QString Refusal(const QUrl& url, int kinds = Any);

} // namespace desktop
