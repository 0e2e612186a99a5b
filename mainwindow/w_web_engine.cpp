#include "mainwindow/w_web_engine.h"

#include "core/WriteLog.h"

#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <unistd.h>

#if TAVIMO_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

namespace webengine {

namespace {
bool g_prepared = false;
bool g_sandboxOff = false;
} // namespace

QString Prepare()
{
    if (g_prepared)
        return {};
    g_prepared = true;
    if (::geteuid() != 0)
        return {};
    g_sandboxOff = true;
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

QWebEngineView* NewBrowserView(QWidget* parent)
{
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
    return view;
#else
    Q_UNUSED(parent);
    return nullptr;
#endif
}

} // namespace webengine
