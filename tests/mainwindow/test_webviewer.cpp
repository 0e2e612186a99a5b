// The office-assistant viewer signs in with a form POST to a loopback HTTP server and the
// next request carries the cookie it set; lookup pages are plain requests; the web viewer
// shows text files as text.
#include "mainwindow/w_web.h"
#include "mainwindow/w_web_showoa.h"
#include "platform/Gbk.h"
#include "platform/WindowRegistry.h"
#include "tests/support/HttpStub.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <optional>

#if TAVIMO_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

namespace {

// The embedded browser needs shared GL contexts before the application object exists, and
// its sandbox cannot run as root.
[[maybe_unused]] const bool kBrowserPrepared = [] {
    // Runs while static objects are initialised, before the test's main creates the application
    // object, because this attribute must be set before that object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // The sandbox and GPU switches are appended to any flags already in the environment rather
    // than replacing them.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --no-sandbox --disable-gpu");
    return true;
}();

TEST(OfficePages, SignInBodyEncodesEachValueAsAForm)
{
    // Each value is percent-encoded on its own. The password's '&', '=' and '%' become %26, %3D
    // and %25, so they cannot split the form. The non-ASCII company code becomes two escaped
    // bytes, not UTF-8's three.
    EXPECT_EQ(
        officepages::SignInBody(QStringLiteral("中"), QStringLiteral("zhang"), QStringLiteral("a&b=c%")),
        QByteArray("entcode=%D6%D0&username=zhang&password=a%26b%3Dc%25"));
    // Matching is exact and case-sensitive, and the trailing '?' is required: "OA.asp?" and
    // "oa.asp" are both rejected.
    EXPECT_TRUE(officepages::IsSignInPage(QStringLiteral("oa.asp?")));
    EXPECT_TRUE(officepages::IsSignInPage(QStringLiteral("worklog.asp?")));
    EXPECT_FALSE(officepages::IsSignInPage(QStringLiteral("OA.asp?")));
    EXPECT_FALSE(officepages::IsSignInPage(QStringLiteral("oa.asp")));
}

TEST(WebViewer, TextFilesByName)
{
    struct Case {
        const char* path;
        bool text;
    };
    // The .txt match ignores case. A name that is only ".txt" does not count, "a.txt.html" does,
    // and a web URL never does.
    const Case cases[] = {
        {"/x/readme.txt", true}, {"/x/README.TXT", true}, {".txt", false},
        {"a.txt.html", true},    {"http://h/p", false},   {"/x/notes.tx", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(webviewer::IsTextFile(QString::fromUtf8(c.path)), c.text) << c.path;
    // The status text is placed inside the fixed loading sentence.
    EXPECT_EQ(webviewer::LoadingText(QStringLiteral("完成")),
              QStringLiteral("正在加载数据(完成). 请稍候..."));
}

TEST(WebViewer, TextFileIsShownInTheTextBox)
{
    QTemporaryDir dir;
    // An upper-case extension, so the case-insensitive match is exercised through LoadPage as
    // well.
    const QString path = dir.filePath(QStringLiteral("NOTES.TXT"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("line one\nline two\n");
    f.close();
    TForm_web web;
    ASSERT_TRUE(web.LoadPage(path));
    EXPECT_EQ(web.TextBox()->toPlainText(), QStringLiteral("line one\nline two\n"));
    EXPECT_FALSE(web.TextBox()->isHidden());
    // A text file is shown without creating a browser at all.
    EXPECT_EQ(web.Browser(), nullptr);
    // A missing text file makes LoadPage return false.
    EXPECT_FALSE(web.LoadPage(dir.filePath(QStringLiteral("missing.txt"))));
    web.SetStatus(QStringLiteral("下载完毕"));
    EXPECT_EQ(web.StatusText(), QStringLiteral("下载完毕"));
    // SetStatus updates both the status text and the loading panel's sentence.
    EXPECT_EQ(web.LoadingPanelText(), QStringLiteral("正在加载数据(下载完毕). 请稍候..."));
}

#if TAVIMO_HAVE_WEBENGINE

// Each test installs its own window registry, so a viewer's self-registration and removal can be
// checked.
class OfficeViewerTest : public ::testing::Test {
protected:
    TWindowRegistry registry;
    THttpStub stub;
    void SetUp() override
    {
        SetOpenWindowsRegistry(&registry);
        ASSERT_TRUE(stub.Listen());
    }
    void TearDown() override { SetOpenWindowsRegistry(nullptr); }
};

TEST_F(OfficeViewerTest, SignInPostThenCookieOnTheNextRequest)
{
    // A POST gets a session cookie and a page that references /oa/next.png. Every other request is
    // answered as an image with no body. The browser's request for next.png then shows whether the
    // cookie was kept.
    stub.SetHandler([](const THttpStub::TRequest& request) {
        THttpStub::TAnswer answer;
        answer.ContentType = "text/html";
        if (request.Method == "POST") {
            answer.Headers = {{"Set-Cookie", "sid=abc123; Path=/"}};
            answer.Body = "<html><body>ok<img src=\"/oa/next.png\"></body></html>";
        } else {
            answer.ContentType = "image/png";
        }
        return answer;
    });
    auto* viewer = new TForm_showoa;
    viewer->OaUrl = stub.Url(QStringLiteral("/oa/"));
    viewer->CompanyCode = QStringLiteral("中");
    viewer->UserName = QStringLiteral("zhang");
    viewer->Password = QStringLiteral("p&w=1");
    viewer->Page = QStringLiteral("oa.asp?");
    viewer->show();
    // Showing the viewer registers it under the office viewer's fixed name.
    EXPECT_EQ(registry.Find(officepages::RegistryName), HandleOf(viewer));

    // Wait for the page's image (the browser may ask for other things as well).
    const auto findPath = [&](const QByteArray& path) -> std::optional<THttpStub::TRequest> {
        for (const THttpStub::TRequest& r : stub.Requests())
            if (r.Path == path)
                return r;
        return std::nullopt;
    };
    QDeadlineTimer deadline(30000);
    // Each round waits for one more request than already recorded, bounded by the time left and by
    // at least 1 ms. It stops once next.png appears or 30 s pass.
    while (!findPath("/oa/next.png") && !deadline.hasExpired())
        stub.WaitForRequests(stub.RequestCount() + 1, int(std::max<qint64>(1, deadline.remainingTime())));
    const QList<THttpStub::TRequest> requests = stub.Requests();
    ASSERT_FALSE(requests.isEmpty());
    // The sign-in POST must be the viewer's first request, before anything the page itself loads.
    const THttpStub::TRequest& post = requests[0];
    EXPECT_EQ(post.Method, QByteArray("POST"));
    EXPECT_TRUE(post.Path.startsWith("/oa/oa.asp")) << post.Path.toStdString();
    EXPECT_EQ(post.Header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(post.Body, QByteArray("entcode=%D6%D0&username=zhang&password=p%26w%3D1"));
    // A sign-in page is captioned with the office assistant's title.
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("办公助理"));
    const std::optional<THttpStub::TRequest> image = findPath("/oa/next.png");
    ASSERT_TRUE(image.has_value());
    const THttpStub::TRequest& next = *image;
    // The cookie set by the POST's answer has to come back on the following request.
    EXPECT_TRUE(next.Header("Cookie").contains("sid=abc123")) << next.Header("Cookie").toStdString();

    viewer->close();
    // Processing events lets the close finish, which removes the viewer's registry entry.
    QCoreApplication::processEvents();
    EXPECT_FALSE(registry.Contains(officepages::RegistryName));
}

TEST_F(OfficeViewerTest, LookupPageIsAPlainRequestCaptionedBrowse)
{
    // A lookup page is a full URL in Page, with no office base, user or password.
    stub.Answer("/tq_cx.asp", THttpStub::TAnswer{200, "text/html", "<html>weather</html>"});
    auto* viewer = new TForm_showoa;
    viewer->Page = stub.Url(QStringLiteral("/tq_cx.asp"));
    viewer->show();
    ASSERT_TRUE(stub.WaitForRequests(1, 30000));
    // Lookup pages are fetched with a plain GET, not the sign-in POST.
    EXPECT_EQ(stub.Requests()[0].Method, QByteArray("GET"));
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("浏览"));
    // The lookup viewer's height is fixed at 400.
    EXPECT_EQ(viewer->height(), 400);
    viewer->close();
    QCoreApplication::processEvents();
    // Closing a viewer whose caption changed still removes its own entry.
    EXPECT_FALSE(registry.Contains(officepages::RegistryName));
}

// A page that cannot be reached shows a page of the program's own in Chinese naming the
// address, not the engine's English one; Alt+F4 closes the window also while the page has
// the keyboard.
TEST_F(OfficeViewerTest, AnUnreachablePageSaysSoInChineseAndAltF4Closes)
{
    quint16 dead = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        dead = probe.serverPort();
    }
    const QString address = QStringLiteral("http://127.0.0.1:%1/tq_cx.asp").arg(dead);
    auto* viewer = new TForm_showoa;
    viewer->Page = address;
    viewer->show();
    QWebEngineView* view = viewer->findChild<QWebEngineView*>();
    ASSERT_NE(view, nullptr);
    QString text;
    QDeadlineTimer deadline(30000);
    // toPlainText answers through a callback, so the loop asks again every 100 ms until the
    // program's Chinese error text appears or 30 s pass.
    while (!text.contains(QStringLiteral("无法打开页面")) && !deadline.hasExpired()) {
        view->page()->toPlainText([&text](const QString& t) { text = t; });
        QTest::qWait(100);
    }
    EXPECT_TRUE(text.contains(QStringLiteral("无法打开页面"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("127.0.0.1"))) << text.toStdString();
    // The text must not contain the English word "reached", which shows the engine's own error
    // page was replaced.
    EXPECT_FALSE(text.contains(QStringLiteral("reached"))) << text.toStdString();
    // The view still reports the requested address, not an address of the error page.
    EXPECT_EQ(view->url(), QUrl(address));

    // Alt+F4 may delete the viewer, so it is watched through a QPointer.
    QPointer<TForm_showoa> alive(viewer);
    viewer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
    // The engine takes keys through its focus proxy when it has one, so Alt+F4 is sent where the
    // page holds the keyboard.
    QWidget* keyboard = view->focusProxy() ? view->focusProxy() : view;
    keyboard->setFocus();
    QTest::keyClick(keyboard, Qt::Key_F4, Qt::AltModifier);
    QCoreApplication::processEvents();
    // Either the viewer is deleted or it is no longer visible.
    EXPECT_TRUE(!alive || !alive->isVisible());
}

#endif

} // namespace
