#include "core/DataModule.h"
#include "filetransfer/TransLibrary.h"
#include "filetransfer/UModDispatch.h"
#include "services/ServiceWindows.h"
#include "services/sms/w_pelgram.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/fileserver/TestFileServer.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

TEST(FileTransferEntryPoints, FolderServerListAndLogin)
{
    QTemporaryDir dir;
    EXPECT_TRUE(InitTransModule(dir.path(), dir.filePath("temp")).ok);
    EXPECT_EQ(TransSaveDir(), dir.filePath("temp") + u'/');

    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const TTransResult blocked = InitTransModule(dir.path(), dir.filePath("file"));
    EXPECT_FALSE(blocked.ok);
    EXPECT_EQ(blocked.error, "cannot create saved directory!");

    EXPECT_EQ(SetTransServerList("").error, "invalid server config file!");
    EXPECT_EQ(LoginTransServer(1, "a", "k", {}).error, "Server List is null");
    EXPECT_TRUE(SetTransServerList("10.0.0.1:9000,bad,10.0.0.2:9001").ok);
    EXPECT_EQ(TransServerList(), (QStringList{"10.0.0.1:9000", "10.0.0.2:9001"}));
    EXPECT_TRUE(SetTransServerList("").ok); // keeps the list it has
    EXPECT_TRUE(LoginTransServer(1, "a", "k", {}).ok);
    EXPECT_FALSE(HasTransTask({}, "1"));
}

// Shutting the library down logs out of the file server it signed in to (the logout goes only
// to a server that answered, so the test file server plays its part) before its threads are
// stopped and it is freed; a later sign-in in the same process (a test, a new session) starts
// a new library that signs in again.
TEST(FileTransferEntryPoints, ShutDownLogsOutAndALaterSignInStartsAnew)
{
    ShutdownTransModule(); // whatever an earlier test left
    QTemporaryDir dir;
    fileserver::TestFileServer server("k");
    ASSERT_TRUE(server.start(QHostAddress::LocalHost));
    for (int session = 0; session < 2; ++session) {
        ASSERT_TRUE(InitTransModule(dir.path(), dir.filePath("temp")).ok) << session;
        ASSERT_TRUE(SetTransServerList("127.0.0.1:" + QString::number(server.udpPort())).ok);
        ASSERT_TRUE(LoginTransServer(1, "a", "k", {}).ok);
        ASSERT_TRUE(clienttest::WaitFor([&] { return server.isLoggedIn("1"); }, 10000)) << session;
        // The earlier session's second shut-down sent nothing more.
        EXPECT_EQ(server.seen(transfer::CmdLogout), session * transfer::kLogoutSends);

        ShutdownTransModule();
        const int sent = (session + 1) * transfer::kLogoutSends;
        EXPECT_TRUE(clienttest::WaitFor([&] { return server.seen(transfer::CmdLogout) >= sent; }, 30000))
            << session << ": " << server.seen(transfer::CmdLogout);
        EXPECT_FALSE(server.isLoggedIn("1"));
        ShutdownTransModule(); // a second call does nothing
    }
}

TEST(ServiceWindows, SingleInstanceRegistryAndSmsCommands)
{
    TDataModule1 module;
    QWidget owner;
    auto* first = new TForm_pelgram(&owner);
    EXPECT_EQ(module.OpenWindows.Find(QStringLiteral("企业短信")), HandleOf(first));
    EXPECT_TRUE(FocusOpenWindow(QStringLiteral("企业短信")));

    SendMessage(HandleOf(first), WM_SMS_WINDOW_COMMAND, 0, 6);
    EXPECT_EQ(first->ComboBox1->currentText(), QStringLiteral("语音短信"));
    SendMessage(HandleOf(first), WM_SEND_RESULT, 17, 3); // no task waits for it
    EXPECT_EQ(first->TaskList->topLevelItemCount(), 0);

    QPointer<TForm_pelgram> guard(first);
    first->show();
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_FALSE(module.OpenWindows.Contains(QStringLiteral("企业短信")));
    EXPECT_FALSE(FocusOpenWindow(QStringLiteral("企业短信")));

    auto* sms = new TForm_sendmobilesms(&owner); // not a single-instance window
    EXPECT_EQ(module.OpenWindows.Count(), 0);
    delete sms;
}
