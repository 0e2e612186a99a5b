// Long lines a person may send, between two signed-in programs through the test communication
// server: this program signs in as 张三 (demo) and sends 李四, a second run of this test program,
// 300 000 characters of prose and a pasted log of 2 000 lines. Both lines are under the send
// bound, so each is shown whole in both chat windows and in both 历史记录 viewers.
#include "othertalk_session.h"

#include "conversations/MessageDocument.h"
#include "conversations/RtfWriter.h"
#include "conversations/w_showtalklog.h"
#include "tests/support/TextShapes.h"
#include "tests/support/client/RoleProcess.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

using textshapes::Log;
using textshapes::Prose;

constexpr qint64 kDemo = 10000001;
constexpr qint64 kLisi = 10000002;

const QString& SentProse()
{
    static const QString text = Prose(300000);
    return text;
}

const QString& SentLog()
{
    static const QString text = Log(2000);
    return text;
}

// The content shown for each stored line with the colleague in 历史记录, newest first.
QStringList HistoryTexts(TChatSession& session, qint64 colleague, int lines)
{
    session.form->OpenTalkHistory(session.form->Bars.ColleagueBar, session.Colleague(colleague));
    Tform_showtalklog* viewer = clienttest::OpenWindow<Tform_showtalklog>();
    QStringList texts;
    if (!viewer || !PumpUntil([&] { return viewer->ListView1->topLevelItemCount() >= lines; }, 30000))
        return texts;
    for (int i = 0; i < viewer->ListView1->topLevelItemCount(); ++i) {
        viewer->ListView1->setCurrentItem(viewer->ListView1->topLevelItem(i));
        texts << viewer->RichEdit1->toPlainText();
    }
    viewer->close();
    return texts;
}

// Where a shown text differs from a sent one, for a failure message: the sizes and the end.
std::string Differs(const QString& shown, const QString& sent)
{
    return QStringLiteral("shown %1 characters, sent %2; the shown text ends \"%3\"")
        .arg(shown.size())
        .arg(sent.size())
        .arg(shown.right(120))
        .toStdString();
}

} // namespace

// The receiving side, run by the test below as a second program: waits for both lines, opens
// the chat with 张三 and 历史记录, and writes what they show.
TEST(LongLinesPeer, ReceiveAsLisi)
{
    const QString out = qEnvironmentVariable("TAVIMO_LONG_LINES_OUT");
    if (out.isEmpty())
        GTEST_SKIP() << "runs as the second program of the long-lines test";
    TChatSession b;
    ASSERT_TRUE(b.SignIn(QStringLiteral("lisi"), quint16(qEnvironmentVariableIntValue("TAVIMO_PEER_PORT")),
                         30000, kDemo));
    QFile(out + QStringLiteral(".ready")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(PumpUntil([&] { return b.Rows(kDemo) >= 2; }, 120000));
    TForm_othertalk* window = b.Open(kDemo);
    ASSERT_NE(window, nullptr);
    QJsonObject result;
    result["shown"] = window->Memo2->toPlainText();
    result["history"] = QJsonArray::fromStringList(HistoryTexts(b, kDemo, 2));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(result).toJson());
    file.close();
    PumpUntil([&] { return QFile::exists(out + QStringLiteral(".done")); }, 60000);
    b.Close();
}

TEST(LongLines, SendableLinesAreShownWholeOnBothSidesAndInTheHistory)
{
    TestCommServer server{DemoCompany()};
    ASSERT_TRUE(server.start());
    QTemporaryDir work;
    const QString out = work.filePath("peer.json");
    const std::unique_ptr<QProcess> peer = clienttest::StartRole(
        "LongLinesPeer.ReceiveAsLisi", {{"TAVIMO_LONG_LINES_OUT", out},
                                        {"TAVIMO_PEER_PORT", QString::number(server.port())},
                                        {"QT_QPA_PLATFORM", QStringLiteral("offscreen")}});
    ASSERT_TRUE(peer->waitForStarted(5000));
    QByteArray peerOutput;

    TChatSession a;
    ASSERT_TRUE(a.SignIn(QStringLiteral("demo"), server.port(), 30000, kLisi));
    ASSERT_TRUE(clienttest::ReadRoleUntil(
        *peer, peerOutput, [&] { return QFile::exists(out + QStringLiteral(".ready")); }, 60000))
        << peerOutput.toStdString();
    TForm_othertalk* window = a.Open(kLisi);
    ASSERT_NE(window, nullptr);

    // The prose typed, the log pasted; each goes out (its rich form is under the send bound).
    window->memo_talk->setPlainText(SentProse());
    ASSERT_LT(MessageFormsOf(window->memo_talk).rich.size(), MaxRichFormBytes);
    window->Button4->click();
    ASSERT_TRUE(window->memo_talk->toPlainText().isEmpty()) << "the prose was not sent";
    QMimeData pasted;
    pasted.setText(SentLog());
    static_cast<TMessageInput*>(window->memo_talk)->PasteData(&pasted);
    ASSERT_EQ(window->memo_talk->toPlainText(), SentLog());
    ASSERT_LT(MessageFormsOf(window->memo_talk).rich.size(), MaxRichFormBytes);
    window->Button4->click();
    ASSERT_TRUE(window->memo_talk->toPlainText().isEmpty()) << "the log was not sent";

    const QString cut = QString::fromUtf16(LineCutText);
    const QString shown = window->Memo2->toPlainText();
    EXPECT_TRUE(shown.contains(u'\n' + SentProse() + u'\n')) << Differs(shown, SentProse());
    EXPECT_TRUE(shown.contains(u'\n' + SentLog() + u'\n')) << Differs(shown, SentLog());
    EXPECT_FALSE(shown.contains(cut));
    ASSERT_TRUE(PumpUntil([&] { return a.Rows(kLisi) == 2; }, 30000));
    const QStringList history = HistoryTexts(a, kLisi, 2);
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0], SentLog()) << Differs(history[0], SentLog());
    EXPECT_EQ(history[1], SentProse()) << Differs(history[1], SentProse());

    ASSERT_TRUE(clienttest::ReadRoleUntil(
        *peer, peerOutput, [&] { return QFile::exists(out); }, 180000))
        << peerOutput.toStdString();
    QFile(out + QStringLiteral(".done")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(clienttest::WaitForRoleEnd(*peer, peerOutput, 60000)) << peerOutput.toStdString();
    EXPECT_EQ(peer->exitCode(), 0) << peerOutput.toStdString();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject b = QJsonDocument::fromJson(file.readAll()).object();
    const QString received = b["shown"].toString();
    EXPECT_TRUE(received.contains(u'\n' + SentProse() + u'\n')) << Differs(received, SentProse());
    EXPECT_TRUE(received.contains(u'\n' + SentLog() + u'\n')) << Differs(received, SentLog());
    EXPECT_FALSE(received.contains(cut));
    const QJsonArray receivedHistory = b["history"].toArray();
    ASSERT_EQ(receivedHistory.size(), 2);
    EXPECT_EQ(receivedHistory[0].toString(), SentLog()) << Differs(receivedHistory[0].toString(), SentLog());
    EXPECT_EQ(receivedHistory[1].toString(), SentProse())
        << Differs(receivedHistory[1].toString(), SentProse());
    a.Close();
    qunsetenv("TAVIMO_HOME");
}
