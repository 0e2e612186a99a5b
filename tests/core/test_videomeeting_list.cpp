// The web-meeting list against the loopback HTTP stub standing in for the
// web-conferencing service.
#include "core/VideoMeetings.h"
#include "core/u_XMLPost.h"
#include "platform/Clock.h"
#include "tests/support/HttpStub.h"
#include "tests/support/client/ClientTestUtil.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QStringDecoder>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Sends a query and runs the event loop until its answer was handled; true when an answer
// was merged.
bool QueryAndWait(TVideoMeetings& meetings)
{
    std::optional<bool> merged;
    if (!meetings.QueryMeetings([&](bool ok) { merged = ok; }))
        return false;
    // The wait's own result is ignored. If no answer comes within 20 s, value_or below reports
    // false.
    clienttest::WaitFor([&] { return merged.has_value(); }, 20000);
    return merged.value_or(false);
}

// Builds one meetings element with its five fields, so each test lists entries in a single line
// apiece.
QByteArray Entry(const char* confId, const char* status, const char* start, const char* minutes,
                 const char* subject)
{
    return QByteArray("<meetings><confID>") + confId + "</confID><status>" + status + "</status><startTime>" +
           start + "</startTime><duringTime>" + minutes + "</duringTime><subject>" + subject +
           "</subject></meetings>";
}

QByteArray ListAnswer(const QByteArray& entries)
{
    // The stated total is always 3 whatever the entries; the tests go by the entries, not by that
    // count.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<message><header><result>SUCCESS</result></header><body><total>3</total>" +
           entries + "</body></message>";
}

class VideoMeetingList : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(stub.Listen());
        // Every setting is read through the source installed below, so a test may change settings
        // before it queries.
        settings.Enabled = true;
        settings.Server = stub.Url("/integration/xml");
        settings.SiteName = QStringLiteral("站点1");
        settings.UserName = "admin";
        // The password holds every XML special character, to check escaping in the request.
        settings.Password = "p&<ss>\"'";
        settings.Account = "ACC";
        settings.Ticket = "3c9e";
        meetings.SetSettingsSource([this] { return settings; });
        // The manual clock fixes now at 2010-05-20 08:15, which sets the date range of each
        // request.
        SetAppClock(&clock);
    }
    void TearDown() override
    {
        // Removing the clock, and setting the timeout to 0 to restore the 15000 ms default, keeps
        // one test's changes out of the next.
        SetAppClock(nullptr);
        SetXmlHttpPostTimeout(0);
    }
    QStringList Ids() const
    {
        QStringList ids;
        for (const TVideoMeetingItem& i : meetings.Items())
            ids << i.ConfId;
        return ids;
    }

    THttpStub stub;
    TMeetingServiceSettings settings;
    TManualClock clock{QDateTime(QDate(2010, 5, 20), QTime(8, 15))};
    // Declared last, so it is destroyed first, before the settings its source reads and before the
    // stub.
    TVideoMeetings meetings;
};

} // namespace

TEST_F(VideoMeetingList, RequestIsUtf8WithTheRightDatesAndElements)
{
    stub.Answer("/integration/xml", ListAnswer(""));
    // Seven days ahead of 2010-05-20 gives a range from that day's midnight to 2010-05-27
    // 23:59:59.
    meetings.DaysAhead = 7;
    EXPECT_TRUE(QueryAndWait(meetings));
    ASSERT_EQ(stub.RequestCount(), 1);
    const THttpStub::TRequest req = stub.Requests().first();
    EXPECT_EQ(req.Method, "POST");
    EXPECT_EQ(req.Header("Content-Type"), "text/html;charset=utf-8");
    EXPECT_TRUE(req.Body.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?><Message><header>"));
    // The request body is sent as a single line.
    EXPECT_FALSE(req.Body.contains('\n'));
    EXPECT_TRUE(req.Body.contains(QStringLiteral("<siteName>站点1</siteName>").toUtf8()));
    // The ampersand, angle brackets and double quote are escaped in the request, but the
    // apostrophe stays literal.
    EXPECT_TRUE(req.Body.contains("<password>p&amp;&lt;ss&gt;&quot;'</password>"));

    // The body reads as a document whose elements stand in the expected order.
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(req.Body);
    EXPECT_FALSE(utf8.hasError());
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(text));
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.tagName(), "Message");
    QStringList header, body;
    for (QDomElement e = root.firstChildElement("header").firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
        header << e.tagName() + "=" + e.text();
    for (QDomElement e = root.firstChildElement("body").firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
        body << e.tagName() + "=" + e.text();
    // The header elements and their order are fixed. Parsing turns the escapes back into the
    // original password.
    EXPECT_EQ(header, QStringList({"action=ListSummaryPrivateMeeting", "service=meeting",
                                   QStringLiteral("siteName=站点1"), "version=20", "type=XML",
                                   "userName=admin", "password=p&<ss>\"'", "account=ACC", "ticket=3c9e"}));
    // The orders element has two children whose texts join to STARTTIMEDESC; the next check looks
    // at its markup.
    EXPECT_EQ(body, QStringList({"startFrom=0", "maximumNum=100", "startDateStart=2010-05-20T00:00:00",
                                 "startDateEnd=2010-05-27T23:59:59", "timeZoneId=45",
                                 "subject=", "orders=STARTTIMEDESC"}));
    EXPECT_TRUE(req.Body.contains("<orders><orderBy>STARTTIME</orderBy><orderAD>DESC</orderAD></orders>"));
}

TEST_F(VideoMeetingList, CannedListYieldsItemsAndStatusRules)
{
    // Of eight entries, only m1, m2 and m8 are kept. m3 has ended, m4 has an unknown status, m5's
    // start and m6's length do not parse, and m7 lacks fields.
    stub.AddRule({"/integration/xml",
                  {},
                  {200, "text/xml; charset=utf-8",
                   ListAnswer(Entry("m1", "0", "2010-05-20T10:00:00Z", "90", "周例会") +
                              Entry("m2", "1", "2010-05-20T23:30:00Z", "60", "R&amp;D") +
                              Entry("m3", "2", "2010-05-19T09:00:00Z", "30", "ended") +
                              Entry("m4", "7", "2010-05-20T10:00:00Z", "30", "odd status") +
                              Entry("m5", "0", "not a time", "30", "bad start") +
                              Entry("m6", "0", "2010-05-21T10:00:00Z", "half", "bad length") +
                              "<meetings><confID>m7</confID><status>0</status></meetings>" +
                              Entry("m8", "0", "2010-05-22T08:05:00Z", "15", "last"))},
                  1});
    ASSERT_TRUE(QueryAndWait(meetings));

    const QList<TVideoMeetingItem> items = meetings.Items();
    ASSERT_EQ(Ids(), QStringList({"m1", "m2", "m8"}));
    EXPECT_EQ(items[0],
              (TVideoMeetingItem{"m1", QStringLiteral("周例会"), "100520 10:00", "100520 11:30", 0, ""}));
    // The entity in R&amp;D is decoded. 23:30 plus 60 minutes crosses midnight into 100521 00:30.
    EXPECT_EQ(items[1], (TVideoMeetingItem{"m2", "R&D", "100520 23:30", "100521 00:30", 1, ""}));
    EXPECT_EQ(items[2].StartText, "100522 08:05");
    // 08:05 plus 15 minutes gives 08:20.
    EXPECT_EQ(items[2].EndText, "100522 08:20");

    // Next answer: m1 ended, m2 back to 0 with another subject, m3 still ended, m9 new;
    // m8 is missing and stays listed.
    stub.Answer("/integration/xml", ListAnswer(Entry("m1", "2", "2010-05-20T10:00:00Z", "90", "x") +
                                               Entry("m2", "0", "2010-05-21T11:00:00Z", "10", "renamed") +
                                               Entry("m3", "2", "2010-05-19T09:00:00Z", "30", "ended") +
                                               Entry("m9", "1", "2010-05-23T07:00:00Z", "0", "new")));
    ASSERT_TRUE(QueryAndWait(meetings));
    const QList<TVideoMeetingItem> after = meetings.Items();
    // Known meetings keep their place and new ones are appended. The ended m3, which was never
    // listed, is not added.
    ASSERT_EQ(Ids(), QStringList({"m1", "m2", "m8", "m9"}));
    EXPECT_EQ(after[0].Status, 2);
    // Only the status of a known meeting changes; its subject and times stay as first read.
    EXPECT_EQ(after[0].Subject, QStringLiteral("周例会"));
    EXPECT_EQ(after[1], (TVideoMeetingItem{"m2", "R&D", "100520 23:30", "100521 00:30", 0, ""}));
    // A length of 0 makes the end equal to the start.
    EXPECT_EQ(after[3].EndText, "100523 07:00");
}

TEST_F(VideoMeetingList, FailuresLeaveTheListUnchanged)
{
    stub.AddRule(
        {{}, {}, {200, "text/xml", ListAnswer(Entry("m1", "0", "2010-05-20T10:00:00Z", "30", "a"))}, 1});
    ASSERT_TRUE(QueryAndWait(meetings));
    const QList<TVideoMeetingItem> before = meetings.Items();
    ASSERT_EQ(before.size(), 1);

    // FAILURE answer, an unreadable answer, a foreign root, an HTTP error.
    const QByteArray failing =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><message><header><result>FAILURE</result></header><body>" +
        Entry("m2", "0", "2010-05-20T10:00:00Z", "30", "b") + "</body></message>";
    stub.AddRule({{}, {}, {200, "text/xml", failing}, 1});
    stub.AddRule({{}, {}, {200, "text/xml", "<message><body><meetings>"}, 1});
    stub.AddRule({{},
                  {},
                  {200, "text/xml",
                   "<other><body>" + Entry("m3", "0", "2010-05-20T10:00:00Z", "30", "c") + "</body></other>"},
                  1});
    stub.AddRule(
        {{}, {}, {503, "text/xml", ListAnswer(Entry("m4", "0", "2010-05-20T10:00:00Z", "30", "d"))}, 1});
    // Four more queries follow the first; each is answered rather than refused, so five requests
    // reach the stub.
    for (int i = 0; i < 4; ++i)
        QueryAndWait(meetings); // an answer that is not a list changes nothing
    EXPECT_EQ(stub.RequestCount(), 5);
    // None of the four answers touches the list: one reports FAILURE, one is not well-formed, one
    // has a root other than message, and one is an HTTP 503.
    EXPECT_EQ(meetings.Items(), before);
}

TEST_F(VideoMeetingList, HangingServiceTimesOutWithoutWaitingAndRefusesASecondQuery)
{
    stub.AddRule(
        {{}, {}, {200, "text/xml", ListAnswer(Entry("m1", "0", "2010-05-20T10:00:00Z", "30", "a"))}, 1});
    ASSERT_TRUE(QueryAndWait(meetings));
    const QList<TVideoMeetingItem> before = meetings.Items();

    THttpStub::TAnswer hang;
    hang.Hang = true;
    hang.Body = ListAnswer(Entry("m2", "0", "2010-05-20T10:00:00Z", "30", "late"));
    stub.AddRule({{}, {}, hang, -1});
    // The 400 ms limit ends the hanging request well inside the 20 s wait below.
    SetXmlHttpPostTimeout(400);

    // The query returns at once: its answer comes through the event loop, never inside.
    std::optional<bool> merged;
    ASSERT_TRUE(meetings.QueryMeetings([&](bool ok) { merged = ok; }));
    EXPECT_FALSE(merged.has_value());
    // Meanwhile a second query is refused and never reaches the service.
    EXPECT_FALSE(meetings.QueryMeetings());
    ASSERT_TRUE(clienttest::WaitFor([&] { return merged.has_value(); }, 20000));
    // A timed-out query reports false to its callback.
    EXPECT_FALSE(*merged);
    EXPECT_EQ(stub.RequestCount(), 2) << "the refused query must not reach the service";
    EXPECT_EQ(meetings.Items(), before);
    stub.ReleaseHanging();
}

TEST_F(VideoMeetingList, AnAnswerAfterTheListIsGoneIsDropped)
{
    stub.AddRule(
        {{}, {}, {200, "text/xml", ListAnswer(Entry("m1", "0", "2010-05-20T10:00:00Z", "30", "a"))}, 1});
    bool called = false;
    {
        // The list goes out of scope while its request is still in flight.
        TVideoMeetings gone;
        gone.SetSettingsSource([this] { return settings; });
        ASSERT_TRUE(gone.QueryMeetings([&](bool) { called = true; }));
    }
    ASSERT_TRUE(stub.WaitForRequests(1, 10000));
    // One pass of the event loop delivers any answer that has come; the callback of the destroyed
    // list must not run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST_F(VideoMeetingList, DisabledSendsNothing)
{
    settings.Enabled = false;
    EXPECT_FALSE(meetings.QueryMeetings());
    // A list without a settings source has nothing to send, so it refuses.
    TVideoMeetings noClient;
    EXPECT_FALSE(noClient.QueryMeetings());
    QCoreApplication::processEvents();
    EXPECT_EQ(stub.RequestCount(), 0);
}

TEST_F(VideoMeetingList, ApplyGroupsFromReply133)
{
    // ParseMeetingList merges an answer directly, without sending a request.
    meetings.ParseMeetingList(ListAnswer(Entry("m1", "0", "2010-05-20T10:00:00Z", "30", "a") +
                                         Entry("m2", "1", "2010-05-20T12:00:00Z", "30", "b")));
    ASSERT_EQ(Ids(), QStringList({"m1", "m2"}));

    meetings.ApplyGroups(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>"
                                        "<root><group name=\"m1\"><id>5</id><id></id></group>"
                                        "<group name=\"zz\"><id>1</id></group>"
                                        "<Group name=\"m2\"><id>9</id></Group>"
                                        "<group><id>3</id></group></root>"));
    QList<TVideoMeetingItem> items = meetings.Items();
    // Each id is followed by a comma, and an empty id becomes 0. The zz group names no listed
    // meeting and is ignored, as is the group without a name.
    EXPECT_EQ(items[0].Members, "5,0,");
    EXPECT_EQ(items[1].Members, "") << "only elements named exactly group count";

    // The root name is matched without regard to case: root and ROOT pass, list does not.
    meetings.ApplyGroups("<ROOT><group name=\"m2\"><id>10000001</id><id>10000002</id></group></ROOT>");
    EXPECT_EQ(meetings.Items()[1].Members, "10000001,10000002,");

    // Not a root, not XML: nothing changes.
    meetings.ApplyGroups("<list><group name=\"m1\"><id>7</id></group></list>");
    meetings.ApplyGroups("<root><group name=\"m1\"><id>7</id>");
    meetings.ApplyGroups(QString());
    // m1 still shows the members from the first call.
    EXPECT_EQ(meetings.Items()[0].Members, "5,0,");
}

TEST_F(VideoMeetingList, RemoveMarkOpenedAndRunState)
{
    meetings.ParseMeetingList(ListAnswer(Entry("m1", "0", "2010-05-20T10:00:00Z", "30", "a") +
                                         Entry("m2", "0", "2010-05-20T11:00:00Z", "30", "b")));
    // An unknown id removes nothing and returns false.
    EXPECT_FALSE(meetings.RemoveMeeting("zz"));
    EXPECT_TRUE(meetings.RemoveMeeting("m1"));
    EXPECT_EQ(Ids(), QStringList({"m2"}));
    meetings.MarkOpened("m2");
    meetings.MarkOpened("m2");
    // Each call is recorded, duplicates included.
    EXPECT_EQ(meetings.OpenedIds(), QStringList({"m2", "m2"}));

    // A new list starts suspended.
    EXPECT_TRUE(meetings.IsSuspended());
    meetings.Resume();
    EXPECT_FALSE(meetings.IsSuspended());
    meetings.Suspend();
    EXPECT_TRUE(meetings.IsSuspended());
    meetings.Terminate();
    meetings.Resume();
    // After Terminate, a Resume does not bring the list back.
    EXPECT_TRUE(meetings.IsTerminated());
}
