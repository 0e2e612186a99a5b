// The signed-in main window against the test communication server: the presence menu and
// caption, the presence shown while the link is down, the directory menus, the skin
// colours and the notes of empty directories.
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_BaseClass.h"
#include "mainwindow/uUCGroupBar.h"
#include "mainwindow/w_main.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace testserver;
using clienttest::WaitFor;

namespace {

constexpr qint64 kDemoUser = 10000001;
const char* const kColours[] = {"蓝色", "灰色", "绿色", "红色"};

class MainWindowUpkeepTest : public ::testing::Test {
protected:
    TestCommServer server{DemoCompany()};
    clienttest::TMainSession session;
    Tform_main* form = nullptr;
    QStringList& messages = session.messages;

    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        QStringList colours;
        for (const char* colour : kColours)
            colours << QString::fromUtf8(colour);
        ASSERT_TRUE(session.Prepare(server.port(), colours));
        const qint64 from = server.mark();
        ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port(), [] { return true; }))
            << server.dump(from).toStdString();
        form = session.form.get();
        ASSERT_TRUE(server.waitFor(isPacketIn(31, kDemoUser), 8000, from)) << server.dump(from).toStdString();
    }

    QString caption() const { return form->Label_ShowLoginerName->text(); }

    QAction* action(QMenu* menu, const char* name) const
    {
        return menu->findChild<QAction*>(QString::fromLatin1(name));
    }

    QStringList visibleEntries(QMenu* menu) const
    {
        QStringList names;
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator())
                names << a->objectName();
        return names;
    }
};

} // namespace

TEST_F(MainWindowUpkeepTest, PresenceMenuAndTheCaptionFollowTheLink)
{
    EXPECT_TRUE(caption().endsWith(QStringLiteral(" [在线]"))) << caption().toStdString();

    // 离开 from the name button's menu: a presence request, the caption follows the reply.
    form->Label_ShowLoginerNameClick();
    EXPECT_FALSE(action(form->PopupMenu7, "Mi_Close")->isVisible());
    qint64 from = server.mark();
    action(form->PopupMenu7, "Mi_Leave")->trigger();
    form->PopupMenu7->hide();
    const auto request = server.waitFor(isPacketIn(23, kDemoUser), 3000, from);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->field(QStringLiteral("zt")), QStringLiteral("3"));
    ASSERT_TRUE(WaitFor([&] { return caption().endsWith(QStringLiteral(" [离开]")); }));

    // The link drops and the server refuses: the window shows offline and the reconnect
    // hint, never "[在线]"; the session itself keeps its presence for the re-login.
    server.setListening(false);
    server.cutLink(kDemoUser);
    ASSERT_TRUE(WaitFor([&] { return !QvClient->Connected(); }));
    form->Timer_AutoConnectTimer();
    EXPECT_TRUE(caption().endsWith(QStringLiteral(" [离线]"))) << caption().toStdString();
    EXPECT_EQ(form->TrayHint, QStringLiteral("正在重连服务器，请稍等..."));
    EXPECT_EQ(QvClient->Status.load(), 3);

    // The server is back: the receive thread reconnects and signs in again as away.
    from = server.mark();
    server.setListening(true);
    const auto login = server.waitFor(isPacketIn(20), 8000, from);
    ASSERT_TRUE(login) << server.dump(from).toStdString();
    EXPECT_EQ(login->field(QStringLiteral("状态")), QStringLiteral("3"));
    ASSERT_TRUE(WaitFor([&] { return caption().endsWith(QStringLiteral(" [离开]")); }, 5000))
        << caption().toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(MainWindowUpkeepTest, DirectoryMenusFollowTheSelection)
{
    TUCGroupBar* bar = form->Bars.ColleagueBar;
    ASSERT_TRUE(WaitFor([&] { return bar->FindMemberNode(QString::number(kDemoUser)) != nullptr; }));

    bar->ClearSelection();
    form->PopupMenu10Popup();
    EXPECT_EQ(visibleEntries(form->PopupMenu10), (QStringList{"N22", "N25", "N14", "N45"}));

    // The own row: "个人设置" and nothing to send to oneself.
    bar->SelectNode(bar->FindMemberNode(QString::number(kDemoUser)), true);
    form->PopupMenu5Popup();
    EXPECT_EQ(action(form->PopupMenu5, "N16")->text(), QStringLiteral("个人设置"));
    EXPECT_FALSE(action(form->PopupMenu5, "N15")->isVisible());
}

TEST_F(MainWindowUpkeepTest, SkinColoursAreAppliedSavedAndShot)
{
    const QString shots = qEnvironmentVariable("TAVIMO_SHOTS_DIR");
    for (const char* colour : kColours) {
        const QString name = QString::fromUtf8(colour);
        form->ChooseSkin(name);
        EXPECT_EQ(form->SkinColor(), name);
        TIniFile ini(usercfg::PathIn(UserDir));
        EXPECT_EQ(ini.ReadString(QStringLiteral("CurrentConfig"), QStringLiteral("CurrentSkinColor")), name);
        EXPECT_FALSE(form->TitlePicture.isNull()) << colour;
        if (!shots.isEmpty()) {
            QApplication::processEvents();
            form->grab().save(shots + QStringLiteral("/main-") + name + QStringLiteral(".png"));
        }
    }
    // The strip's four parts; outside it, blue.
    EXPECT_EQ(SkinColourAt(0, 96), QStringLiteral("蓝色"));
    EXPECT_EQ(SkinColourAt(30, 96), QStringLiteral("灰色"));
    EXPECT_EQ(SkinColourAt(95, 96), QStringLiteral("红色"));
    EXPECT_EQ(SkinColourAt(96, 96), QStringLiteral("蓝色"));
}

TEST_F(MainWindowUpkeepTest, EmptyDirectoriesSayTheyAreEmpty)
{
    auto note = [](TUCGroupBar* bar) { return bar->findChild<QLabel*>(QStringLiteral("EmptyNote")); };
    ASSERT_TRUE(note(form->Bars.CustomerBar));
    EXPECT_TRUE(WaitFor([&] { return note(form->Bars.CustomerBar)->isVisibleTo(form->Bars.CustomerBar); }));
    EXPECT_TRUE(
        WaitFor([&] { return !note(form->Bars.ColleagueBar)->isVisibleTo(form->Bars.ColleagueBar); }));
}
