#pragma once
// TForm_showoa, "办公助理": the office-assistant pages in an embedded browser. The two
// pages that need the user ("oa.asp?" and "worklog.asp?", relative to the office address)
// are opened by posting the company code, account and password as a form; every other
// page is a plain request in a window captioned "浏览". Not a single instance: each
// opening makes a window, registered under "办公助理" while it is open.
//
// The embedded browser is Qt WebEngine; a build without it opens the pages in the system's
// browser.
#include "platform/ui/ToolWindow.h"

#include <QByteArray>
#include <QString>

class QWebEngineView;

namespace officepages {
inline const QString SignInPage = QStringLiteral("oa.asp?");
inline const QString WorkLogPage = QStringLiteral("worklog.asp?");
inline const QString RegistryName = QStringLiteral("办公助理");

// True for the two pages opened by the sign-in form (exact, case-sensitive).
bool IsSignInPage(const QString& page);
// "entcode=...&username=...&password=..." with each value's code page 936 bytes
// form-encoded, so that "&", "=" or "%" in a value arrive as typed.
QByteArray SignInBody(const QString& companyCode, const QString& userName, const QString& password);
// True when the program has an embedded browser.
bool BrowserAvailable();
// Why the page cannot be shown ("" when it can); the sign-in pages lie under oaUrl.
QString PageProblem(const QString& page, const QString& oaUrl);
} // namespace officepages

class TForm_showoa : public TToolWindow {
    Q_OBJECT
public:
    explicit TForm_showoa(QWidget* owner = nullptr);
    ~TForm_showoa() override;

    // Set by the opener before the window is shown.
    QString Page;
    // Where the pages are (the session's office address by default) and who signs in.
    QString OaUrl, CompanyCode, UserName, Password;

    void FormShow();
    QWebEngineView* Browser() const { return m_browser; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWebEngineView* m_browser = nullptr;
    bool m_started = false;
};

// Opens a new office viewer on page (owner: the main window, or none for a toast) and
// returns it. A page that cannot be shown (no address, not a web address) is refused with the
// reason; without an embedded browser the system's browser shows it. Either way nullptr.
class TForm_showoa* OpenOfficeViewer(QWidget* owner, const QString& page);
