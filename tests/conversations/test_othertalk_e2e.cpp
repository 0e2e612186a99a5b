// Two signed-in programs chat through the test communication server: this program signs in
// as 张三 (demo) and a second run of this test program signs in as 李四 and answers. A types
// text with two faces and a picture and sends with the configured key; B's node flashes, B
// opens it, sees the same content and answers; both chat tables hold both messages once.
// Lines whose server answers are lost come back once each with "消息发送超时" naming the line
// and a link of their own, which resends that line with its mark: the receiver keeps one copy.
#include "othertalk_session.h"

#include "conversations/MessageDocument.h"
#include "conversations/TalkHistoryPane.h"
#include "conversations/TalkSender.h"
#include "conversations/URicheditFun.h"
#include "platform/Clock.h"
#include "tests/support/client/RoleProcess.h"
#include "tests/support/testserver/TestCommServer.h"
#include "tests/support/testserver/TsControl.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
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

// Starts this test program again as the second program, running OtherTalkPeer.<role>, which
// writes what it saw to the file named in outVariable.
std::unique_ptr<QProcess> StartPeer(const char* role, const char* outVariable, const QString& out,
                                    quint16 port)
{
    const QByteArray filter = QByteArrayLiteral("OtherTalkPeer.") + role;
    auto peer = clienttest::StartRole(filter.constData(), {{outVariable, out},
                                                           {"TAVIMO_PEER_PORT", QString::number(port)},
                                                           {"QT_QPA_PLATFORM", QStringLiteral("offscreen")}});
    return peer->waitForStarted(5000) ? std::move(peer) : nullptr;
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
    const std::unique_ptr<QProcess> peer = StartPeer("AnswerAsLisi", "TAVIMO_PEER_OUT", out, server.port());
    ASSERT_NE(peer, nullptr);
    QByteArray peerOutput;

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
    ASSERT_TRUE(clienttest::WaitForRoleEnd(*peer, peerOutput, 30000)) << peerOutput.toStdString();
    EXPECT_EQ(peer->exitCode(), 0) << peerOutput.toStdString();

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

// The receiving side of the resend test: signs in as 李四 once the lines wait for him at the
// server, and reports what he stored and was shown when the first program says all came.
TEST(OtherTalkPeer, ReceiveAsLisi)
{
    const QString out = qEnvironmentVariable("TAVIMO_RESEND_OUT");
    if (out.isEmpty())
        GTEST_SKIP() << "runs as the second program of the resend test";
    TChatSession b;
    ASSERT_TRUE(b.SignIn(QStringLiteral("lisi"), quint16(qEnvironmentVariableIntValue("TAVIMO_PEER_PORT")),
                         30000, kDemo));
    PumpUntil([&] { return QFile::exists(out + QStringLiteral(".done")); }, 60000);
    PumpUntil([&] { return b.Rows(kDemo) >= 2; }, 10000);
    QJsonObject result;
    result["rows"] = b.Rows(kDemo);
    const TDbRows r = CurrentAccount().Database->Query(
        CurrentAccount().Database->LogConnection,
        QStringLiteral("select 聊天内容 from 聊天记录 where 好友ID=? order by ID"), {QString::number(kDemo)});
    QJsonArray texts;
    for (const QVariantList& row : r.rows)
        texts.append(MessageContentText(row.value(0).toByteArray()).trimmed());
    result["texts"] = texts;
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(result).toJson());
    file.close();
    b.Close();
}

namespace {

// Clicks a link of the display as a user does (press and release on it); false when the
// display has no link with that text and hidden key.
bool ClickLink(QTextEdit* display, const QString& text, const QString& hidden)
{
    auto* watcher = display->findChild<TLinkClickWatcher*>();
    if (!watcher)
        return false;
    for (QTextBlock block = display->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isAnchor() && f.text() == text &&
                f.charFormat().stringProperty(messagedoc::LinkHiddenProperty) == hidden) {
                watcher->Press(f.position() + 1, Qt::LeftButton);
                watcher->Release(f.position() + 1, Qt::LeftButton);
                return true;
            }
        }
    return false;
}

// The resend links of a display in order from the top, each with the line just above it (its
// failure note).
struct TResendLink {
    QString Note;
    QString Mark;
};
QList<TResendLink> ResendLinksWithNotes(QTextEdit* display)
{
    QList<TResendLink> links;
    for (QTextBlock block = display->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor() && it.fragment().text() == talksend::ResendText)
                links.append({block.previous().text(),
                              it.fragment().charFormat().stringProperty(messagedoc::LinkHiddenProperty)});
    return links;
}

int ResendLinks(QTextEdit* display)
{
    return int(ResendLinksWithNotes(display).size());
}

} // namespace

// Two lines whose server answers are lost (the server routes them, the answers never come):
// after the deadline each shows once with its note and its own "重新发送". The second one's
// link sends that line alone, with the mark it had, and the receiver, who has it already,
// keeps one copy of each line.
TEST(OtherTalkEndToEnd, UnansweredLinesComeBackOnceAndEachLinkResendsItsOwn)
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
    const qint64 sent = server.mark();
    for (const QString& text : {QStringLiteral("第一行"), QStringLiteral("第二行")}) {
        window->memo_talk->setPlainText(text);
        window->Button4->click();
    }
    ASSERT_TRUE(server.waitUntil(
        [&] {
            int in = 0;
            for (const Event& e : server.events(sent))
                in += isPacketIn(29, kDemo)(e);
            return in == 2;
        },
        10000));
    QString firstMark;
    QString secondMark;
    for (const Event& e : server.events(sent))
        if (isPacketIn(29, kDemo)(e))
            (codec::unbase64Text(e.field(QStringLiteral("扩展内容"))) == QStringLiteral("第一行")
                 ? firstMark
                 : secondMark) = e.field(QStringLiteral("消息标识"));
    ASSERT_FALSE(firstMark.isEmpty());
    ASSERT_FALSE(secondMark.isEmpty());
    EXPECT_NE(firstMark, secondMark);

    const qint64 beforeTimeout = server.mark();
    clock.advance(181 * 1000);
    ASSERT_TRUE(PumpUntil(
        [&] { return window->Memo2->toPlainText().count(QStringLiteral("消息发送超时")) == 2; }, 10000));
    // Each line shows once, followed by its note and its own link.
    const QString shown = window->Memo2->toPlainText();
    EXPECT_EQ(shown.count(QStringLiteral("\n第一行\n")), 1) << shown.toStdString();
    EXPECT_EQ(shown.count(QStringLiteral("\n第二行\n")), 1) << shown.toStdString();
    EXPECT_EQ(ResendLinks(window->Memo2), 2);
    EXPECT_EQ(a.Rows(kLisi), 2);
    const TDbRows marked = CurrentAccount().Database->Query(
        CurrentAccount().Database->LogConnection,
        QStringLiteral("select 未送达 from 聊天记录 where 好友ID=?"), {QString::number(kLisi)});
    ASSERT_EQ(marked.rows.size(), 2u);
    EXPECT_EQ(marked.rows[0][0].toInt() + marked.rows[1][0].toInt(), 2);
    window->HistoryButton->click();
    EXPECT_TRUE(window->HistoryPane->TaskList->toPlainText().contains(QStringLiteral("(未送达)")))
        << window->HistoryPane->TaskList->toPlainText().toStdString();

    // Three minutes without an answer may also end the link: resend once signed in again.
    server.clearReplyRules();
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
        30000);
    const qint64 resent = server.mark();
    ASSERT_TRUE(ClickLink(window->Memo2, talksend::ResendText, secondMark));
    ASSERT_TRUE(server.waitFor(isKind(EventKind::PacketOut, 129, kDemo), 10000, resent))
        << server.dump(resent).toStdString();
    QList<Event> out;
    for (const Event& e : server.events(resent))
        if (isPacketIn(29, kDemo)(e))
            out << e;
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(codec::unbase64Text(out[0].field(QStringLiteral("扩展内容"))), QStringLiteral("第二行"));
    EXPECT_EQ(out[0].field(QStringLiteral("消息标识")), secondMark);
    ASSERT_EQ(window->Undelivered.size(), 1);
    EXPECT_EQ(window->Undelivered[0].DeliveryId, firstMark);
    // Shown and stored once: the used link says so, the line keeps its one row.
    EXPECT_EQ(window->Memo2->toPlainText().count(QStringLiteral("\n第二行\n")), 1);
    EXPECT_EQ(ResendLinks(window->Memo2), 1);
    EXPECT_TRUE(window->Memo2->toPlainText().contains(talksend::ResentText));
    EXPECT_EQ(a.Rows(kLisi), 2);

    // 李四 signs in: the three copies waiting for him make two lines.
    QTemporaryDir work;
    const QString peerOut = work.filePath("peer.json");
    const qint64 lisiIn = server.mark();
    const std::unique_ptr<QProcess> peer =
        StartPeer("ReceiveAsLisi", "TAVIMO_RESEND_OUT", peerOut, server.port());
    ASSERT_NE(peer, nullptr);
    QByteArray peerOutput;
    EXPECT_TRUE(server.waitUntil(
        [&] {
            int acks = 0;
            for (const Event& e : server.events(lisiIn))
                acks += isAck(29, kLisi)(e);
            return acks >= 3;
        },
        60000))
        << server.dump(lisiIn).toStdString();
    QFile(peerOut + QStringLiteral(".done")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(clienttest::WaitForRoleEnd(*peer, peerOutput, 60000)) << peerOutput.toStdString();
    EXPECT_EQ(peer->exitCode(), 0) << peerOutput.toStdString();
    QFile file(peerOut);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject b = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(b["rows"].toInt(), 2);
    EXPECT_EQ(b["texts"].toArray(), (QJsonArray{QStringLiteral("第一行"), QStringLiteral("第二行")}));
    a.Close();
    SetAppClock(nullptr);
    qunsetenv("TAVIMO_HOME");
}

// As a person meets it through the test server's control commands: the answer to line A is
// dropped, then the link stalls and line B goes out; the stalled link fails first, so B's
// failure stands above A's. Each note names its own line, and each link, clicked from the top,
// resends exactly the line its note names.
TEST(OtherTalkEndToEnd, EachFailureNoteNamesTheLineItsLinkResends)
{
    TManualClock clock(QDateTime::currentDateTime());
    SetAppClock(&clock);
    TestCommServer server{DemoCompany()};
    ASSERT_TRUE(server.start());
    TChatSession a;
    ASSERT_TRUE(a.SignIn(QStringLiteral("demo"), server.port(), 30000, kLisi));
    TForm_othertalk* window = a.Open(kLisi);
    ASSERT_NE(window, nullptr);
    const QString lineA = QStringLiteral("甲：明天上午十点在第一会议室开项目例会，请带上周报");
    const QString lineB = QStringLiteral("乙：好的");

    ASSERT_TRUE(executeControl(server, QStringLiteral("reply 29 drop 1")).endsWith(QStringLiteral("ok")));
    const qint64 sentA = server.mark();
    window->memo_talk->setPlainText(lineA);
    window->Button4->click();
    ASSERT_TRUE(server.waitFor(isPacketIn(29, kDemo), 10000, sentA));
    ASSERT_TRUE(
        executeControl(server, QStringLiteral("stall %1 on").arg(kDemo)).endsWith(QStringLiteral("ok")));
    const TQvClient& client = *CurrentAccount().Client;
    const QList<quint32> awaitedBeforeB = client.AwaitedReplies();
    window->memo_talk->setPlainText(lineB);
    window->Button4->click();
    // B is written to the stalled link and awaits its answer beside A.
    ASSERT_TRUE(PumpUntil(
        [&] {
            const QList<quint32> awaited = client.AwaitedReplies();
            return std::any_of(awaited.begin(), awaited.end(),
                               [&](quint32 seq) { return !awaitedBeforeB.contains(seq); });
        },
        10000));

    // The stalled link gives up (nothing read for 150 s) before A's three minutes end: every
    // line on it fails at once, the later line B first.
    const qint64 beforeTimeout = server.mark();
    clock.advance(151 * 1000);
    ASSERT_TRUE(
        PumpUntil([&] { return window->Memo2->toPlainText().count(talksend::TimeoutText) == 2; }, 10000));
    const QList<TResendLink> links = ResendLinksWithNotes(window->Memo2);
    ASSERT_EQ(links.size(), 2) << window->Memo2->toPlainText().toStdString();
    EXPECT_EQ(links[0].Note, QStringLiteral("消息发送超时：“乙：好的”"));
    EXPECT_EQ(links[1].Note, QStringLiteral("消息发送超时：“甲：明天上午十点在第一会议室开项目例会，…”"));

    // The client gave the stalled link up and signs in again on a new one.
    ASSERT_TRUE(server.waitUntil(
        [&] {
            for (const Event& e : server.events(beforeTimeout))
                if (e.kind == EventKind::LoggedIn && e.user == kDemo)
                    return true;
            return false;
        },
        10000))
        << server.dump(beforeTimeout).toStdString();
    // Clicked from the top, each link sends the line its note names, and that line alone.
    for (const TResendLink& link : links) {
        const qint64 resent = server.mark();
        ASSERT_TRUE(ClickLink(window->Memo2, talksend::ResendText, link.Mark));
        ASSERT_TRUE(server.waitFor(isKind(EventKind::PacketOut, 129, kDemo), 10000, resent))
            << server.dump(resent).toStdString();
        QStringList out;
        for (const Event& e : server.events(resent))
            if (isPacketIn(29, kDemo)(e))
                out << codec::unbase64Text(e.field(QStringLiteral("扩展内容")));
        ASSERT_EQ(out.size(), 1);
        const QString named = link.Note.section(QStringLiteral("“"), 1).chopped(1);
        EXPECT_TRUE(out[0].startsWith(named.endsWith(QStringLiteral("…")) ? named.chopped(1) : named))
            << link.Note.toStdString() << " resent " << out[0].toStdString();
    }
    EXPECT_TRUE(window->Undelivered.isEmpty());
    a.Close();
    SetAppClock(nullptr);
    qunsetenv("TAVIMO_HOME");
}
