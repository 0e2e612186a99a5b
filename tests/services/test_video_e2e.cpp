// Video meetings end to end: the running main window against the test communication server
// and the conferencing service played by the test stub.
#include "core/DataModule.h"
#include "core/U_BaseClass.h"
#include "core/VideoMeetings.h"
#include "core/u_XMLPost.h"
#include "mainwindow/uUCGroupBar.h"
#include "mainwindow/w_main.h"
#include "platform/Clock.h"
#include "services/video/VideoServices.h"
#include "services/video/w_RunVideoMeeting.h"
#include "services/video/w_createvideomeeting.h"
#include "services/video/w_videomeetinglist.h"
#include "tests/support/MeetingServiceStub.h"
#include "tests/support/client/DesktopOpens.h"
#include "tests/support/client/LogTail.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"
#include "tests/support/testserver/TsRawClient.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <algorithm>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

using clienttest::OpenWindow;

// The demo company with its conferencing service at the stub.
CompanyData CompanyWith(const TMeetingServiceStub& service)
{
    CompanyData data = DemoCompany();
    for (auto& [key, value] : data.companies[0].parameters)
        if (key == QStringLiteral("视频参数"))
            value = QStringLiteral("server=%1,sitename=8001,username=tavimo,password=demo,account=TAVIMO,"
                                   "ticket=demo,email=m@x,videomeetinglimit=10")
                        .arg(service.Url());
    return data;
}

std::unique_ptr<RawClient> SignInRaw(TestCommServer& server, const QString& account)
{
    auto c = std::make_unique<RawClient>();
    EXPECT_TRUE(c->connectTo(server.port()));
    EXPECT_TRUE(c->login(account, QStringLiteral("123456"), QStringLiteral("8001")));
    EXPECT_TRUE(c->request(31));
    c->pump(50);
    c->pushes.clear();
    return c;
}

// The next push of this code to a raw client, read while this thread's events run (the
// client under test answers on this thread).
std::optional<Frame> NextPush(RawClient& raw, int code)
{
    const bool arrived = clienttest::WaitFor([&] {
        raw.pump(10);
        return std::any_of(raw.pushes.begin(), raw.pushes.end(),
                           [&](const Frame& f) { return f.code() == code; });
    });
    return arrived ? raw.nextPush(code, 0) : std::nullopt;
}

std::optional<VideoMeeting> ServerMeeting(const TestCommServer& server, const QString& id)
{
    const auto state = server.snapshot(); // kept: a range over a temporary's member ends with it
    for (const VideoMeeting& m : state.companies[0].videoMeetings)
        if (m.id == id)
            return m;
    return std::nullopt;
}

struct VideoEndToEnd : ::testing::Test {
    void SetUp() override
    {
        // The program log is made in a folder that outlives every test's own (TLogTail).
        clienttest::UsePrivateLog();
        AppLog();
        SetAppClock(&clock);
        // The service keeps the client's time, as a real one keeps the same day.
        service.SetClock([this] { return clock.now(); });
        ASSERT_TRUE(service.Listen());
    }
    // Records the addresses handed to the browser instead of opening them.
    void RecordBrowser() { desktop = std::make_unique<clienttest::TDesktopOpens>(); }
    const QList<QUrl>& Opened() const { return desktop->Opened; }
    // A meeting hosted by 张三 (10000001) at 10:00 with 李四 and 王五 invited, pushed to 李四;
    // the service made it with this status.
    VideoMeeting PushHostedMeeting(TestCommServer& server, const QString& id, const QString& subject,
                                   int minutes, int status = 1)
    {
        TMeetingServiceStub::TMeeting hosted;
        hosted.ConfId = id;
        hosted.Subject = subject;
        hosted.Start = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
        hosted.Minutes = minutes;
        hosted.Status = status;
        service.AddMeeting(hosted);
        const VideoMeeting meeting{hosted.ConfId, hosted.Subject, 10000001, {10000001, 10000002, 10000003}};
        server.pushVideoMeetingChange(10000002, meeting, 0);
        return meeting;
    }
    // 张三 signed in against the server, with the conferencing service ready.
    static bool SignInDemo(TestCommServer& server, clienttest::TMainSession& session)
    {
        return server.start() && session.SignIn(QStringLiteral("demo"), server.port()) &&
               clienttest::WaitFor([] { return CurrentAccount().Client->VideoMeetingOk; });
    }
    // The window of a new meeting "周会" with 李四, opened as the chat windows open it.
    static TForm_createvideomeeting* NewMeetingWindow(clienttest::TMainSession& session)
    {
        TTalkMemberList members;
        members.AddMember(QStringLiteral("10000002"));
        auto* create =
            qobject_cast<TForm_createvideomeeting*>(OpenNewVideoMeeting(session.form.get(), members));
        if (create)
            create->spSkinEdit1->setText(QStringLiteral("周会"));
        return create;
    }
    void TearDown() override
    {
        SetXmlHttpPostTimeout(0);
        SetAppClock(nullptr);
    }

    TManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(9, 0))};
    TMeetingServiceStub service;
    std::unique_ptr<clienttest::TDesktopOpens> desktop;
};

} // namespace

TEST_F(VideoEndToEnd, CreateFromTheColleagueMenuListInviteAndDelete)
{
    TestCommServer server{CompanyWith(service)};
    ASSERT_TRUE(server.start());
    std::unique_ptr<RawClient> lisi = SignInRaw(server, QStringLiteral("lisi"));
    {
        clienttest::TMainSession session;
        ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port())) << server.dump().toStdString();
        ASSERT_TRUE(clienttest::WaitFor([] { return CurrentAccount().Client->VideoMeetingOk; }));

        // 张三 picks 李四 and 王五 and chooses "在线会议" of the colleague menu.
        TUCGroupBar* bar = session.form->Bars.ColleagueBar;
        bar->ClearSelection();
        for (const char* id : {"10000002", "10000003"})
            bar->SelectNode(bar->FindMemberNode(QString::fromLatin1(id)), true);
        auto* menu = session.form->findChild<QMenu*>(QStringLiteral("PopupMenu10"));
        ASSERT_NE(menu, nullptr);
        menu->findChild<QAction*>(QStringLiteral("N45"))->trigger();
        TForm_createvideomeeting* create = OpenWindow<TForm_createvideomeeting>();
        ASSERT_NE(create, nullptr) << session.messages.join(u'|').toStdString();
        EXPECT_EQ(create->Members().Ids(), (QStringList{"10000002", "10000003"}));
        EXPECT_EQ(create->AtTime->time(), QTime(9, 10));
        EXPECT_EQ(create->DateTimePicker2->time(), QTime(9, 40));

        const QString subject = QStringLiteral("周会 <A&B>");
        create->spSkinEdit1->setText(subject);
        create->spSkinCheckRadioBox1->setChecked(true);
        create->Button3->click();
        EXPECT_TRUE(create->Waiting()); // the click returned before the service answered
        ASSERT_TRUE(clienttest::WaitFor([] { return OpenWindow<TForm_createvideomeeting>() == nullptr; }))
            << session.messages.join(u'|').toStdString();
        EXPECT_TRUE(session.messages.isEmpty()) << session.messages.join(u'|').toStdString();

        // The service saw the request with the values escaped.
        const QList<TMeetingServiceStub::TCall> creates = service.CallsOf(QStringLiteral("createMeeting"));
        ASSERT_EQ(creates.size(), 1);
        EXPECT_TRUE(
            creates[0].Raw.contains(QStringLiteral("<subject>周会 &lt;A&amp;B&gt;</subject>").toUtf8()));
        EXPECT_EQ(creates[0].Body.value("subject"), subject);
        EXPECT_EQ(creates[0].Body.value("startDate"), QStringLiteral("2026-12-14T09:10:00"));
        EXPECT_EQ(creates[0].Body.value("duringTime"), QStringLiteral("30"));
        EXPECT_NE(creates[0].Body.value("passwd"), QStringLiteral("907150"));
        ASSERT_EQ(service.Meetings().size(), 1);
        const QString confId = service.Meetings().first().ConfId;

        // The communication server keeps the meeting with its members.
        ASSERT_TRUE(clienttest::WaitFor([&] { return ServerMeeting(server, confId).has_value(); }))
            << server.dump().toStdString();
        EXPECT_EQ(ServerMeeting(server, confId)->members, (QList<qint64>{10000001, 10000002, 10000003}));
        // 李四's client is told.
        const std::optional<Frame> invitation = NextPush(*lisi, 26);
        ASSERT_TRUE(invitation) << server.dump().toStdString();
        EXPECT_EQ(invitation->field(QStringLiteral("会议类型")), QStringLiteral("2"));
        EXPECT_EQ(invitation->field(QStringLiteral("命令类型")), QStringLiteral("0"));
        EXPECT_EQ(invitation->field(QStringLiteral("会议名称")), confId);
        // The SMS invitation went through the SMS pipeline.
        ASSERT_TRUE(clienttest::WaitFor([&] { return !server.massSends().isEmpty(); }));
        const MassSend sms = server.massSends().first();
        EXPECT_EQ(sms.kind, 101);
        ASSERT_EQ(sms.items.size(), 1);
        EXPECT_FALSE(sms.items[0].parse);
        EXPECT_EQ(sms.items[0].numbers, (QStringList{"13810000002", "13810000003"}));
        EXPECT_EQ(sms.items[0].content,
                  QStringLiteral("主持人：张三邀请您参加26-12-14 09:10会议，会议主题：") + subject);

        // The list shows it, hosted by the user, once the members came from the server.
        auto* mainMenu = session.form->findChild<QMenu*>(QStringLiteral("PopupMainMenu"));
        ASSERT_NE(mainMenu, nullptr);
        QAction* online = nullptr;
        for (QAction* a : mainMenu->actions())
            if (a->text() == u"在线会议")
                online = a;
        ASSERT_NE(online, nullptr);
        online->trigger();
        TForm_videomeetinglist* list = OpenWindow<TForm_videomeetinglist>();
        ASSERT_NE(list, nullptr) << session.messages.join(u'|').toStdString();
        QTreeWidgetItem* row = nullptr;
        ASSERT_TRUE(clienttest::WaitFor([&] {
            row = list->spSkinListView1->topLevelItemCount() == 1 ? list->spSkinListView1->topLevelItem(0)
                                                                  : nullptr;
            return row && row->text(1) == u"张三"; // the user's name, not his account "demo"
        })) << server.dump().toStdString();
        EXPECT_EQ(row->text(0), subject);
        EXPECT_EQ(row->text(2), QStringLiteral("26-12-14  09:10"));
        EXPECT_EQ(row->text(3), QStringLiteral("未召开"));
        row->setSelected(true);
        EXPECT_TRUE(list->spSkinButton4->isEnabled());
        EXPECT_FALSE(list->spSkinButton7->isEnabled());

        // Delete: the service, the server and 李四 lose it; the row goes.
        lisi->pushes.clear();
        session.questionAnswer = mrYes;
        list->spSkinButton4->click();
        ASSERT_TRUE(clienttest::WaitFor([&] { return service.Meetings().isEmpty(); }));
        ASSERT_TRUE(clienttest::WaitFor([&] { return !ServerMeeting(server, confId).has_value(); }))
            << server.dump().toStdString();
        const std::optional<Frame> removal = NextPush(*lisi, 26);
        ASSERT_TRUE(removal) << server.dump().toStdString();
        EXPECT_EQ(removal->field(QStringLiteral("命令类型")), QStringLiteral("2"));
        EXPECT_EQ(removal->field(QStringLiteral("会议名称")), confId);
        ASSERT_TRUE(clienttest::WaitFor([&] { return list->spSkinListView1->topLevelItemCount() == 0; }));
        EXPECT_TRUE(session.messages.contains(QStringLiteral("是否真的删除会议") + subject + u'?'));
        session.SignOut();
    }
}

TEST_F(VideoEndToEnd, TheInvitedColleagueGetsThePromptAndLosesTheDeletedMeeting)
{
    TestCommServer server{CompanyWith(service)};
    ASSERT_TRUE(server.start());
    clienttest::TMainSession session;
    ASSERT_TRUE(session.SignIn(QStringLiteral("lisi"), server.port())) << server.dump().toStdString();
    RecordBrowser();

    const QString confId = QStringLiteral("880042");
    const VideoMeeting meeting = PushHostedMeeting(server, confId, QStringLiteral("项目评审"), 45);

    TForm_RunVideoMeeting* prompt = nullptr;
    ASSERT_TRUE(clienttest::WaitFor([&] {
        return (prompt = OpenWindow<TForm_RunVideoMeeting>()) != nullptr;
    })) << server.dump().toStdString();
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("进入视频会议"));
    EXPECT_EQ(prompt->s_Content->text(), QStringLiteral("视频会议 项目评审由张三主持"));
    EXPECT_EQ(prompt->Button2->text(), QStringLiteral("立即进入"));
    const std::optional<TVideoMeetingItem> item = CurrentAccount().Client->MeetingThread->Find(confId);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->Members.startsWith(QStringLiteral("10000001,")));
    EXPECT_TRUE(CurrentAccount().Client->MeetingThread->OpenedIds().contains(confId));
    prompt->Button2->click();
    ASSERT_EQ(Opened().size(), 1);
    EXPECT_TRUE(Opened()[0].toString().contains(
        QStringLiteral("joinmeeting.asp?ConfID=880042&UserID=8001&RealName=")));
    EXPECT_EQ(OpenWindow<TForm_RunVideoMeeting>(), nullptr);

    // The same invitation again opens no second prompt; the host's deletion removes it.
    server.pushVideoMeetingChange(10000002, meeting, 0);
    server.pushVideoMeetingChange(10000002, meeting, 2);
    ASSERT_TRUE(clienttest::WaitFor([&] { return !CurrentAccount().Client->MeetingThread->Find(confId); }));
    EXPECT_EQ(OpenWindow<TForm_RunVideoMeeting>(), nullptr);
    session.SignOut();
}

// A meeting the service made "not yet held" starts when the service's clock reaches its
// start: the invited colleague's 视频会议列表, opened again, shows it held and lets him join.
TEST_F(VideoEndToEnd, TheInvitedColleagueJoinsFromTheListOnceTheMeetingStarts)
{
    TestCommServer server{CompanyWith(service)};
    ASSERT_TRUE(server.start());
    clienttest::TMainSession session;
    ASSERT_TRUE(session.SignIn(QStringLiteral("lisi"), server.port())) << server.dump().toStdString();
    RecordBrowser();
    const QString confId = QStringLiteral("880045");
    PushHostedMeeting(server, confId, QStringLiteral("项目评审"), 45, 0);
    const std::shared_ptr<TVideoMeetings> meetings = CurrentAccount().Client->MeetingThread;
    ASSERT_TRUE(clienttest::WaitFor(
        [&] { return meetings->Find(confId) && !meetings->Find(confId)->Members.isEmpty(); }));

    // The row of the meeting in a list opened now, selected.
    const auto listRow = [&](const QString& status) -> QTreeWidgetItem* {
        if (!clienttest::WaitFor([] { return OpenWindow<TForm_videomeetinglist>() == nullptr; }))
            return nullptr;
        OpenVideoMeetingList(session.form.get());
        TForm_videomeetinglist* list = OpenWindow<TForm_videomeetinglist>();
        QTreeWidgetItem* row = nullptr;
        const bool shown = list && clienttest::WaitFor([&] {
                               row = list->spSkinListView1->topLevelItemCount() == 1
                                         ? list->spSkinListView1->topLevelItem(0)
                                         : nullptr;
                               return row && row->text(3) == status;
                           });
        if (!shown)
            return nullptr;
        row->setSelected(true);
        return row;
    };
    QTreeWidgetItem* row = listRow(QStringLiteral("未召开"));
    ASSERT_NE(row, nullptr);
    TForm_videomeetinglist* list = OpenWindow<TForm_videomeetinglist>();
    EXPECT_EQ(row->text(1), QStringLiteral("张三"));
    EXPECT_FALSE(list->spSkinButton7->isEnabled());
    list->close();

    // A minute before the start the service still has it not held.
    clock.advance(59 * 60 * 1000);
    std::optional<bool> merged;
    // (asked again while the list's own query is still waiting)
    ASSERT_TRUE(clienttest::WaitFor([&] { return meetings->QueryMeetings([&](bool m) { merged = m; }); }));
    ASSERT_TRUE(clienttest::WaitFor([&] { return merged.has_value(); }));
    EXPECT_TRUE(*merged);
    EXPECT_EQ(meetings->Find(confId)->Status, 0);

    // At 10:00 it is held: the list opened again enables 进入会议, which opens the meeting.
    clock.advance(60 * 1000);
    row = listRow(QStringLiteral("召开"));
    ASSERT_NE(row, nullptr) << "the meeting did not start at 10:00";
    list = OpenWindow<TForm_videomeetinglist>();
    ASSERT_TRUE(list->spSkinButton7->isEnabled());
    list->spSkinButton7->click();
    ASSERT_EQ(Opened().size(), 1);
    EXPECT_TRUE(Opened()[0].toString().contains(QStringLiteral("joinmeeting.asp?ConfID=880045&UserID=8001")))
        << Opened()[0].toString().toStdString();
    session.SignOut();
}

// 立即进入 on a desktop without a browser: the user is told that the meeting could not be
// opened and why, instead of nothing; the address is the company's meeting page.
TEST_F(VideoEndToEnd, JoiningWithoutABrowserSaysWhy)
{
    TestCommServer server{CompanyWith(service)};
    ASSERT_TRUE(server.start());
    clienttest::TMainSession session;
    ASSERT_TRUE(session.SignIn(QStringLiteral("lisi"), server.port())) << server.dump().toStdString();
    // Two meetings: the first prompt's address is seen by a handler of web addresses, the
    // second finds no browser on the (offscreen) desktop.
    QList<QUrl> handed;
    for (const bool browser : {true, false}) {
        PushHostedMeeting(server, browser ? QStringLiteral("880043") : QStringLiteral("880044"),
                          QStringLiteral("周会"), 30);
        TForm_RunVideoMeeting* prompt = nullptr;
        ASSERT_TRUE(
            clienttest::WaitFor([&] { return (prompt = OpenWindow<TForm_RunVideoMeeting>()) != nullptr; }));
        session.messages.clear();
        if (browser)
            RecordBrowser();
        prompt->Button2->click();
        if (browser) {
            handed = Opened();
            desktop.reset();
            EXPECT_TRUE(session.messages.isEmpty()) << session.messages.join(u'|').toStdString();
        }
        ASSERT_TRUE(clienttest::WaitFor([] { return OpenWindow<TForm_RunVideoMeeting>() == nullptr; }));
    }
    ASSERT_EQ(handed.size(), 1);
    EXPECT_TRUE(handed[0].toString().startsWith(CurrentAccount().Client->OaUrl +
                                                QStringLiteral("joinmeeting.asp?ConfID=880043")))
        << handed[0].toString().toStdString();
    ASSERT_EQ(session.messages.size(), 1) << session.messages.join(u'|').toStdString();
    EXPECT_TRUE(session.messages[0].startsWith(QStringLiteral("无法打开视频会议")))
        << session.messages[0].toStdString();
    EXPECT_TRUE(session.messages[0].contains(QStringLiteral("网页浏览器")));
    session.SignOut();
}

TEST_F(VideoEndToEnd, EachServiceFailureIsSaidAndTheWindowStaysOpen)
{
    TestCommServer server{CompanyWith(service)};
    clienttest::TMainSession session;
    ASSERT_TRUE(SignInDemo(server, session)) << server.dump().toStdString();
    SetXmlHttpPostTimeout(1500);

    TForm_createvideomeeting* create = NewMeetingWindow(session);
    ASSERT_NE(create, nullptr);

    using F = TMeetingServiceStub::TFailure;
    struct Case {
        const char* what;
        F failure;
        QString text;
    };
    const Case cases[] = {
        {"empty reply", F::EmptyReply, QStringLiteral("视频会议主机拒绝创建失败")},
        {"wrong root", F::WrongRoot, {}},
        {"no conference id", F::NoConfId, QStringLiteral("参数获取失败，不能创建")},
        {"a failure answer", F::FailureAnswer, QStringLiteral("视频会议主机创建失败")},
        {"a hang", F::Hang, QStringLiteral("视频会议主机拒绝创建失败")},
    };
    for (const Case& c : cases) {
        session.messages.clear();
        service.Fail(QStringLiteral("createMeeting"), c.failure);
        create->Button3->click();
        EXPECT_TRUE(create->Waiting()) << c.what;
        EXPECT_FALSE(create->Button3->isEnabled()) << c.what;
        ASSERT_TRUE(clienttest::WaitFor([&] { return !create->Waiting(); })) << c.what;
        clienttest::WaitFor([&] { return !session.messages.isEmpty(); }, c.text.isEmpty() ? 200 : 5000);
        EXPECT_EQ(session.messages, c.text.isEmpty() ? QStringList() : QStringList{c.text}) << c.what;
        EXPECT_EQ(OpenWindow<TForm_createvideomeeting>(), create) << c.what;
        EXPECT_TRUE(create->Button3->isEnabled()) << c.what;
        service.Http().ReleaseHanging();
    }
    EXPECT_TRUE(server.snapshot().companies[0].videoMeetings.isEmpty());
    session.SignOut();
}

// Answers of 6 MB that declare one entity of 4 000 characters and refer to it two million
// times (gigabytes once expanded): the list behind 在线会议, the answer to a new meeting and
// the members of reply 133 are each refused with a logged reason, before anything expands;
// the list keeps its meeting and the client goes on answering.
TEST_F(VideoEndToEnd, AnswersThatDeclareEntitiesAreRefused)
{
    TestCommServer server{CompanyWith(service)};
    clienttest::TMainSession session;
    ASSERT_TRUE(SignInDemo(server, session)) << server.dump().toStdString();
    using F = TMeetingServiceStub::TFailure;
    const clienttest::TLogTail log;
    const auto logged = [&log](const char* line) {
        return clienttest::WaitFor([&] { return log.text().contains(QString::fromUtf8(line)); });
    };
    const QString declares = QStringLiteral("(XML declares a document type of its own");

    // 在线会议 of the main menu: the list's answer is refused.
    service.Fail(QStringLiteral("ListSummaryPrivateMeeting"), F::EntityBomb, -1);
    const qsizetype listCalls = service.CallsOf(QStringLiteral("ListSummaryPrivateMeeting")).size();
    auto* mainMenu = session.form->findChild<QMenu*>(QStringLiteral("PopupMainMenu"));
    ASSERT_NE(mainMenu, nullptr);
    for (QAction* a : mainMenu->actions())
        if (a->text() == u"在线会议")
            a->trigger();
    TForm_videomeetinglist* list = OpenWindow<TForm_videomeetinglist>();
    ASSERT_NE(list, nullptr) << session.messages.join(u'|').toStdString();
    ASSERT_TRUE(clienttest::WaitFor(
        [&] { return service.CallsOf(QStringLiteral("ListSummaryPrivateMeeting")).size() > listCalls; }));
    ASSERT_TRUE(logged("meeting list: answer refused")) << log.text().toStdString();
    EXPECT_TRUE(log.text().contains(declares)) << log.text().toStdString();
    EXPECT_EQ(list->spSkinListView1->topLevelItemCount(), 0);
    service.ClearFailures();

    // A new meeting: the answer to its creation is refused as carrying no usable confID.
    TForm_createvideomeeting* create = NewMeetingWindow(session);
    ASSERT_NE(create, nullptr);
    session.messages.clear();
    service.Fail(QStringLiteral("createMeeting"), F::EntityBomb);
    create->Button3->click();
    ASSERT_TRUE(clienttest::WaitFor([&] { return !create->Waiting(); }));
    ASSERT_TRUE(clienttest::WaitFor([&] { return !session.messages.isEmpty(); }));
    EXPECT_EQ(session.messages, QStringList{QStringLiteral("参数获取失败，不能创建")});
    EXPECT_TRUE(server.snapshot().companies[0].videoMeetings.isEmpty());

    // Reply 133 with the members of a meeting: refused, the meeting keeps its members.
    TMeetingServiceStub::TMeeting hosted;
    hosted.ConfId = QStringLiteral("880042");
    hosted.Subject = QStringLiteral("项目评审");
    hosted.Start = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
    hosted.Minutes = 45;
    hosted.Status = 1;
    service.AddMeeting(hosted);
    server.pushVideoMeetingChange(
        10000001, VideoMeeting{hosted.ConfId, hosted.Subject, 10000002, {10000001, 10000002}}, 0);
    ASSERT_TRUE(clienttest::WaitFor(
        [] { return CurrentAccount().Client->MeetingThread->Find("880042").has_value(); }));
    const QString before = CurrentAccount().Client->MeetingThread->Find("880042")->Members;
    server.push(10000001, 133,
                QString::fromLatin1(TMeetingServiceStub::EntityBomb("<root><group name=\"880042\"><id>",
                                                                    "</id></group></root>")));
    ASSERT_TRUE(logged("video meeting members: reply refused")) << log.text().toStdString();
    EXPECT_TRUE(log.text().contains(declares));
    EXPECT_EQ(CurrentAccount().Client->MeetingThread->Find("880042")->Members, before);
    session.SignOut();
}

TEST_F(VideoEndToEnd, EntriesRefuseWithoutTheRightBehindAProxyAndWithoutBalance)
{
    TestCommServer server{CompanyWith(service)};
    clienttest::TMainSession session;
    ASSERT_TRUE(SignInDemo(server, session)) << server.dump().toStdString();

    // The server tick asks for the members of the video meetings (33) with its other queries.
    const qint64 from = server.mark();
    session.form->SignIn->ServerTick();
    ASSERT_TRUE(server.waitFor(isPacketIn(33, 10000001), 30000, from)) << server.dump(from).toStdString();

    CurrentAccount().Client->VideoMeetingOk = false;
    EXPECT_EQ(OpenNewVideoMeeting(session.form.get(), {}), nullptr);
    ASSERT_NE(OpenVideoMeetingList(session.form.get()), nullptr); // the list needs no balance
    EXPECT_EQ(OpenVideoMeetingList(session.form.get()), nullptr); // focused, not a second one
    CurrentAccount().Client->VideoMeetingOk = true;
    CurrentAccount().Server.ProxyClass = 1;
    EXPECT_EQ(OpenNewVideoMeeting(session.form.get(), {}), nullptr);
    CurrentAccount().Server.ProxyClass = 0;
    CurrentAccount().Client->VideoMeetingEnabled = false;
    EXPECT_EQ(OpenNewVideoMeeting(session.form.get(), {}), nullptr);
    EXPECT_EQ(session.messages, (QStringList{QStringLiteral("余额不足"), QStringLiteral("暂不支持代理"),
                                             QStringLiteral("暂未开通,请与管理员联系")}));
    session.SignOut();
}
