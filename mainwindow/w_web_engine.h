#pragma once
// The embedded browser's start: every browser view of the program is made here, so that
// the engine is prepared before its first view. The engine cannot use its sandbox when the
// program runs as root (it would refuse to start and take the program with it), so there
// it starts without one, and the log says so. A page that cannot open says why.
#include <QString>

class QUrl;
class QWidget;
class QWebEngineView;

namespace webengine {
// The log line of running as root (the engine then starts without its sandbox).
inline const QString NoSandboxLog =
    QStringLiteral("running as root: the web engine starts without its sandbox");

// Prepares the engine's start (idempotent; call before the first view, ideally before the
// application object exists). Returns what to write to the log (empty: nothing to say).
QString Prepare();
// Whether Prepare turned the sandbox off.
bool SandboxOff();

// Why an address cannot be shown in the browser ("" when it can): only http, https and
// file addresses with a host (or a path for file) are opened.
QString PageProblem(const QUrl& url);
// "无法打开页面：" + the reason.
QString CannotOpenText(const QString& reason);
// The page shown instead of one that could not be reached (Chinese, naming the address).
QString LoadFailedPage(const QUrl& url);
// The language of the engine's own texts.
inline constexpr char ChromiumLanguage[] = "zh-CN";

// A new browser view (owner: parent), the engine prepared first; nullptr in a build without
// an embedded browser. A view whose page process ends shows why instead of the page.
QWebEngineView* NewBrowserView(QWidget* parent);
} // namespace webengine
