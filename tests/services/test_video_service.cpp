// The web-conferencing service as the client speaks to it: the create request with its
// escaped values, the reading of its answer, and each failure of the service (played by
// the test stub) ending in its text without waiting.
#include "core/VideoMeetingReply.h"
#include "core/VideoMeetingRequest.h"
#include "core/VideoMeetingService.h"
#include "core/u_XMLPost.h"
#include "tests/support/MeetingServiceStub.h"
#include "tests/support/client/ClientTestUtil.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>

using TKind = TCreateMeetingReply::TKind;

// The kind is decided in order: empty text, then the root name, then the body, then the value. A
// header result of FAILURE is reported as NoBody even though its answer has a body.
TEST(VideoMeetingReply, ReadsTheConfIdOrSaysWhy)
{
    const QString decl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
    struct Case {
        const char* what;
        QString answer;
        TKind kind;
        QString confId;
    };
    const Case cases[] = {
        {"created",
         decl + "<Message><header><result>SUCCESS</result></header><body><confID>880001</confID>"
                "</body></Message>",
         TKind::Created, "880001"},
        {"root and body in any case", "<MESSAGE><BODY><id>A-7</id></BODY></MESSAGE>", TKind::Created, "A-7"},
        {"a text first child", "<Message><body>77</body></Message>", TKind::Created, "77"},
        {"empty", "", TKind::Empty, {}},
        {"wrong root", decl + "<Reply><body><confID>1</confID></body></Reply>", TKind::WrongRoot, {}},
        {"no body", "<Message><header/></Message>", TKind::NoBody, {}},
        {"FAILURE",
         "<Message><header><result>FAILURE</result></header><body><reason>x</reason></body></Message>",
         TKind::NoBody,
         {}},
        {"empty confID", "<Message><body><confID></confID></body></Message>", TKind::NoValue, {}},
        {"body without a child", "<Message><body></body></Message>", TKind::NoValue, {}},
        {"not XML", "<Message><body><confID>1</body>", TKind::NoValue, {}},
        {"confID with a blank", "<Message><body><confID>1 2</confID></body></Message>", TKind::NoValue, {}},
        {"confID too long",
         "<Message><body><confID>" + QString(65, u'9') + "</confID></body></Message>",
         TKind::NoValue,
         {}},
        {"nested too deep", "<Message>" + QString("<a>").repeated(300) + "</Message>", TKind::NoValue, {}},
    };
    for (const Case& c : cases) {
        const TCreateMeetingReply reply = ParseCreateMeetingReply(c.answer);
        EXPECT_EQ(reply.Kind, c.kind) << c.what;
        // ConfId stays empty for every kind but Created.
        EXPECT_EQ(reply.ConfId, c.confId) << c.what;
    }
    // Text maps each failing kind to the message shown to the user, and WrongRoot has no message.
    EXPECT_EQ(TCreateMeetingReply{TKind::Empty}.Text(), QStringLiteral("视频会议主机拒绝创建失败"));
    EXPECT_EQ(TCreateMeetingReply{TKind::NoBody}.Text(), QStringLiteral("视频会议主机创建失败"));
    EXPECT_EQ(TCreateMeetingReply{TKind::NoValue}.Text(), QStringLiteral("参数获取失败，不能创建"));
    EXPECT_TRUE(TCreateMeetingReply{TKind::WrongRoot}.Text().isEmpty());
}

TEST(VideoMeetingRequest, CreateCarriesEscapedValuesInOrder)
{
    TMeetingServiceSettings s;
    s.SiteName = QStringLiteral("8001");
    s.UserName = QStringLiteral("u<1>");
    s.Password = QStringLiteral("p&\"w");
    s.Account = QStringLiteral("ACC");
    s.Ticket = QStringLiteral("t");
    TNewVideoMeeting m;
    m.Subject = QStringLiteral("周会 <A&B> \"x\"");
    // The start carries 42 seconds, but the request sends 09:10:00, so the seconds are dropped.
    m.Start = QDateTime(QDate(2026, 12, 14), QTime(9, 10, 42));
    m.Minutes = 30;
    m.Password = NewMeetingPassword();
    const QString text = CreateMeetingRequest(s, m);
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><Message><header>")));
    // The request is built on a single line.
    EXPECT_FALSE(text.contains(u'\n'));
    // The subject is escaped in the raw text, quotes included.
    EXPECT_TRUE(text.contains(QStringLiteral("<subject>周会 &lt;A&amp;B&gt; &quot;x&quot;</subject>")));
    // An empty agenda is written as an open and a close tag, not as a self-closing element.
    EXPECT_TRUE(text.contains(QStringLiteral("<agenda></agenda>")));

    QDomDocument doc;
    // Parsing the text back checks that the escaped values return unchanged. It also fixes the
    // exact order of the header and body children.
    ASSERT_TRUE(doc.setContent(text));
    QStringList header, body;
    for (QDomElement e = doc.documentElement().firstChildElement("header").firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
        header << e.tagName() + "=" + e.text();
    for (QDomElement e = doc.documentElement().firstChildElement("body").firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
        body << e.tagName() + "=" + e.text();
    EXPECT_EQ(header,
              (QStringList{"action=createMeeting", "service=meeting", "siteName=8001", "version=20",
                           "type=XML", "userName=u<1>", "password=p&\"w", "account=ACC", "ticket=t"}));
    // Apart from passwd, subject, startDate and duringTime, every body value is fixed by the
    // request.
    EXPECT_EQ(body, (QStringList{"openType=0", "passwd=" + m.Password, QStringLiteral("subject=") + m.Subject,
                                 "startDate=2026-12-14T09:10:00", "duringTime=30", "timeZoneId=45",
                                 "agenda=", "beforehandTime=30", "maxAmount=100", "mailSendType=7",
                                 "hostMailSendType=7", "options=12582912", "confRights=98304",
                                 "videoMaximum=1", "needLogin=false", "mailTemplateLocal=zh_CN"}));

    // Each meeting gets its own six-digit password.
    QSet<QString> passwords;
    for (int i = 0; i < 20; ++i) {
        const QString p = NewMeetingPassword();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(p).hasMatch()) << p.toStdString();
        passwords << p;
    }
    // Twenty draws must give at least two different passwords, which rules out a fixed value
    // without demanding that all twenty differ.
    EXPECT_GT(passwords.size(), 1);
}

TEST(VideoMeetingService, EachFailureEndsInItsTextWithoutWaiting)
{
    TMeetingServiceStub service;
    ASSERT_TRUE(service.Listen());
    // The 1500 ms limit lets the Hang case end as Empty. It is set back to 0 at the end so later
    // tests keep the default.
    SetXmlHttpPostTimeout(1500);
    TMeetingServiceSettings s;
    s.Enabled = true;
    // The service URL comes from the local stub, so every call below reaches the stub rather than
    // a real host.
    s.Server = service.Url();
    TNewVideoMeeting m;
    m.Subject = QStringLiteral("周会");
    m.Start = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
    m.Minutes = 30;
    m.Password = QStringLiteral("123456");

    using F = TMeetingServiceStub::TFailure;
    struct Case {
        const char* what;
        F failure;
        TKind kind;
    };
    const Case cases[] = {
        {"accepted", F::None, TKind::Created},
        {"empty reply", F::EmptyReply, TKind::Empty},
        {"wrong root", F::WrongRoot, TKind::WrongRoot},
        {"no conference id", F::NoConfId, TKind::NoValue},
        {"a failure answer", F::FailureAnswer, TKind::NoBody},
        {"a hang (the time limit)", F::Hang, TKind::Empty},
    };
    for (const Case& c : cases) {
        // The accepted case sets no failure, and each later case sets its own failure before
        // calling.
        if (c.failure != F::None)
            service.Fail(QStringLiteral("createMeeting"), c.failure);
        std::optional<TCreateMeetingReply> reply;
        CreateVideoMeeting(s, m, nullptr, [&](const TCreateMeetingReply& r) { reply = r; });
        // The callback must not have run yet, which shows the reply arrives asynchronously.
        EXPECT_FALSE(reply) << c.what << ": the call returned before the answer";
        // WaitFor keeps waiting until the callback has stored a reply.
        ASSERT_TRUE(clienttest::WaitFor([&] { return reply.has_value(); })) << c.what;
        EXPECT_EQ(reply->Kind, c.kind) << c.what;
        // ReleaseHanging lets go of any request the stub still holds, as in the Hang case, before
        // the next call.
        service.Http().ReleaseHanging();
    }
    // All six calls reached the stub, but only the accepted one left a meeting.
    EXPECT_EQ(service.Meetings().size(), 1);
    EXPECT_EQ(service.CallsOf(QStringLiteral("createMeeting")).size(), 6);

    // Deleting: an answered request, then one that got no answer.
    std::optional<bool> answered;
    // Deleting the one created meeting answers true and empties the stub's list.
    DeleteVideoMeeting(s, service.Meetings().first().ConfId, nullptr, [&](bool a) { answered = a; });
    ASSERT_TRUE(clienttest::WaitFor([&] { return answered.has_value(); }));
    EXPECT_TRUE(*answered);
    EXPECT_TRUE(service.Meetings().isEmpty());
    service.Fail(QStringLiteral("deleteMeeting"), F::EmptyReply);
    answered.reset();
    // With an empty reply, the delete reports false rather than never answering.
    DeleteVideoMeeting(s, QStringLiteral("1"), nullptr, [&](bool a) { answered = a; });
    ASSERT_TRUE(clienttest::WaitFor([&] { return answered.has_value(); }));
    EXPECT_FALSE(*answered);
    SetXmlHttpPostTimeout(0);
}
