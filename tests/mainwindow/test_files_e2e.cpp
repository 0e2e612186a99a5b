// Files between two signed-in clients on the test communication server, the test file
// server and a real FTP server. A client is one per process, so 李四 runs as this program
// started again for his role; 张三 is this process.
//   1. 李四 is offline: 张三 drops a file on the chat window; it goes to the FTP store and
//      李四 gets the notice. 李四 signs in, opens the conversation and clicks the notice's
//      link: the file arrives with the same bytes.
//   2. Both online: 张三 sends a file from the chat window; 李四 takes it with "全部接收";
//      both windows note the finished transfer, 李四's with the links to the file.
//   3. In the group 项目例会: 李四 takes the file in the group window; 王五 and 刘洋, offline,
//      get a notice each and the file goes to the store under the meeting's id.
#include "conversations/LinkDispatcher.h"
#include "conversations/TransferPanel.h"
#include "conversations/TransferPanelManager.h"
#include "conversations/TransferPanelOffline.h"
#include "conversations/w_meetingtalk.h"
#include "conversations/w_othertalk.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "filetransfer/OfflineFiles.h"
#include "platform/IniFile.h"
#include "session/UserSettings.h"
#include "tests/mainwindow/main_session.h"
#include "tests/support/client/Capabilities.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/FileServerCompany.h"
#include "tests/support/client/FtpServerProcess.h"
#include "tests/support/client/RoleProcess.h"
#include "tests/support/fileserver/TestFileServer.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

const char* const RoleVariable = "TAVIMO_FILES_ROLE";
const char* const PortsVariable = "TAVIMO_FILES_PORTS"; // communication server, FTP server
const QByteArray FileKey = "0123456789abcdef";
constexpr qint64 OfflineSize = 300 * 1024 + 17;
constexpr qint64 DirectSize = 200 * 1024 + 5;
constexpr qint64 GroupSize = 100 * 1024 + 3;
// 项目例会: 张三, 李四, 王五 and 刘洋.
const QString GroupId = QStringLiteral("10000001240520100100");

QByteArray pattern(qint64 size, quint32 state)
{
    QByteArray data(size, '\0');
    for (qint64 i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        data[i] = char((state >> 16) & 0xff);
    }
    return data;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray hashOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

QByteArray hashOf(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

TForm_othertalk* chatWith(qint64 id)
{
    return qobject_cast<TForm_othertalk*>(
        WindowOf(CurrentAccount().Data->OpenWindows.Find(QString::number(id))));
}

bool panelIdle(TTalkWindow* window)
{
    TOfflineSendFilePanel* panel = OfflinePanelOf(window, false);
    return panel && panel->isHidden() && !panel->Running();
}

} // namespace

// 李四's client (run by FilesSessions below, skipped otherwise).
TEST(FilesSessionRole, Run)
{
    if (qEnvironmentVariableIsEmpty(RoleVariable))
        GTEST_SKIP() << "started by FilesSessions only";
    const QStringList ports = qEnvironmentVariable(PortsVariable).split(u',');
    ASSERT_EQ(ports.size(), 2);
    TMainSession me;
    // 李四 keeps received files in a folder of his own (系统设置's save folder), not yet made.
    ASSERT_TRUE(me.Prepare(quint16(ports[0].toUInt())));
    const QString saveFolder = me.home.filePath(QStringLiteral("收到的文件"));
    {
        const QString account = AccountFolder(QStringLiteral("lisi"));
        QDir().mkpath(account);
        TIniFile(usercfg::PathIn(account))
            .WriteString(usercfg::Section, QStringLiteral("DefaltFileSavePath"), saveFolder);
    }
    ASSERT_TRUE(me.SignIn(QStringLiteral("lisi"), quint16(ports[0].toUInt())));
    clienttest::FtpServerProcess::UseFor(AppPaths().GlobalConfigPath, ports[1].toInt());

    // The notice waits on 张三's node; opening the conversation shows it with its link.
    TBarNode* node = nullptr;
    ASSERT_TRUE(clienttest::WaitFor(
        [&] {
            for (TBarNode* n : me.form->PendingMessages.Nodes())
                if (n->Data.ID() == QString::number(kDemo))
                    node = n;
            return node != nullptr;
        },
        20000));
    me.form->OpenNodeConversation(node);
    TForm_othertalk* window = nullptr;
    ASSERT_TRUE(clienttest::WaitFor([&] { return (window = chatWith(kDemo)) != nullptr; }, 30000));
    ASSERT_TRUE(window->Memo2->toPlainText().contains(QStringLiteral("向您发送了离线文件offline.bin下载")))
        << window->Memo2->toPlainText().toStdString();

    QStringList links;
    for (QTextBlock block = window->Memo2->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                links << it.fragment().text();
    EXPECT_TRUE(links.contains(QStringLiteral("offline.bin下载"))) << links.join(u'|').toStdString();

    const QString target = me.home.filePath("saved/offline copy.bin");
    QDir().mkpath(me.home.filePath("saved"));
    QString offered;
    SetOfflineSaveDialog([&](QWidget*, const QString&, const QString& name, const QString&) {
        offered = name;
        return target;
    });
    ASSERT_TRUE(DispatchLinkClick(QStringLiteral("offline.bin下载"), window->Memo2));
    EXPECT_EQ(offered, "offline.bin");
    ASSERT_TRUE(clienttest::WaitFor([&] { return panelIdle(window); }, 10000))
        << OfflinePanelOf(window, false)->StatusText().toStdString();
    EXPECT_EQ(hashOf(target), hashOf(pattern(OfflineSize, 1)));
    // The window says the download is done.
    EXPECT_TRUE(clienttest::WaitFor(
        [&] {
            return window->Memo2->toPlainText().contains(QStringLiteral("离线文件offline copy.bin已下载"));
        },
        30000))
        << window->Memo2->toPlainText().toStdString();
    SetOfflineSaveDialog({});
    std::puts("offline-received");
    std::fflush(stdout);

    // The direct offer: the accept bar takes it into the save folder.
    ASSERT_TRUE(clienttest::WaitFor([&] { return window->Panel_SendFile->AcceptBar->isVisible(); }, 20000));
    if (const QString shots = qEnvironmentVariable("TAVIMO_SHOT_DIR"); !shots.isEmpty()) {
        window->resize(720, 520);
        clienttest::RunPostedEvents(); // the resize is laid out before the picture
        window->grab().save(shots + QStringLiteral("/25-files.png"));
    }
    window->Panel_SendFile->AcceptAllButton->click();
    const QString received = saveFolder + QStringLiteral("/direct.bin");
    ASSERT_TRUE(clienttest::WaitFor(
        [&] { return window->Memo2->toPlainText().contains(QStringLiteral("文件[ direct.bin ]传输完毕")); },
        20000))
        << window->Memo2->toPlainText().toStdString();
    EXPECT_EQ(hashOf(received), hashOf(pattern(DirectSize, 2)));
    EXPECT_TRUE(window->Memo2->toPlainText().contains(QStringLiteral("文件[ direct.bin ]传输完毕")));
    EXPECT_EQ(ParseLinkClick(QStringLiteral("打开文件") + received).action, LinkAction::OpenFile);

    // 3. The group's offer waits on the meeting's node; its window takes it the same way.
    TBarNode* meeting = nullptr;
    ASSERT_TRUE(clienttest::WaitFor(
        [&] {
            for (TBarNode* n : me.form->PendingMessages.Nodes())
                if (n->Data.ID() == GroupId)
                    meeting = n;
            return meeting != nullptr;
        },
        20000));
    me.form->OpenNodeConversation(meeting);
    TForm_meetingtalk* group = nullptr;
    ASSERT_TRUE(clienttest::WaitFor(
        [&] {
            group =
                qobject_cast<TForm_meetingtalk*>(WindowOf(CurrentAccount().Data->OpenWindows.Find(GroupId)));
            return group && group->Panel_SendFile->AcceptBar->isVisible();
        },
        10000));
    // The item's own "接收" takes it into the save folder too.
    TWqItemPanel* items = group->Panel_SendFile->ItemPanel();
    ASSERT_TRUE(items && items->Count() == 1);
    TWqWorkItem* offer = items->Items().front();
    ASSERT_TRUE(offer->Button(translink::Receive));
    EXPECT_EQ(offer->Button(translink::Receive)->Caption, QStringLiteral("接收"));
    items->OnBtnClick(offer, translink::Receive);
    ASSERT_TRUE(clienttest::WaitFor(
        [&] { return group->Memo2->toPlainText().contains(QStringLiteral("文件[ group.bin ]传输完毕")); },
        20000))
        << group->Memo2->toPlainText().toStdString();
    EXPECT_EQ(hashOf(saveFolder + QStringLiteral("/group.bin")), hashOf(pattern(GroupSize, 3)));
    EXPECT_FALSE(QFileInfo::exists(AppPaths().ProgramDir + QStringLiteral("temp/group.bin")));
}

TEST(FilesSessions, OfflineAndDirectFilesArriveWhole)
{
    if (!qEnvironmentVariableIsEmpty(RoleVariable))
        GTEST_SKIP();
    clienttest::FtpServerProcess ftp;
    QString error;
    bool missing = false;
    if (!ftp.Start(QStringLiteral(TAVIMO_FTP_SERVER), &error, &missing)) {
        if (missing)
            TAVIMO_SKIP_WITHOUT("python3-pyftpdlib is not installed (scripts/install-deps.sh installs it)");
        FAIL() << error.toStdString();
    }
    fileserver::FileServerThread files(FileKey);
    CompanyData company;
    ASSERT_TRUE(clienttest::StartDemoFileServer(files, FileKey, company));
    TestCommServer server{company};
    ASSERT_TRUE(server.start());

    TMainSession me;
    ASSERT_TRUE(me.SignIn(QStringLiteral("demo"), server.port()));
    ftp.UseFor(AppPaths().GlobalConfigPath);
    TBarNode* lisi = me.form->Bars.ColleagueBar->FindMemberNode(QString::number(kLisi));
    ASSERT_NE(lisi, nullptr);
    me.form->OpenFriendTalk(me.form->Bars.ColleagueBar, lisi);
    TForm_othertalk* window = chatWith(kLisi);
    ASSERT_NE(window, nullptr);

    // 1. 李四 is offline: the dropped file goes to the store, the notice to the server.
    const QString offlinePath = me.home.filePath("offline.bin");
    ASSERT_TRUE(writeFile(offlinePath, pattern(OfflineSize, 1)));
    const qint64 mark = server.mark();
    window->SendFiles({offlinePath});
    ASSERT_TRUE(clienttest::WaitFor([&] { return panelIdle(window); }, 10000))
        << OfflinePanelOf(window, false)->StatusText().toStdString();
    EXPECT_EQ(window->Panel_SendFile->ItemCount(), 0) << "no direct transfer to an offline colleague";
    const QString stored =
        ftp.Root() + u'/' + offline::RemoteName(QString::number(kDemo), "offline.bin", offline::DefaultKey);
    EXPECT_TRUE(QFileInfo(stored).isFile());
    const auto notice = server.waitFor(isPacketIn(29, kDemo), 30000, mark);
    ASSERT_TRUE(notice) << server.dump().toStdString();
    EXPECT_EQ(notice->field(QStringLiteral("目标好友id")).remove(u','), QString::number(kLisi));

    const std::unique_ptr<QProcess> role =
        clienttest::StartRole("FilesSessionRole.Run",
                              {{RoleVariable, QStringLiteral("receiver")},
                               {PortsVariable, QStringLiteral("%1,%2").arg(server.port()).arg(ftp.Port())}});
    QProcess& colleague = *role;
    QByteArray output;
    ASSERT_TRUE(clienttest::ReadRoleUntil(
        colleague, output, [&] { return output.contains("offline-received"); }, 40000))
        << output.toStdString();
    ASSERT_TRUE(output.contains("offline-received")) << output.toStdString();

    // 2. Both online: a file from the chat window reaches 李四 directly (relayed here).
    ASSERT_TRUE(clienttest::WaitFor([&] { return MemberOnline(window->Members.first()); }, 10000));
    const QString directPath = me.home.filePath("direct.bin");
    ASSERT_TRUE(writeFile(directPath, pattern(DirectSize, 2)));
    window->SendFiles({directPath});
    EXPECT_EQ(window->Panel_SendFile->ItemCount(), 1);
    EXPECT_EQ(window->RightPanelMode(), rightpanel::Transfers);
    ASSERT_TRUE(clienttest::WaitFor(
        [&] {
            output += colleague.readAll();
            return window->Memo2->toPlainText().contains(QStringLiteral("文件[ direct.bin ]传输完毕"));
        },
        30000))
        << output.toStdString();

    // 3. The group: 李四 gets the file directly, 王五 and 刘洋 (offline) a notice each and the
    // file on the store under the meeting's id.
    TBarNode* meeting = me.form->Bars.MeetingBar->FindMemberNode(GroupId);
    ASSERT_NE(meeting, nullptr);
    me.form->OpenMeetingTalk(me.form->Bars.MeetingBar, meeting);
    auto* group =
        qobject_cast<TForm_meetingtalk*>(WindowOf(CurrentAccount().Data->OpenWindows.Find(GroupId)));
    ASSERT_NE(group, nullptr);
    const QString groupPath = me.home.filePath("group.bin");
    ASSERT_TRUE(writeFile(groupPath, pattern(GroupSize, 3)));
    const qint64 groupMark = server.mark();
    group->SendFiles({groupPath});
    EXPECT_EQ(group->Panel_SendFile->ItemCount(), 1);
    ASSERT_TRUE(clienttest::WaitFor([&] { return panelIdle(group); }, 10000));
    EXPECT_TRUE(QFileInfo(ftp.Root() + u'/' + offline::RemoteName(GroupId, "group.bin", offline::DefaultKey))
                    .isFile());
    for (const char* absent : {"10000003", "10000010"})
        EXPECT_TRUE(server.waitFor(
            [absent](const Event& e) {
                return isPacketIn(30, kDemo)(e) &&
                       e.field(QStringLiteral("目标好友id")).contains(QString::fromLatin1(absent));
            },
            10000, groupMark))
            << absent << server.dump().toStdString();
    ASSERT_TRUE(clienttest::WaitFor(
        [&] {
            output += colleague.readAll();
            return group->Memo2->toPlainText().contains(QStringLiteral("文件[ group.bin ]传输完毕"));
        },
        30000))
        << output.toStdString();

    ASSERT_TRUE(clienttest::ReadRoleUntil(
        colleague, output, [] { return false; }, 30000));
    // 李四's process returns from main: a fault in its teardown (freed memory used after the
    // last test) ends it by a signal instead.
    EXPECT_EQ(colleague.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(colleague.exitCode(), 0) << output.toStdString();
}
