// Every launcher that opens a web page, run as the program runs it (as root under CI): the
// page opens in the embedded browser and the program goes on. This file deliberately does
// not prepare the browser itself; the program's own start of the engine must do it.
#include "core/DataModule.h"
#include "core/U_BaseClass.h"
#include "mainwindow/Launchers.h"
#include "mainwindow/w_web.h"
#include "mainwindow/w_web_engine.h"
#include "mainwindow/w_web_showoa.h"
#include "platform/MessageBox.h"
#include "tests/support/HttpStub.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/MessageRecorder.h"

#include <QApplication>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#if TAVIMO_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

namespace {

// webengine::PageProblem returns an empty string for an address the browser may show and a
// non-empty reason otherwise.
TEST(WebEngineStart, AddressesThatCannotBeShownSayWhy)
{
    struct Case {
        const char* url;
        bool shown;
    };
    // Shown: absolute http, https and file URLs. Refused: an empty URL, a relative name, a
    // javascript URL, an ftp URL and an http URL with no host.
    const Case cases[] = {
        {"http://127.0.0.1:8080/tq_cx.asp", true},
        {"https://www.example.com/", true},
        {"file:///tmp/page.html", true},
        {"", false},
        {"tq_cx.asp", false},
        {"javascript:alert(1)", false},
        {"ftp://h/x", false},
        {"http:///x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(webengine::PageProblem(QUrl(QString::fromUtf8(c.url))).isEmpty(), c.shown) << c.url;
    // A relative office page has a problem when the office base address is empty; given a base,
    // the same page has none.
    EXPECT_TRUE(officepages::PageProblem(QStringLiteral("oa.asp?"), QString()).size() > 0);
    EXPECT_TRUE(officepages::PageProblem(QStringLiteral("oa.asp?"), QStringLiteral("http://h/")).isEmpty());
}

#if TAVIMO_HAVE_WEBENGINE

// Counts OpenWindow calls and forwards each one unchanged to OpenLauncherWindow with no owner
// widget. Actions are ignored, so only window launches are observed.
struct TPageHost : ILauncherHost {
    QWidget* Owner() override { return nullptr; }
    void OpenWindow(const QString& key, const QString& argument) override
    {
        ++opened;
        OpenLauncherWindow(nullptr, key, argument);
    }
    void RunAction(const QString&) override {}
    int opened = 0;
};

// Points the current account's office address at the loopback stub under /oa/. TearDown detaches
// the client before its unique_ptr destroys it, so the account never holds a dangling pointer.
class WebLaunchers : public ::testing::Test {
protected:
    THttpStub stub;
    std::unique_ptr<TQvClient> client;
    clienttest::TMessageRecorder boxes;
    // This binds to boxes.texts; it stays valid because boxes is declared, and so constructed,
    // before it.
    QStringList& messages = boxes.texts;
    void SetUp() override
    {
        ASSERT_TRUE(stub.Listen());
        client = std::make_unique<TQvClient>(false);
        client->OaUrl = stub.Url(QStringLiteral("/oa/"));
        client->OaEnabled = true;
        client->CompanyCode = QStringLiteral("8001");
        client->UserName = QStringLiteral("demo");
        CurrentAccount().Client = client.get();
    }
    void TearDown() override { CurrentAccount().Client = nullptr; }
};

// The office pages and every lookup: each opens a viewer whose page loads from the server.
TEST_F(WebLaunchers, EveryPageLauncherOpensItsPageAndTheProgramGoesOn)
{
    // Every request, whatever its path, gets the same small HTML page, so any page launcher can
    // finish loading.
    stub.SetHandler([](const THttpStub::TRequest&) {
        THttpStub::TAnswer answer;
        answer.ContentType = "text/html; charset=utf-8";
        answer.Body = "<html><body>page</body></html>";
        return answer;
    });
    // OemBranding is forced off, so the set of launchers that decide on the office viewer does not
    // depend on the running build's branding.
    TLauncherContext context = TLauncherContext::Current();
    context.OemBranding = false;
    QStringList pageLaunchers;
    for (const TLauncherEntry& entry : LauncherTable()) {
        const TLaunch launch = DecideLauncher(entry.Id, context);
        if (launch.Kind == TLaunchKind::OpenWindow && launch.Detail == launch::OfficeViewer)
            pageLaunchers << entry.Id;
    }
    // 办公OA, 工作日志 and the five lookups (天气查询 first among them).
    ASSERT_EQ(pageLaunchers.size(), 7) << pageLaunchers.join(u',').toStdString();

    // For each page launcher, exactly one window open is expected, followed by a visible viewer
    // that finishes loading.
    for (const QString& id : pageLaunchers) {
        SCOPED_TRACE(id.toStdString());
        TPageHost host;
        RunLauncher(id, host, context);
        ASSERT_EQ(host.opened, 1);
        // If several visible viewers exist, the last one found is taken. The previous iteration
        // deletes its viewer so that only this launcher's viewer can match.
        QPointer<TForm_showoa> viewer;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* oa = qobject_cast<TForm_showoa*>(w); oa && oa->isVisible())
                viewer = oa;
        ASSERT_TRUE(viewer);
        bool loaded = false;
        // loaded stays true once any load reports success, even if a later load fails.
        QObject::connect(viewer->Browser(), &QWebEngineView::loadFinished, viewer,
                         [&loaded](bool ok) { loaded = loaded || ok; });
        EXPECT_TRUE(clienttest::WaitFor([&] { return loaded; }, 60000));
        viewer->close();
        // Deleting now rather than relying on close, then processing events, keeps this viewer out
        // of the next launcher's search.
        delete viewer.data();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    // Ties to the file's premise: the program's own engine start must turn the sandbox off exactly
    // when running as root.
    EXPECT_EQ(webengine::SandboxOff(), ::geteuid() == 0);
    const QList<THttpStub::TRequest> requests = stub.Requests();
    // Matches by prefix because the launcher may append a query string to the page path.
    const auto asked = [&](const QByteArray& path) {
        for (const THttpStub::TRequest& r : requests)
            if (r.Path.startsWith(path))
                return true;
        return false;
    };
    for (const char* page : {"/oa/oa.asp", "/oa/worklog.asp", "/oa/tq_cx.asp", "/oa/gj_cx.asp",
                             "/oa/hc_cx.asp", "/oa/hb_cx.asp", "/oa/sj_cx.asp"})
        EXPECT_TRUE(asked(page)) << page;
}

// Without an office address the lookups cannot open: the user is told why, nothing ends.
TEST_F(WebLaunchers, APageWithoutAnAddressSaysWhy)
{
    // With the office address cleared, the lookup launcher must report why instead of opening a
    // viewer.
    client->OaUrl.clear();
    TPageHost host;
    RunLauncher(QStringLiteral("Action_tools6Execute"), host, TLauncherContext::Current());
    ASSERT_EQ(messages.size(), 1);
    // Exactly one message box, and its text starts with the program's "cannot open page" wording.
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("无法打开页面："))) << messages[0].toStdString();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TForm_showoa*>(w) && w->isVisible());

    // TForm_web refuses a javascript address: LoadPage returns false and the reason goes to the
    // status text.
    TForm_web web;
    EXPECT_FALSE(web.LoadPage(QStringLiteral("javascript:alert(1)")));
    EXPECT_TRUE(web.StatusText().startsWith(QStringLiteral("无法打开页面：")))
        << web.StatusText().toStdString();
}

#endif

} // namespace
