// The standalone program with the demo company file, and the control commands it offers.
#include "tests/support/DemoWebSite.h"
#include "tests/support/testserver/TestCommServer.h"
#include "tests/support/testserver/TsControl.h"
#include "tests/support/testserver/TsRawClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

QString binDir()
{
    // The directory holding the built server and its company file comes from the TAVIMO_BIN_DIR
    // macro, which the build must define.
    return QStringLiteral(TAVIMO_BIN_DIR);
}

} // namespace

TEST(TestServerProgram, DemoCompanyFileEqualsTheBuiltInOneAndRoundTrips)
{
    // An empty directory would turn every path below into one relative to the working directory.
    ASSERT_FALSE(binDir().isEmpty());
    QString error;
    auto file =
        CompanyData::fromJsonFile(QDir(binDir()).filePath(QStringLiteral("demo-company.json")), &error);
    ASSERT_TRUE(file) << error.toStdString();
    // Comparing serialised JSON shows that the file and DemoCompany() hold the same data and that
    // writing it back reproduces it.
    EXPECT_EQ(file->toJson(), DemoCompany().toJson());
    Company& c = file->companies[0];
    EXPECT_GE(c.accounts.size(), 13);
    EXPECT_GE(c.departments.size(), 3);
    // The lookup is given "DEMO" in upper case, so account names match regardless of case.
    EXPECT_EQ(c.findAccount(QStringLiteral("DEMO"))->password, QStringLiteral("123456"));
    int rooms = 0, chats = 0;
    // Type 0 counts as a room and every other type as a chat.
    for (const Meeting& m : c.meetings)
        (m.type == 0 ? rooms : chats)++;
    EXPECT_EQ(rooms, 2);
    EXPECT_EQ(chats, 1);
    EXPECT_EQ(c.votes.size(), 1);

    // A top-level array is not a company document, so parsing fails.
    EXPECT_FALSE(CompanyData::fromJson("[1,2]", &error));
    // Two accounts with the same id make the document invalid.
    EXPECT_FALSE(CompanyData::fromJson(R"({"companies":[{"accounts":[{"id":1},{"id":1}]}]})", &error));
}

// The demo company's web addresses (OA pages and the meeting entry built on them, 意见反馈, the
// update list) name the web site the demo runs beside its meeting service; the site answers
// each with a Chinese page and serves the update folder, nothing outside it.
TEST(TestServerProgram, TheDemoAddressesNameTheSiteTheDemoRuns)
{
    const CompanyData demo = DemoCompany();
    QString meetingService;
    // 视频参数 holds comma-separated key=value pairs; the first pair's value is a URL, and its
    // authority (host and port) is what every other address must match.
    for (const auto& [key, value] : demo.companies[0].parameters)
        if (key == QStringLiteral("视频参数"))
            meetingService = QUrl(value.section(u',', 0, 0).section(u'=', 1)).authority();
    ASSERT_FALSE(meetingService.isEmpty());
    for (const QString& address :
         {demo.settings.oaUrl, demo.settings.sms800, demo.settings.updateUrl, demo.settings.imUpdateUrl})
        EXPECT_EQ(QUrl(address).authority(), meetingService) << address.toStdString();

    // The update folder is a temporary directory with a known list file, so the served body can be
    // compared byte for byte.
    QTemporaryDir updates;
    QFile list(updates.filePath(QStringLiteral("files.ini")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("[list]\nCount=0\n");
    list.close();
    // Passes only the path and query of an address to DemoWebPage, the way a web server receives
    // them, without opening a socket.
    const auto get = [&](const QString& address) {
        THttpStub::TRequest request;
        request.Method = "GET";
        request.Path = QUrl(address).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        return DemoWebPage(request, updates.path());
    };
    // RealName is percent-encoded; the page must show it decoded, which the check for 张三 below
    // confirms.
    const QString join =
        demo.settings.oaUrl +
        QStringLiteral("joinmeeting.asp?ConfID=880001&UserID=8001&RealName=%E5%BC%A0%E4%B8%89");
    for (const QString& page :
         {join, demo.settings.sms800, demo.settings.oaUrl + QStringLiteral("oa.asp?")}) {
        const THttpStub::TAnswer answer = get(page);
        EXPECT_EQ(answer.Status, 200) << page.toStdString();
        EXPECT_TRUE(answer.ContentType.startsWith("text/html")) << page.toStdString();
        EXPECT_TRUE(answer.Body.contains("zh-CN")) << page.toStdString();
    }
    EXPECT_TRUE(QString::fromUtf8(get(join).Body).contains(QStringLiteral("880001")));
    EXPECT_TRUE(QString::fromUtf8(get(join).Body).contains(QStringLiteral("张三")));
    const THttpStub::TAnswer file = get(demo.settings.updateUrl);
    EXPECT_EQ(file.Status, 200);
    EXPECT_EQ(file.Body, QByteArray("[list]\nCount=0\n"));
    // A path that climbs out of the update folder is answered with 404, just like a missing file.
    EXPECT_EQ(get(demo.settings.oaUrl + QStringLiteral("update/../../etc/passwd")).Status, 404);
    EXPECT_EQ(get(demo.settings.oaUrl + QStringLiteral("update/missing.txt")).Status, 404);
}

TEST(TestServerProgram, RunsWithTheDemoCompanyAndAnswersALoginAndItsControlPort)
{
    QProcess proc;
    // Port 0 for both listeners lets the system choose free ports; the program reports them on its
    // first output line.
    proc.setProgram(QDir(binDir()).filePath(QStringLiteral("tavimo-testserver")));
    proc.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--company"),
                       QDir(binDir()).filePath(QStringLiteral("demo-company.json")),
                       QStringLiteral("--control"), QStringLiteral("0")});
    proc.start();
    ASSERT_TRUE(proc.waitForStarted(30000));
    QElapsedTimer waited; // a busy machine takes seconds to start the server
    waited.start();
    // Waits up to 30 s in 200 ms steps for that line and stops early if the process exits.
    while (!proc.canReadLine() && waited.elapsed() < 30000 && proc.state() == QProcess::Running)
        proc.waitForReadyRead(200);
    ASSERT_TRUE(proc.canReadLine());
    const QString first = QString::fromUtf8(proc.readLine()).trimmed();
    // "tavimo-testserver listening on 127.0.0.1:PORT control 127.0.0.1:PORT"
    const QStringList parts = first.split(QLatin1Char(' '));
    // Split on spaces the line has six words; words 3 and 5 hold the addresses, and the port is
    // the text after the last ':'.
    ASSERT_EQ(parts.size(), 6) << first.toStdString();
    const quint16 port = quint16(parts[3].section(QLatin1Char(':'), -1).toUInt());
    const quint16 controlPort = quint16(parts[5].section(QLatin1Char(':'), -1).toUInt());
    ASSERT_NE(port, 0);
    ASSERT_NE(controlPort, 0);

    RawClient c;
    ASSERT_TRUE(c.connectTo(port));
    auto r = c.login(QStringLiteral("demo"), QStringLiteral("123456"), QStringLiteral("8001"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->field(QStringLiteral("状态")), QStringLiteral("0"));
    EXPECT_EQ(r->field(QStringLiteral("用户编号")), QStringLiteral("10000001"));
    // Request 31 marks the session ready, and pushes are delivered only after that.
    ASSERT_TRUE(c.request(31));

    QTcpSocket control;
    control.connectToHost(QStringLiteral("127.0.0.1"), controlPort);
    ASSERT_TRUE(control.waitForConnected(2000));
    // Sends one command line and collects the answer until it ends with "ok\n" or contains
    // "error:", giving up after 2 s without data.
    auto ask = [&](const QByteArray& line) {
        control.write(line + "\n");
        QString answer;
        while (!answer.endsWith(QLatin1String("ok\n")) && !answer.contains(QLatin1String("error:"))) {
            if (!control.waitForReadyRead(2000))
                break;
            answer += QString::fromUtf8(control.readAll());
        }
        return answer;
    };
    // The session list shows the user number and account name as space-separated words.
    EXPECT_TRUE(ask("sessions").contains(QStringLiteral(" 10000001 demo ")));
    // The chat reaches the signed-in session as a type-29 push whose text is base64 in 扩展内容.
    EXPECT_TRUE(ask("chat 10000002 10000001 你好").startsWith(QStringLiteral("sent seq")));
    auto p = c.nextPush(29, 2000);
    ASSERT_TRUE(p);
    EXPECT_EQ(codec::unbase64Text(p->field(QStringLiteral("扩展内容"))), QStringLiteral("你好"));
    EXPECT_TRUE(ask("frobnicate").contains(QStringLiteral("error:")));
    // shutdown answers only "ok" and then the process exits with code 0.
    EXPECT_EQ(ask("shutdown"), QStringLiteral("ok\n"));
    EXPECT_TRUE(proc.waitForFinished(3000));
    EXPECT_EQ(proc.exitCode(), 0);
}

TEST(TestServerProgram, ControlCommandsDriveTheServer)
{
    // executeControl runs the same commands in-process, without the control socket, and returns
    // the answer text.
    TestCommServer srv(DemoCompany());
    ASSERT_TRUE(srv.start());
    EXPECT_TRUE(executeControl(srv, QStringLiteral("help")).endsWith(QStringLiteral("ok")));
    // The first login below gets status 2 from this command; the second is normal again, so the
    // script lasts one login.
    EXPECT_EQ(executeControl(srv, QStringLiteral("login demo 2 x 1")), QStringLiteral("ok"));
    // The next reply to request 5 is dropped, so request(5) below waits 200 ms in vain.
    EXPECT_EQ(executeControl(srv, QStringLiteral("reply 5 drop")), QStringLiteral("ok"));
    EXPECT_EQ(executeControl(srv, QStringLiteral("policy resend 50 1")), QStringLiteral("ok"));
    // demo has no session yet, so the kick is an error.
    EXPECT_TRUE(executeControl(srv, QStringLiteral("kick 10000001")).startsWith(QStringLiteral("error:")));
    EXPECT_TRUE(executeControl(srv, QStringLiteral("reply x drop")).startsWith(QStringLiteral("error:")));
    // The policy command set the resend interval to 50 ms.
    EXPECT_EQ(srv.policy().resendIntervalMs, 50);

    RawClient c;
    ASSERT_TRUE(c.connectTo(srv.port()));
    EXPECT_EQ(c.login(QStringLiteral("demo"), QStringLiteral("123456"), QStringLiteral("8001"))
                  ->field(QStringLiteral("状态")),
              QStringLiteral("2"));
    EXPECT_EQ(c.login(QStringLiteral("demo"), QStringLiteral("123456"), QStringLiteral("8001"))
                  ->field(QStringLiteral("状态")),
              QStringLiteral("0"));
    EXPECT_FALSE(c.request(5, {}, false, 200));
    EXPECT_TRUE(executeControl(srv, QStringLiteral("push 10000001 29 <root><消息类型>241</消息类型></root>"))
                    .startsWith(QStringLiteral("sent seq")));
    auto p = c.nextPush(29, 2000);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->text, QStringLiteral("<root><消息类型>241</消息类型></root>"));
    // A customer's reply: type 255 with the number.
    EXPECT_TRUE(executeControl(srv, QStringLiteral("sms 10000001 13812345678 收到 谢谢"))
                    .startsWith(QStringLiteral("sent seq")));
    p = c.nextPush(29, 2000);
    ASSERT_TRUE(p);
    // The push carries type 255 and the text, with the number in base64.
    EXPECT_TRUE(p->text.contains(QStringLiteral("255"))) << p->text.toStdString();
    EXPECT_TRUE(p->text.contains(QStringLiteral("收到 谢谢"))) << p->text.toStdString();
    EXPECT_TRUE(p->text.contains(QString::fromLatin1(QByteArray("13812345678").toBase64())))
        << p->text.toStdString();
    // An sms with no text is an error.
    EXPECT_TRUE(
        executeControl(srv, QStringLiteral("sms 10000001 13812345678")).startsWith(QStringLiteral("error:")));
    EXPECT_TRUE(executeControl(srv, QStringLiteral("events 0")).contains(QStringLiteral("LoggedIn")));
    // cut with reset closes the user's link from the server side.
    EXPECT_EQ(executeControl(srv, QStringLiteral("cut 10000001 reset")), QStringLiteral("ok"));
    EXPECT_TRUE(c.waitClosed(2000));
}
