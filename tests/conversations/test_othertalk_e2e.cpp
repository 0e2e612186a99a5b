// Two signed-in programs chat through the test communication server: this program signs in
// as 张三 (demo) and a second run of this test program signs in as 李四 and answers. A types
// text with two faces and a picture and sends with the configured key; B's node flashes, B
// opens it, sees the same content and answers; both chat tables hold both messages once. A
// message whose server copy is never acknowledged comes back with "消息发送超时".
#include "othertalk_session.h"

#include "conversations/TalkHistoryPane.h"
#include "platform/Clock.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

constexpr qint64 kDemo = 10000001;
constexpr qint64 kLisi = 10000002;
const QString kAnswer = QStringLiteral("收到了，谢谢");

void PressSendKey(QTextEdit* input)
{
    // The default send key: Ctrl+Enter.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QCoreApplication::sendEvent(input, &press);
}

QString WritePicture(const QString& folder)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 220));
    const QString path = folder + QStringLiteral("/photo.png");
    image.save(path);
    return path;
}

} // namespace

// The answering side, run by the test below as a second process.
TEST(OtherTalkPeer, AnswerAsLisi)
{
    const QString out = qEnvironmentVariable("TAVIMO_PEER_OUT");
    if (out.isEmpty())
        GTEST_SKIP() << "runs as the second program of the chat test";
    const quint16 port = quint16(qEnvironmentVariableIntValue("TAVIMO_PEER_PORT"));
    TChatSession b;
    ASSERT_TRUE(b.SignIn(QStringLiteral("lisi"), port, 30000, kDemo));
    // A direct message is only taken from a colleague the directory knows: tell the first
    // program that the directory is here.
    QFile(out + QStringLiteral(".ready")).open(QIODevice::WriteOnly);
    QJsonObject result;
    TBarNode* demo = b.Colleague(kDemo);
    ASSERT_NE(demo, nullptr);
    result["flashed"] = PumpUntil([&] { return demo->Data.FlashState > 0; }, 30000);
    TForm_othertalk* window = b.Open(kDemo);
    ASSERT_NE(window, nullptr);
    result["shown"] = window->Memo2->toPlainText();
    QJsonArray values;
    for (int v : PictureValues(window->Memo2))
        values.append(v);
    result["pictures"] = values;
    window->memo_talk->setPlainText(kAnswer);
    window->Button4->click();
    result["rows"] = b.Rows(kDemo);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(result).toJson());
    file.close();
    // Stay signed in until the first program has the answer.
    PumpUntil([&] { return QFile::exists(out + QStringLiteral(".done")); }, 30000);
    b.Close();
}

TEST(OtherTalkEndToEnd, TwoProgramsChatWithFacesAndPicture)
{
    TestCommServer server{DemoCompany()};
    ASSERT_TRUE(server.start());
    QTemporaryDir work;
    const QString out = work.filePath("peer.json");
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVIMO_PEER_OUT", out);
    env.insert("TAVIMO_PEER_PORT", QString::number(server.port()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    peer.setProcessEnvironment(env);
    peer.setProcessChannelMode(QProcess::ForwardedChannels);
    peer.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=OtherTalkPeer.AnswerAsLisi"});
    ASSERT_TRUE(peer.waitForStarted(5000));

    TChatSession a;
    ASSERT_TRUE(a.SignIn(QStringLiteral("demo"), server.port(), 30000, kLisi));
    TBarNode* lisi = a.Colleague(kLisi);
    ASSERT_NE(lisi, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return AsFriend(lisi->Data.ItemData)->Status != presence::Offline; }, 30000))
        << "the second program did not sign in";
    ASSERT_TRUE(PumpUntil([&] { return QFile::exists(out + QStringLiteral(".ready")); }, 30000));

    TForm_othertalk* window = a.Open(kLisi);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("与李四的谈话中"));
    QTextEdit* input = window->memo_talk;
    const HWND handle = HandleOf(window);
    input->insertPlainText(QStringLiteral("你好"));
    SendMessage(handle, WM_FACE_SELECTED, 7);
    input->insertPlainText(QStringLiteral("看图"));
    SendMessage(handle, WM_FACE_SELECTED, 13);
    ASSERT_TRUE(InsertPictureObject(input, WritePicture(work.path()), 0));
    PressSendKey(input);
    EXPECT_TRUE(input->toPlainText().isEmpty());
    EXPECT_EQ(PictureValues(window->Memo2), (QList<int>{8, 14, 0}));
    EXPECT_TRUE(window->Memo2->toPlainText().contains(QStringLiteral("你好")));

    ASSERT_TRUE(PumpUntil([&] { return window->Memo2->toPlainText().contains(kAnswer); }, 30000))
        << server.dump().toStdString();
    // TAVIMO_CHAT_SHOT names a file that gets a picture of the finished chat window.
    if (const QString shot = qEnvironmentVariable("TAVIMO_CHAT_SHOT"); !shot.isEmpty())
        window->grab().save(shot);
    EXPECT_EQ(a.Rows(kLisi), 2);
    QFile(out + QStringLiteral(".done")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(peer.waitForFinished(30000));
    EXPECT_EQ(peer.exitCode(), 0);

    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject b = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_TRUE(b["flashed"].toBool());
    EXPECT_TRUE(b["shown"].toString().contains(QStringLiteral("你好")))
        << b["shown"].toString().toStdString();
    EXPECT_TRUE(b["shown"].toString().contains(QStringLiteral("看图")));
    EXPECT_EQ(b["pictures"].toArray(), (QJsonArray{8, 14, 0}));
    EXPECT_EQ(b["rows"].toInt(), 2);
    a.Close();
    qunsetenv("TAVIMO_HOME");
}

TEST(OtherTalkEndToEnd, UnacknowledgedMessageComesBackAfterTheDeadline)
{
    TManualClock clock(QDateTime::currentDateTime());
    SetAppClock(&clock);
    TestCommServer server{DemoCompany()};
    ASSERT_TRUE(server.start());
    ReplyRule drop;
    drop.requestCode = 29;
    drop.drop = true;
    server.addReplyRule(drop);
    TChatSession a;
    ASSERT_TRUE(a.SignIn(QStringLiteral("demo"), server.port(), 30000, kLisi));
    TForm_othertalk* window = a.Open(kLisi);
    ASSERT_NE(window, nullptr);
    window->memo_talk->setPlainText(QStringLiteral("无人应答"));
    window->Button4->click();
    ASSERT_TRUE(server.waitFor(isPacketIn(29, kDemo), 10000));
    EXPECT_FALSE(window->Memo2->toPlainText().contains(QStringLiteral("消息发送超时")));
    const qint64 beforeTimeout = server.mark();
    clock.advance(181 * 1000);
    ASSERT_TRUE(PumpUntil(
        [&] { return window->Memo2->toPlainText().contains(QStringLiteral("消息发送超时")); }, 10000));
    // The text is shown again before the note, and its row stays stored once.
    const QString shown = window->Memo2->toPlainText();
    EXPECT_EQ(shown.count(QStringLiteral("无人应答")), 2);
    EXPECT_LT(shown.lastIndexOf(QStringLiteral("无人应答")), shown.indexOf(QStringLiteral("消息发送超时")));
    EXPECT_EQ(a.Rows(kLisi), 1);
    // The history keeps it as not delivered, and its pane says so.
    const TDbRows marked = LocalDatabase->Query(LocalDatabase->LogConnection,
                                                QStringLiteral("select 未送达 from 聊天记录 where 好友ID=?"),
                                                {QString::number(kLisi)});
    ASSERT_EQ(marked.rows.size(), 1u);
    EXPECT_EQ(marked.rows[0][0].toInt(), 1);
    window->HistoryButton->click();
    EXPECT_TRUE(window->HistoryPane->TaskList->toPlainText().contains(QStringLiteral("(未送达)")))
        << window->HistoryPane->TaskList->toPlainText().toStdString();

    // The window offers it again: "重新发送" sends it as a new line, which is delivered.
    server.clearReplyRules();
    EXPECT_TRUE(shown.trimmed().endsWith(QStringLiteral("重新发送")));
    // Three minutes without an answer may also end the link: resend once signed in again.
    server.waitUntil(
        [&] {
            bool cut = false;
            for (const Event& e : server.events(beforeTimeout)) {
                cut = cut || (e.kind == EventKind::Disconnected && e.user == kDemo);
                if (cut && e.kind == EventKind::LoggedIn && e.user == kDemo)
                    return true;
            }
            return false;
        },
        5000);
    const qint64 from = server.mark();
    window->ResendUndelivered();
    EXPECT_TRUE(window->Undelivered.isEmpty());
    ASSERT_TRUE(server.waitFor(isPacketIn(29, kDemo), 10000, from)) << server.dump().toStdString();
    EXPECT_EQ(a.Rows(kLisi), 2);
    a.Close();
    SetAppClock(nullptr);
    qunsetenv("TAVIMO_HOME");
}
