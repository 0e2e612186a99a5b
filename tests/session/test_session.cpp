// TSession fed with packet bytes as the client hands them over: each row the windows
// listen to comes out as its typed signal with the decoded values, a body its decoder
// refuses comes out as nothing, peers pass the sender check first, and posted actions
// report their results as signals.
#include "core/U_Actions.h"
#include "platform/Gbk.h"
#include "session/Session.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Encodes a row body as GBK, the form in which the client hands packet bytes to the session.
QByteArray bytes(const QString& body)
{
    return gbk::encode(body);
}

// Base64 of the GBK bytes, for elements such as the meeting view and the vote content that carry
// an inner Base64 layer; Latin1 is enough because Base64 output is ASCII.
QString b64(const QString& text)
{
    return QString::fromLatin1(gbk::encode(text).toBase64());
}

// Colleague 5 at 10.1.0.5; nobody else.
class FakeDirectory : public IDirectoryLookup {
public:
    std::shared_ptr<TFriendUser> FindColleague(const QString& id) const override
    {
        if (id != QLatin1String("5"))
            return {};
        auto user = std::make_shared<TFriendUser>();
        user->ID = 5;
        user->IP = QStringLiteral("10.1.0.5");
        return user;
    }
    int MeetingKind(const QString&) const override { return 0; }
    // The list holds the one colleague FindColleague builds, so listings agree with lookups.
    QList<std::shared_ptr<TFriendUser>> ListColleagues() const override { return {FindColleague("5")}; }
    QList<TFriendUser> OnlineColleagues() const override { return {}; }
};

class SessionEvents : public ::testing::Test {
protected:
    // Every action the session posts lands in posted, so the tests inspect actions instead of
    // sending them; each serverAlive adds one to alive.
    void SetUp() override
    {
        session.SetPoster([this](std::unique_ptr<TQvAction> a) { posted.push_back(std::move(a)); });
        QObject::connect(&session, &TSession::serverAlive, &session, [this] { ++alive; });
    }
    // Declared before session, which is built from it: members are built in declaration order and
    // destroyed in reverse, so the session goes first.
    TQvClient client{false};
    TSession session{client};
    int alive = 0; // signs of life the session told
    // Owning the posted actions keeps the callbacks the session installed on them callable later
    // in the test.
    std::vector<std::unique_ptr<TQvAction>> posted;
};

TEST_F(SessionEvents, EachRowBecomesItsTypedSignal)
{
    QSignalSpy login(&session, &TSession::loginReply);
    QSignalSpy message(&session, &TSession::messageReceived);
    QSignalSpy profile(&session, &TSession::profileChanged);
    QSignalSpy meeting(&session, &TSession::meetingChanged);
    QSignalSpy vote(&session, &TSession::voteChanged);
    QSignalSpy picture(&session, &TSession::pictureReceived);
    QSignalSpy state(&session, &TSession::voteStateReceived);

    // Row 120 is the login reply: a numeric status gives one loginReply with the decoded status,
    // user number and description, and one serverAlive as well.
    session.Receive(120, bytes("<状态>0</状态><用户编号>10000001</用户编号><状态描述>x</状态描述>"));
    ASSERT_EQ(login.count(), 1);
    const auto reply = login.takeFirst().at(0).value<command::TLoginReply>();
    EXPECT_EQ(reply.Status, 0);
    EXPECT_EQ(reply.UserNumber, 10000001);
    EXPECT_EQ(reply.Description, QStringLiteral("x"));
    EXPECT_EQ(alive, 1);

    // Rows 29 and 30 both come out as messageReceived, with the row number as the first argument
    // so a chat line can be told from a meeting line; row 30 fills MeetingId from its unique id
    // element.
    session.Receive(29, bytes("<消息类型>0</消息类型><id>5</id><消息内容>hi</消息内容>"));
    session.Receive(30, bytes("<id>5</id><会议名称>m</会议名称><唯一标识>m1</唯一标识>"));
    ASSERT_EQ(message.count(), 2);
    EXPECT_EQ(message.at(0).at(0).toInt(), 29);
    EXPECT_EQ(message.at(0).at(1).value<TIncomingMessage>().SenderId, 5);
    EXPECT_EQ(message.at(0).at(1).value<TIncomingMessage>().Content, QByteArray("hi"));
    EXPECT_EQ(message.at(1).at(0).toInt(), 30);
    EXPECT_EQ(message.at(1).at(1).value<TIncomingMessage>().MeetingId, QStringLiteral("m1"));

    // A picture index element in a profile row gives a change whose Picture is Changed.
    session.Receive(24, bytes("<id>123</id><头像序号>7</头像序号>"));
    ASSERT_EQ(profile.count(), 1);
    EXPECT_EQ(profile.at(0).at(0).value<command::TProfileChange>().Picture,
              command::TProfileChange::TPicture::Changed);

    // The meeting view element is GBK Base64, so the title comes back as the decoded Chinese text
    // rather than as Base64.
    session.Receive(26, bytes("<命令类型>0</命令类型><会议类型>1</会议类型><会议视图>" + b64("午餐") +
                              "</会议视图><会议名称>m1</会议名称><创建者id>5</创建者id>"));
    ASSERT_EQ(meeting.count(), 1);
    EXPECT_EQ(meeting.at(0).at(0).value<command::TMeetingChange>().Title, QStringLiteral("午餐"));

    session.Receive(43, bytes("<类型>2</类型><投票名称>v1</投票名称>"));
    ASSERT_EQ(vote.count(), 1);
    EXPECT_EQ(vote.at(0).at(0).value<command::TVoteChange>().Kind, 2);

    // Status 0 with a Base64 picture element: the signal carries the decoded bytes, here "PNG".
    session.Receive(134, bytes("<状态>0</状态><类型>1</类型><id>5</id><头像>UE5H</头像>"));
    ASSERT_EQ(picture.count(), 1);
    EXPECT_EQ(picture.at(0).at(0).value<command::TPicture>().Picture, QByteArray("PNG"));

    // Row 144 starts with a fixed 20-character vote id field, padded with spaces by leftJustified,
    // followed by the Base64 ballots; the id comes back without padding and the ballots decoded,
    // tab intact.
    session.Receive(
        144, bytes(QStringLiteral("v1").leftJustified(20) + "<投票内容>" + b64("5\tX") + "</投票内容>"));
    ASSERT_EQ(state.count(), 1);
    EXPECT_EQ(state.at(0).at(0).value<command::TVoteState>().VoteId, QStringLiteral("v1"));
    EXPECT_EQ(state.at(0).at(0).value<command::TVoteState>().Ballots, QStringLiteral("5\tX"));
}

TEST_F(SessionEvents, RefusedBodiesAndPeersSayNothing)
{
    QSignalSpy login(&session, &TSession::loginReply);
    QSignalSpy message(&session, &TSession::messageReceived);
    QSignalSpy profile(&session, &TSession::profileChanged);
    QSignalSpy meeting(&session, &TSession::meetingChanged);
    QSignalSpy picture(&session, &TSession::pictureReceived);

    // A non-numeric login status makes the decoder refuse the body, so no loginReply follows.
    session.Receive(120, bytes("<状态>x</状态>"));
    EXPECT_EQ(login.count(), 0);
    EXPECT_EQ(alive, 1); // still a sign of life
    // Each of these three rows is refused: an id with path characters, a 65-character meeting
    // name, and a picture reply with a non-zero status and no picture; none emits its signal.
    session.Receive(24, bytes("<id>../5</id><头像序号>1</头像序号>"));
    session.Receive(26, bytes("<命令类型>0</命令类型><会议名称>" + QString(65, u'm') + "</会议名称>"));
    session.Receive(134, bytes("<状态>1</状态><类型>1</类型><id>5</id>"));
    EXPECT_EQ(profile.count() + meeting.count() + picture.count(), 0);

    // a peer: only from the address the session's directory gives its sender
    session.SetDirectory(std::make_unique<FakeDirectory>());
    const QByteArray chat = bytes("<消息类型>0</消息类型><id>5</id><消息内容>hi</消息内容>");
    session.ReceivePeer(29, chat, QStringLiteral("10.1.0.9"));
    // Even from the right address, a login reply is not taken over the peer path.
    session.ReceivePeer(120, bytes("<状态>0</状态>"), QStringLiteral("10.1.0.5")); // no peer row
    EXPECT_EQ(message.count(), 0);
    EXPECT_EQ(login.count(), 0);
    // Only the matching address lets the row through, giving exactly one message.
    session.ReceivePeer(29, chat, QStringLiteral("10.1.0.5"));
    EXPECT_EQ(message.count(), 1);
}

TEST_F(SessionEvents, ClientEventsArriveOnlyWhileAttached)
{
    QSignalSpy reconnected(&session, &TSession::reconnected);
    QSignalSpy profile(&session, &TSession::profileChanged);
    {
        // Attaching a second session on the same client takes over the client's callbacks and
        // makes that session the current one.
        TSession other(client);
        other.Attach();
        ASSERT_TRUE(client.OnReconnect);
        EXPECT_EQ(CurrentSession(), &other); // the chat windows use the newest session
    }
    EXPECT_EQ(CurrentSession(), &session);
    EXPECT_FALSE(client.OnReconnect); // a session that goes takes its events with it
    EXPECT_FALSE(client.OnPeerReceive);

    // After Attach, the client's reconnect hook and a row fed through OnReceive reach this
    // session's signals directly.
    session.Attach();
    client.OnReconnect(&client);
    // A row 24 with only a name element still makes a profile change.
    client.OnReceive(24, bytes("<id>5</id><姓名>x</姓名>"));
    EXPECT_EQ(reconnected.count(), 1);
    EXPECT_EQ(profile.count(), 1);
}

TEST_F(SessionEvents, RequestsAndResults)
{
    QSignalSpy succeeded(&session, &TSession::voteAccepted);
    QSignalSpy failed(&session, &TSession::actionFailed);

    // Without a report argument both callbacks are installed; Success installs only OnResponse and
    // Failure only OnFail.
    session.PostReported(std::make_unique<TQvCreateTicketAction>(&client));
    session.PostReported(std::make_unique<TQvCreateMeetingAction>(&client), TSession::TReport::Success);
    session.PostReported(std::make_unique<TQvCreateMeetingAction>(&client), TSession::TReport::Failure);
    ASSERT_EQ(posted.size(), 3u);
    ASSERT_TRUE(posted[0]->OnResponse && posted[0]->OnFail);
    EXPECT_TRUE(posted[1]->OnResponse && !posted[1]->OnFail);
    EXPECT_TRUE(!posted[2]->OnResponse && posted[2]->OnFail);
    // Calling the callbacks directly runs the session's reporting: the ticket action's success
    // becomes voteAccepted carrying the same TVote its Result() gives, and its failure becomes
    // actionFailed.
    posted[0]->OnResponse(posted[0].get());
    posted[0]->OnFail(posted[0].get());
    ASSERT_EQ(succeeded.count(), 1);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(succeeded.at(0).at(0).value<actionresult::TVote>(),
              std::get<actionresult::TVote>(posted[0]->Result()));

    // The id string is parsed into the numeric PictureUserId, and this call sets Kind to 1.
    session.RequestHeadImage(QStringLiteral("123"));
    ASSERT_EQ(posted.size(), 4u);
    auto* request = dynamic_cast<TQvSendHeadImageAction*>(posted.back().get());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->Kind, 1);
    EXPECT_EQ(request->PictureUserId, 123);

    // The tap is installed afterwards, so this discarded action is not counted by it.
    session.Deliver(std::make_unique<TQvModifySelfAction>(&client)); // no directory: dropped
    int delivered = 0;
    bool withFail = false;
    // The tap receives each later delivery along with its fail handler, even though no directory
    // is set.
    session.TapDeliveries([&](std::unique_ptr<TQvAction>, TQvAction::TActionEvent onFail) {
        ++delivered;
        withFail = bool(onFail);
    });
    // delivered becomes 1 and withFail true, showing the onFail lambda is passed through to the
    // tap.
    session.Deliver(std::make_unique<TQvModifySelfAction>(&client), [](TQvAction*) {});
    EXPECT_EQ(delivered, 1);
    EXPECT_TRUE(withFail);
}

// Each kind of reported action is told by its own signal, with the value it makes of itself;
// a failure by its text (and a mass send by its value as well); other classes by none.
TEST_F(SessionEvents, ResultsAreToldByKind)
{
    // Each connection prefixes the row number of its kind, so the list shows which signal fired
    // and in what order; the lambdas run at once because the connections are direct.
    QStringList told;
    QObject::connect(&session, &TSession::profileAccepted,
                     [&](const actionresult::TProfile& r) { told << "24:" + r.Elements; });
    QObject::connect(&session, &TSession::meetingAccepted,
                     [&](const actionresult::TMeeting& r) { told << "26:" + r.MeetingName; });
    QObject::connect(&session, &TSession::chatAccepted,
                     [&](const actionresult::TChat& r) { told << "29:" + r.ExtContent; });
    QObject::connect(&session, &TSession::pictureAccepted,
                     [&](const actionresult::TPicture& r) { told << "34:" + r.Picture; });
    QObject::connect(&session, &TSession::voteAccepted,
                     [&](const actionresult::TVote& r) { told << "43:" + r.TicketName; });
    QObject::connect(&session, &TSession::massSendAccepted,
                     [&](const actionresult::TMassSend& r) { told << "6:" + r.Content; });
    QObject::connect(&session, &TSession::massSendFailed,
                     [&](const actionresult::TMassSend& r) { told << "6!" + r.Content; });
    QObject::connect(&session, &TSession::actionFailed, [&](const QString& text) { told << "!" + text; });

    TQvModifySelfAction profile(&client);
    profile.ProfileElements = QStringLiteral("<id>5</id>");
    TQvCreateMeetingAction meeting(&client);
    meeting.SetMeetingName(QStringLiteral("m1"));
    TQvSendMessageAction chat(&client);
    chat.ExtContent = QStringLiteral("hi");
    TQvSendHeadImageAction picture(&client);
    picture.Picture = QStringLiteral("QUJD");
    TQvCreateTicketAction vote(&client);
    vote.TicketName = QStringLiteral("v1");
    TQvMassSendActionExtend send(&client);
    send.Content = QStringLiteral("sms");
    send.FailText = QStringLiteral("发送短信失败");
    TQvSendMeetingMessageAction meetingLine(&client);
    TQvViewFriendAction other(&client);
    // The meeting-message action, the view-friend action and a null pointer show that unreported
    // classes and null emit nothing.
    for (const TQvAction* action : std::initializer_list<const TQvAction*>{
             &profile, &meeting, &chat, &picture, &vote, &send, &meetingLine, &other, nullptr})
        session.Succeeded(action);
    EXPECT_EQ(told, QStringList({"24:<id>5</id>", "26:m1", "29:hi", "34:QUJD", "43:v1", "6:sms"}));

    told.clear();
    // A mass send failure emits actionFailed with its FailText first, then massSendFailed with the
    // action's value; of the two calls after it, only one adds an entry, a failure with empty
    // text.
    session.Failed(&send);
    session.Failed(&other);
    session.Failed(nullptr);
    EXPECT_EQ(told, QStringList({"!发送短信失败", "6!sms", "!"}));
}

} // namespace
