// A meeting room's window follows presence as the directory does. 张三 (this process) has
// 第一会议室 open while 李四 (this program started again for his role) signs in, chooses 下线
// and 在线 again; then 张三 himself goes 下线 and 在线 (a re-sign-in). Each time the
// directory takes the change, the member list and its "人员名单 (n/m)" follow within moments,
// not at the window's next once-a-minute redraw.
#include "conversations/w_meetingtalk.h"
#include "tests/mainwindow/main_session.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

const char* const PortVariable = "TAVIMO_ROOM_PRESENCE_PORT";      // the server, for 李四's role
const char* const FolderVariable = "TAVIMO_ROOM_PRESENCE_SIGNALS"; // where 张三 leaves signals
const QString RoomId = QStringLiteral("10000001240520100000");     // 第一会议室, seven members
// How long a member list may lag behind the directory: well under the minute of its redraw.
constexpr int FollowMs = 30000;

bool Online(const TMainSession& me, qint64 id)
{
    TBarNode* node = me.form->Bars.ColleagueBar->FindMemberNode(QString::number(id));
    const TFriendUser* user = node ? AsFriend(node->Data.ItemData) : nullptr;
    return user && user->Status != presence::Offline && user->Status != presence::Hidden;
}

// The entry of the main menu's "我的状态" (N12 在线, N31 下线).
void ChoosePresence(TMainSession& me, const char* entry)
{
    auto* action = me.form->findChild<QAction*>(QString::fromLatin1(entry));
    ASSERT_NE(action, nullptr) << entry;
    action->trigger();
}

bool Signalled(const char* name, int ms = 60000)
{
    const QString path = qEnvironmentVariable(FolderVariable) + u'/' + QLatin1String(name);
    return clienttest::WaitFor([&] { return QFile::exists(path); }, ms);
}

// The ids of the list's rows from the top.
QStringList Rows(const TForm_meetingtalk* window)
{
    QStringList ids;
    for (int i = 0; i < window->ListView1->count(); ++i)
        ids << window->ListView1->item(i)->data(Qt::UserRole).toString();
    return ids;
}

} // namespace

// 李四's client (run by the test below, skipped otherwise).
TEST(RoomPresenceRole, Run)
{
    const QString port = qEnvironmentVariable(PortVariable);
    if (port.isEmpty())
        GTEST_SKIP() << "started by RoomPresenceSessions only";
    TMainSession me;
    ASSERT_TRUE(me.SignIn(QStringLiteral("lisi"), quint16(port.toUInt())));
    ASSERT_TRUE(Signalled("offline"));
    ChoosePresence(me, "N31");
    ASSERT_TRUE(Signalled("online"));
    ChoosePresence(me, "N12");
    ASSERT_TRUE(Signalled("done"));
}

TEST(RoomPresenceSessions, MemberListFollowsColleaguesAndTheOwnReSignIn)
{
    if (!qEnvironmentVariableIsEmpty(PortVariable))
        GTEST_SKIP();
    TestCommServer server{DemoCompany()};
    ASSERT_TRUE(server.start());
    TMainSession me;
    ASSERT_TRUE(me.SignIn(QStringLiteral("demo"), server.port()));
    TBarNode* room = nullptr;
    ASSERT_TRUE(clienttest::WaitFor(
        [&] { return (room = me.form->Bars.MeetingBar->FindMemberNode(RoomId)) != nullptr; }));
    me.form->OpenNodeConversation(room);
    TForm_meetingtalk* window = nullptr;
    ASSERT_TRUE(clienttest::WaitFor([&] {
        window = qobject_cast<TForm_meetingtalk*>(WindowOf(CurrentAccount().Data->OpenWindows.Find(RoomId)));
        return window && window->isVisible();
    }));
    EXPECT_EQ(window->Label_GroupHeard->text(), QStringLiteral("人员名单 (1/7)"));

    // Once the directory shows the change, the list follows: heading, and the online first.
    const QString demo = QString::number(kDemo);
    const QString lisi = QString::number(kLisi);
    const auto follows = [&](const std::function<bool()>& directory, const QString& heading,
                             const QStringList& onTop, const char* step) {
        ASSERT_TRUE(clienttest::WaitFor(directory, 40000)) << step;
        EXPECT_TRUE(clienttest::WaitFor(
            [&] {
                return window->Label_GroupHeard->text() == heading &&
                       Rows(window).mid(0, onTop.size()) == onTop;
            },
            FollowMs))
            << step << ": " << window->Label_GroupHeard->text().toStdString() << " "
            << Rows(window).join(u' ').toStdString();
    };

    QTemporaryDir signalFolder;
    const auto raise = [&](const char* name) {
        QFile(signalFolder.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(PortVariable), QString::number(server.port()));
    env.insert(QString::fromLatin1(FolderVariable), signalFolder.path());
    QProcess colleague;
    colleague.setProcessEnvironment(env);
    colleague.setProcessChannelMode(QProcess::MergedChannels);
    colleague.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=RoomPresenceRole.Run")});

    follows([&] { return Online(me, kLisi); }, QStringLiteral("人员名单 (2/7)"), {demo, lisi},
            "李四 signs in");
    // A redraw keeps the row the user selected.
    window->ListView1->item(1)->setSelected(true);
    raise("offline");
    follows([&] { return !Online(me, kLisi); }, QStringLiteral("人员名单 (1/7)"), {demo}, "李四 goes 下线");
    ASSERT_EQ(window->ListView1->selectedItems().size(), 1);
    EXPECT_EQ(window->ListView1->selectedItems()[0]->data(Qt::UserRole).toString(), lisi);
    raise("online");
    follows([&] { return Online(me, kLisi); }, QStringLiteral("人员名单 (2/7)"), {demo, lisi},
            "李四 comes back");

    // 张三's own 下线 and 在线: everybody grey, then he and 李四 online again.
    ChoosePresence(me, "N31");
    follows([&] { return !Online(me, kDemo); }, QStringLiteral("人员名单 (0/7)"), {}, "张三 goes 下线");
    ChoosePresence(me, "N12");
    follows([&] { return me.form->MainUIEntered() && Online(me, kDemo) && Online(me, kLisi); },
            QStringLiteral("人员名单 (2/7)"), {demo, lisi}, "张三 signs in again");

    raise("done");
    QByteArray output;
    ASSERT_TRUE(clienttest::WaitFor(
        [&] {
            output += colleague.readAll();
            return colleague.state() == QProcess::NotRunning;
        },
        30000))
        << output.toStdString();
    EXPECT_EQ(colleague.exitCode(), 0) << output.toStdString();
}
