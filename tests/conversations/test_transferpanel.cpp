// Transfer panels: the item and list controls, and the display manager over two transfer
// libraries and the test file server (offer, accept from the item's links, progress, the
// host callback's actions, cancel, overwrite questions, save under another name).
#include "conversations/ConversationServices.h"
#include "conversations/LinkDispatcher.h"
#include "conversations/TransferPanel.h"
#include "conversations/TransferPanelManager.h"
#include "conversations/w_meetingtalk.h"
#include "conversations/w_othertalk.h"
#include "core/DataModule.h"
#include "filetransfer/TransLibrary.h"
#include "filetransfer/UMgrLink.h"
#include "filetransfer/UModDispatch.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/TalkMessages.h"
#include "platform/WindowMessages.h"
#include "tests/conversations/ChatSession.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/fileserver/TestFileServer.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace transfer;

namespace {

const QByteArray kKey = "0123456789abcdef";

using clienttest::WaitFor;

void click(QLabel* label)
{
    const QPointF at(1, 1);
    QMouseEvent press(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(label, &press);
    QApplication::sendEvent(label, &release);
}

void writeFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray data(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 7) & 0xff);
    f.write(data);
}

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

} // namespace

TEST(TransferItemPanel, LinksItemsAndOrder)
{
    TWqItemPanel panel;
    std::vector<int> clicks;
    panel.OnBtnClick = [&](TWqWorkItem*, int tag) { clicks.push_back(tag); };
    TWqWorkItem* first = panel.AddItem(7);
    TWqWorkItem* second = panel.AddItem(9);
    EXPECT_EQ(panel.AddItem(7), first); // an existing tag makes nothing new
    EXPECT_EQ(panel.Count(), 2);
    EXPECT_EQ(panel.Items(), (std::vector<TWqWorkItem*>{first, second}));

    first->SetButton("接收", 2);
    first->SetButton("取消", 3);
    first->SetButton("收下", 2);
    ASSERT_EQ(first->Buttons.size(), 2u);
    EXPECT_EQ(first->Button(2)->Caption, "收下");

    panel.resize(300, 300);
    panel.show();
    first->Layout();
    click(first->Button(3)->LinkLabel);
    first->SetButtonEnabled(2, false);
    first->Layout();
    click(first->Button(2)->LinkLabel); // disabled: nothing
    EXPECT_EQ(clicks, std::vector<int>{3});

    panel.RemoveItem(7);
    EXPECT_EQ(panel.FindItem(7), nullptr);
    EXPECT_EQ(panel.Count(), 1);
}

namespace {

struct Side {
    Side(const QString& ucid, const QString& peerId) : id(ucid), peer(peerId)
    {
        TTransLibraryOptions o;
        o.listenerAddress = "127.0.0.2";
        o.programDir = home.path();
        lib = std::make_unique<TTransLibrary>(o);
        manager = std::make_unique<TTransControlManager>(*lib);
        manager->Dialogs.Ask = [this](QWidget*, const QString& text) {
            questions << text;
            return answer;
        };
        manager->Dialogs.Inform = [this](QWidget*, const QString& text) { questions << text; };
        manager->Dialogs.SaveFile = [this](QWidget*, const QString&, const QString&, const QString&) {
            return saveAsPath;
        };
        lib->OnTransferCreated = [this](TTransProxy& t) {
            manager->AddTransferItem(t.Peer().GroupID, t.Peer().UCID, t);
        };
        EXPECT_EQ(lib->InitTransModule(home.path() + "/recv"), "");
        window.resize(320, 400);
    }
    void login(quint16 port)
    {
        EXPECT_EQ(lib->SetTransServerList(QStringLiteral("127.0.0.3:%1").arg(port)), "");
        EXPECT_EQ(lib->LoginTransServer(id, "user" + id, QString::fromLatin1(kKey),
                                        [this](QStringList& lines) {
                                            if (lines.contains("Action=QUCInfo"))
                                                lines << "Result=" + names.value(lines.last().mid(5));
                                            else
                                                events.push_back(lines);
                                        }),
                  "");
    }
    TWqItemPanel* panel() const { return manager->PanelOf({}, peer); }
    TWqWorkItem* item() const
    {
        TWqItemPanel* p = panel();
        return p && p->Count() ? p->Items().front() : nullptr;
    }
    QString recv() const { return home.path() + "/recv/"; }
    std::vector<QStringList> actions(const QString& action) const
    {
        std::vector<QStringList> found;
        for (const QStringList& e : events)
            if (e.contains("Action=" + action))
                found.push_back(e);
        return found;
    }

    QString id, peer;
    QTemporaryDir home;
    std::unique_ptr<TTransLibrary> lib;
    std::unique_ptr<TTransControlManager> manager;
    QWidget window;
    QMap<QString, QString> names{{"10001", "张三"}, {"10002", "李四"}};
    std::vector<QStringList> events;
    QStringList questions;
    bool answer = false;
    QString saveAsPath;
};

class TransferPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start(QHostAddress("127.0.0.3")));
        a.login(server.udpPort());
        b.login(server.udpPort());
        ASSERT_TRUE(WaitFor(
            [&] {
                return a.lib->Udp().Status() == TUDPServerStatus::ssLogin &&
                       b.lib->Udp().Status() == TUDPServerStatus::ssLogin;
            },
            30000));
        a.manager->RegisterArea({}, b.id, &a.window);
    }
    // A offers path to B; B's area is registered after the offer arrived.
    void offer(const QString& path)
    {
        TTransProxy* t = a.lib->SendFile({}, b.id, path);
        ASSERT_NE(t, nullptr);
        a.manager->AddTransferItem({}, b.id, *t);
        ASSERT_TRUE(WaitFor([&] { return !b.lib->Transfers().Transfers().empty(); }, 30000));
        b.manager->RegisterArea({}, a.id, &b.window);
        ASSERT_NE(b.item(), nullptr);
    }
    void clickLink(Side& side, int tag)
    {
        TWqItemPanel* panel = side.panel();
        TWqWorkItem* item = side.item();
        ASSERT_TRUE(panel && item);
        panel->OnBtnClick(item, tag);
    }

    fileserver::FileServerThread server{kKey};
    Side a{"10001", "10002"};
    Side b{"10002", "10001"};
};

} // namespace

TEST_F(TransferPanelTest, OfferAcceptedFromTheItemReachesBothEnds)
{
    const QString path = a.home.path() + "/report.doc";
    writeFile(path, 300 * 1024);
    offer(path);

    TWqWorkItem* offered = b.item();
    EXPECT_EQ(offered->LabelA, "文件: report.doc");
    EXPECT_EQ(offered->LabelB, "大小: 300.000KB");
    EXPECT_EQ(offered->LabelC, "状态: 等待您接收...");
    EXPECT_EQ(offered->Button(translink::Name)->Caption, "※张三※");
    EXPECT_FALSE(offered->Button(translink::Name)->IsEnabled);
    EXPECT_TRUE(offered->Button(translink::Receive) && offered->Button(translink::SaveAs) &&
                offered->Button(translink::Cancel));
    EXPECT_EQ(a.item()->Button(translink::Name)->Caption, "※李四※");
    EXPECT_EQ(a.item()->Button(translink::Receive), nullptr);

    clickLink(b, translink::Receive);
    ASSERT_EQ(b.actions("OtherLinkBegin").size(), 1u); // no other offer waits
    EXPECT_TRUE(b.actions("OtherLinkBegin").front().contains("OtherLinkBegin=true"));

    ASSERT_TRUE(WaitFor(
        [&] { return !a.actions("FileTransed").empty() && !b.actions("FileTransed").empty(); }, 15000));
    EXPECT_EQ(fileHash(b.recv() + "report.doc"), fileHash(path));
    const QStringList got = b.actions("FileTransed").front();
    EXPECT_TRUE(got.contains("MsgInfo=文件[ report.doc ]传输完毕")) << got.join('|').toStdString();
    EXPECT_TRUE(got.contains("FileName=" + b.recv() + "report.doc"));
    EXPECT_TRUE(got.contains("FileDir=" + b.recv().chopped(1)));
    EXPECT_TRUE(a.actions("FileTransed").front().contains("MsgInfo=文件[ report.doc ]传输完毕"));
    EXPECT_FALSE(a.actions("FileTransed").front().join('|').contains("FileName="));
    // The note's links: the file itself, and the folder that holds it.
    EXPECT_EQ(ParseLinkClick("打开文件" + b.recv() + "report.doc").action, LinkAction::OpenFile);
    const LinkTarget folder = ParseLinkClick("打开文件夹" + b.recv() + "report.doc");
    EXPECT_EQ(folder.action, LinkAction::OpenFolder);
    EXPECT_EQ(folder.argument, b.recv().chopped(1));

    // The finished items leave their areas; the last one tells the host.
    ASSERT_TRUE(WaitFor(
        [&] { return !a.actions("AllFileTransed").empty() && !b.actions("AllFileTransed").empty(); }, 30000));
    EXPECT_EQ(a.manager->ItemCount({}, b.id), 0);
    EXPECT_EQ(b.manager->ItemCount({}, a.id), 0);
    EXPECT_TRUE(a.lib->Transfers().Transfers().empty());
}

// An offer left unanswered past the wait (its sender may be gone) is closed; a chat opened
// afterwards shows why, not a cancel by the sender, and offers nothing to accept.
TEST_F(TransferPanelTest, AnOfferThatExpiredBeforeTheChatOpenedSaysSo)
{
    TManualClock clock;
    SetAppClock(&clock);
    const QString path = a.home.path() + "/late.doc";
    writeFile(path, 1024);
    TTransProxy* sent = a.lib->SendFile({}, b.id, path);
    ASSERT_NE(sent, nullptr);
    a.manager->AddTransferItem({}, b.id, *sent);
    ASSERT_TRUE(WaitFor([&] { return !b.lib->Transfers().Transfers().empty(); }, 30000));
    TTransProxy* received = b.lib->Transfers().Transfers().front();
    clock.advance(transfer::kOfferWaitMs + 1000);
    ASSERT_TRUE(WaitFor([&] { return received->Stopped(); }, 30000));

    b.manager->RegisterArea({}, a.id, &b.window);
    TWqWorkItem* item = b.item();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->LabelC, "状态: 请求已过期，请让对方重新发送");
    EXPECT_EQ(item->Button(translink::Receive), nullptr);
    EXPECT_EQ(item->Button(translink::SaveAs), nullptr);
    SetAppClock(nullptr);
}

TEST_F(TransferPanelTest, ExistingTargetsAskBeforeBeingReplaced)
{
    const QString path = a.home.path() + "/report.doc";
    writeFile(path, 4000);
    writeFile(b.recv() + "report.doc", 10);
    offer(path);

    b.answer = false;
    clickLink(b, translink::Receive);
    EXPECT_EQ(b.questions, QStringList{"本地文件已经存在,是否覆盖?"});
    EXPECT_EQ(b.lib->Transfers().Transfers().front()->State(), 0); // the offer stays open
    EXPECT_EQ(QFileInfo(b.recv() + "report.doc").size(), 10);
    // "全部接收" asks the same question.
    b.manager->AcceptAll({}, a.id, b.recv());
    EXPECT_EQ(b.questions.size(), 2);
    EXPECT_EQ(b.lib->Transfers().Transfers().front()->State(), 0);
    EXPECT_EQ(QFileInfo(b.recv() + "report.doc").size(), 10);

    // "另存为" with a name without the offered extension gets it appended.
    b.saveAsPath = b.home.path() + "/notes";
    clickLink(b, translink::SaveAs);
    ASSERT_TRUE(WaitFor([&] { return !b.actions("FileTransed").empty(); }, 10000));
    EXPECT_EQ(fileHash(b.home.path() + "/notes.doc"), fileHash(path));
    EXPECT_EQ(QFileInfo(b.recv() + "report.doc").size(), 10);
}

TEST_F(TransferPanelTest, FolderOfferAsksOnceWhenTheFolderExists)
{
    const QString root = a.home.path() + "/photos";
    writeFile(root + "/one.jpg", 3000);
    writeFile(root + "/sub/two.jpg", 5000);
    QDir().mkpath(b.recv() + "photos");
    offer(root);

    b.answer = false;
    clickLink(b, translink::Receive);
    EXPECT_EQ(b.questions, QStringList{"本地文件夹已经存在,是否覆盖?"});
    EXPECT_EQ(b.lib->Transfers().Transfers().front()->State(), 0);

    b.answer = true;
    b.manager->AcceptAll({}, a.id, b.recv()); // asks again: a folder is never replaced silently
    ASSERT_TRUE(WaitFor([&] { return !b.actions("FileTransed").empty(); }, 10000));
    EXPECT_EQ(b.questions.size(), 2);
    EXPECT_EQ(fileHash(b.recv() + "photos/sub/two.jpg"), fileHash(root + "/sub/two.jpg"));
    EXPECT_TRUE(b.actions("FileTransed").front().contains("MsgInfo=文件[ photos ]传输完毕"));
}

// A folder offer whose folder, or a folder inside it, is a symbolic link already where it
// would go (the top folder by 接收, one inside an existing folder by 全部接收, the top in the
// folder 全部另存 chose): nothing lands where the link leads, even after "覆盖" was answered
// yes; the item says why and the offer stays open, so 另存为 takes it into a folder of its own.
// Only a real folder of the offer's name is asked about.
TEST_F(TransferPanelTest, AFolderOfferNeverWritesThroughALink)
{
    const QString elsewhere = b.home.path() + "/elsewhere";
    writeFile(elsewhere + "/one.jpg", 10);
    writeFile(elsewhere + "/two.jpg", 10);
    const auto untouched = [&] {
        return QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) ==
                   QStringList{"one.jpg", "two.jpg"} &&
               QFileInfo(elsewhere + "/one.jpg").size() == 10 &&
               QFileInfo(elsewhere + "/two.jpg").size() == 10;
    };
    const QString chosen = b.home.path() + "/chosen/";
    const QString own = b.home.path() + "/own";
    QDir().mkpath(own);
    b.manager->Dialogs.ChooseFolder = [&](QWidget*, const QString&) { return own; };
    b.answer = true; // "本地文件夹已经存在,是否覆盖?": yes
    const struct {
        const char* name;
        QString link;   // made before the offer, leading to elsewhere
        QString folder; // where the offer is accepted
        bool all;       // 全部接收 / 全部另存 rather than the item's 接收
        int questions;  // "本地文件夹已经存在,是否覆盖?" asked
    } cases[] = {
        {"the top folder, 接收", b.recv() + "photos1", b.recv(), false, 0},
        {"a folder inside, 全部接收", b.recv() + "photos2/sub", b.recv(), true, 1},
        {"the top folder, 全部另存", chosen + "photos3", chosen, true, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        const QString name = QStringLiteral("photos%1").arg(n);
        const QString root = a.home.path() + u'/' + name;
        writeFile(root + "/one.jpg", 3000);
        writeFile(root + "/sub/two.jpg", 5000);
        QDir().mkpath(QFileInfo(c.link).path());
        ASSERT_TRUE(QFile::link(elsewhere, c.link));
        TTransProxy* sent = a.lib->SendFile({}, b.id, root);
        ASSERT_NE(sent, nullptr);
        a.manager->AddTransferItem({}, b.id, *sent);
        ASSERT_TRUE(WaitFor([&] { return b.lib->Transfers().Transfers().size() == 1; }, 30000));
        b.manager->RegisterArea({}, a.id, &b.window);
        TTransProxy* t = b.lib->Transfers().Transfers().front();
        TWqWorkItem* item = b.item();
        ASSERT_NE(item, nullptr);
        b.questions.clear();
        if (c.all)
            b.manager->AcceptAll({}, a.id, c.folder);
        else
            clickLink(b, translink::Receive);
        EXPECT_EQ(b.questions.size(), c.questions) << b.questions.join(',').toStdString();
        EXPECT_TRUE(WaitFor([&] { return item->LabelC == "状态:目标文件夹是链接,请另存为"; }, 30000))
            << item->LabelC.toStdString();
        EXPECT_EQ(t->State(), 0);
        EXPECT_FALSE(t->Stopped());
        EXPECT_TRUE(item->Button(translink::Receive)->IsEnabled);
        EXPECT_TRUE(untouched()) << QDir(elsewhere).entryList().join(',').toStdString();
        EXPECT_TRUE(QFileInfo(c.link).isSymLink());
        if (n < 3) {
            clickLink(b, translink::Cancel);
            ASSERT_TRUE(WaitFor([&] { return b.lib->Transfers().Transfers().empty(); }, 30000));
        }
    }
    // The last offer, still open, goes to a folder of the user's choice.
    clickLink(b, translink::SaveAs);
    ASSERT_TRUE(WaitFor([&] { return !b.actions("FileTransed").empty(); }, 10000));
    EXPECT_TRUE(b.actions("FileTransed").front().contains("MsgInfo=文件[ photos3 ]传输完毕"));
    EXPECT_EQ(fileHash(own + "/photos3/sub/two.jpg"), fileHash(a.home.path() + "/photos3/sub/two.jpg"));
    EXPECT_TRUE(untouched());
}

// An offer nobody answers closes after the wait on both sides at the same moment: the
// receiver's item says it expired and offers nothing to accept, and the sender's item, which
// still waited, says so too, without the receiver closing anything.
TEST_F(TransferPanelTest, AnExpiredOfferEndsOnBothSidesAtOnce)
{
    TManualClock clock;
    SetAppClock(&clock);
    const QString path = a.home.path() + "/lunch.doc";
    writeFile(path, 1024);
    offer(path);
    TTransProxy* sent = a.lib->Transfers().Transfers().front();
    // The sender holds the receipt and waits for the person.
    ASSERT_TRUE(WaitFor(
        [&] { return sent->State() == 2 && a.item()->LabelC == "状态:文件已发送,等待对方接收"; }, 30000))
        << a.item()->LabelC.toStdString();
    clock.advance(kOfferWaitMs + 1000);
    EXPECT_TRUE(WaitFor([&] { return b.item()->LabelC == "状态:请求已过期，请让对方重新发送"; }, 30000))
        << b.item()->LabelC.toStdString();
    EXPECT_FALSE(b.item()->Button(translink::Receive)->IsEnabled);
    EXPECT_FALSE(b.item()->Button(translink::SaveAs)->IsEnabled);
    EXPECT_TRUE(WaitFor([&] { return a.item()->LabelC == "状态:请求已过期，请重新发送"; }, 30000))
        << a.item()->LabelC.toStdString();
    EXPECT_TRUE(sent->Stopped());
    EXPECT_FALSE(a.manager->HasUnfinishedTasksIn(&a.window));
    EXPECT_EQ(b.manager->ItemCount({}, a.id), 1) << "the receiver closed nothing";
    SetAppClock(nullptr);
}

TEST_F(TransferPanelTest, CancelRemovesTheItemAndEndsThePeer)
{
    const QString path = a.home.path() + "/big.bin";
    writeFile(path, 2000);
    offer(path);
    clickLink(a, translink::Cancel);
    ASSERT_TRUE(WaitFor([&] { return !a.actions("AllFileTransed").empty(); }, 30000));
    EXPECT_EQ(a.manager->ItemCount({}, b.id), 0);
    // The receiver's item shows that the sender cancelled and offers no more accepting.
    ASSERT_TRUE(WaitFor([&] { return b.item() && b.item()->LabelC.contains("取消"); }, 12000))
        << (b.item() ? b.item()->LabelC.toStdString() : "");
    EXPECT_FALSE(b.item()->Button(translink::Receive)->IsEnabled);
}

TEST_F(TransferPanelTest, CancelBeforeTheReceiptStillReachesTheReceiver)
{
    // The receipt carries the receiver's tag; a cancel made before it arrives waits for it.
    server.run([](fileserver::TestFileServer& s) { s.setDelayCommand(21, 800); });
    const QString path = a.home.path() + "/big.bin";
    writeFile(path, 2000);
    offer(path);
    TTransProxy* sent = a.lib->Transfers().Transfers().front();
    ASSERT_TRUE(sent->AwaitsReceipt());
    clickLink(a, translink::Cancel);
    ASSERT_TRUE(WaitFor([&] { return !a.actions("AllFileTransed").empty(); }, 30000));
    ASSERT_TRUE(WaitFor([&] { return b.item() && b.item()->LabelC.contains("取消"); }, 12000))
        << (b.item() ? b.item()->LabelC.toStdString() : "");
    EXPECT_FALSE(b.item()->Button(translink::Receive)->IsEnabled);
}

TEST_F(TransferPanelTest, AreasAreSeparateAndCloseWithTheirWindow)
{
    // A group chat with the same peer gets its own area.
    QWidget group;
    a.manager->RegisterArea("dept\xff"
                            "10001",
                            b.id, &group);
    EXPECT_NE(a.manager->PanelOf("dept\xff"
                                 "10001",
                                 b.id),
              a.manager->PanelOf({}, b.id));
    const QString empty = a.home.path() + "/empty.txt";
    writeFile(empty, 0);
    TTransProxy* t = a.lib->SendFile({}, b.id, empty);
    a.manager->AddTransferItem({}, b.id, *t);
    ASSERT_TRUE(WaitFor([&] { return a.item()->LabelC.contains("0字节"); }, 30000));
    EXPECT_EQ(a.item()->LabelC, "状态:传输文件失败,文件打开或0字节不允许发送");
    EXPECT_EQ(a.manager->ItemCount("dept\xff"
                                   "10001",
                                   b.id),
              0);

    {
        QWidget closed;
        a.manager->RegisterArea({}, "10009", &closed);
        EXPECT_TRUE(a.manager->HasArea({}, "10009"));
    }
    EXPECT_FALSE(a.manager->HasArea({}, "10009")); // the chat control is gone
}

// A colleague's file offer to the whole department arrives under the key of the department
// and that colleague. The department window counts it as its own: the main window's transfer
// query hears of it, and closing the window asks first and, confirmed, stops it.
TEST(DepartmentTransfers, AnOfferToTheDepartmentKeepsItsWindowAsking)
{
    fileserver::FileServerThread server{kKey};
    ASSERT_TRUE(server.start(QHostAddress("127.0.0.3")));
    QTemporaryDir home;
    TDataModule1 module;
    TChatSession chat{QStringLiteral("10002"), QStringLiteral("李四")};
    InstallTransferPanels();
    ASSERT_TRUE(InitTransModule(home.path(), home.filePath(QStringLiteral("recv"))).ok);
    ASSERT_TRUE(SetTransServerList(QStringLiteral("127.0.0.3:%1").arg(server.udpPort())).ok);
    ASSERT_TRUE(LoginTransServer(10002, QStringLiteral("user10002"), QString::fromLatin1(kKey),
                                 [](QStringList& lines) {
                                     if (lines.contains("Action=QUCInfo"))
                                         lines << QStringLiteral("Result=张三");
                                 })
                    .ok);
    Side sender{"10001", "10002"};
    sender.login(server.udpPort());
    ASSERT_TRUE(WaitFor(
        [&] {
            return sender.lib->Udp().Status() == TUDPServerStatus::ssLogin &&
                   TransLibrary()->Udp().Status() == TUDPServerStatus::ssLogin;
        },
        30000));

    // 张三 offers a file to the department 研发部3 (key: department, 0xFF, his id).
    const QString departmentKey = QStringLiteral("研发部3");
    const QString offerKey = departmentKey + QChar(0xFF) + QStringLiteral("10001");
    const QString path = sender.home.filePath(QStringLiteral("plan.bin"));
    writeFile(path, 4 * 1024 * 1024);
    ASSERT_NE(sender.lib->SendFile(offerKey, QStringLiteral("10002"), path), nullptr);
    ASSERT_TRUE(WaitFor([&] { return !TransLibrary()->Transfers().Transfers().empty(); }, 30000));
    // The offer names its group as the wire carried it (the main window hands that key on).
    const QString arrivedKey = TransLibrary()->Transfers().Transfers().front()->Peer().GroupID;
    EXPECT_TRUE(arrivedKey.startsWith(departmentKey)) << arrivedKey.toStdString();

    QWidget owner;
    auto* window = new TForm_othertalk(&owner);
    window->DepartmentKey = departmentKey;
    window->Members.AddMember(QStringLiteral("10001"));
    window->Members.AddMember(QStringLiteral("10003"));
    window->show();
    window->ShowFileOffer(arrivedKey, 10001);
    ASSERT_EQ(window->Panel_SendFile->ItemCount(), 1);
    EXPECT_EQ(SendMessage(HandleOf(window), WM_TRANSFER_QUERY, 0, 1), 1);

    QStringList asked;
    bool stop = false;
    TSkinMessage::SetResponder([&](TMessageKind, const QString& text) {
        asked << text;
        return stop ? mrYes : mrNo;
    });
    window->close(); // declined: the window stays with the offer
    EXPECT_EQ(asked, QStringList{QStringLiteral("您还有文件在传输，是否终止?")});
    EXPECT_TRUE(window->isVisible());
    stop = true;
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(WaitFor([] { return TransLibrary()->Transfers().Transfers().empty(); }, 30000));
    EXPECT_EQ(SendMessage(HandleOf(window), WM_TRANSFER_QUERY, 0, 1), 0);
    TSkinMessage::SetResponder(nullptr);
    delete window;
    ShutdownTransModule();
}

// "消息记录" in both chat windows: without transfers it switches between the history and the
// card (one colleague) or the member list (group); while the window lists transfers it
// switches between the history and the transfer page, so that a transfer page it left comes
// back.
TEST(HistoryButton, BringsBackTheTransferPageWhileTransfersAreListed)
{
    QTemporaryDir home;
    TDataModule1 module;
    TChatSession chat{QStringLiteral("10002"), QStringLiteral("李四")};
    InstallTransferPanels();
    ASSERT_TRUE(InitTransModule(home.path(), home.filePath(QStringLiteral("recv"))).ok);
    // An empty file: its item stays listed with its failure and nothing goes on the network.
    const QString empty = home.filePath(QStringLiteral("empty.txt"));
    writeFile(empty, 0);

    const QString meetingId = QStringLiteral("10000001240520100100");
    struct Case {
        bool group;
        bool transfers;
        int shown;
        int expected;
    };
    using namespace rightpanel;
    const Case cases[] = {
        {false, false, Card, History},      {false, false, History, Card},
        {false, true, Card, Transfers},     {false, true, History, Transfers},
        {false, true, Transfers, History},  {true, false, MemberList, History},
        {true, false, History, MemberList}, {true, true, MemberList, Transfers},
        {true, true, History, Transfers},   {true, true, Transfers, History},
    };
    for (const Case& c : cases) {
        QWidget owner;
        TTalkWindow* window = nullptr;
        QString groupKey;
        if (c.group) {
            auto* meeting = new TForm_meetingtalk(&owner);
            meeting->MeetingId = groupKey = meetingId;
            meeting->Members.AddMember(QStringLiteral("10001"));
            meeting->Members.AddMember(QStringLiteral("10002"));
            meeting->Members.AddMember(QStringLiteral("10003"));
            window = meeting;
        } else {
            auto* colleague = new TForm_othertalk(&owner);
            colleague->Members.AddMember(QStringLiteral("10001"));
            window = colleague;
        }
        window->show();
        if (c.transfers) {
            RegisterTransArea(groupKey, QStringLiteral("10001"), window->Panel_SendFile);
            ASSERT_TRUE(SendTransFile(groupKey, QStringLiteral("10001"), empty).ok);
        }
        const auto show = [&](int mode) {
            if (auto* colleague = qobject_cast<TForm_othertalk*>(window))
                colleague->ShowRightPanel(mode);
            else
                static_cast<TForm_meetingtalk*>(window)->ShowRightPanel(mode);
        };
        show(c.shown);
        ASSERT_EQ(window->RightPanelMode(), c.shown);
        ASSERT_TRUE(window->HistoryButton->isVisible());
        window->HistoryButton->click();
        EXPECT_EQ(window->RightPanelMode(), c.expected)
            << (c.group ? "group" : "one-to-one") << " transfers " << c.transfers << " shown " << c.shown;
        CancelTransTasksIn(window->Panel_SendFile);
        delete window;
    }
    ShutdownTransModule();
}
