// The client's web-meeting list: made with the client, paused while offline, asking
// the service with the client's settings.
#include "core/U_BaseClass.h"
#include "core/VideoMeetings.h"
#include "tests/support/HttpStub.h"
#include "tests/support/client/ClientTestUtil.h"

#include <gtest/gtest.h>

TEST(ClientVideoMeetings, PresencePausesTheListAndSettingsComeFromTheClient)
{
    // A client made with false already owns a meeting list, and that list starts suspended.
    TQvClient client(false);
    ASSERT_TRUE(client.MeetingThread);
    TVideoMeetings& meetings = *client.MeetingThread;
    EXPECT_TRUE(meetings.IsSuspended());
    int changes = 0;
    client.OnStatusChanged = [&](TQvClient*) { ++changes; };
    // Status 3 and 0 resume the list and status 1 suspends it. Each of the three changes reaches
    // OnStatusChanged.
    client.SetStatus(3);
    EXPECT_FALSE(meetings.IsSuspended());
    client.SetStatus(1);
    EXPECT_TRUE(meetings.IsSuspended());
    client.SetStatus(0);
    EXPECT_FALSE(meetings.IsSuspended());
    EXPECT_EQ(changes, 3);

    THttpStub stub;
    ASSERT_TRUE(stub.Listen());
    stub.Answer("/integration/xml", "<message><body><meetings><confID>c1</confID><status>0</status>"
                                    "<startTime>2010-05-20T10:00:00Z</startTime><duringTime>90</duringTime>"
                                    "<subject>s</subject></meetings></body></message>");
    // The list reads the server, user name and ticket from these client fields when it queries.
    client.MeetingServer = stub.Url("/integration/xml");
    client.MeetingUserName = "admin";
    client.MeetingTicket = "t1";
    // Without VideoMeetingEnabled the query is refused before any request is sent.
    EXPECT_FALSE(meetings.QueryMeetings()) << "video meetings are off";
    EXPECT_EQ(stub.RequestCount(), 0);

    client.VideoMeetingEnabled = true;
    bool answered = false;
    EXPECT_TRUE(meetings.QueryMeetings([&](bool) { answered = true; }));
    ASSERT_TRUE(clienttest::WaitFor([&] { return answered; }, 20000));
    ASSERT_EQ(stub.RequestCount(), 1);
    EXPECT_TRUE(stub.Requests()[0].Body.contains("<userName>admin</userName>"));
    EXPECT_TRUE(stub.Requests()[0].Body.contains("<ticket>t1</ticket>"));
    ASSERT_EQ(meetings.Items().size(), 1);
    // A 10:00 start plus 90 minutes gives the end text 100520 11:30.
    EXPECT_EQ(meetings.Items()[0].EndText, "100520 11:30");
}

TEST(ClientVideoMeetings, PresenceSwitchFollowsAReplacedOrDroppedList)
{
    TQvClient client(false);
    client.MeetingThread = std::make_shared<TVideoMeetings>(); // the first list is freed here
    client.SetStatus(0);
    EXPECT_FALSE(client.MeetingThread->IsSuspended());
    client.SetStatus(1);
    EXPECT_TRUE(client.MeetingThread->IsSuspended());
    client.MeetingThread.reset();
    // With no list, the status change has nothing to resume and must not fail.
    client.SetStatus(0); // nothing to switch
}
