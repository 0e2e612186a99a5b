/*
 * Shows either a plain text file in a read-only text edit or, when built with the web engine, a
 * page in a browser view. A loading panel sits over the top centre, and a status label sits below.
 * ShowPage calls LoadPage: on failure it shows the status text as a message, otherwise it runs the
 * dialog modally. The browser's load signals report through SetStatus, which writes both the label
 * and the panel. The panel hides when loading finishes or when it is double-clicked.
 */
#include "mainwindow/w_web.h"

#include "core/u_Resource.h"
#include "mainwindow/w_web_engine.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTextEdit>
#include <QVBoxLayout>

#if TAVIMO_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

namespace webviewer {

bool IsTextFile(const QString& path)
{
    // Searching from position 1 finds ".txt" anywhere after the first character. For example
    // "a.txt.html" and "NOTES.TXT" count as text, but ".txt" alone does not.
    return path.toLower().indexOf(QStringLiteral(".txt"), 1) >= 1;
}

QString LoadingText(const QString& status)
{
    return QStringLiteral("正在加载数据(%1). 请稍候...").arg(status);
}

} // namespace webviewer

TForm_web::TForm_web(QWidget* owner) : QDialog(owner)
{
    resize(580, 417);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text = new QTextEdit(this);
    m_text->setReadOnly(true);
    m_text->hide();
    layout->addWidget(m_text, 1);
#if TAVIMO_HAVE_WEBENGINE
    m_browser = webengine::NewBrowserView(this);
    layout->addWidget(m_browser, 1);
    connect(m_browser, &QWebEngineView::loadStarted, this, [this] {
        SetStatus(QStringLiteral("开始下载..."));
        // Keeps the panel above the browser view while a page loads.
        m_loading->raise();
    });
    connect(m_browser, &QWebEngineView::loadProgress, this,
            [this](int progress) { SetStatus(QStringLiteral("进度:%1/%2").arg(progress).arg(100)); });
    connect(m_browser, &QWebEngineView::loadFinished, this, [this](bool ok) {
        SetStatus(ok ? QStringLiteral("下载完毕") : QStringLiteral("页面没有打开"));
        // Hides the panel whether or not the page opened.
        BrowserToFront();
    });
#endif
    m_bar = new QStatusBar(this);
    m_status = new QLabel(m_bar);
    m_status->setFixedWidth(180);
    m_bar->addWidget(m_status);
    layout->addWidget(m_bar);
    // The panel is not in the layout; resizeEvent positions it, and it must be raised explicitly
    // over the other widgets.
    m_loading = new QLabel(this);
    m_loading->setFixedSize(297, 41);
    m_loading->setAlignment(Qt::AlignCenter);
    m_loading->setAutoFillBackground(true);
    m_loading->installEventFilter(this);
    setWindowTitle(VersionInfo().ProductName);
}

TForm_web::~TForm_web() = default;

void TForm_web::SetStatus(const QString& text)
{
    m_status->setText(text);
    m_loading->setText(webviewer::LoadingText(text));
}

QString TForm_web::StatusText() const
{
    return m_status->text();
}
QString TForm_web::LoadingPanelText() const
{
    return m_loading->text();
}

void TForm_web::BrowserToFront()
{
    m_loading->hide();
#if TAVIMO_HAVE_WEBENGINE
    if (m_browser)
        m_browser->raise();
#endif
}

void TForm_web::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Centres the panel horizontally: at width 580 it sits at x = (580 - 297) / 2 = 141.
    m_loading->move((width() - m_loading->width()) / 2, 0);
    setWindowTitle(VersionInfo().ProductName);
}

bool TForm_web::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_loading && event->type() == QEvent::MouseButtonDblClick) {
        BrowserToFront();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TForm_web::LoadPage(const QString& path)
{
    m_loading->show();
    m_loading->raise();
    if (webviewer::IsTextFile(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            // The reason goes through SetStatus so ShowPage can show it from StatusText.
            SetStatus(webengine::CannotOpenText(QStringLiteral("文件打不开(%1)").arg(path)));
            return false;
        }
        // Decodes the bytes with the system's local 8-bit encoding.
        m_text->setPlainText(QString::fromLocal8Bit(file.readAll()));
        m_text->show();
        m_loading->hide();
#if TAVIMO_HAVE_WEBENGINE
        // Once text is shown the browser is gone, so a later non-text LoadPage returns false at
        // the null check.
        delete m_browser;
        m_browser = nullptr;
#endif
        return true;
    }
#if TAVIMO_HAVE_WEBENGINE
    if (!m_browser)
        return false;
    const QUrl url = QUrl::fromUserInput(path);
    // A non-empty problem refuses the URL before anything loads.
    if (const QString problem = webengine::PageProblem(url); !problem.isEmpty()) {
        SetStatus(webengine::CannotOpenText(problem));
        return false;
    }
    m_text->hide();
    m_browser->setVisible(true);
    m_browser->load(url);
    return true;
#else
    // Without the web engine, only text files can be shown.
    return false;
#endif
}

void TForm_web::ShowPage(const QString& path)
{
    if (!LoadPage(path)) {
        TSkinMessage::Show(parentWidget(), StatusText());
        return;
    }
    // Blocks until the dialog is closed.
    exec();
}
