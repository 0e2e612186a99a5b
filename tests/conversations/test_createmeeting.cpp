/*
 * Tests the meeting member computations and the create-meeting dialog. The pure functions turn
 * space-separated id lists into comma-terminated Added, Removed and Final strings plus a command
 * number, and make meeting ids and automatic names. The dialog tests drive TForm_createmeeting
 * through Button5Click. A fixture poster captures each posted TQvCreateMeetingAction, and a
 * message responder records refusals. The directory tests feed a fake two-level directory and
 * check browsing, choosing, removal and the group expansion done when the request is sent.
 */
#include "conversations/ColleagueDirectoryService.h"
#include "conversations/MeetingMembers.h"
#include "conversations/w_createmeeting.h"
#include "core/U_Actions.h"
#include "platform/MessageBox.h"
#include "tests/conversations/ChatSession.h"
#include "tests/support/client/FakeColleagueDirectory.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace meetingmembers;

namespace {

// Splits on spaces and skips empty parts, so an empty string gives no ids.
QStringList Ids(const char* text)
{
    return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
}

// One member-list case. Mode 0 runs CreateLists on the chosen ids, and mode 1 runs ChangeLists
// from the previous ids. The expected strings end each id with a comma.
struct ListCase {
    const char* name;
    int mode;
    const char* previous;
    const char* chosen;
    const char* added;
    const char* removed;
    const char* final;
};

// Ids sharing digits (12, 3125, 123, 1) must never touch each other; the creator (12)
// stays in the final list whoever changes the members.
const ListCase ListCases[] = {
    {"create", 0, "", "12 3125 7", "12,3125,7,", "", "12,3125,7,"},
    {"create_one", 0, "", "3125", "3125,", "", "3125,"},
    {"unchanged", 1, "12 3125", "12 3125", "", "", "12,3125,"},
    {"add_and_remove", 1, "12 3125 123", "12 3125 1", "1,", "123,", "12,3125,1,"},
    {"creator_digits_inside_members", 1, "12 3125", "12 3125 4123", "4123,", "", "12,3125,4123,"},
    {"remove_all_but_creator", 1, "12 3125 123", "12", "", "3125,123,", "12,"},
};

} // namespace

TEST(MeetingLists, ChooserListsAreBuiltFromWholeIds)
{
    // SCOPED_TRACE adds the case name to every failure inside the loop.
    for (const ListCase& c : ListCases) {
        SCOPED_TRACE(c.name);
        const TMeetingChange change =
            c.mode == 0 ? CreateLists(Ids(c.chosen)) : ChangeLists(Ids(c.previous), Ids(c.chosen));
        EXPECT_EQ(change.Command, c.mode);
        EXPECT_EQ(change.Added, QString::fromLatin1(c.added));
        EXPECT_EQ(change.Removed, QString::fromLatin1(c.removed));
        EXPECT_EQ(change.Final, QString::fromLatin1(c.final));
    }
}

TEST(MeetingLists, DragInAndOut)
{
    const QStringList members = Ids("12 3125");
    // Already-present members and repeated ids are skipped. Only 123 is added, and Final appends
    // it after the existing members.
    TMeetingChange in = DragInLists(members, Ids("123 3125 123"));
    EXPECT_EQ(in.Added, "123,");
    EXPECT_EQ(in.Final, "12,3125,123,");
    EXPECT_TRUE(DragInLists(members, Ids("3125 12")).Added.isEmpty()); // nothing new: nothing sent

    // Removing someone other than the given creator gives command 1, and Final keeps the rest in
    // order.
    TMeetingChange out = DragOutLists(Ids("12 3125 123"), Ids("3125"), "12");
    EXPECT_EQ(out.Command, 1);
    EXPECT_EQ(out.Removed, "3125,");
    EXPECT_EQ(out.Final, "12,123,");
    // Once the creator is among those dragged out, the command becomes 2. Removed lists everyone
    // dragged and Final keeps the remainder.
    out = DragOutLists(Ids("12 3125 123"), Ids("12 123"), "12"); // the creator leaves: deleted
    EXPECT_EQ(out.Command, 2);
    EXPECT_EQ(out.Removed, "12,123,");
    EXPECT_EQ(out.Final, "3125,");
}

TEST(MeetingLists, MeetingIdsAndNames)
{
    const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7));
    // Make takes the last eight characters of the own id, or all of a shorter one, followed by a
    // twelve-digit two-per-field timestamp. A second call in the same second gets "_2", then "_3".
    // A new second starts over without a suffix.
    TMeetingIdMaker maker;
    EXPECT_EQ(maker.Make("123456789012", t), "56789012260304050607"); // 20 characters
    const QString shortId = maker.Make("123456", t);
    EXPECT_EQ(shortId, "123456260304050607"); // 18 characters
    EXPECT_EQ(maker.Make("123456", t), shortId + "_2");
    EXPECT_EQ(maker.Make("123456", t), shortId + "_3");
    EXPECT_EQ(maker.Make("123456", t.addSecs(1)), "123456260304050608");

    // One name gives "和<name>的会议". With more names, the first two are joined by "/" followed by
    // "多人聊天".
    EXPECT_EQ(AutoName({"张三"}), QStringLiteral("和张三的会议"));
    EXPECT_EQ(AutoName({"张三", "李四", "王五"}), QStringLiteral("和张三/李四多人聊天"));
}

class Chooser : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each posted action is kept after a dynamic cast, so an action of another type would be
        // stored as null.
        chat.session.SetPoster([this](std::unique_ptr<TQvAction> action) {
            posted.emplace_back(dynamic_cast<TQvCreateMeetingAction*>(action.release()));
        });
        TSkinMessage::SetResponder([this](TMessageKind, const QString& text) {
            messages << text;
            return mrOk;
        });
    }
    void TearDown() override { TSkinMessage::SetResponder(nullptr); }
    // Own id "12" is also the creator in the member cases, so its digits overlap 123 and 3125.
    TChatSession chat{QStringLiteral("12")};
    std::vector<std::unique_ptr<TQvCreateMeetingAction>> posted;
    QStringList messages;
};

// No records are given for the chosen ids, so the automatic view name uses the ids themselves. The
// meeting name is the preset MeetingId.
TEST_F(Chooser, CreatingAChatPostsTheRequestWithTheMembers)
{
    TForm_createmeeting dialog;
    dialog.Mode = 0;
    dialog.AutoName = true;
    dialog.MeetingType = 1;
    dialog.MeetingId = "m-1";
    dialog.Chosen.AddMember("3125");
    dialog.Chosen.AddMember("123");
    dialog.Button5Click();
    ASSERT_EQ(posted.size(), 1u);
    const TQvCreateMeetingAction& a = *posted.front();
    EXPECT_EQ(a.Command, 0);
    EXPECT_EQ(a.MeetingType, 1);
    EXPECT_EQ(a.MeetingName, "m-1");
    EXPECT_EQ(a.CreatorId, 12);
    EXPECT_EQ(a.View, QStringLiteral("和3125/123多人聊天"));
    EXPECT_EQ(a.AddedMembers, "3125,123,");
    EXPECT_EQ(a.FinalMembers, "3125,123,");
    EXPECT_TRUE(a.RemovedMembers.isEmpty());
    EXPECT_TRUE(dialog.Confirmed);
}

// The checks run in order: a missing name is refused first, then an empty choice. Each refusal
// leaves Confirmed false and posts nothing.
TEST_F(Chooser, RefusalsKeepTheDialogOpenAndSendNothing)
{
    TForm_createmeeting dialog;
    dialog.Mode = 0;
    dialog.Chosen.AddMember("3125");
    dialog.Button5Click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("请输入会议名称")});
    dialog.Edit1->setText("周会");
    dialog.Chosen.clear();
    dialog.Button5Click();
    EXPECT_EQ(messages.last(), QStringLiteral("请选择相关人员"));
    EXPECT_TRUE(posted.empty());
    EXPECT_FALSE(dialog.Confirmed);

    // Mode 2 needs no name. It confirms without posting.
    TForm_createmeeting video; // mode 2: no name needed, nothing sent
    video.Mode = 2;
    video.Chosen.AddMember("3125");
    video.Button5Click();
    EXPECT_TRUE(video.Confirmed);
    EXPECT_TRUE(posted.empty());
}

// A member who is not the creator changes the list. The request carries only the difference, and
// the preset creator id is kept.
TEST_F(Chooser, ChangingMembersSendsTheDifferenceAndKeepsTheCreator)
{
    chat.client.UserId = QStringLiteral("3125"); // not the creator
    TForm_createmeeting dialog;
    dialog.Mode = 1;
    dialog.Edit1->setText("周会");
    dialog.MeetingId = "m-2";
    dialog.CreatorId = 12;
    for (const char* id : {"12", "3125", "123"})
        dialog.PreviousMembers.AddMember(id);
    for (const char* id : {"12", "3125", "1"})
        dialog.Chosen.AddMember(id);
    dialog.Button5Click();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted.front()->Command, 1);
    EXPECT_EQ(posted.front()->AddedMembers, "1,");
    EXPECT_EQ(posted.front()->RemovedMembers, "123,");
    EXPECT_EQ(posted.front()->FinalMembers, "12,3125,1,");
    EXPECT_EQ(posted.front()->CreatorId, 12);
}

namespace {

// A directory group entry with no record.
TDirectoryEntry Group(const char* caption, const char* id)
{
    return {TDirectoryEntry::Group, QString::fromUtf8(caption), QString::fromLatin1(id), {}};
}

// A member entry whose record id is parsed from the same id string used as its key.
TDirectoryEntry Person(const char* name, const char* id)
{
    auto record = std::make_shared<TFriendUser>();
    record->Name = QString::fromUtf8(name);
    record->ID = QByteArray(id).toLongLong();
    return {TDirectoryEntry::Member, record->Name, QString::fromLatin1(id), record};
}

QStringList Captions(QListWidget* list)
{
    QStringList captions;
    for (int i = 0; i < list->count(); ++i)
        captions << list->item(i)->text();
    return captions;
}

// Gives -1 when no row has the caption.
int RowOf(QListWidget* list, const QString& caption)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == caption)
            return i;
    return -1;
}

} // namespace

// A directory of two departments, one with a sub-department:
// 研发部 (2): 软件组 (21: 王五 3, 刘洋 10), 李四 2, 张三 1; 市场部 (3): 赵六 4.
class ChooserDirectory : public Chooser {
protected:
    // Level returns the entries of one group. Group "21" starts with a back entry pointing to "2".
    // GroupMembers expands "21" to its two people, and any other group to all four in 研发部.
    void SetUp() override
    {
        Chooser::SetUp();
        directory.Level = [](const QString& group) {
            if (group.isEmpty())
                return QList<TDirectoryEntry>{Group("研发部", "2"), Group("市场部", "3")};
            if (group == u"2")
                return QList<TDirectoryEntry>{Group("软件组", "21"), Person("李四", "2"),
                                              Person("张三", "1")};
            if (group == u"21")
                return QList<TDirectoryEntry>{{TDirectoryEntry::Back, QStringLiteral("回上一层"), "2", {}},
                                              Person("王五", "3"),
                                              Person("刘洋", "10")};
            return QList<TDirectoryEntry>{Person("赵六", "4")};
        };
        directory.GroupMembers = [](const QString& group) {
            TTalkMemberList members;
            for (const auto& [name, id] :
                 group == u"21"
                     ? std::vector<std::pair<const char*, const char*>>{{"王五", "3"}, {"刘洋", "10"}}
                     : std::vector<std::pair<const char*, const char*>>{
                           {"李四", "2"}, {"张三", "1"}, {"王五", "3"}, {"刘洋", "10"}}) {
                const TDirectoryEntry e = Person(name, id);
                members.AddMember(e.Key, e.Record);
            }
            return members;
        };
    }
    void TearDown() override { Chooser::TearDown(); }
    clienttest::TFakeColleagueDirectory directory;
};

TEST_F(ChooserDirectory, BrowsesLevelByLevelAndResolvesGroupsOnce)
{
    TForm_createmeeting dialog;
    dialog.Mode = 0;
    // A prefilled choice with its record, so it shows by name in ListView2.
    dialog.Chosen.AddMember("2", Person("李四", "2").Record);
    dialog.show();
    EXPECT_EQ(Captions(dialog.ListView1), (QStringList{"研发部", "市场部"}));
    EXPECT_EQ(Captions(dialog.ListView2), QStringList{"李四"});

    // Down into 研发部 and 软件组 (with the way back), and back up again.
    dialog.OpenLeftEntry(RowOf(dialog.ListView1, "研发部"));
    EXPECT_EQ(Captions(dialog.ListView1), (QStringList{"软件组", "李四", "张三"}));
    // Opening row 0 enters 软件组. Its row 0 is the back entry, so the next open returns to group
    // "2".
    dialog.OpenLeftEntry(0);
    EXPECT_EQ(Captions(dialog.ListView1), (QStringList{"回上一层", "王五", "刘洋"}));
    dialog.OpenLeftEntry(0);
    EXPECT_EQ(dialog.Lists().ShownGroup(), "2");

    // The group and, inside it, 王五: each entry once; the back entry is never chosen.
    dialog.ListView1->item(0)->setSelected(true);
    // Clicking twice still adds the group once.
    dialog.Button1->click();
    dialog.Button1->click();
    dialog.OpenLeftEntry(0);
    // Opening a person adds them, and Button3 then adds only 刘洋, because 王五 is already chosen.
    dialog.OpenLeftEntry(RowOf(dialog.ListView1, "王五"));
    dialog.Button3->click(); // every entry of the level: the back entry is skipped
    EXPECT_EQ(Captions(dialog.ListView2), (QStringList{"李四", "软件组", "王五", "刘洋"}));

    // Without MayRemove a prefilled colleague stays; a group and a colleague added here go.
    emit dialog.ListView2->itemDoubleClicked(dialog.ListView2->item(0));
    emit dialog.ListView2->itemDoubleClicked(dialog.ListView2->item(3));
    EXPECT_EQ(Captions(dialog.ListView2), (QStringList{"李四", "软件组", "王五"}));

    dialog.Edit1->setText("周会");
    dialog.Button5Click();
    ASSERT_EQ(posted.size(), 1u);
    // On sending, 软件组 is replaced by its members 3 and 10. 王五 was chosen directly and through the
    // group but is listed once.
    EXPECT_EQ(dialog.Chosen.Ids(), (QStringList{"2", "3", "10"})); // 王五 once
    EXPECT_EQ(posted.front()->AddedMembers, "2,3,10,");
    EXPECT_EQ(dialog.MeetingId.size(), 2 + 12); // own number "12" and the time
}

TEST_F(ChooserDirectory, RemovingFollowsMayRemove)
{
    TForm_createmeeting dialog;
    // With MayRemove set, even the prefilled colleague can be removed, and Button2 is enabled once
    // an entry is selected.
    dialog.MayRemove = true;
    dialog.Chosen.AddMember("2");
    dialog.show();
    dialog.ListView2->item(0)->setSelected(true);
    EXPECT_TRUE(dialog.Button2->isEnabled());
    dialog.Button2->click();
    EXPECT_EQ(dialog.ListView2->count(), 0);
    // Adds the whole root level, then Button4 clears every choice again.
    dialog.Button3->click();
    dialog.Button4->click(); // "<<  全部删除"
    EXPECT_EQ(dialog.ListView2->count(), 0);
    dialog.Edit1->setText("周会");
    dialog.Button5Click();
    // The empty-choice refusal leaves Button5 enabled, so the user can choose and try again.
    EXPECT_EQ(messages.last(), QStringLiteral("请选择相关人员"));
    EXPECT_TRUE(dialog.Button5->isEnabled());
}
