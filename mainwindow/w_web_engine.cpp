/*
 * Prepares the web engine once per process and builds each of the program's browser views. Prepare
 * adds the Chromium language flag unless one is already set, and when the effective user is root
 * it turns the sandbox off through the environment and returns the log line. NewBrowserView calls
 * Prepare before creating its view, so these variables are in place before the first view exists.
 * Each view gets handlers that replace a crashed page process or a failed load with a page of its
 * own text, plus an Alt+F4 shortcut. PageProblem and LoadFailedPage build the texts that callers
 * and these handlers show.
 */
#include "mainwindow/w_web_engine.h"

#include "core/WriteLog.h"

#include <QKeySequence>
#include <QShortcut>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <unistd.h>

#if TAVIMO_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

namespace webengine {

namespace {
// Set by the first Prepare call, so later calls return empty at once and never append the language
// flag twice or repeat the root log line.
bool g_prepared = false;
bool g_sandboxOff = false;
} // namespace

QString Prepare()
{
    if (g_prepared)
        return {};
    g_prepared = true;
    // The engine's own texts (its pages of errors, its menus) in Chinese like the program's.
    if (const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"); !flags.contains("--lang="))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --lang=" + ChromiumLanguage);
    // Only root turns the sandbox off; any other user returns here before g_sandboxOff is set, so
    // SandboxOff stays false.
    if (::geteuid() != 0)
        return {};
    g_sandboxOff = true;
    // The engine reads this variable when it starts, which is why Prepare has to run before the
    // first view is created.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return NoSandboxLog;
}

bool SandboxOff()
{
    return g_sandboxOff;
}

QString PageProblem(const QUrl& url)
{
    if (url.isEmpty())
        return QStringLiteral("没有页面地址");
    if (!url.isValid())
        return QStringLiteral("页面地址无效(%1)").arg(url.toString());
    // Lowercased, so "HTTP" or "File" schemes are accepted like their lowercase forms.
    const QString scheme = url.scheme().toLower();
    if (scheme == u"file")
        return url.path().isEmpty() ? QStringLiteral("页面地址无效(%1)").arg(url.toString()) : QString();
    if (scheme != u"http" && scheme != u"https")
        return QStringLiteral("页面地址无效(%1)").arg(url.toString());
    if (url.host().isEmpty())
        return QStringLiteral("页面地址没有主机(%1)").arg(url.toString());
    return {};
}

QString CannotOpenText(const QString& reason)
{
    return QStringLiteral("无法打开页面：") + reason;
}

QString LoadFailedPage(const QUrl& url)
{
    // The heading names the host when there is one and falls back to the whole displayed address,
    // for example for a file address.
    const QString address = url.toDisplayString().toHtmlEscaped();
    return QStringLiteral(
               "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>无法打开页面"
               "</title></head><body style=\"font-family: sans-serif; margin: 2em;\"><h3>") +
           CannotOpenText(QStringLiteral("无法连接到 ") +
                          (url.host().isEmpty() ? address : url.host().toHtmlEscaped()))
               .toHtmlEscaped() +
           QStringLiteral("</h3><p>地址：") + address +
           QStringLiteral(
               "</p><p>请检查网络连接，或者稍后再试；仍然打不开时请与管理员联系。</p></body></html>");
}

QWebEngineView* NewBrowserView(QWidget* parent)
{
    // Prepare does nothing after its first call, so calling it for each view costs nothing. Its
    // line is non-empty only on that first call, and only when running as root.
    if (const QString line = Prepare(); !line.isEmpty())
        AppLog().Add(line);
#if TAVIMO_HAVE_WEBENGINE
    auto* view = new QWebEngineView(parent);
    QObject::connect(
        view, &QWebEngineView::renderProcessTerminated, view,
        [view](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
            // Said once: a page process that cannot run at all must not loop.
            if (status == QWebEnginePage::NormalTerminationStatus || view->property("pageEnded").toBool())
                return;
            view->setProperty("pageEnded", true);
            const QString reason = QStringLiteral("页面进程意外结束(%1)").arg(code);
            AppLog().Add(
                QStringLiteral("web page process ended: status %1, code %2").arg(int(status)).arg(code));
            view->setHtml(QStringLiteral("<p>%1</p>").arg(CannotOpenText(reason).toHtmlEscaped()));
        });
    // A page that could not be reached gets a page of the program's own, in Chinese, naming
    // the address (the view keeps it as its address).
    QObject::connect(view, &QWebEngineView::loadFinished, view, [view](bool ok) {
        if (ok)
            return;
        const QUrl failed = view->url();
        // With no address, or a data: address, there is nothing to name on the error page, so such
        // pages are left as they are.
        if (failed.isEmpty() || failed.scheme() == u"data")
            return;
        AppLog().Add(QStringLiteral("web page not reached: ") + failed.toDisplayString());
        view->setHtml(LoadFailedPage(failed), failed);
    });
    // Alt+F4 closes the window of the view also while the page has the keyboard.
    auto* close =
        new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), view, [view] { view->window()->close(); });
    // WindowShortcut makes the shortcut fire whenever the view's window is active, not only while
    // the view has focus.
    close->setContext(Qt::WindowShortcut);
    return view;
#else
    // In a build without the engine, callers receive nullptr and must cope with having no view.
    Q_UNUSED(parent);
    return nullptr;
#endif
}

} // namespace webengine
