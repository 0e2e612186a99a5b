// Pushed and accepted changes of meetings, votes, profiles and pictures, and the common
// action handlers, on the directories' models (the sequences against the test server are
// tests/mainwindow/test_p2p_changes.cpp).
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/IdList.h"
#include "platform/Gbk.h"
#include "platform/TalkMessages.h"
#include "platform/WindowRegistry.h"
#include "session/ActionCallbacks.h"
#include "session/ChatForms.h"
#include "session/PushedChanges.h"
#include "session/Session.h"
#include "session/directory/GroupBarModel.h"
#include "session/directory/QuietChats.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Names, views and vote texts in the pushed bodies are GBK bytes in Base64. This helper builds
// that form, so a test can write "午餐群" and expect it back decoded.
QString b64(const QString& text)
{
    return QString::fromLatin1(gbk::encode(text).toBase64());
}

// A window that records the window messages it gets.
class Recorder : public QObject {
public:
    QStringList got;
    // Each window message is recorded as "offset|wparam text|lparam text|lparam", where offset is
    // the message number minus WM_USER. The two texts fill %2 and %3 in one arg call. Handled
    // messages return true; any other event falls through to QObject.
    bool event(QEvent* e) override
    {
        return DispatchWindowMessage(e,
                                     [this](TWindowMessageEvent& m) {
                                         const TMessageTexts t = TakeMessageTexts(m);
                                         got << QStringLiteral("%1|%2|%3|%4")
                                                    .arg(int(m.message()) - int(WM_USER))
                                                    .arg(t.WParamText, t.LParamText)
                                                    .arg(m.lParam());
                                         return true;
                                     }) ||
               QObject::event(e);
    }
};

// The multi-argument arg call fills the remaining markers %3 to %8 in order: view, id (as the
// meeting name), creator, added, removed and final. The target friend id is always left empty.
QString Meeting26(int command, int type, const QString& id, const QString& creator, const QString& added,
                  const QString& removed, const QString& final = {})
{
    return QStringLiteral("<root><命令类型>%1</命令类型><目标好友id></目标好友id><会议类型>%2</会议类型>"
                          "<会议视图>%3</会议视图><会议名称>%4</会议名称><创建者id>%5</创建者id>"
                          "<增加会议人员>%6</增加会议人员><减少的人员>%7</减少的人员>"
                          "<最终参加会议的人员>%8</最终参加会议的人员></root>")
        .arg(command)
        .arg(type)
        .arg(b64(QStringLiteral("午餐群")), id, creator, added, removed, final);
}

// The chat windows' rich forms are not here: a notice is its text.
class PlainForms : public IChatForms {
public:
    // Every form is just the GBK bytes of its text, so window messages and actions can be compared
    // with plain strings. IsOfflineNotice always answers false.
    QByteArray RichFormFromPlainText(const QString& plain) const override { return gbk::encode(plain); }
    QByteArray AutoReplyForm(const QString& text) const override { return gbk::encode(text); }
    QByteArray NoticeForm(const QString& text) const override { return gbk::encode(text); }
    bool IsOfflineNotice(const QString&, const QByteArray&) const override { return false; }
};

// The members under each registered group of the model, subgroups included.
int MemberCount(const TGroupBarModel& model)
{
    // A child that is not a member is walked as a subgroup, so members at any depth count. For
    // example, two meetings in one group give 2.
    int count = 0;
    std::function<void(const TBarNode*)> walk = [&](const TBarNode* parent) {
        for (int i = 0; i < parent->ChildCount(); ++i) {
            const TBarNode* child = parent->Child(i);
            if (child->IsMember())
                ++count;
            else
                walk(child);
        }
    };
    for (const TBarNode* group : model.Groups())
        walk(group);
    return count;
}

class Changes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The home directory and the account's user directory both point at a fresh temporary
        // directory, so saved face pictures land there and vanish with the fixture. TearDown
        // undoes both.
        qputenv("TAVIMO_HOME", home.path().toUtf8());
        CurrentAccount().UserDir = home.path() + u'/';
        client.UserId = QStringLiteral("23");
        // There are three colleagues in one department. 23 is the signed-in user (client.UserId),
        // and 123 and 5 are others. Each node gets a TFriendUser with a numeric ID and a
        // registered id, so FindMember and the picture pushes can find them.
        TBarNode* dept = colleagues.AddGroup(QStringLiteral("研发部"));
        for (const char* id : {"23", "123", "5"}) {
            TBarNode* n = colleagues.AddMember(dept, QString::fromLatin1(id));
            auto user = std::make_shared<TFriendUser>();
            user->ID = QByteArray(id).toLongLong();
            n->Data.ItemData = user;
            n->Data.ItemKind = itemkind::Colleague;
            colleagues.SetID(n, QString::fromLatin1(id));
        }
        // Both signals append to calls, so a test can check how many pending removals and vote
        // flags happened, and in what order.
        QObject::connect(&changes, &TPushedChanges::nodeRemoving,
                         [this](TBarNode*) { calls << QStringLiteral("RemovePending"); });
        QObject::connect(&changes, &TPushedChanges::voteFlagged,
                         [this](int, TBarNode* n) { calls << QStringLiteral("AddPending ") + n->Data.ID(); });
        // Actions delivered to the rest of the program are captured here, so tests can inspect
        // what a success handler passes on.
        session.TapDeliveries([this](std::unique_ptr<TQvAction> a, TQvAction::TActionEvent) {
            delivered.push_back(std::move(a));
        });
        session.SetPoster([this](std::unique_ptr<TQvAction> a) {
            // A picture action of Kind 1 is recorded only as "Request <id>". Every other posted
            // action is kept in posted for the tests to examine.
            if (auto* picture = dynamic_cast<TQvSendHeadImageAction*>(a.get()); picture && picture->Kind == 1)
                calls << QStringLiteral("Request ") + QString::number(picture->PictureUserId);
            else
                posted.push_back(std::move(a));
        });
    }
    // The pushes as the session decodes them.
    void Apply24(const QString& body)
    {
        // Each Apply helper decodes a body as the session would. A body that does not decode gives
        // an empty optional, and nothing is applied.
        if (const auto change = command::DecodeProfileChange(body))
            changes.ApplyProfileChange(*change);
    }
    void Apply26(const QString& body)
    {
        if (const auto change = command::DecodeMeetingChange(body))
            changes.ApplyMeetingChange(*change);
    }
    void Apply43(const QString& body)
    {
        if (const auto change = command::DecodeVoteChange(body))
            changes.ApplyVoteChange(*change);
    }
    void Apply134(const QString& body)
    {
        if (const auto picture = command::DecodePicture(body))
            changes.ReceivePicture(*picture);
    }
    void TearDown() override
    {
        CurrentAccount().UserDir.clear();
        qunsetenv("TAVIMO_HOME");
    }

    TMeetingData* Meeting(const QString& id)
    {
        TBarNode* n = meetings.FindMember(id);
        // Gives nullptr both when no member has the id and when the member's data is not a
        // meeting.
        return n ? AsMeeting(n->Data.ItemData) : nullptr;
    }

    QTemporaryDir home;
    TQvClient client{false};
    TGroupBarModel colleagues, meetings, recent;
    TWindowRegistry windows;
    TSession session{client};
    PlainForms forms;
    // The members are initialized in declaration order, so session, the three models, windows and
    // forms must be declared above changes, which takes them all.
    TPushedChanges changes{session, colleagues, meetings, recent, &windows, forms};
    QStringList calls;
    std::vector<std::unique_ptr<TQvAction>> delivered, posted;
};

TEST_F(Changes, MeetingMembersChangeAsWholeIds)
{
    Recorder window;
    // The creator leads the list, followed by the added ids in their order. So "5," plus
    // "123,23,7," gives "5,123,23,7,".
    Apply26(Meeting26(0, 1, "m1", "5", "123,23,7,", ""));
    ASSERT_NE(Meeting("m1"), nullptr);
    EXPECT_EQ(Meeting("m1")->IdList, QStringLiteral("5,123,23,7,"));
    windows.Add(QStringLiteral("m1"), HandleOf(&window));

    // 123 leaves: 23 (the user) stays, no doubled comma, the open window is told
    Apply26(Meeting26(1, 1, "m1", "5", "", "123,"));
    // Removal matches whole ids. Taking out "123," leaves "23," untouched even though "123" ends
    // in "23".
    EXPECT_EQ(Meeting("m1")->IdList, QStringLiteral("5,23,7,"));
    // The meeting's open window gets exactly one message, whose lParam text is the removed list.
    EXPECT_EQ(window.got, QStringList({QStringLiteral("51||123,|0")}));

    // a video meeting changes no tree; an unknown meeting without the user is ignored
    Apply26(Meeting26(0, 2, "v1", "5", "23,", ""));
    Apply26(Meeting26(1, 0, "m2", "5", "123,", ""));
    EXPECT_EQ(meetings.FindMember("v1"), nullptr);
    EXPECT_EQ(meetings.FindMember("m2"), nullptr);
    // an unknown meeting with the user among the added is added from the final list
    Apply26(Meeting26(1, 0, "m3", "5", "23,", "", "123\r\n23\r\n5\r\n"));
    ASSERT_NE(Meeting("m3"), nullptr);
    EXPECT_EQ(Meeting("m3")->IdList, QStringLiteral("5,123,23,"));
    // the same creation twice lists it once
    Apply26(Meeting26(0, 1, "m1", "5", "123,23,", ""));
    // Only m1 and m3 are in the tree. v1 and m2 were never added, and repeating m1's creation
    // added no second node.
    EXPECT_EQ(MemberCount(meetings), 2);
}

TEST_F(Changes, RemovingTheUserTakesNodeRecentEntryAndWindow)
{
    // Starting list: "5,23,123,". The user 23 is a member, so removing 23 below takes the whole
    // meeting away.
    Apply26(Meeting26(0, 1, "m1", "5", "5,23,123,", ""));
    TBarNode* rg = recent.AddGroup(QStringLiteral("最近联系人"));
    recent.SetID(recent.AddMember(rg, QStringLiteral("午餐群")), QStringLiteral("[m1]"));
    TBarNode* other = recent.AddMember(rg, QStringLiteral("x"));
    // "[m11]" starts with "[m1]", so this entry shows whether the recent entry is matched by its
    // exact id.
    recent.SetID(other, QStringLiteral("[m11]"));
    Recorder window;
    windows.Add(QStringLiteral("m1"), HandleOf(&window));

    // Removing the user drops the meeting node and its recent entry, and sends WM_CLOSE to the
    // open window. It emits nodeRemoving exactly once.
    Apply26(Meeting26(1, 1, "m1", "5", "", "23,"));
    EXPECT_EQ(meetings.FindMember("m1"), nullptr);
    EXPECT_EQ(recent.FindMember("[m1]"), nullptr);
    EXPECT_EQ(recent.FindMember("[m11]"), other);
    EXPECT_EQ(window.got, QStringList({QStringLiteral("%1|||0").arg(int(WM_CLOSE) - int(WM_USER))}));
    EXPECT_EQ(calls, QStringList({"RemovePending"}));
}

TEST_F(Changes, LeavingAChatAndTheQuietChatsAsks)
{
    Apply26(Meeting26(0, 1, "m1", "5", "5,123,23,", ""));
    Apply26(Meeting26(0, 1, "m2", "23", "23,5,", ""));
    Apply26(Meeting26(0, 1, "m3", "5", "5,23,", ""));
    changes.LeaveMeeting(meetings.FindMember("m1"));
    // Leaving the quiet chats takes a comma-separated id list with a trailing comma. It posts one
    // action per meeting, after the one from LeaveMeeting.
    quietchats::Leave(meetings, session, QStringLiteral("m2,m3,"));
    struct Row {
        const char* id;
        int command; // 2: the user made it and deletes it
        const char* final;
    };
    // The leaving of one chat names the members that stay; the quiet chats' their whole list.
    const Row rows[] = {{"m1", 1, "5,123,"}, {"m2", 2, "23,5,"}, {"m3", 1, "5,23,"}};
    ASSERT_EQ(posted.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].id);
        const auto* leave = dynamic_cast<TQvCreateMeetingAction*>(posted[i].get());
        ASSERT_NE(leave, nullptr);
        EXPECT_EQ(leave->MeetingName, QString::fromLatin1(rows[i].id));
        EXPECT_EQ(leave->Command, rows[i].command);
        EXPECT_EQ(leave->MeetingType, 1);
        EXPECT_EQ(leave->View, QStringLiteral("午餐群"));
        // The creator is compared with the stored meeting's FirstId, for example 5 for m1 and 23
        // for m2.
        EXPECT_EQ(leave->CreatorId, Meeting(rows[i].id)->FirstId.toLongLong());
        EXPECT_EQ(leave->RemovedMembers, QStringLiteral("23,"));
        EXPECT_EQ(leave->FinalMembers, QString::fromLatin1(rows[i].final));
    }
}

TEST_F(Changes, VotesAreAddedFlaggedAndTallied)
{
    // Creator 5 plus the participants "123,23" gives IdList "5,123,23,". 多选 0 gives Single "true".
    // The options arrive CRLF-separated as X, Y and Z.
    Apply43(QStringLiteral("<root><类型>0</类型><投票视图>%1</投票视图><投票名称>v1</投票名称>"
                           "<多选>0</多选><投票内容>%2</投票内容><创建者id>5</创建者id>"
                           "<参与投票人员>123,23</参与投票人员><投票选项>%3</投票选项></root>")
                .arg(b64("去哪里"), b64("说明"), b64("X\r\nY\r\nZ")));
    TBarNode* node = meetings.FindMember("v1");
    ASSERT_NE(node, nullptr);
    const TTicketData* vote = AsTicket(node->Data.ItemData);
    ASSERT_NE(vote, nullptr);
    EXPECT_EQ(vote->IdList, QStringLiteral("5,123,23,"));
    EXPECT_EQ(vote->Single, QStringLiteral("true"));
    // A new vote is queued once on its node and flagged through voteFlagged with its id.
    EXPECT_EQ(meetings.QueuedCount(node), 1);
    EXPECT_EQ(calls, QStringList({"AddPending v1"}));

    struct Row {
        QString ballots; // as 投票内容 decodes
        int voted;
        QList<int> counts;
        bool ownVoted;
        QStringList notVoted;
    };
    const QChar nul(0);
    // Each ballot is "voter TAB choices", with the choices CRLF-separated and a NUL at the end. In
    // row three, 23 picks X and Z and 5 picks Z. That gives counts {1,0,2}, two voters, OwnVoted
    // true for viewer 23, and only 123 not voted.
    const Row rows[] = {
        {QString(), 0, {0, 0, 0}, false, {"5", "123", "23"}},
        {QStringLiteral("123\tX") + nul, 1, {1, 0, 0}, false, {"5", "23"}},
        {QStringLiteral("23\tX\r\nZ\r\n") + nul + QStringLiteral("5\tZ") + nul, 2, {1, 0, 2}, true, {"123"}},
        {QStringLiteral("23\tW") + nul, 1, {0, 0, 0}, true, {"5", "123"}}, // an unknown option counts nowhere
    };
    for (const Row& r : rows) {
        // Total is the size of IdList, so it stays 3 whatever the ballots.
        const TVoteTally t = TallyVotes(*vote, r.ballots, QStringLiteral("23"));
        EXPECT_EQ(t.Voted.size(), r.voted) << r.ballots.toStdString();
        EXPECT_EQ(t.Total, 3);
        EXPECT_EQ(t.Counts, r.counts) << r.ballots.toStdString();
        EXPECT_EQ(t.OwnVoted, r.ownVoted);
        EXPECT_EQ(t.NotVoted, r.notVoted);
    }
    // For viewer 123, a ballot from 123 makes the status text say the vote is already cast.
    EXPECT_EQ(TallyVotes(*vote, QStringLiteral("123\tX") + nul, "123").StatusText(),
              QStringLiteral("您已经投过票了"));
    // With no ballots, each option is listed in its own order with a zero count.
    EXPECT_EQ(TallyVotes(*vote, QString(), "123").ResultLines(), QStringList({"X=0", "Y=0", "Z=0"}));

    // Deleting only posts a Kind 2 action carrying its failure text. The node goes away only when
    // the type 2 push arrives.
    changes.DeleteVote(node);
    ASSERT_EQ(posted.size(), 1u);
    auto* del = dynamic_cast<TQvCreateTicketAction*>(posted.front().get());
    ASSERT_NE(del, nullptr);
    EXPECT_EQ(del->Kind, 2);
    EXPECT_EQ(del->FailText, QStringLiteral("删除投票失败"));
    Apply43(QStringLiteral("<root><类型>2</类型><投票名称>v1</投票名称></root>"));
    EXPECT_EQ(meetings.FindMember("v1"), nullptr);
}

TEST_F(Changes, ProfileAndPicturePushes)
{
    Recorder chat;
    windows.Add(QStringLiteral("123"), HandleOf(&chat));
    // Picture index 0 produces neither a message nor a request. Index 5 sends one message to 123's
    // open chat, with lParam 1, and one picture request.
    Apply24(QStringLiteral("<root><id>123</id><头像序号>0</头像序号></root>"));
    Apply24(QStringLiteral("<root><id>123</id><头像序号>5</头像序号></root>"));
    EXPECT_EQ(chat.got, QStringList({QStringLiteral("53|123||1")}));
    EXPECT_EQ(calls, QStringList({"Request 123"}));

    const QString picture = QString::fromLatin1(QByteArray("PNGDATA").toBase64());
    // A reply with 状态 0 and 类型 1 stores the decoded Base64 bytes under the colleague's id in
    // FaceFolder. It then tells the chat window again, this time with lParam 0.
    Apply134(
        QStringLiteral("<root><状态>0</状态><类型>1</类型><id>123</id><头像>%1</头像></root>").arg(picture));
    EXPECT_EQ(chat.got.last(), QStringLiteral("53|123||0"));
    QFile saved(QDir(changes.FaceFolder()).filePath("123"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("PNGDATA"));
    // not a colleague, not a number, or not a picture reply: nothing is written
    for (const char* id : {"999", "../123", "123/../../x"})
        Apply134(QStringLiteral("<root><状态>0</状态><类型>1</类型><id>%1</id><头像>%2</头像></root>")
                     .arg(QString::fromLatin1(id), picture));
    Apply134(
        QStringLiteral("<root><状态>1</状态><类型>1</类型><id>5</id><头像>%1</头像></root>").arg(picture));
    // Only "123" exists, so none of the three other ids and not the 状态 1 reply wrote a file.
    EXPECT_EQ(QDir(changes.FaceFolder()).entryList(QDir::Files), QStringList({"123"}));
}

// --- the common handlers ----------------------------------------------------------------------------

class Callbacks : public Changes {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, so session, changes and meetings exist before the
        // signals are connected.
        Changes::SetUp();
        QObject::connect(&callbacks, &TActionCallbacks::information,
                         [this](const QString& t) { shown << t; });
        QObject::connect(&callbacks, &TActionCallbacks::failure,
                         [this](const QString& t) { shown << QStringLiteral("失败:") + t; });
        QObject::connect(&callbacks, &TActionCallbacks::openUrl, [this](const QUrl& u) { opened << u; });
    }
    TActionCallbacks callbacks{session, changes, meetings};
    QStringList shown;
    QList<QUrl> opened;
};

TEST_F(Callbacks, PasswordStaysHomeAndPictureVersionIsItsLength)
{
    TQvModifySelfAction change(&client);
    change.ProfileElements = QStringLiteral("<密码>%1</密码><id>23</id>").arg(b64("新密码"));
    // A change holding only the password and id updates client.Password and shows the message, but
    // delivers nothing.
    session.Succeeded(&change);
    EXPECT_EQ(client.Password, QStringLiteral("新密码"));
    EXPECT_EQ(shown, QStringList({"密码修改成功下次请用新密码登录"}));
    EXPECT_TRUE(delivered.empty()); // a password-only change has nothing for colleagues

    change.ProfileElements =
        QStringLiteral("<姓名>%1</姓名><密码>%2</密码><id>23</id>").arg(b64("王五"), b64("x"));
    // With a name, the display name updates, and the copy passed on keeps the id but drops the 密码
    // element.
    session.Succeeded(&change);
    EXPECT_EQ(client.DisplayName, QStringLiteral("王五"));
    ASSERT_EQ(delivered.size(), 1u);
    const auto& passOn = dynamic_cast<TQvModifySelfAction&>(*delivered.back());
    EXPECT_FALSE(passOn.ProfileElements.contains(QStringLiteral("密码")));
    EXPECT_TRUE(passOn.ProfileElements.contains(QStringLiteral("<id>23</id>")));

    TQvSendHeadImageAction upload(&client);
    // The picture version is the length of Picture. 1234 characters become "1234", and a profile
    // change with only id and 头像序号 is delivered.
    upload.Picture = QString(1234, u'A');
    session.Succeeded(&upload);
    EXPECT_EQ(client.PictureIndex, QStringLiteral("1234"));
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(dynamic_cast<TQvModifySelfAction&>(*delivered.back()).ProfileElements,
              QStringLiteral("<id>23</id><头像序号>1234</头像序号>"));
}

TEST_F(Callbacks, InvitationsAndFailures)
{
    client.OaUrl = QStringLiteral("http://oa.example/");
    client.CompanyCode = QStringLiteral("80 01&x=1");
    client.DisplayName = QStringLiteral("张 三");
    TQvSendMessageAction invite(&client);
    invite.MsgType = 244;
    invite.ExtContent = QStringLiteral("c1&y,周会,第二");
    // The first comma-separated part of ExtContent, "c1&y", becomes ConfID. The query values are
    // GBK percent-encoded, with spaces as '+' and with & and = escaped; "张 三" becomes
    // %d5%c5+%c8%fd. The hex case may differ, so the comparison ignores case.
    session.Succeeded(&invite);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first()
                  .toString(QUrl::FullyEncoded)
                  .compare(QStringLiteral(
                               "http://oa.example/"
                               "startmeeting.asp?ConfID=c1%26y&UserID=80+01%26x%3d1&RealName=%d5%c5+%c8%fd"),
                           Qt::CaseInsensitive),
              0)
        << opened.first().toString().toStdString();
    client.OaUrl = QStringLiteral("file:///etc/");
    // The same success with a file URL opens nothing, and opened keeps its single entry.
    session.Succeeded(&invite);
    EXPECT_EQ(opened.size(), 1); // only http(s) pages open

    TQvAction failing(&client);
    failing.FailText = QStringLiteral("删除投票失败");
    // A failure text is shown as is, after the prefix.
    session.Failed(&failing);
    EXPECT_EQ(shown, QStringList({"失败:删除投票失败"}));
    failing.FailText.clear();
    int awayFailures = 0;
    QObject::connect(&callbacks, &TActionCallbacks::failedWhileAway, [&] { ++awayFailures; });
    // With an empty FailText, Status 0 emits no failedWhileAway, while Status 3 emits it once.
    client.Status = 0;
    session.Failed(&failing);
    EXPECT_EQ(awayFailures, 0);
    client.Status = 3;
    session.Failed(&failing);
    EXPECT_EQ(awayFailures, 1);
}

} // namespace
