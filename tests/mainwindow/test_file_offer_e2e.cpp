// A file offered while the one-to-one chat is closed, between two signed-in clients on the
// test communication server and the test file server: 李四 is this process, 张三 this program
// started again for his role.
//   1. 张三 sends 李四 a file; 李四's chat is closed and shows "(1)". 李四 opens the chat the
//      ways a person does (a double click on 张三 in the directory, the arrival pop-up's
//      查看全部 and its button): the window shows the offer with its accept bar, and
//      全部接收 brings the file.
//   2. 张三 withdraws an offer before 李四 opened the chat: the chat shows it withdrawn, and
//      neither 下线 nor 退出 is refused for it.
//   3. 张三 withdraws the only offer while 李四's chat shows it: 全部接收 and 全部另存 go grey
//      until a new offer comes, and 张三's chat keeps a note of the withdrawn file.
#include "conversations/TransferPanel.h"
#include "conversations/TransferPanelManager.h"
#include "conversations/w_ShowSimpleArriveMessage.h"
#include "conversations/w_othertalk.h"
#include "core/DataModule.h"
#include "filetransfer/TransLibrary.h"
#include "filetransfer/UMgrLink.h"
#include "filetransfer/UModDispatch.h"
#include "mainwindow/uGroupTreeView.h"
#include "platform/MainThread.h"
#include "tests/mainwindow/main_session.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/FileServerCompany.h"
#include "tests/support/client/RoleProcess.h"
#include "tests/support/fileserver/TestFileServer.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

const char* const RoleVariable = "TAVIMO_OFFER_ROLE";
const char* const PortVariable = "TAVIMO_OFFER_PORT";      // the communication server
const char* const FolderVariable = "TAVIMO_OFFER_SIGNALS"; // where 李四 leaves his signals
const QByteArray FileKey = "0123456789abcdef";
const QString Refusal = QStringLiteral("您还有文件在传输请先停止。");

// The bytes of the n-th offered file.
QByteArray Content(int n)
{
    QByteArray data(96 * 1024 + n, '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 37 + n * 11 + i / 251) & 0xff);
    return data;
}

QString FileName(int n)
{
    return QStringLiteral("offer%1.bin").arg(n);
}

TForm_othertalk* ChatWith(qint64 id)
{
    return qobject_cast<TForm_othertalk*>(
        WindowOf(CurrentAccount().Data->OpenWindows.Find(QString::number(id))));
}

TWqWorkItem* OnlyItem(TTalkWindow* window)
{
    TWqItemPanel* items = window->Panel_SendFile->ItemPanel();
    return items && items->Count() == 1 ? items->Items().front() : nullptr;
}

void Say(const QString& line)
{
    std::puts(line.toUtf8().constData());
    std::fflush(stdout);
}

bool Signalled(const QString& name)
{
    return QFile::exists(qEnvironmentVariable(FolderVariable) + u'/' + name);
}

bool WaitForSignal(const QString& name)
{
    return clienttest::WaitFor([&] { return Signalled(name); }, 60000);
}

// This client's link to the file server is up (offers reach it).
bool FileServerLogin()
{
    return clienttest::WaitFor(
        [] {
            return TransLibrary() && TransLibrary()->Udp().Status() == transfer::TUDPServerStatus::ssLogin;
        },
        20000);
}

bool WaitingOnNode(const TMainSession& me, qint64 id)
{
    for (TBarNode* node : me.form->PendingMessages.Nodes())
        if (node->Data.ID() == QString::number(id))
            return true;
    return false;
}

// A double click with the mouse on the colleague's row of the directory.
void DoubleClickColleague(TMainSession& me, qint64 id)
{
    TUCGroupBar* bar = me.form->Bars.ColleagueBar;
    TBarNode* node = bar->FindMemberNode(QString::number(id));
    ASSERT_NE(node, nullptr);
    bar->FullExpand();
    bar->Tree()->scrollTo(bar->Model()->IndexOf(node));
    QCoreApplication::processEvents();
    const QRect row = bar->Tree()->RowRect(node);
    ASSERT_FALSE(row.isEmpty());
    QTest::mouseClick(bar->Tree()->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(bar->Tree()->viewport(), Qt::LeftButton, {}, row.center());
}

// The arrival pop-up, brought up as the mouse over the tray icon does.
TForm_ShowSimpleArriveMessage* ShownPopup(TMainSession& me)
{
    auto* popup = static_cast<TForm_ShowSimpleArriveMessage*>(me.form->ArrivalPopupWindow());
    if (!popup)
        return nullptr;
    me.form->TrayMouseMove();
    return clienttest::WaitFor([&] { return popup->VisibleButtons().size() == 1; }, 30000) ? popup : nullptr;
}

enum class Way { DoubleClick, SeeAll, PopupButton };

} // namespace

// 张三's client (run by FileOfferSessions below, skipped otherwise): an offer for every
// "offer<n>" signal; with the signal "withdraw<n>", that offer is withdrawn at
// "withdraw-now<n>", and "noted<n>" is said when his chat keeps a note of it.
TEST(FileOfferRole, Run)
{
    if (qEnvironmentVariableIsEmpty(RoleVariable))
        GTEST_SKIP() << "started by FileOfferSessions only";
    TMainSession me;
    const auto online = [&] {
        TBarNode* node = me.form->Bars.ColleagueBar->FindMemberNode(QString::number(kLisi));
        const TFriendUser* user = node ? AsFriend(node->Data.ItemData) : nullptr;
        return user && user->Status != presence::Offline;
    };
    ASSERT_TRUE(
        me.SignIn(QStringLiteral("demo"), quint16(qEnvironmentVariableIntValue(PortVariable)), online));
    ASSERT_TRUE(FileServerLogin());
    Say(QStringLiteral("signed-in"));
    me.form->OpenFriendTalk(me.form->Bars.ColleagueBar,
                            me.form->Bars.ColleagueBar->FindMemberNode(QString::number(kLisi)));
    TForm_othertalk* window = ChatWith(kLisi);
    ASSERT_NE(window, nullptr);
    for (int n = 1;; ++n) {
        const QString offer = QStringLiteral("offer%1").arg(n);
        ASSERT_TRUE(clienttest::WaitFor([&] { return Signalled(offer) || Signalled(QStringLiteral("done")); },
                                        60000));
        if (!Signalled(offer))
            break;
        const QString path = me.home.filePath(FileName(n));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Content(n));
        file.close();
        window->SendFiles({path});
        ASSERT_TRUE(clienttest::WaitFor(
            [&] {
                TWqWorkItem* item = OnlyItem(window);
                return item && item->LabelC == QStringLiteral("状态:文件已发送,等待对方接收");
            },
            10000));
        Say(QStringLiteral("offered%1").arg(n));
        if (Signalled(QStringLiteral("withdraw%1").arg(n))) {
            // "取消" on the item once 李四 has the offer: he is told.
            ASSERT_TRUE(WaitForSignal(QStringLiteral("withdraw-now%1").arg(n)));
            window->Panel_SendFile->ItemPanel()->OnBtnClick(OnlyItem(window), translink::Cancel);
            ASSERT_TRUE(clienttest::WaitFor([&] { return OnlyItem(window) == nullptr; }, 10000));
            Say(QStringLiteral("withdrawn%1").arg(n));
            const QString note = QStringLiteral("文件[ %1 ]发送方已取消传输").arg(FileName(n));
            const bool noted = window->Memo2->toPlainText().contains(note);
            Say((noted ? QStringLiteral("noted%1") : QStringLiteral("no-note%1")).arg(n));
            continue;
        }
        ASSERT_TRUE(clienttest::WaitFor(
            [&] {
                return window->Memo2->toPlainText().contains(
                    QStringLiteral("文件[ %1 ]传输完毕").arg(FileName(n)));
            },
            30000));
        Say(QStringLiteral("delivered%1").arg(n));
    }
    EXPECT_TRUE(WaitForSignal(QStringLiteral("done")));
}

class FileOfferSessions : public ::testing::Test {
protected:
    std::unique_ptr<fileserver::FileServerThread> files;
    std::unique_ptr<TestCommServer> server;
    TMainSession me;
    QTemporaryDir signalFolder;
    std::unique_ptr<QProcess> zhang;
    QByteArray output;

    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty(RoleVariable))
            GTEST_SKIP();
        ASSERT_TRUE(clienttest::StartDemoServers(files, server, FileKey));
        ASSERT_TRUE(me.SignIn(QStringLiteral("lisi"), server->port()));
        ASSERT_TRUE(FileServerLogin());
        zhang = clienttest::StartRole("FileOfferRole.Run", {{RoleVariable, QStringLiteral("sender")},
                                                            {PortVariable, QString::number(server->port())},
                                                            {FolderVariable, signalFolder.path()}});
        ASSERT_TRUE(Said("signed-in", 40000)) << output.toStdString();
    }
    void TearDown() override
    {
        if (!zhang)
            return;
        Signal(QStringLiteral("done"));
        EXPECT_TRUE(clienttest::WaitForRoleEnd(*zhang, output, 30000)) << output.toStdString();
        EXPECT_EQ(zhang->exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(zhang->exitCode(), 0) << output.toStdString();
    }

    bool Said(const char* line, int ms = 30000)
    {
        clienttest::ReadRoleUntil(
            *zhang, output, [&] { return output.contains(line); }, ms);
        return output.contains(line);
    }
    void Signal(const QString& name) { QFile(signalFolder.filePath(name)).open(QIODevice::WriteOnly); }

    // 张三 offers the n-th file; it waits on his node ("(1)") while the chat is closed.
    void Offer(int n)
    {
        ASSERT_EQ(ChatWith(kDemo), nullptr);
        Signal(QStringLiteral("offer%1").arg(n));
        ASSERT_TRUE(Said(QStringLiteral("offered%1").arg(n).toLatin1().constData())) << output.toStdString();
        ASSERT_TRUE(clienttest::WaitFor([&] { return WaitingOnNode(me, kDemo); }, 10000));
        EXPECT_TRUE(me.form->windowTitle().startsWith(QStringLiteral("(1)")))
            << me.form->windowTitle().toStdString();
    }

    // Opens the chat with 张三 the given way; the window it opened.
    TForm_othertalk* Open(Way way)
    {
        if (way == Way::DoubleClick) {
            DoubleClickColleague(me, kDemo);
        } else {
            TForm_ShowSimpleArriveMessage* popup = ShownPopup(me);
            if (!popup)
                return nullptr;
            QPushButton* seeAll = popup->Label_SeeAll;
            if (way == Way::SeeAll)
                QTest::mouseClick(seeAll, Qt::LeftButton, {}, seeAll->rect().center());
            else
                QTest::mouseClick(popup->VisibleButtons().front(), Qt::LeftButton);
        }
        TForm_othertalk* window = nullptr;
        clienttest::WaitFor([&] { return (window = ChatWith(kDemo)) != nullptr; }, 30000);
        return window;
    }
};

TEST_F(FileOfferSessions, AnOfferMadeWhileTheChatIsClosedIsShownWhenItOpens)
{
    const struct {
        Way way;
        const char* name;
    } ways[] = {
        {Way::DoubleClick, "double click"}, {Way::SeeAll, "查看全部"}, {Way::PopupButton, "pop-up button"}};
    int n = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        ++n;
        ASSERT_NO_FATAL_FAILURE(Offer(n));
        TForm_othertalk* window = Open(way.way);
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(WaitingOnNode(me, kDemo));
        // The transfer page stands in front with the offer and the accept bar.
        EXPECT_EQ(window->RightPanelMode(), rightpanel::Transfers);
        EXPECT_TRUE(window->Panel_SendFile->isVisible());
        EXPECT_TRUE(window->Panel_SendFile->AcceptBar->isVisible());
        TWqWorkItem* item = OnlyItem(window);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->LabelA, QStringLiteral("文件: ") + FileName(n));
        EXPECT_TRUE(item->Button(translink::Receive) && item->Button(translink::SaveAs));

        QTest::mouseClick(window->Panel_SendFile->AcceptAllButton, Qt::LeftButton);
        ASSERT_TRUE(clienttest::WaitFor(
            [&] {
                return window->Memo2->toPlainText().contains(
                    QStringLiteral("文件[ %1 ]传输完毕").arg(FileName(n)));
            },
            30000))
            << window->Memo2->toPlainText().toStdString() << output.toStdString();
        ASSERT_TRUE(Said(QStringLiteral("delivered%1").arg(n).toLatin1().constData()))
            << output.toStdString();
        QFile received(QDir(TransSaveDir()).filePath(FileName(n)));
        ASSERT_TRUE(received.open(QIODevice::ReadOnly)) << received.fileName().toStdString();
        EXPECT_EQ(received.readAll(), Content(n));
        // The finished item leaves the list on the turn after its last status.
        ASSERT_TRUE(clienttest::WaitFor([&] { return !HasTransTasksIn(window->Panel_SendFile); }, 30000));
        window->close();
        ASSERT_TRUE(clienttest::WaitFor([] { return ChatWith(kDemo) == nullptr; }, 30000));
    }
}

TEST_F(FileOfferSessions, AWithdrawnOfferBlocksNeitherOfflineNorExit)
{
    Signal(QStringLiteral("withdraw1"));
    ASSERT_NO_FATAL_FAILURE(Offer(1));
    Signal(QStringLiteral("withdraw-now1"));
    ASSERT_TRUE(Said("withdrawn1")) << output.toStdString();
    ASSERT_TRUE(clienttest::WaitFor(
        [] {
            const auto transfers = TransLibrary()->Transfers().Transfers();
            return transfers.size() == 1 && transfers.front()->Stopped();
        },
        10000));

    // The chat shows the offer as withdrawn, with nothing left to accept.
    TForm_othertalk* window = Open(Way::DoubleClick);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->RightPanelMode(), rightpanel::Transfers);
    TWqWorkItem* item = OnlyItem(window);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->LabelC, QStringLiteral("状态: 发送方已取消传输"));
    EXPECT_EQ(item->Button(translink::Receive), nullptr);

    // 下线 and 退出 go through.
    auto* offline = me.form->findChild<QAction*>(QStringLiteral("N31"));
    ASSERT_NE(offline, nullptr);
    offline->trigger();
    EXPECT_FALSE(me.messages.contains(Refusal)) << me.messages.join(u'|').toStdString();
    EXPECT_TRUE(clienttest::WaitFor([&] { return server->sessionOf(kLisi) == 0; }, 10000));
    QList<int> exits;
    me.form->ExitProcess = [&](int code) { exits << code; };
    auto* quit = me.form->findChild<QAction*>(QStringLiteral("Mi_Close"));
    ASSERT_NE(quit, nullptr);
    quit->trigger();
    EXPECT_EQ(exits, QList<int>{1});
    EXPECT_FALSE(me.messages.contains(Refusal)) << me.messages.join(u'|').toStdString();
    mainthread::SetShuttingDown(false);
}

TEST_F(FileOfferSessions, AWithdrawnOfferLeavesNothingToAcceptAndANoteWithItsSender)
{
    Signal(QStringLiteral("withdraw1"));
    ASSERT_NO_FATAL_FAILURE(Offer(1));
    TForm_othertalk* window = Open(Way::DoubleClick);
    ASSERT_NE(window, nullptr);
    TTransferPage* page = window->Panel_SendFile;
    ASSERT_TRUE(page->AcceptBar->isVisible());
    EXPECT_TRUE(page->AcceptAllButton->isEnabled());
    EXPECT_TRUE(page->SaveAllButton->isEnabled());

    Signal(QStringLiteral("withdraw-now1"));
    ASSERT_TRUE(Said("withdrawn1")) << output.toStdString();
    ASSERT_TRUE(clienttest::WaitFor(
        [&] {
            TWqWorkItem* item = OnlyItem(window);
            return item && item->LabelC == QStringLiteral("状态:发送方已取消传输");
        },
        10000));
    EXPECT_FALSE(page->AcceptAllButton->isEnabled());
    EXPECT_FALSE(page->SaveAllButton->isEnabled());
    ASSERT_TRUE(Said("note")) << output.toStdString();
    EXPECT_TRUE(output.contains("noted1")) << output.toStdString();

    // A new offer while the chat is open brings them back, and 全部接收 takes it.
    Signal(QStringLiteral("offer2"));
    ASSERT_TRUE(Said("offered2")) << output.toStdString();
    ASSERT_TRUE(clienttest::WaitFor([&] { return page->ItemCount() == 2; }, 10000));
    EXPECT_TRUE(page->AcceptBar->isVisible());
    EXPECT_TRUE(page->AcceptAllButton->isEnabled());
    EXPECT_TRUE(page->SaveAllButton->isEnabled());
    QTest::mouseClick(page->AcceptAllButton, Qt::LeftButton);
    ASSERT_TRUE(Said("delivered2")) << output.toStdString();
    QFile received(QDir(TransSaveDir()).filePath(FileName(2)));
    ASSERT_TRUE(received.open(QIODevice::ReadOnly)) << received.fileName().toStdString();
    EXPECT_EQ(received.readAll(), Content(2));
}
