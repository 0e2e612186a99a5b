// Two signed-in clients on the test communication server (and a real FTP server) while one of
// them leaves and comes back: 李四 is this process, 张三 this program started again for his role.
//   1. 李四 chooses 我的状态→下线; 张三 sends him a file, which goes to the FTP store with its
//      notice; 李四 chooses 在线: the notice waits for him (pending list, arrival pop-up, the
//      history), and the pop-up's 预览 opens the chat with the notice's link.
//   2. The server refuses both clients' version (control port "minbuild") when they go offline
//      and online again; both go back to the login panel and sign in again, 张三 first: each
//      sees the other online.
// Pushes count from 1 again on every new connection: those of the new link must not be taken
// for copies of the old link's.
#include "conversations/TransferPanelOffline.h"
#include "conversations/URichEdit.h"
#include "conversations/w_ShowSimpleArriveMessage.h"
#include "conversations/w_othertalk.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "tests/mainwindow/main_session.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/FileServerCompany.h"
#include "tests/support/client/FtpServerProcess.h"
#include "tests/support/fileserver/TestFileServer.h"
#include "tests/support/testserver/TestCommServer.h"
#include "tests/support/testserver/TsControl.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

const char* const RoleVariable = "TAVIMO_SWITCH_ROLE";      // "file" or "again"
const char* const PortsVariable = "TAVIMO_SWITCH_PORTS";    // communication server, FTP server
const char* const FolderVariable = "TAVIMO_SWITCH_SIGNALS"; // where 李四 leaves his signals
const QByteArray FileKey = "0123456789abcdef";

// A colleague's presence in the session's directory (-1: not listed).
int StatusOf(const TMainSession& me, qint64 id)
{
    TBarNode* node = me.form ? me.form->Bars.ColleagueBar->FindMemberNode(QString::number(id)) : nullptr;
    const TFriendUser* user = node ? AsFriend(node->Data.ItemData) : nullptr;
    return user ? user->Status : -1;
}

bool Online(const TMainSession& me, qint64 id)
{
    const int status = StatusOf(me, id);
    return status >= 0 && status != presence::Offline;
}

// The entry of the main menu's "我的状态" (N12 在线, N31 下线).
void ChoosePresence(TMainSession& me, const char* entry)
{
    auto* action = me.form->findChild<QAction*>(QString::fromLatin1(entry));
    ASSERT_NE(action, nullptr) << entry;
    action->trigger();
}

TForm_othertalk* ChatWith(qint64 id)
{
    return qobject_cast<TForm_othertalk*>(
        WindowOf(CurrentAccount().Data->OpenWindows.Find(QString::number(id))));
}

bool WaitForSignal(const QString& name, int ms = 60000)
{
    const QString folder = qEnvironmentVariable(FolderVariable);
    return clienttest::WaitFor([&] { return QFile::exists(folder + u'/' + name); }, ms);
}

void Say(const char* line)
{
    std::puts(line);
    std::fflush(stdout);
}

bool LoginPanelShown(const TMainSession& me)
{
    return !me.form->MainUIEntered() &&
           me.form->findChild<QWidget*>(QStringLiteral("panel_login"))->isVisible();
}

// 张三's client, started by the tests below.
class Colleague {
public:
    QByteArray output;

    bool Start(const char* role, quint16 server, quint16 ftp)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(RoleVariable), QString::fromLatin1(role));
        env.insert(QString::fromLatin1(PortsVariable), QStringLiteral("%1,%2").arg(server).arg(ftp));
        env.insert(QString::fromLatin1(FolderVariable), m_signals.path());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=PresenceSwitchRole.Run")});
        return Said("signed-in", 40000);
    }
    // Waits until the colleague printed the line (false when it ended first).
    bool Said(const char* line, int ms = 30000)
    {
        return clienttest::WaitFor(
                   [&] {
                       output += m_process.readAll();
                       return output.contains(line) || m_process.state() == QProcess::NotRunning;
                   },
                   ms) &&
               output.contains(line);
    }
    void Signal(const char* name)
    {
        QFile(m_signals.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    }
    // Lets the colleague end and waits for it; true when it ended well.
    bool Finish()
    {
        Signal("done");
        clienttest::WaitFor(
            [&] {
                output += m_process.readAll();
                return m_process.state() == QProcess::NotRunning;
            },
            30000);
        output += m_process.readAll();
        return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }
    ~Colleague()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

private:
    QTemporaryDir m_signals;
    QProcess m_process;
};

// The servers of both tests (the communication server, the file server and the FTP store)
// and 李四 signed in; 张三 joins with StartZhang.
class PresenceSwitchSessions : public ::testing::Test {
protected:
    clienttest::FtpServerProcess ftp;
    std::unique_ptr<fileserver::FileServerThread> files;
    std::unique_ptr<TestCommServer> server;
    TMainSession me;

    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty(RoleVariable))
            GTEST_SKIP();
        QString error;
        bool missing = false;
        if (!ftp.Start(QStringLiteral(TAVIMO_FTP_SERVER), &error, &missing)) {
            if (missing)
                GTEST_SKIP() << "python3-pyftpdlib is not installed (scripts/install-deps.sh installs it)";
            FAIL() << error.toStdString();
        }
        ASSERT_TRUE(clienttest::StartDemoServers(files, server, FileKey));
        ASSERT_TRUE(me.SignIn(QStringLiteral("lisi"), server->port()));
    }

    // 张三 signs in in his role; his sign-in comes to 李四 as a push on this link.
    void StartZhang(Colleague& zhang, const char* role)
    {
        ASSERT_TRUE(zhang.Start(role, server->port(), quint16(ftp.Port()))) << zhang.output.toStdString();
        ASSERT_TRUE(clienttest::WaitFor([&] { return Online(me, kDemo); }, 20000));
    }
};

// The chat lines of the account's history from this colleague whose text holds the words.
int HistoryLinesWith(qint64 from, const QString& words)
{
    const TDbRows rows = CurrentAccount().Database->Query(
        CurrentAccount().Database->LogConnection,
        QStringLiteral("select 聊天内容 from 聊天记录 where 好友ID=?"), {QString::number(from)});
    int count = 0;
    for (const QVariantList& row : rows.rows)
        count += MessageContentText(row.value(0).toByteArray()).contains(words) ? 1 : 0;
    return count;
}

} // namespace

// 张三's client (run by the tests below, skipped otherwise).
TEST(PresenceSwitchRole, Run)
{
    const QString role = qEnvironmentVariable(RoleVariable);
    if (role.isEmpty())
        GTEST_SKIP() << "started by PresenceSwitchSessions only";
    const QStringList ports = qEnvironmentVariable(PortsVariable).split(u',');
    ASSERT_EQ(ports.size(), 2);
    TMainSession me;
    ASSERT_TRUE(
        me.SignIn(QStringLiteral("demo"), quint16(ports[0].toUInt()), [&] { return Online(me, kLisi); }));
    clienttest::FtpServerProcess::UseFor(AppPaths().GlobalConfigPath, ports[1].toInt());
    Say("signed-in");

    if (role == QLatin1String("file")) {
        // 李四 went offline: the file goes to the store, its notice to the server.
        ASSERT_TRUE(WaitForSignal(QStringLiteral("offline")));
        ASSERT_TRUE(clienttest::WaitFor([&] { return StatusOf(me, kLisi) == presence::Offline; }, 20000));
        me.form->OpenFriendTalk(me.form->Bars.ColleagueBar,
                                me.form->Bars.ColleagueBar->FindMemberNode(QString::number(kLisi)));
        TForm_othertalk* window = ChatWith(kLisi);
        ASSERT_NE(window, nullptr);
        const QString path = me.home.filePath("plan.bin");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(64 * 1024 + 7, 'x'));
        file.close();
        window->SendFiles({path});
        ASSERT_TRUE(clienttest::WaitFor(
            [&] {
                return window->Memo2->toPlainText().contains(
                    QStringLiteral("离线文件plan.bin已上传，对方上线后可以下载"));
            },
            20000))
            << window->Memo2->toPlainText().toStdString();
        Say("sent");
    } else {
        // Offline and online again: the server refuses the version, back at the login panel.
        ASSERT_TRUE(WaitForSignal(QStringLiteral("switch")));
        ChoosePresence(me, "N31");
        ChoosePresence(me, "N12");
        ASSERT_TRUE(clienttest::WaitFor([&] { return LoginPanelShown(me); }, 30000));
        Say("refused");
        ASSERT_TRUE(WaitForSignal(QStringLiteral("again")));
        me.Login(QStringLiteral("demo"));
        ASSERT_TRUE(clienttest::WaitFor(
            [&] {
                return me.form->MainUIEntered() &&
                       me.form->Bars.ColleagueBar->FindMemberNode(QString::number(kLisi)) != nullptr;
            },
            30000));
        Say("back");
        // 李四 signs in after: the server's presence push tells this directory.
        EXPECT_TRUE(clienttest::WaitFor([&] { return Online(me, kLisi); }, 20000)) << StatusOf(me, kLisi);
        Say(Online(me, kLisi) ? "sees-lisi" : "lisi-offline");
    }
    EXPECT_TRUE(WaitForSignal(QStringLiteral("done")));
}

TEST_F(PresenceSwitchSessions, AnOfflineFileSentWhileOfflineWaitsAfterTheSwitchBackOnline)
{
    CurrentAccount().Prefs.AutoOpenTalkOther = false;
    Colleague zhang;
    StartZhang(zhang, "file");

    ChoosePresence(me, "N31"); // 下线
    ASSERT_TRUE(clienttest::WaitFor([&] { return server->sessionOf(kLisi) == 0; }, 10000));
    zhang.Signal("offline");
    const qint64 sending = server->mark();
    ASSERT_TRUE(zhang.Said("sent")) << zhang.output.toStdString();
    ASSERT_TRUE(server->waitFor(isPacketIn(29, kDemo), 10000, sending))
        << server->dump(sending).toStdString();

    const qint64 back = server->mark();
    ChoosePresence(me, "N12"); // 在线
    ASSERT_TRUE(server->waitFor(isAck(29, kLisi), 20000, back)) << server->dump(back).toStdString();

    // The acknowledged notice waits on 张三's node, is listed by the arrival pop-up and kept
    // in the history.
    const QString zhangId = QString::number(kDemo);
    ASSERT_TRUE(clienttest::WaitFor(
        [&] {
            for (TBarNode* node : me.form->PendingMessages.Nodes())
                if (node->Data.ID() == zhangId)
                    return true;
            return false;
        },
        10000))
        << server->dump(back).toStdString();
    EXPECT_TRUE(me.form->windowTitle().startsWith(QStringLiteral("(1)")))
        << me.form->windowTitle().toStdString();
    EXPECT_EQ(HistoryLinesWith(kDemo, QStringLiteral("plan.bin")), 1);
    auto* popup = static_cast<TForm_ShowSimpleArriveMessage*>(me.form->ArrivalPopupWindow());
    ASSERT_NE(popup, nullptr);
    me.form->TrayMouseMove();
    ASSERT_TRUE(clienttest::WaitFor([&] { return popup->VisibleButtons().size() == 1; }, 30000));

    // "预览": the chat opens with the notice and its link; nothing waits any more.
    popup->Label_ignore->click();
    TForm_othertalk* window = nullptr;
    ASSERT_TRUE(clienttest::WaitFor([&] { return (window = ChatWith(kDemo)) != nullptr; }, 30000));
    EXPECT_TRUE(window->Memo2->toPlainText().contains(QStringLiteral("向您发送了离线文件plan.bin下载")))
        << window->Memo2->toPlainText().toStdString();
    EXPECT_TRUE(me.form->PendingMessages.IsEmpty());
    EXPECT_FALSE(me.form->windowTitle().startsWith(u'(')) << me.form->windowTitle().toStdString();
    EXPECT_FALSE(popup->isVisible());
    window->close();

    EXPECT_TRUE(zhang.Finish()) << zhang.output.toStdString();
}

TEST_F(PresenceSwitchSessions, BothSignedInAgainAfterAVersionRefusalSeeEachOtherOnline)
{
    Colleague zhang;
    StartZhang(zhang, "again");
    // 李四 is away a while: 张三's link carries the presence pushes.
    for (const char* entry : {"N32", "N12"}) { // 离开, 在线
        const qint64 from = server->mark();
        ChoosePresence(me, entry);
        ASSERT_TRUE(server->waitFor(isAck(23, kDemo), 10000, from)) << server->dump(from).toStdString();
    }

    // A version refusal for both: the control port raises the lowest build, and both go
    // offline and online again.
    EXPECT_EQ(executeControl(*server, QStringLiteral("minbuild 9999")), QStringLiteral("ok"));
    zhang.Signal("switch");
    ASSERT_TRUE(zhang.Said("refused")) << zhang.output.toStdString();
    ChoosePresence(me, "N31");
    ChoosePresence(me, "N12");
    ASSERT_TRUE(clienttest::WaitFor([&] { return LoginPanelShown(me); }, 30000))
        << server->dump().toStdString();
    EXPECT_EQ(executeControl(*server, QStringLiteral("minbuild 0")), QStringLiteral("ok"));

    // 张三 signs in again first, then 李四.
    zhang.Signal("again");
    ASSERT_TRUE(zhang.Said("back")) << zhang.output.toStdString();
    me.Login(QStringLiteral("lisi"));
    ASSERT_TRUE(clienttest::WaitFor(
        [&] {
            return me.form->MainUIEntered() &&
                   me.form->Bars.ColleagueBar->FindMemberNode(QString::number(kDemo));
        },
        30000));
    EXPECT_TRUE(clienttest::WaitFor([&] { return Online(me, kDemo); }, 10000)) << StatusOf(me, kDemo);
    EXPECT_TRUE(zhang.Said("sees-lisi")) << zhang.output.toStdString();
    EXPECT_TRUE(zhang.Finish()) << zhang.output.toStdString();
}
