/*
 * Shows office pages in a window with an embedded browser, or hands them to the desktop when the
 * build has no browser. OpenOfficeViewer checks the address first, then either calls desktop::Open
 * or creates a TForm_showoa, sets its Page and shows it. The first showEvent runs FormShow, which
 * loads the page. Sign-in pages are loaded by posting the account fields to OaUrl + Page; any
 * other page uses Page as its whole address. The account fields are copied from QvClient in the
 * constructor when it exists.
 */
#include "mainwindow/w_web_showoa.h"

#include "core/DataModule.h"
#include "core/U_BaseClass.h"
#include "core/WriteLog.h"
#include "mainwindow/w_web_engine.h"
#include "platform/DesktopOpen.h"
#include "platform/Gbk.h"
#include "platform/MessageBox.h"

#include <QVBoxLayout>

#if TAVIMO_HAVE_WEBENGINE
#include <QWebEngineHttpRequest>
#include <QWebEngineView>
#endif

namespace officepages {

bool IsSignInPage(const QString& page)
{
    return page == SignInPage || page == WorkLogPage;
}

QByteArray SignInBody(const QString& companyCode, const QString& userName, const QString& password)
{
    // Each value is encoded to code page 936 bytes and then percent-encoded. A password "a&b" is
    // therefore sent as "a%26b", so the server cannot take its "&" for a field separator.
    const auto value = [](const QString& text) { return gbk::encode(text).toPercentEncoding(); };
    return "entcode=" + value(companyCode) + "&username=" + value(userName) + "&password=" + value(password);
}

bool BrowserAvailable()
{
    // Decided at compile time: the macro is nonzero only in builds with the embedded browser.
    return TAVIMO_HAVE_WEBENGINE != 0;
}

} // namespace officepages

TForm_showoa::TForm_showoa(QWidget* owner) : TToolWindow(officepages::RegistryName, owner)
{
    setWindowTitle(officepages::RegistryName);
    // A window of its own on the taskbar, not kept above the main window.
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(741, 515);
    // Without QvClient the address and account fields stay empty unless the opener sets them.
    if (QvClient) {
        OaUrl = QvClient->OaUrl;
        CompanyCode = QvClient->CompanyCode;
        UserName = QvClient->UserName;
        Password = QvClient->Password;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
#if TAVIMO_HAVE_WEBENGINE
    m_browser = webengine::NewBrowserView(this);
    layout->addWidget(m_browser);
#endif
}

TForm_showoa::~TForm_showoa() = default;

void TForm_showoa::showEvent(QShowEvent* event)
{
    // m_started, which FormShow sets, limits loading to the first show; showing the window again
    // later does not reload the page.
    if (!m_started)
        FormShow();
    TToolWindow::showEvent(event);
}

void TForm_showoa::FormShow()
{
    m_started = true;
#if TAVIMO_HAVE_WEBENGINE
    if (officepages::IsSignInPage(Page)) {
        QWebEngineHttpRequest request(QUrl(OaUrl + Page), QWebEngineHttpRequest::Post);
        request.setHeader("Content-Type", "application/x-www-form-urlencoded");
        request.setPostData(officepages::SignInBody(CompanyCode, UserName, Password));
        m_browser->load(request);
        return;
    }
    // Only non-sign-in pages get the shorter height and the "浏览" title.
    resize(width(), 400);
    setWindowTitle(QStringLiteral("浏览"));
    m_browser->load(QUrl(Page));
#endif
}

QString officepages::PageProblem(const QString& page, const QString& oaUrl)
{
    // Builds the address the same way FormShow does, so the address that is checked is the one
    // that gets loaded.
    return webengine::PageProblem(QUrl(IsSignInPage(page) ? oaUrl + page : page));
}

TForm_showoa* OpenOfficeViewer(QWidget* owner, const QString& page)
{
    const QString oaUrl = QvClient ? QvClient->OaUrl : QString();
    if (const QString problem = officepages::PageProblem(page, oaUrl); !problem.isEmpty()) {
        AppLog().Add(QStringLiteral("page not opened: ") + problem);
        TSkinMessage::Show(owner, webengine::CannotOpenText(problem));
        return nullptr;
    }
    // The address is checked before browser availability, so both branches refuse the same bad
    // addresses.
    if (!officepages::BrowserAvailable()) {
        // A build without the embedded browser: the system's browser shows the page (a sign-in
        // page without the account's form, which is never put into an address).
        desktop::Open(QUrl(officepages::IsSignInPage(page) ? oaUrl + page : page), owner,
                      officepages::RegistryName, desktop::Web);
        return nullptr;
    }
    auto* viewer = new TForm_showoa(owner);
    // Page is set before show() because the first showEvent reads it through FormShow.
    viewer->Page = page;
    viewer->show();
    return viewer;
}
