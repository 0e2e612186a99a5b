// The create window's member list: members shown as in the other lists of people, and
// members dragged out of it.
#include "conversations/ContactItemService.h"
#include "services/video/w_createvideomeeting.h"
#include "tests/support/client/FakeColleagueDirectory.h"

#include <QListWidget>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Colleague builds a user with an id, a name, a presence and a sex text; the tests below use
// "true", "false" and "" as sex texts.
std::shared_ptr<TFriendUser> Colleague(qint64 id, const char* name, int status, const char* sex)
{
    auto user = std::make_shared<TFriendUser>();
    user->ID = id;
    user->Name = QString::fromUtf8(name);
    user->Status = status;
    user->Sex = QString::fromLatin1(sex);
    return user;
}

struct VideoCreateList : ::testing::Test {
    void SetUp() override
    {
        // Picture number n is a 4×4 pixmap whose red channel is n × 20, so imageOf can read n back
        // by dividing by 20.
        directory.ContactPicture = [](int index) {
            QPixmap picture(4, 4);
            picture.fill(QColor(index * 20, 0, 0));
            return picture;
        };
        // The window is parented to owner and is deleted in TearDown, before owner is destroyed.
        window = new TForm_createvideomeeting(&owner);
        TTalkMemberList members;
        members.AddMember(QStringLiteral("11"), Colleague(11, "李四", presence::Online, "true"));
        members.AddMember(QStringLiteral("12"), Colleague(12, "王五", presence::Offline, "false"));
        members.AddMember(QStringLiteral("13"), Colleague(13, "赵六", presence::Mobile, ""));
        window->SetMembers(members);
    }
    void TearDown() override { delete window; }
    QStringList Listed() const
    {
        QStringList ids;
        for (int row = 0; row < window->ListView1->count(); ++row)
            ids << window->ListView1->item(row)->data(Qt::UserRole).toString();
        return ids;
    }

    clienttest::TFakeColleagueDirectory directory;
    QWidget owner;
    TForm_createvideomeeting* window = nullptr;
};

} // namespace

TEST_F(VideoCreateList, MembersShowTheirPresenceAndSex)
{
    ASSERT_EQ(Listed(), (QStringList{"11", "12", "13"}));
    const auto imageOf = [](const QListWidgetItem* item) {
        // A row without an icon reads as -1.
        return item->icon().isNull() ? -1 : qRed(item->icon().pixmap(4, 4).toImage().pixel(1, 1)) / 20;
    };
    EXPECT_EQ(window->ListView1->item(0)->text(), QStringLiteral("李四"));
    EXPECT_EQ(imageOf(window->ListView1->item(0)), 4); // a man online
    EXPECT_EQ(imageOf(window->ListView1->item(1)), 9); // a woman offline
    EXPECT_EQ(imageOf(window->ListView1->item(2)), 6); // a man on mobile
}

TEST_F(VideoCreateList, DraggedOutMembersLeaveOnlyWhenTheDropWasTaken)
{
    // The list only starts drags and takes no drops.
    EXPECT_EQ(window->ListView1->dragDropMode(), QAbstractItemView::DragOnly);
    window->ListView1->item(0)->setSelected(true);
    window->ListView1->item(2)->setSelected(true);

    window->MembersDragged(Qt::IgnoreAction); // dropped nowhere: nothing leaves
    EXPECT_EQ(Listed(), (QStringList{"11", "12", "13"}));

    // A taken move removes the selected rows 11 and 13 from both the list and Members().
    window->MembersDragged(Qt::MoveAction);
    EXPECT_EQ(Listed(), (QStringList{"12"}));
    EXPECT_EQ(window->Members().Ids(), (QStringList{"12"}));

    window->MembersDragged(Qt::CopyAction); // nothing selected now
    EXPECT_EQ(window->Members().Ids(), (QStringList{"12"}));
}
