// The offline-file panel of the chat windows against a real FTP server: a failed upload
// offers "重传" and continues with what is left, "取消" ends silently, a window with the
// panel shown refuses to close; and the received notice that becomes a download link.
#include "conversations/ConversationServices.h"
#include "conversations/LinkDispatcher.h"
#include "conversations/RtfReader.h"
#include "conversations/TransferPanelOffline.h"
#include "conversations/w_meetingtalk.h"
#include "conversations/w_othertalk.h"
#include "core/GlobalParameter.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/TalkMessages.h"
#include "session/Conversations.h"
#include "tests/conversations/ChatSession.h"
#include "tests/support/client/Capabilities.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/FtpServerProcess.h"
#include "tests/support/client/ProgramFolder.h"

#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <gtest/gtest.h>
#include <random>

namespace {

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class OfflinePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        bool missing = false;
        // Uploads are slowed to 1 MB a second: a cancel lands while the big file is on its way,
        // however fast or busy the machine is.
        if (!server.Start(QStringLiteral(TAVIMO_FTP_SERVER), &error, &missing, 1 << 20)) {
            if (missing)
                TAVIMO_SKIP_WITHOUT(
                    "python3-pyftpdlib is not installed (scripts/install-deps.sh installs it)");
            FAIL() << error.toStdString();
        }
        panel.SetSettings({QStringLiteral("127.0.0.1"), server.Port(), QString::fromLatin1(server.User),
                           QString::fromLatin1(server.Password)});
        panel.NamePrefix = QStringLiteral("10000001");
        panel.resize(300, 60);
    }
    bool waitIdle()
    {
        return clienttest::WaitFor([&] { return !panel.Running(); }, 15000);
    }

    clienttest::FtpServerProcess server;
    QTemporaryDir work;
    TOfflineSendFilePanel panel;
};

} // namespace

TEST_F(OfflinePanelTest, FailedUploadOffersResendAndContinues)
{
    writeFile(work.filePath("a.txt"), "first");
    writeFile(work.filePath("c.txt"), "third");
    // PrepareSend shows the panel before any file is set: Cancel is offered at once, while Resend
    // only appears after a failure.
    panel.PrepareSend();
    EXPECT_FALSE(panel.isHidden());
    EXPECT_TRUE(panel.LinkVisible(offlinelink::Cancel));
    EXPECT_FALSE(panel.LinkVisible(offlinelink::Resend));
    // The paths are joined with "\r\n". The later comparison against a QStringList shows the panel
    // splits them back into separate entries. Only b.txt is missing on disk, so it is the one
    // upload that must fail.
    panel.SetFileList(work.filePath("a.txt") + "\r\n" + work.filePath("b.txt") + "\r\n" +
                      work.filePath("c.txt"));
    panel.StartSend();
    ASSERT_TRUE(waitIdle());
    // The wait is not asserted: the status may be set just after Running() turns false. If it
    // never arrives, the EXPECT below reports the text that was there instead.
    clienttest::WaitFor([&] { return panel.StatusText() == "b.txt发送失败"; });
    EXPECT_EQ(panel.StatusText(), "b.txt发送失败");
    EXPECT_TRUE(panel.LinkVisible(offlinelink::Resend));
    EXPECT_FALSE(panel.isHidden());
    // After the failure, c.txt has left the list, while a.txt and the failed b.txt remain in it.
    EXPECT_EQ(panel.FileList, (QStringList{work.filePath("a.txt"), work.filePath("b.txt")}));

    // QFile's WriteOnly mode creates or truncates the file, so b.txt now exists and the retry can
    // succeed.
    writeFile(work.filePath("b.txt"), "second");
    panel.LinkClicked(offlinelink::Resend);
    EXPECT_FALSE(panel.LinkVisible(offlinelink::Resend));
    ASSERT_TRUE(waitIdle());
    // A fully successful send ends with the panel hidden. If it stays shown, the status text
    // printed below says why.
    clienttest::WaitFor([&] { return panel.isHidden(); });
    EXPECT_TRUE(panel.isHidden()) << panel.StatusText().toStdString();
    EXPECT_TRUE(panel.FileList.isEmpty());
}

TEST_F(OfflinePanelTest, CancelHidesThePanelWithoutAFailure)
{
    // Bytes that do not compress: the upload is packed on its way, and 8 MB of a pattern
    // became 200 KB that went out in a fifth of a second, often before the cancel.
    QByteArray big(8 << 20, '\0');
    // The fixed seed gives the same 8 << 20 = 8388608 bytes on every run. At the server's 1 << 20
    // bytes a second, that is about 8 seconds of upload, so the cancel arrives mid-transfer.
    std::mt19937 noise(7919);
    for (char& c : big)
        c = char(noise());
    writeFile(work.filePath("big.bin"), big);
    // Every finished signal is recorded, so a second outcome after the cancel would show up as a
    // size other than 1.
    std::vector<offline::TOutcome> finished;
    QObject::connect(&panel, &TOfflineSendFilePanel::finished,
                     [&](offline::TOutcome o) { finished.push_back(o); });
    panel.PrepareSend();
    panel.FileList = QStringList{work.filePath("big.bin")};
    panel.StartSend();
    // The status prefix is the sign that the upload has begun. Thirty seconds allows for a slow
    // start of the transfer.
    ASSERT_TRUE(
        clienttest::WaitFor([&] { return panel.StatusText().startsWith("正在发送离线文件"); }, 30000));
    // The panel is hidden and its list emptied synchronously, since both are checked without
    // waiting. The finished signal comes later, which is why it is waited for.
    panel.LinkClicked(offlinelink::Cancel);
    EXPECT_TRUE(panel.isHidden());
    EXPECT_TRUE(panel.FileList.isEmpty());
    ASSERT_TRUE(clienttest::WaitFor([&] { return finished.size() == 1; }, 10000));
    EXPECT_EQ(finished.front(), offline::TOutcome::Cancelled);
    // The status keeps the sending text and no Resend link appears, so a cancel is never reported
    // as a failure.
    EXPECT_EQ(panel.StatusText(), "正在发送离线文件big.bin");
    EXPECT_FALSE(panel.LinkVisible(offlinelink::Resend));
}

TEST(OfflineNotice, BecomesALinkOnlyWhenItEndsWithTheDownloadWord)
{
    // Each pair is a message text and the file name expected from it. An empty name means the text
    // is not an offline notice. These cases cover extra text after "下载", the notice that asks to
    // request the file, no prefix at all, and a prefix with no name.
    const std::vector<std::pair<QString, QString>> cases = {
        {"向您发送了离线文件报告.doc下载", "报告.doc"},
        {"早上好\n向您发送了离线文件a b.txt下载\n", "a b.txt"},
        {"向您发送了离线文件报告.doc下载吧", ""},
        {"向您发送了文件报告.doc由于您不在线，请向其索取", ""},
        {"请点下载", ""},
        {"向您发送了离线文件下载", ""}};
    for (const auto& [text, name] : cases) {
        // A fresh browser for each case keeps the anchors of one case out of the next.
        QTextBrowser display;
        display.setPlainText(text);
        // The link is built even for texts that are not notices. TakeOfflineNotice must then
        // return an empty name and leave the display alone.
        const QString link = OfflineNoticeLink(text, {});
        EXPECT_EQ(IsOfflineNotice(text, {}), !name.isEmpty()) << text.toStdString();
        EXPECT_EQ(TakeOfflineNotice(&display, link, "1"), name) << text.toStdString();
        if (name.isEmpty())
            continue;
        // Exactly the name and "下载" carry the link.
        QString linked;
        // Every fragment of every block is walked and the anchor-formatted text concatenated. The
        // result must be the name plus "下载", so the prefix and any surrounding lines stay plain.
        for (QTextBlock block = display.document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor())
                    linked += it.fragment().text();
        EXPECT_EQ(linked, name + "下载");
        // The anchored text is parsed as a click, and it must be routed to the offline-file
        // action.
        EXPECT_EQ(ParseLinkClick(linked).action, LinkAction::OfflineFile);
    }
}

// A file with a long name: the notice waits for the chat window as a notice, so there it
// must become a link too (the link was once looked for in the display's last 51 characters
// only, and such a file could not be downloaded).
TEST(OfflineNotice, LongFileNameStillBecomesALink)
{
    // The name is 60 characters plus ".txt", 64 in all. The notice adds the 9-character prefix and
    // the 2-character "下载", giving 75 characters.
    const QString name = QString(60, u'长') + ".txt";
    const QString text = "向您发送了离线文件" + name + "下载";
    ASSERT_TRUE(IsOfflineNotice(text, {}));
    QTextBrowser display;
    // A header line comes before the notice and a newline after it, as in a chat window's display.
    display.setPlainText("李四     2024-05-06 07:08:09\n" + text + "\n");
    EXPECT_EQ(TakeOfflineNotice(&display, OfflineNoticeLink(text, {}), "1"), name);
    QString linked;
    for (QTextBlock block = display.document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                linked += it.fragment().text();
    EXPECT_EQ(linked, name + "下载");
}

TEST(OfflineNotice, WindowWithAShownPanelRefusesToClose)
{
    QTemporaryDir home;
    // The global config path is redirected to an empty temporary home, so no offline settings
    // exist, and it is restored at the end.
    const QString saved = AppPaths().GlobalConfigPath;
    clienttest::SetAppPath(&TAppPaths::GlobalConfigPath, home.filePath("Im.ini"));
    QStringList messages;
    // Every message box text is collected and answered with mrOk, so no dialog blocks the test.
    TSkinMessage::SetResponder([&](TMessageKind, const QString& text) {
        messages << text;
        return mrOk;
    });
    auto* window = new TForm_othertalk(nullptr);
    // With delete-on-close off, a successful close leaves the object alive for the explicit delete
    // below.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    // Passing true creates the panel. A second call must return the same pointer rather than a new
    // panel.
    TOfflineSendFilePanel* panel = OfflinePanelOf(window, true);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(OfflinePanelOf(window, true), panel) << "one panel per window";
    EXPECT_EQ(panel->height(), 60);
    panel->show();
    // close() returns false while the panel is visible, and exactly one message explains why.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(messages, QStringList{"您还有离线文件正在传输，请先取消"});
    // Without offline settings the notice asks to request the file.
    EXPECT_EQ(OfflineNoticeText("C:\\docs\\a.txt"), "向您发送了文件a.txt由于您不在线，请向其索取");
    TIniFile(AppPaths().GlobalConfigPath).WriteString("OfflineFile", "Host", "127.0.0.1");
    EXPECT_EQ(OfflineNoticeText("/home/u/a.txt"), "向您发送了离线文件a.txt下载");
    // Once the panel is hidden, the same window closes normally.
    panel->hide();
    EXPECT_TRUE(window->close());
    delete window;
    TSkinMessage::SetResponder(nullptr);
    clienttest::SetAppPath(&TAppPaths::GlobalConfigPath, saved);
}

TEST(OfflineNotice, TransferNotesAreShownAndStored)
{
    struct Stored {
        QString peer, name, meeting, text;
    };
    std::vector<Stored> stored;
    // The directory resolves only "10002", to 李四. The session's own user is named 张三.
    TChatSession chat(QString(), QStringLiteral("张三"));
    auto lisi = std::make_shared<TFriendUser>();
    lisi->ID = 10002;
    lisi->Name = QStringLiteral("李四");
    chat.Directory().Find = [&](const QString& id) {
        return id == "10002" ? lisi : std::shared_ptr<TFriendUser>();
    };
    QObject observer;
    // Using observer as the context object drops the connection when observer is destroyed at the
    // end of the test. The meeting field is the key's id for meeting keys and "0" otherwise.
    QObject::connect(&Conversations(), &TConversations::LineAdded, &observer,
                     [&](const QString& key, const TChatLine& line) {
                         stored.push_back({TConversations::IdOf(key), line.SenderName,
                                           TConversations::IsMeetingKey(key) ? TConversations::IdOf(key)
                                                                             : QStringLiteral("0"),
                                           ReadRtf(line.Content).content.text()});
                     });
    auto* window = new TForm_othertalk(nullptr);
    window->Members.AddMember("10002", lisi);
    // The U+FF character separates the status text from the file path that follows it.
    const QString done = QStringLiteral("文件[ a.txt ]传输完毕") + QChar(0xFF);
    SendTextMessage(HandleOf(window), WM_TRANSFER_STATUS, done + "/tmp/a.txt", "10002");
    // The "所有传完" and "true" statuses add no stored line, since only one line exists after all
    // three messages.
    SendTextMessage(HandleOf(window), WM_TRANSFER_STATUS, "所有传完", "10002");
    SendTextMessage(HandleOf(window), WM_TRANSFER_STATUS, "true", "10002");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].peer, "10002");
    EXPECT_EQ(stored[0].name, "张三");
    EXPECT_EQ(stored[0].meeting, "0");
    EXPECT_TRUE(stored[0].text.startsWith("与李四文件[ a.txt ]传输完毕")) << stored[0].text.toStdString();
    EXPECT_TRUE(stored[0].text.endsWith("/tmp/a.txt"));
    // Equal sizes mean the stored text is exactly "与李四", then the status, then the path, with
    // nothing else inserted.
    EXPECT_EQ(stored[0].text.size(), QString("与李四" + done + "/tmp/a.txt").size())
        << "one mark before the path";
    // The display, though not the stored line, gets the "打开文件夹" link for the finished file.
    EXPECT_TRUE(window->Memo2->toPlainText().contains("打开文件夹"));
    delete window;
}

// The group window's checks before files go to its members, without an offline store:
// nothing is sent when every other member is absent or the user declines.
TEST(GroupFiles, ChecksBeforeSending)
{
    QTemporaryDir home;
    const QString savedConfig = AppPaths().GlobalConfigPath;
    clienttest::SetAppPath(&TAppPaths::GlobalConfigPath, home.filePath("Im.ini"));
    TChatSession chat(QStringLiteral("1"));
    QStringList messages;
    // Every question is answered with mrNo, so any prompt asking to continue is declined.
    int answer = mrNo;
    TSkinMessage::SetResponder([&](TMessageKind, const QString& text) {
        messages << text;
        return answer;
    });
    auto member = [](qint64 id, int status) {
        auto record = std::make_shared<TFriendUser>();
        record->ID = id;
        record->Status = status;
        return record;
    };
    const QString path = home.filePath("a.txt");
    QFile(path).open(QIODevice::WriteOnly);

    struct Case {
        std::vector<int> statuses; // of members 2, 3, ...
        QStringList expected;
    };
    // With only Offline and Mobile members, just the notice appears and no question is asked. With
    // one Online member, the question is asked and the mrNo answer stops the send.
    const std::vector<Case> cases = {
        {{presence::Offline, presence::Mobile}, {"不在线的好友无法收到您发送的文件"}},
        {{presence::Offline, presence::Online}, {"不在线的人员无法接收文件，是否继续？"}},
    };
    for (const Case& c : cases) {
        messages.clear();
        // A fresh window for each case. Member "1" is the session's own user, so the other members
        // are numbered from 2.
        TForm_meetingtalk window(nullptr);
        window.MeetingId = QStringLiteral("m1");
        window.Members.AddMember("1", member(1, presence::Online));
        for (int i = 0; i < int(c.statuses.size()); ++i)
            window.Members.AddMember(QString::number(i + 2), member(i + 2, c.statuses[size_t(i)]));
        window.SendFiles({path});
        EXPECT_EQ(messages, c.expected);
        // Nothing was queued on the send panel and nothing was written to the display.
        EXPECT_EQ(window.Panel_SendFile->ItemCount(), 0);
        EXPECT_TRUE(window.Memo2->toPlainText().isEmpty()) << "nothing was tried";
    }

    // 51 dropped files are refused before anything is checked.
    struct DroppedOn : TForm_meetingtalk {
        using TForm_meetingtalk::dropEvent;
        DroppedOn() : TForm_meetingtalk(nullptr) {}
    } window;
    window.Members.AddMember("2", member(2, presence::Online));
    QMimeData mime;
    QList<QUrl> urls;
    // The same path is added 51 times, and each copy counts as one dropped file.
    for (int i = 0; i < 51; ++i)
        urls << QUrl::fromLocalFile(path);
    mime.setUrls(urls);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    messages.clear();
    window.dropEvent(&drop);
    EXPECT_EQ(messages, QStringList{"文件太多，请压缩后发送"});

    TSkinMessage::SetResponder(nullptr);
    clienttest::SetAppPath(&TAppPaths::GlobalConfigPath, savedConfig);
}

// The sender sees an offline file go: the notice to the absent member and the finished upload
// are said in the window. A click on "下载" without offline settings says what is missing; a
// finished download says so, with links to the file and its folder.
TEST_F(OfflinePanelTest, SenderAndReceiverWindowsSayWhatBecameOfTheFile)
{
    // The config file does not exist yet, so the receiver starts without offline settings.
    const QString savedConfig = AppPaths().GlobalConfigPath;
    clienttest::SetAppPath(&TAppPaths::GlobalConfigPath, work.filePath("Im.ini"));
    TChatSession chat(QStringLiteral("10000001"), QStringLiteral("张三"));
    QStringList messages;
    // Every question is answered with mrYes, so any confirmation on the way does not stop the
    // send.
    TSkinMessage::SetResponder([&](TMessageKind, const QString& text) {
        messages << text;
        return mrYes;
    });
    auto lisi = std::make_shared<TFriendUser>();
    lisi->ID = 10000002;
    lisi->Name = QStringLiteral("李四");
    // An Offline member makes the sender take the offline-file route.
    lisi->Status = presence::Offline;

    // Without settings the link says what is missing.
    TForm_othertalk receiver(nullptr);
    receiver.Members.AddMember("10000001", {});
    // Without settings, the click produces only NoOfflineSettingsText and starts no download.
    BeginOfflineReceive(&receiver, QStringLiteral("a.txt下载"), QStringLiteral("10000001"));
    EXPECT_EQ(messages, QStringList{NoOfflineSettingsText});

    // These four keys point the window at the fixture's FTP server, with the same values the panel
    // fixture uses.
    TIniFile ini(AppPaths().GlobalConfigPath);
    ini.WriteString("OfflineFile", "Host", "127.0.0.1");
    ini.WriteInteger("OfflineFile", "Port", server.Port());
    ini.WriteString("OfflineFile", "User", QString::fromLatin1(server.User));
    ini.WriteString("OfflineFile", "Password", QString::fromLatin1(server.Password));
    writeFile(work.filePath("a.txt"), "offline bytes");
    TForm_othertalk sender(nullptr);
    sender.Members.AddMember("10000002", lisi);
    sender.show();
    // The notice to 李四 is shown right away, while the upload completes asynchronously, so its note
    // is waited for.
    sender.SendFiles({work.filePath("a.txt")});
    EXPECT_TRUE(sender.Memo2->toPlainText().contains(QStringLiteral("向李四发送了离线文件a.txt")))
        << sender.Memo2->toPlainText().toStdString();
    ASSERT_TRUE(clienttest::WaitFor(
        [&] { return sender.Memo2->toPlainText().contains(QStringLiteral("离线文件a.txt已上传")); }, 15000))
        << sender.Memo2->toPlainText().toStdString();

    const QString target = work.filePath("got.txt");
    // The hook replaces the save dialog and returns the target path. The finished note therefore
    // names got.txt, not a.txt.
    SetOfflineSaveDialog([&](QWidget*, const QString&, const QString&, const QString&) { return target; });
    receiver.show();
    BeginOfflineReceive(&receiver, QStringLiteral("a.txt下载"), QStringLiteral("10000001"));
    ASSERT_TRUE(clienttest::WaitFor(
        [&] { return receiver.Memo2->toPlainText().contains(QStringLiteral("离线文件got.txt已下载")); },
        15000))
        << receiver.Memo2->toPlainText().toStdString();
    EXPECT_TRUE(receiver.Memo2->toPlainText().contains(QStringLiteral("打开文件")));
    QFile got(target);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    // The downloaded bytes must match exactly what the sender uploaded.
    EXPECT_EQ(got.readAll(), "offline bytes");

    // Both hooks are reset so later tests see the real dialogs.
    SetOfflineSaveDialog({});
    TSkinMessage::SetResponder(nullptr);
    clienttest::SetAppPath(&TAppPaths::GlobalConfigPath, savedConfig);
}
