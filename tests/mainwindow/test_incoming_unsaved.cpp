// Received lines that are not stored, or not yet: a log database that takes no rows (replaced by
// garbage that cannot be set aside), a disk that runs out while a burst of lines is stored, lines that wait
// for the colleague list. A signed-in main window against the test communication server acknowledges a chat
// line or an inbox reply only once its row is committed, so that the server keeps the others for a later
// delivery; the user is told once why history is not kept, and what the server delivers again is stored then,
// once.
#include "conversations/FaceCodes.h"
#include "conversations/RtfReader.h"
#include "conversations/RtfWriter.h"
#include "conversations/URichEdit.h"
#include "conversations/w_othertalk.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "core/TurnBatch.h"
#include "core/U_BaseClass.h"
#include "mainwindow/w_main.h"
#include "platform/WindowMessages.h"
#include "session/ChatRouter.h"
#include "session/Conversations.h"
#include "session/MessageTypes.h"
#include "tests/support/FileBytes.h"
#include "tests/support/client/Capabilities.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/client/SmallDisk.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSet>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace testserver;

namespace {

constexpr qint64 kDemo = 10000001;
constexpr qint64 kLisi = 10000002;
constexpr qint64 kWangwu = 10000003;

// The texts of the committed chat rows of the signed-in account (read between turns, when none
// is open: the main thread's connection would see the rows of an open one too).
QStringList StoredTexts()
{
    QStringList found;
    TQvDatabase* db = CurrentAccount().Database;
    if (!db || turnbatch::Open())
        return found;
    const TDbRows r = db->Query(db->LogConnection, QStringLiteral("select 聊天内容 from 聊天记录"));
    for (const QVariantList& row : r.rows)
        found << MessageContentText(row[0].toByteArray()).trimmed();
    return found;
}

// The committed chat rows' rich forms as stored.
QList<QByteArray> StoredContents()
{
    QList<QByteArray> found;
    TQvDatabase* db = CurrentAccount().Database;
    if (!db || turnbatch::Open())
        return found;
    const TDbRows r = db->Query(db->LogConnection, QStringLiteral("select 聊天内容 from 聊天记录"));
    for (const QVariantList& row : r.rows)
        found << row[0].toByteArray();
    return found;
}

// The acknowledgements of the push with this number from event index from on.
int AcksOf(const TestCommServer& server, quint32 seq, qint64 from)
{
    int n = 0;
    for (const Event& e : server.events(from))
        n += e.kind == EventKind::AckReceived && e.code == 29 && e.seq == seq;
    return n;
}

// The server writes each push it has no acknowledgement for again every intervalMs, up to
// resends times on a link.
void ResendEvery(TestCommServer& server, int intervalMs, int resends)
{
    server.updatePolicy([=](Policy& p) {
        p.resendIntervalMs = intervalMs;
        p.maxResends = resends;
    });
}

// 张三 signed in with the built-in faces installed, once the colleague list is there.
bool SignedInWithFaces(TestCommServer& server, clienttest::TMainSession& session)
{
    if (!server.start() || !session.Prepare(server.port()))
        return false;
    session.AddShipped(QStringLiteral("face"));
    return session.SignIn(QStringLiteral("demo"), server.port(), [&] {
        return session.form->Bars.ColleagueBar->FindMemberNode(QString::number(kLisi)) != nullptr;
    }) && server.waitFor(isPacketIn(31, kDemo), 30000).has_value();
}

// The lines of the chat with 李四 that the conversations were given (each shown once).
struct TShownLines {
    int count = 0;
    explicit TShownLines(QObject* context)
    {
        QObject::connect(&Conversations(), &TConversations::LineAdded, context,
                         [this](const QString& key, const TChatLine&) {
                             count += key == TConversations::ColleagueKey(QString::number(kLisi));
                         });
    }
};

// The pushes the server has written to 张三's link and had no acknowledgement for; -1 when he
// has no link.
int UnackedOfDemo(const TestCommServer& server)
{
    for (const SessionInfo& s : server.sessions())
        if (s.user == kDemo)
            return s.unackedPushes;
    return -1;
}

// Each of the lines line(0) to line(lines - 1) is stored once, and no other.
void ExpectEachLineStoredOnce(int lines, const std::function<QString(int)>& line)
{
    const QStringList stored = StoredTexts();
    QSet<QString> expected;
    for (int i = 0; i < lines; ++i)
        expected.insert(line(i));
    EXPECT_EQ(stored.size(), lines);
    EXPECT_EQ(QSet<QString>(stored.begin(), stored.end()), expected);
}

// Cuts 张三's link; the server writes what it has no acknowledgement for again on the next one.
// True once all of it is acknowledged there and the turn that stored it is committed.
bool RedeliveredOnTheNextLink(TestCommServer& server)
{
    const int old = server.sessionOf(kDemo);
    if (!server.cutLink(kDemo) || !server.waitReadyAgain(kDemo, old, 15000))
        return false;
    return clienttest::WaitFor(
        [&] {
            for (const SessionInfo& s : server.sessions())
                if (s.user == kDemo && s.id != old && s.ready && s.unackedPushes == 0)
                    return !turnbatch::Open();
            return false;
        },
        120000);
}

// A file mounted over another's name for the life of the object (the tests run as root).
struct TMountedOver {
    TMountedOver(const QString& source, const QString& over) : target(over)
    {
        mounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), source, over}) == 0;
    }
    ~TMountedOver()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), target});
    }
    QString target;
    bool mounted = false;
};

} // namespace

TEST(IncomingUnsaved, PushesThatCannotBeStoredStayUnacknowledgedAndTheUserIsToldOnce)
{
    TestCommServer server{DemoCompany()};
    clienttest::TMainSession session;
    ASSERT_TRUE(server.start());
    ResendEvery(server, 500, 3);
    ASSERT_TRUE(session.Prepare(server.port()));
    const QString folder = session.home.filePath("demo");
    const QString logDb = folder + QStringLiteral("/Cdemo_log.mdb");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Garbage the client can neither use nor set aside (a damaged history is set aside by
    // rename; a file mounted over its name cannot be renamed).
    const QString garbage = session.home.filePath("garbage");
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testfiles::Noise(8192));
    }
    ASSERT_TRUE(QFile(logDb).open(QIODevice::WriteOnly));
    const TMountedOver pinned(garbage, logDb);
    if (!pinned.mounted)
        TAVIMO_SKIP_WITHOUT("a bind mount (root)");
    const QByteArray before = testfiles::Digest(logDb);
    ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port(), [&] {
        return session.form->Bars.ColleagueBar->FindMemberNode(QString::number(kLisi)) != nullptr;
    })) << server.dump().toStdString();
    ASSERT_TRUE(server.waitFor(isPacketIn(31, kDemo), 30000)) << server.dump().toStdString();
    const QLabel* unread = session.form->findChild<QLabel*>(QStringLiteral("buttonnotread"));
    ASSERT_TRUE(unread);
    const QString unreadBefore = unread->text();
    const QStringList messagesBefore = session.messages;

    const qint64 pushed = server.mark();
    server.pushChat(kLisi, kDemo, QStringLiteral("存不下的一句"));
    server.pushSystemNotice(kDemo, 0, QStringLiteral("存不下的通知"));
    server.pushSystemNotice(kDemo, 255, QStringLiteral("存不下的回复"), QStringLiteral("13800000000"));
    // What the server writes again is not acknowledged either: every push is given up
    // unacknowledged after its resends (or an acknowledgement ends the wait early).
    auto count = [&](EventKind kind) { return server.countEvents(kind, 29, pushed); };
    ASSERT_TRUE(clienttest::WaitFor(
        [&] { return count(EventKind::PushResent) >= 9 || count(EventKind::AckReceived) > 0; }, 30000))
        << server.dump(pushed).toStdString();
    EXPECT_EQ(count(EventKind::AckReceived), 0) << server.dump(pushed).toStdString();
    EXPECT_EQ(UnackedOfDemo(server), 3);

    // Told once, with the reason and the file; nothing was counted as stored.
    const QStringList told = session.messages.mid(messagesBefore.size());
    ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("无法保存"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("损坏"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("Cdemo_log.mdb"))) << told[0].toStdString();
    EXPECT_EQ(unread->text(), unreadBefore);
    EXPECT_EQ(testfiles::Digest(logDb), before);

    // Delivered again on the next connection: still not acknowledged, not told again.
    const qint64 again = server.mark();
    const int old = server.sessionOf(kDemo);
    server.cutLink(kDemo);
    ASSERT_TRUE(server.waitReadyAgain(kDemo, old, 15000)) << server.dump(again).toStdString();
    auto resentAgain = [&] {
        int n = 0;
        for (const Event& e : server.events(again))
            n += (e.kind == EventKind::PushResent || e.kind == EventKind::AckReceived) && e.code == 29;
        return n;
    };
    ASSERT_TRUE(clienttest::WaitFor([&] { return resentAgain() >= 9; }, 30000))
        << server.dump(again).toStdString();
    for (const Event& e : server.events(again)) {
        EXPECT_FALSE(e.kind == EventKind::AckReceived && e.code == 29) << server.dump(again).toStdString();
    }
    EXPECT_EQ(session.messages.size(), messagesBefore.size() + 1);
    EXPECT_EQ(testfiles::Digest(logDb), before);
}

// The account folder on a disk with about 400 KB left; a burst of 2000 lines of 300 characters.
// The commits of the turns that no longer fit fail: their lines are not acknowledged and the
// user is told once. The disk is freed and the link cut: the server writes those lines again,
// and each is stored then, once (not taken for a copy of a line stored before), and shown once.
TEST(IncomingUnsaved, LinesOfAFailedCommitAreStoredOnceWhenTheServerWritesThemAgain)
{
    constexpr int kLines = 2000;
    SmallDisk disk(32 * 1024 * 1024);
    if (!disk.mounted())
        TAVIMO_SKIP_WITHOUT("tmpfs cannot be mounted here");
    TestCommServer server{DemoCompany()};
    clienttest::TMainSession session;
    ASSERT_TRUE(server.start());
    server.updatePolicy([](Policy& p) { p.resendIntervalMs = 600000; }); // kept for the next link
    ASSERT_TRUE(session.Prepare(server.port()));
    ASSERT_TRUE(QFile::link(disk.path(), session.home.filePath("demo")));
    ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port(), [&] {
        return session.form->Bars.ColleagueBar->FindMemberNode(QString::number(kLisi)) != nullptr;
    })) << server.dump().toStdString();
    ASSERT_TRUE(server.waitFor(isPacketIn(31, kDemo), 30000)) << server.dump().toStdString();
    server.updatePolicy([](Policy& p) { p.recordPackets = false; });
    auto line = [](int i) {
        return QStringLiteral("第%1条").arg(i, 4, 10, QLatin1Char('0')).leftJustified(300, u'长');
    };
    TShownLines shown(session.form.get());
    const int toldBefore = int(session.messages.size());

    disk.fill();
    disk.free(400 * 1024);
    const qint64 burst = server.mark();
    for (int i = 0; i < kLines; ++i)
        ASSERT_NE(server.pushChat(kLisi, kDemo, line(i)), 0u);
    ASSERT_TRUE(clienttest::WaitFor([&] { return shown.count == kLines && !turnbatch::Open(); }, 120000))
        << shown.count;
    const int storedOnFullDisk = int(StoredTexts().size());
    ASSERT_LT(storedOnFullDisk, kLines) << "the disk did not run out";
    const QStringList told = session.messages.mid(toldBefore);
    ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("无法保存"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("Cdemo_log.mdb"))) << told[0].toStdString();

    disk.empty();
    ASSERT_TRUE(RedeliveredOnTheNextLink(server)) << server.dump(burst).toStdString();
    const QStringList stored = StoredTexts();
    EXPECT_EQ(stored.size(), kLines) << storedOnFullDisk << " stored before the link was cut";
    EXPECT_EQ(QSet<QString>(stored.begin(), stored.end()).size(), kLines);
    EXPECT_EQ(shown.count, kLines);
    EXPECT_EQ(session.messages.size(), toldBefore + 1);
}

// The server holds back the colleague list at the sign-in; 600 lines come meanwhile and wait in
// memory: none is acknowledged. Once the list comes the 500 that may wait are stored and then
// acknowledged; the 100 past them are not, and come again on the next link, to be stored then.
TEST(IncomingUnsaved, LinesBeforeTheColleagueListAreAcknowledgedOnlyOnceStored)
{
    constexpr int kLines = 600;
    constexpr int kHeld = TChatRouter::MaxHeldMessages;
    static_assert(kLines > kHeld);
    TestCommServer server{DemoCompany()};
    clienttest::TMainSession session;
    ASSERT_TRUE(server.start());
    server.updatePolicy([](Policy& p) { p.resendIntervalMs = 600000; }); // kept for the next link
    server.addReplyRule(ReplyRule::holdNext(21));
    ASSERT_TRUE(session.Prepare(server.port()));
    ASSERT_TRUE(session.OpenWindow());
    session.Login(QStringLiteral("demo"));
    ASSERT_TRUE(server.waitFor(isPacketIn(21, kDemo), 15000)) << server.dump().toStdString();
    TShownLines shown(session.form.get());
    auto line = [](int i) { return QStringLiteral("名单前第%1条").arg(i); };
    auto acks = [&](qint64 from) { return server.countEvents(EventKind::AckReceived, 29, from); };

    const qint64 burst = server.mark();
    for (int i = 0; i < kLines; ++i)
        ASSERT_NE(server.pushChat(kLisi, kDemo, line(i)), 0u);
    // A reminder waits for nothing: once its acknowledgement is in, the client has taken every
    // line before it, and would have acknowledged them before it.
    const qint64 reminder = server.mark();
    const quint32 reminderSeq = server.pushSystemNotice(kDemo, msgtype::Reminder, QStringLiteral("提醒"));
    ASSERT_NE(reminderSeq, 0u);
    ASSERT_TRUE(server.waitFor(
        [&](const Event& e) { return e.kind == EventKind::AckReceived && e.seq == reminderSeq; }, 60000,
        reminder))
        << server.dump(reminder).toStdString();
    ASSERT_EQ(acks(burst) - 1, 0) << "acknowledged while waiting in memory";
    EXPECT_EQ(shown.count, 0);

    // The list comes: what waited is stored, then acknowledged; the rest is not acknowledged.
    const qint64 released = server.mark();
    ASSERT_EQ(server.releaseHeld(), 1);
    ASSERT_TRUE(clienttest::WaitFor(
        [&] { return shown.count == kHeld && !turnbatch::Open() && acks(released) >= kHeld; }, 60000))
        << shown.count << " shown, " << acks(released) << " acknowledged";
    EXPECT_EQ(StoredTexts().size(), kHeld);
    EXPECT_EQ(acks(released), kHeld);
    EXPECT_EQ(UnackedOfDemo(server), kLines - kHeld);

    ASSERT_TRUE(RedeliveredOnTheNextLink(server)) << server.dump(released).toStdString();
    ExpectEachLineStoredOnce(kLines, line);
    EXPECT_EQ(shown.count, kLines);
}

// 李四's line comes in its plain form only: a short text and the face code of face 0 three
// thousand times (pushed compressed). Its rich form is rebuilt under the bound of a line that
// may be sent, with the first faces as pictures and the rest as their codes: the row is stored
// once, the push acknowledged once after it, and nothing of the line is lost.
TEST(IncomingUnsaved, ALineOfThreeThousandFacesInItsPlainFormIsStoredOnceUnderTheSendBound)
{
    TestCommServer server{DemoCompany()};
    clienttest::TMainSession session;
    ASSERT_TRUE(SignedInWithFaces(server, session)) << server.dump().toStdString();
    TShownLines shown(session.form.get());
    const QString plain = QStringLiteral("看看这些表情：") + QStringLiteral("/pjoehds1").repeated(3000);

    const qint64 pushed = server.mark();
    const quint32 seq = server.pushChat(kLisi, kDemo, plain);
    ASSERT_NE(seq, 0u);
    ASSERT_TRUE(clienttest::WaitFor(
        [&] { return AcksOf(server, seq, pushed) > 0 && !turnbatch::Open() && shown.count > 0; }, 60000))
        << server.dump(pushed).toStdString();
    const QList<QByteArray> rows = StoredContents();
    ASSERT_EQ(rows.size(), 1) << "acknowledged, rows: " << rows.size();
    EXPECT_LT(rows[0].size(), MaxRichFormBytes);
    const RtfReadResult stored = ReadRtf(rows[0]);
    ASSERT_TRUE(stored.ok);
    EXPECT_GT(stored.content.pictures().size(), 10u);
    EXPECT_LT(stored.content.pictures().size(), 3000u);
    EXPECT_EQ(ContentToPlainText(stored.content), plain);
    EXPECT_EQ(AcksOf(server, seq, pushed), 1);
    EXPECT_EQ(shown.count, 1);
}

// Whatever ends the handling of a line early leaves its push unacknowledged and the line not
// counted as seen: here the first two handlings of 李四's line fail (a listener of the router
// throws before the line is stored). The server writes the push again on the same link: the
// copy is handled anew; the user is told once that the line keeps failing; the third handling
// stores it, and only then is the push acknowledged, once.
TEST(IncomingUnsaved, ALineWhoseHandlingFailsIsNotAcknowledgedAndItsCopyIsHandledAgain)
{
    TestCommServer server{DemoCompany()};
    clienttest::TMainSession session;
    ResendEvery(server, 800, 20);
    ASSERT_TRUE(SignedInWithFaces(server, session)) << server.dump().toStdString();
    auto* router = session.form->findChild<TChatRouter*>(QStringLiteral("ChatRouter"));
    ASSERT_TRUE(router);
    int handlings = 0;
    QObject::connect(router, &TChatRouter::soundDue, session.form.get(), [&] {
        if (++handlings <= 2)
            throw std::runtime_error("injected failure");
    });
    TShownLines shown(session.form.get());
    const int toldBefore = int(session.messages.size());
    const int link = server.sessionOf(kDemo);

    const qint64 pushed = server.mark();
    const quint32 seq = server.pushChat(kLisi, kDemo, QStringLiteral("处理两次出错的一句"));
    ASSERT_NE(seq, 0u);
    ASSERT_TRUE(clienttest::WaitFor([&] { return handlings >= 2; }, 30000))
        << server.dump(pushed).toStdString();
    EXPECT_EQ(AcksOf(server, seq, pushed), 0) << "acknowledged after a failed handling";
    ASSERT_TRUE(
        clienttest::WaitFor([&] { return AcksOf(server, seq, pushed) > 0 && !turnbatch::Open(); }, 60000))
        << handlings << " handlings\n"
        << server.dump(pushed).toStdString();
    EXPECT_EQ(handlings, 3);
    EXPECT_EQ(AcksOf(server, seq, pushed), 1);
    EXPECT_EQ(StoredTexts(), QStringList{QStringLiteral("处理两次出错的一句")});
    EXPECT_EQ(shown.count, 1);
    EXPECT_EQ(server.sessionOf(kDemo), link); // on the same link, without a reconnection
    const QStringList told = session.messages.mid(toldBefore);
    ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("一再处理出错"))) << told[0].toStdString();
}

// The colleague list is held back; 600 lines come meanwhile, and the server writes each one it
// has no acknowledgement for again every few hundred milliseconds. Once the list comes, the 500
// that waited are stored, and the 100 past them are handled when their copies come again, on
// the same link: all 600 are stored once and acknowledged without a reconnection.
TEST(IncomingUnsaved, LinesPastTheHoldAreHandledWhenTheServerWritesThemAgainOnTheSameLink)
{
    constexpr int kLines = 600;
    static_assert(kLines > TChatRouter::MaxHeldMessages);
    TestCommServer server{DemoCompany()};
    clienttest::TMainSession session;
    ASSERT_TRUE(server.start());
    ResendEvery(server, 700, 1000);
    server.addReplyRule(ReplyRule::holdNext(21));
    ASSERT_TRUE(session.Prepare(server.port()));
    ASSERT_TRUE(session.OpenWindow());
    session.Login(QStringLiteral("demo"));
    ASSERT_TRUE(server.waitFor(isPacketIn(21, kDemo), 15000)) << server.dump().toStdString();
    server.updatePolicy([](Policy& p) { p.recordPackets = false; });
    TShownLines shown(session.form.get());
    auto line = [](int i) { return QStringLiteral("名单前第%1条").arg(i); };
    const int link = server.sessionOf(kDemo);

    for (int i = 0; i < kLines; ++i)
        ASSERT_NE(server.pushChat(kLisi, kDemo, line(i)), 0u);
    const qint64 reminder = server.mark();
    const quint32 reminderSeq = server.pushSystemNotice(kDemo, msgtype::Reminder, QStringLiteral("提醒"));
    ASSERT_TRUE(server.waitFor(
        [&](const Event& e) { return e.kind == EventKind::AckReceived && e.seq == reminderSeq; }, 60000,
        reminder))
        << server.dump(reminder).toStdString();
    EXPECT_EQ(shown.count, 0);

    ASSERT_EQ(server.releaseHeld(), 1);
    ASSERT_TRUE(clienttest::WaitFor([&] { return UnackedOfDemo(server) == 0 && !turnbatch::Open(); }, 120000))
        << shown.count << " shown, " << UnackedOfDemo(server) << " unacknowledged";
    EXPECT_EQ(server.sessionOf(kDemo), link); // on the same link, without a reconnection
    ExpectEachLineStoredOnce(kLines, line);
    EXPECT_EQ(shown.count, kLines);
}

// Two lines whose handling fails on every copy the server writes (a listener of the router throws
// for both senders before a line is stored): each is told once, however often its copy comes,
// and neither is acknowledged.
TEST(IncomingUnsaved, EachLineThatKeepsFailingIsToldOnce)
{
    TestCommServer server{DemoCompany()};
    clienttest::TMainSession session;
    ResendEvery(server, 300, 50);
    ASSERT_TRUE(SignedInWithFaces(server, session)) << server.dump().toStdString();
    auto* router = session.form->findChild<TChatRouter*>(QStringLiteral("ChatRouter"));
    ASSERT_TRUE(router);
    QHash<QString, int> handlings;
    QObject::connect(router, &TChatRouter::contactActive, session.form.get(), [&](const QString& id) {
        ++handlings[id];
        throw std::runtime_error("injected failure");
    });
    const int toldBefore = int(session.messages.size());

    const qint64 pushed = server.mark();
    const quint32 lisi = server.pushChat(kLisi, kDemo, QStringLiteral("李四一再出错的一句"));
    const quint32 wangwu = server.pushChat(kWangwu, kDemo, QStringLiteral("王五一再出错的一句"));
    ASSERT_NE(lisi, 0u);
    ASSERT_NE(wangwu, 0u);
    ASSERT_TRUE(clienttest::WaitFor(
        [&] {
            return handlings.value(QString::number(kLisi)) >= 5 &&
                   handlings.value(QString::number(kWangwu)) >= 5;
        },
        60000))
        << server.dump(pushed).toStdString();
    EXPECT_EQ(AcksOf(server, lisi, pushed) + AcksOf(server, wangwu, pushed), 0);
    const QStringList told = session.messages.mid(toldBefore);
    ASSERT_EQ(told.size(), 2) << told.join(u'\n').toStdString();
    EXPECT_EQ(told.filter(QStringLiteral("一再处理出错")).size(), 2) << told.join(u'\n').toStdString();
    EXPECT_EQ(told.filter(QString::number(kLisi)).size(), 1) << told.join(u'\n').toStdString();
    EXPECT_EQ(told.filter(QString::number(kWangwu)).size(), 1) << told.join(u'\n').toStdString();
    EXPECT_EQ(StoredTexts(), QStringList());
}

// A line whose body does not decode (flagged compressed, it does not inflate) is not given up
// unread: it stays unacknowledged, the server writes it again, and the user is told once.
TEST(IncomingUnsaved, ALineWhoseBodyCannotBeDecodedIsToldOnceAndStaysUnacknowledged)
{
    TestCommServer server{DemoCompany()};
    clienttest::TMainSession session;
    ResendEvery(server, 300, 50);
    ASSERT_TRUE(SignedInWithFaces(server, session)) << server.dump().toStdString();
    const int toldBefore = int(session.messages.size());

    const qint64 pushed = server.mark();
    PushOptions options;
    options.ack = true;
    options.compress = true;
    options.rawBody = QByteArray("not a zlib stream, cut short");
    const quint32 seq = server.push(kDemo, 29, QString(), options);
    ASSERT_NE(seq, 0u);
    // Told once it came again; then written again a few times more, each copy handled before
    // the line pushed after them is acknowledged.
    ASSERT_TRUE(clienttest::WaitFor([&] { return int(session.messages.size()) > toldBefore; }, 30000))
        << AcksOf(server, seq, pushed) << " acknowledgements\n"
        << server.dump(pushed).toStdString();
    const qint64 told = server.mark();
    ASSERT_TRUE(clienttest::WaitFor(
        [&] {
            int copies = 0;
            for (const Event& e : server.events(told))
                copies += e.kind == EventKind::PushResent && e.seq == seq;
            return copies >= 3;
        },
        30000))
        << server.dump(pushed).toStdString();
    const quint32 after = server.pushChat(kLisi, kDemo, QStringLiteral("随后的一句"));
    ASSERT_TRUE(clienttest::WaitFor([&] { return AcksOf(server, after, told) == 1; }, 30000))
        << server.dump(told).toStdString();
    EXPECT_EQ(AcksOf(server, seq, pushed), 0);
    const QStringList messages = session.messages.mid(toldBefore);
    ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("一再处理出错"))) << messages[0].toStdString();
    EXPECT_TRUE(clienttest::WaitFor([] { return !turnbatch::Open(); }, 30000));
    EXPECT_EQ(StoredTexts(), QStringList{QStringLiteral("随后的一句")});
}

// The showing of a stored line fails (a listener of the conversations throws before 李四's open
// chat window sees the line): the push stays unacknowledged, and the server's copy shows the
// line whole in the window, once, without storing it again; then the push is acknowledged.
TEST(IncomingUnsaved, AStoredLineWhoseShowingFailedIsShownWholeWhenItsCopyComes)
{
    TestCommServer server{DemoCompany()};
    clienttest::TMainSession session;
    ResendEvery(server, 500, 20);
    ASSERT_TRUE(SignedInWithFaces(server, session)) << server.dump().toStdString();
    int showings = 0;
    const QString key = TConversations::ColleagueKey(QString::number(kLisi));
    // Connected before the window opens: it hears each line first.
    QObject::connect(&Conversations(), &TConversations::LineAdded, session.form.get(),
                     [&](const QString& chat, const TChatLine&) {
                         if (chat == key && ++showings == 1)
                             throw std::runtime_error("injected failure");
                     });
    TBarNode* lisi = session.form->Bars.ColleagueBar->FindMemberNode(QString::number(kLisi));
    ASSERT_TRUE(lisi);
    session.form->OpenFriendTalk(session.form->Bars.ColleagueBar, lisi);
    auto* window = qobject_cast<TForm_othertalk*>(
        WindowOf(CurrentAccount().Data->OpenWindows.Find(QString::number(kLisi))));
    ASSERT_TRUE(window);
    const QString text = QStringLiteral("存下了却没显示的一句");

    const qint64 pushed = server.mark();
    const quint32 seq = server.pushChat(kLisi, kDemo, text);
    ASSERT_NE(seq, 0u);
    ASSERT_TRUE(
        clienttest::WaitFor([&] { return AcksOf(server, seq, pushed) > 0 && !turnbatch::Open(); }, 30000))
        << showings << " showings\n"
        << server.dump(pushed).toStdString();
    EXPECT_EQ(showings, 2);
    EXPECT_EQ(window->Memo2->toPlainText().count(text), 1) << window->Memo2->toPlainText().toStdString();
    EXPECT_EQ(StoredTexts(), QStringList{text});
    EXPECT_EQ(AcksOf(server, seq, pushed), 1);
}
