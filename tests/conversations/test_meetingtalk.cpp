#include "conversations/TalkHost.h"
#include "conversations/TalkMessages.h"
#include "conversations/w_meetingtalk.h"
#include "core/DataModule.h"
#include "core/U_Actions.h"
#include "platform/Gbk.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

struct StoredLine {
    QString UserId, Name, MeetingId;
};

class MeetingTalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        TalkHost() = TTalkHost{};
        TalkHost().OwnUserId = [] { return QStringLiteral("3125"); };
        TalkHost().OwnDisplayName = [] { return QStringLiteral("张三"); };
        TalkHost().SendToColleagues = [this](std::unique_ptr<TQvAction> action,
                                             TQvAction::TActionEvent onFail) {
            sent.emplace_back(dynamic_cast<TQvSendMeetingMessageAction*>(action.release()));
            fail = std::move(onFail);
        };
        TalkHost().PostMeetingChange = [this](std::unique_ptr<TQvAction> action) {
            posted.emplace_back(dynamic_cast<TQvCreateMeetingAction*>(action.release()));
        };
        TalkHost().StoreChatLine = [this](const QString& id, const QString& name, const QByteArray&,
                                          const QString& meetingId, const QDateTime&) {
            stored.push_back({id, name, meetingId});
        };
        TalkHost().LeaveMeeting = [this](const QString& id) { left << id; };
        TSkinMessage::SetResponder([this](TMessageKind, const QString& text) {
            messages << text;
            return mrYes;
        });
        window = new TForm_meetingtalk(&owner);
        window->MeetingId = QStringLiteral("m-9");
        window->MeetingTitle = QStringLiteral("周会");
        window->MeetingKind = 1;
        window->CreatorId = 12;
        for (const char* id : {"12", "3125", "123"})
            window->Members.AddMember(QString::fromLatin1(id));
        window->show();
    }
    void TearDown() override
    {
        delete window;
        TSkinMessage::SetResponder(nullptr);
        TalkHost() = TTalkHost{};
    }

    TDataModule1 module;
    QWidget owner;
    TForm_meetingtalk* window = nullptr;
    std::vector<std::unique_ptr<TQvSendMeetingMessageAction>> sent;
    std::vector<std::unique_ptr<TQvCreateMeetingAction>> posted;
    std::vector<StoredLine> stored;
    TQvAction::TActionEvent fail;
    QStringList messages;
    QStringList left;
};

} // namespace

TEST_F(MeetingTalk, SendingDeliversShowsAndStores)
{
    window->Send();
    EXPECT_EQ(messages, QStringList{QStringLiteral("请输入发送内容")});
    EXPECT_TRUE(sent.empty());

    window->memo_talk->setPlainText(QStringLiteral("大家好"));
    window->Send();
    ASSERT_EQ(sent.size(), 1u);
    const TQvSendMeetingMessageAction& a = *sent.front();
    EXPECT_EQ(a.MsgType, 100);
    EXPECT_EQ(a.SenderId, 3125);
    EXPECT_EQ(a.Targets, QStringLiteral("12\r\n3125\r\n123\r\n"));
    EXPECT_EQ(a.MeetingId, QStringLiteral("m-9"));
    EXPECT_EQ(a.MeetingName, QStringLiteral("周会"));
    EXPECT_EQ(a.ExtContent, QStringLiteral("大家好"));
    EXPECT_TRUE(a.Content.startsWith(QStringLiteral("{\\rtf")));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].UserId, QStringLiteral("3125"));
    EXPECT_EQ(stored[0].MeetingId, QStringLiteral("m-9"));
    EXPECT_TRUE(window->memo_talk->toPlainText().isEmpty());
    EXPECT_TRUE(window->Memo2->toPlainText().contains(QStringLiteral("张三")));
    EXPECT_TRUE(window->Memo2->toPlainText().contains(QStringLiteral("大家好")));

    // The server copy fails while the window is open: shown again with the notice.
    ASSERT_TRUE(fail);
    fail(sent.front().get());
    EXPECT_TRUE(window->Memo2->toPlainText().trimmed().endsWith(QStringLiteral("消息发送超时")))
        << window->Memo2->toPlainText().toStdString();
}

TEST_F(MeetingTalk, MeetingRoomSendsTypeZeroAndOversizedContentIsRefused)
{
    window->MeetingKind = 0;
    window->memo_talk->setPlainText(QStringLiteral("x"));
    window->Send();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front()->MsgType, 0);

    window->memo_talk->setPlainText(QString(40000, QChar(0x4E2D))); // 8 RTF bytes each
    window->Send();
    EXPECT_EQ(messages.last(), QStringLiteral("发送的内容太大，不允许超出300k"));
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_FALSE(window->memo_talk->toPlainText().isEmpty());
}

TEST_F(MeetingTalk, LeavingAndMemberChangesByDragging)
{
    // Not the creator: may leave, may not drag members out.
    EXPECT_TRUE(window->SpeedButton6->isEnabled());
    window->DragMembersOut({QStringLiteral("123")});
    EXPECT_TRUE(posted.empty());

    window->DropColleagues({QStringLiteral("4"), QStringLiteral("123")});
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->Command, 1);
    EXPECT_EQ(posted[0]->AddedMembers, QStringLiteral("4,"));
    EXPECT_EQ(posted[0]->MeetingName, QStringLiteral("m-9"));
    EXPECT_EQ(posted[0]->CreatorId, 12);
    window->DropColleagues({QStringLiteral("4")}); // already a member: nothing sent
    EXPECT_EQ(posted.size(), 1u);

    window->LeaveMeetingClick();
    EXPECT_EQ(messages.last(), QStringLiteral("是否真的退出会议?"));
    EXPECT_EQ(left, QStringList{QStringLiteral("m-9")});
}

TEST_F(MeetingTalk, CreatorDraggingHimselfOutDeletesTheMeeting)
{
    TalkHost().OwnUserId = [] { return QStringLiteral("12"); };
    window->DragMembersOut({QStringLiteral("12"), QStringLiteral("123")});
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->Command, 2);
    EXPECT_EQ(posted[0]->RemovedMembers, QStringLiteral("12,123,"));
    EXPECT_EQ(posted[0]->FinalMembers, QStringLiteral("3125,"));
    window->LeaveMeetingClick(); // the creator cannot leave
    EXPECT_TRUE(left.isEmpty());
}

TEST_F(MeetingTalk, SendTimeoutMessageShowsTheMessageAgain)
{
    SendTextMessage(HandleOf(window), WM_SEND_TIMEOUT, QStringLiteral("{\\rtf1 lost}"));
    EXPECT_TRUE(window->Memo2->toPlainText().contains(QStringLiteral("lost")));
    EXPECT_TRUE(window->Memo2->toPlainText().trimmed().endsWith(QStringLiteral("消息发送超时")))
        << window->Memo2->toPlainText().toStdString();
}

TEST_F(MeetingTalk, DoubleClickOnAMemberOpensTheConversation)
{
    QStringList opened;
    TalkHost().OpenFriendTalk = [&opened](const QString& id) { opened << id; };
    QListWidgetItem* item = window->ListView1->item(2);
    ASSERT_NE(item, nullptr);
    emit window->ListView1->itemDoubleClicked(item);
    EXPECT_EQ(opened, QStringList{item->data(Qt::UserRole).toString()});
}
