// Two transfer libraries and the test file server in one process: files and folders move
// directly (listener advertised on 127.0.0.2) and through the relay (advertised on 127.0.0.1,
// which the links never dial), cancels from either side, and the failures the user sees.
#include "filetransfer/TransLibrary.h"
#include "platform/Clock.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/fileserver/FsCodec.h"
#include "tests/support/fileserver/TestFileServer.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace transfer;

namespace {

// The shared key is handed to the file server, used as each client's login password and used to
// encode the hand-built request in the hostile-name test, so all of them must match for packets to
// decode.
const QByteArray kKey = "0123456789abcdef";
const QHostAddress kServerHost("127.0.0.3");

// Waits for pred while the event loop runs (no fixed sleeps).
using clienttest::WaitFor;

// Records what one transfer proxy reported. `done` is written by both progress and finish, so once
// `finished` is set it holds the final byte count.
struct Events {
    QStringList statuses;
    bool finished = false;
    bool offerClosed = false;
    quint64 done = 0;
    bool has(const QString& s) const { return statuses.contains(s); }
};

// `e` is captured by reference, so the `Events` must stay alive for as long as `t` can still call
// these callbacks.
void watch(TTransProxy& t, Events& e)
{
    t.OnStatus = [&e](const QString& s) { e.statuses << s; };
    t.OnOfferClosed = [&e] { e.offerClosed = true; };
    t.OnFinished = [&e](const QString&, quint64, quint64 done) {
        e.finished = true;
        e.done = done;
    };
    t.OnProgress = [&e](quint64 done, quint64) { e.done = done; };
}

struct Client {
    // Each client gets its own library, with a temporary home as program folder and `home/recv` as
    // receive folder. Every incoming proxy is appended to `incoming`, and a new `Events` is
    // appended at the same index, so `incoming[i]` pairs with `events[i]`.
    Client(const QString& ucid, const QString& advertised) : id(ucid)
    {
        TTransLibraryOptions o;
        o.listenerAddress = advertised;
        o.programDir = home.path();
        lib = std::make_unique<TTransLibrary>(o);
        lib->OnTransferCreated = [this](TTransProxy& t) {
            incoming.push_back(&t);
            // The `Events` are held through `unique_ptr` so their addresses stay fixed when the
            // vector grows, because `watch` keeps a reference to each one.
            events.emplace_back(std::make_unique<Events>());
            watch(t, *events.back());
        };
        // Every setup call returns a string, and the test requires it to be empty.
        EXPECT_EQ(lib->InitTransModule(home.path() + "/recv"), "");
    }
    // Registers the server as "host:port" using the server's UDP port, then logs in with the
    // shared key. Each callback's lines are joined with '|' into `callbacks`, one entry per call.
    void login(const fileserver::FileServerThread& server)
    {
        EXPECT_EQ(lib->SetTransServerList(
                      QStringLiteral("%1:%2").arg(kServerHost.toString()).arg(server.udpPort())),
                  "");
        EXPECT_EQ(lib->LoginTransServer(id, "user" + id, QString::fromLatin1(kKey),
                                        [this](QStringList& lines) { callbacks << lines.join('|'); }),
                  "");
    }
    // Ends with a slash so callers can append a file or folder name directly.
    QString recv() const { return home.path() + "/recv/"; }

    QString id;
    // `lib` is declared after `home`, so it is destroyed first, while its program and receive
    // folders still exist.
    QTemporaryDir home;
    std::unique_ptr<TTransLibrary> lib;
    // These proxies are not owned here; each is removed through the library's `Transfers()`.
    std::vector<TTransProxy*> incoming;
    std::vector<std::unique_ptr<Events>> events;
    QStringList callbacks;
};

// Returns the hex SHA-256 of the file's contents, or an empty array when the file cannot be
// opened.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

// Creates the parent folders, then writes in 64 KiB chunks and cuts the last one short. For
// example, 3000 bytes is one pass writing 3000 of the 65536 random bytes, and 0 bytes skips the
// loop and leaves an empty file. `fillRange` fills `chunk.size()/4` = 16384 words, which is the
// whole chunk.
void writeRandom(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray chunk(64 * 1024, '\0');
    for (qint64 left = size; left > 0; left -= chunk.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        f.write(chunk.constData(), qMin<qint64>(left, chunk.size()));
    }
}

class TransferFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server must be up before the clients are built, because their logins target its UDP
        // port.
        ASSERT_TRUE(server.start(kServerHost));
        // Direct: the receiver's listener is advertised on 127.0.0.2. Relay: on 127.0.0.1, which
        // links refuse to dial, so the sender falls back to the relay.
        const QString advertised = relay() ? "127.0.0.1" : "127.0.0.2";
        a = std::make_unique<Client>("10001", advertised);
        b = std::make_unique<Client>("10002", advertised);
    }
    // Removes any manual clock a test installed so it does not carry into the next test.
    void TearDown() override { SetAppClock(nullptr); }
    virtual bool relay() const { return false; }

    // Both clients log in, then the test waits up to 30 s until each UDP link reports `ssLogin`.
    void loginBoth()
    {
        a->login(server);
        b->login(server);
        ASSERT_TRUE(WaitFor(
            [&] {
                return a->lib->Udp().Status() == TUDPServerStatus::ssLogin &&
                       b->lib->Udp().Status() == TUDPServerStatus::ssLogin;
            },
            30000));
    }
    // Sends path from a to b and accepts it into b's receive folder; returns the sender.
    TTransProxy* offerAndAccept(const QString& path, Events& sent)
    {
        TTransProxy* t = a->lib->SendFile("", b->id, path);
        EXPECT_NE(t, nullptr);
        watch(*t, sent);
        // If no offer reaches `b`, the sender is returned without an accept, so the caller's later
        // waits fail instead of reading an empty vector.
        EXPECT_TRUE(WaitFor([&] { return !b->incoming.empty(); }, 30000));
        if (b->incoming.empty())
            return t;
        EXPECT_TRUE(b->lib->AcceptInto(*b->incoming.front(), b->recv()));
        return t;
    }
    // Valid only after an offer has arrived. Tests that send several offers clear `b`'s `events`
    // first, so `front()` is always the current offer.
    Events& received() { return *b->events.front(); }

    fileserver::FileServerThread server{kKey};
    std::unique_ptr<Client> a, b;
};

// The parameter picks the route: false is direct, true is relayed.
class TransferTest : public TransferFixture, public ::testing::WithParamInterface<bool> {
protected:
    bool relay() const override { return GetParam(); }
};

} // namespace

TEST_P(TransferTest, FileArrivesWhole)
{
    loginBoth();
    const QString path = a->home.path() + "/big.bin";
    // 5 MiB is 5242880 bytes, the size the receiver's callback line must carry.
    writeRandom(path, 5 * 1024 * 1024);
    Events sent;
    offerAndAccept(path, sent);
    ASSERT_TRUE(WaitFor([&] { return sent.finished && received().finished; }, 15000))
        << sent.statuses.join(",").toStdString() << " / " << received().statuses.join(",").toStdString();
    EXPECT_EQ(fileHash(b->recv() + "big.bin"), fileHash(path));
    EXPECT_EQ(received().done, quint64(5 * 1024 * 1024));
    // Which status text the sender shows depends on the route the transfer took.
    EXPECT_TRUE(sent.has(relay() ? "连接服务器成功,等待对方应答" : "直连成功,等待对方应答"));
    EXPECT_TRUE(sent.has("正在发送..."));
    EXPECT_TRUE(received().has("正在接收..."));
    // The single offer must produce exactly one callback line on the receiver.
    ASSERT_EQ(b->callbacks.size(), 1);
    EXPECT_TRUE(b->callbacks.front().startsWith("|big.bin|5242880||Action=FileReq|GroupID=|UCID=10001"))
        << b->callbacks.front().toStdString();
}

TEST_P(TransferTest, FolderTreeArrivesWhole)
{
    loginBoth();
    const QString root = a->home.path() + "/tree";
    writeRandom(root + "/one.bin", 3000);
    writeRandom(root + "/sub/two.bin", 10);
    writeRandom(root + "/sub/deeper/three.bin", 70000);
    // An empty folder must be recreated on the receiving side as well.
    QDir().mkpath(root + "/emptydir");
    // Empty files travel too, wherever the walk meets them (first, between, last).
    const QStringList empty = {"/zero.txt", "/sub/zero", "/only-empty/a", "/only-empty/b"};
    for (const QString& rel : empty)
        writeRandom(root + rel, 0);
    Events sent;
    offerAndAccept(root, sent);
    ASSERT_TRUE(WaitFor([&] { return sent.finished && received().finished; }, 15000))
        << received().statuses.join(",").toStdString();
    for (const char* rel : {"/one.bin", "/sub/two.bin", "/sub/deeper/three.bin"})
        EXPECT_EQ(fileHash(b->recv() + "tree" + rel), fileHash(root + rel)) << rel;
    for (const QString& rel : empty) {
        EXPECT_TRUE(QFileInfo(b->recv() + "tree" + rel).isFile()) << rel.toStdString();
        EXPECT_EQ(QFileInfo(b->recv() + "tree" + rel).size(), 0) << rel.toStdString();
    }
    EXPECT_TRUE(QFileInfo(b->recv() + "tree/emptydir").isDir());
}

TEST_P(TransferTest, CancelFromEitherSideEndsBoth)
{
    loginBoth();
    const QString path = a->home.path() + "/big.bin";
    // 64 MiB keeps the transfer running long enough that the cancel lands mid-stream.
    writeRandom(path, 64 * 1024 * 1024);
    for (const bool senderCancels : {true, false}) {
        SCOPED_TRACE(senderCancels ? "sender cancels" : "receiver cancels");
        // Both rounds reuse the logged-in pair. Clearing `b`'s lists makes `received()` and
        // `incoming.front()` refer to this round's offer.
        b->incoming.clear();
        b->events.clear();
        Events sent;
        TTransProxy* t = offerAndAccept(path, sent);
        // The cancel is issued only after the first bytes arrive, so it interrupts the data phase
        // rather than the offer.
        ASSERT_TRUE(WaitFor([&] { return received().done > 0; }, 10000));
        TTransProxy* in = b->incoming.front();
        if (senderCancels) {
            a->lib->Transfers().RemoveTransfer(t);
            // The cancelled block and the cancel notice race; either tells the receiver.
            ASSERT_TRUE(WaitFor(
                [&] { return received().has("文件传输已被对方取消") || received().has("发送方已取消传输"); },
                30000))
                << received().statuses.join(",").toStdString();
            // Once told of the cancel, the other side removes its own proxy, so the next round
            // starts with no transfer left on either side.
            b->lib->Transfers().RemoveTransfer(in);
        } else {
            b->lib->Transfers().RemoveTransfer(in);
            ASSERT_TRUE(WaitFor(
                [&] { return sent.has("文件传输已被对方取消") || sent.has("接收方已取消传输"); }, 30000))
                << sent.statuses.join(",").toStdString();
            a->lib->Transfers().RemoveTransfer(t);
        }
        EXPECT_FALSE(QFileInfo::exists(b->recv() + "big.bin")) << "the unfinished file is deleted";
        EXPECT_FALSE(sent.finished);
    }
}

// Every entry under folder (hidden ones too) as "path: file hash", links not followed.
QStringList snapshot(const QString& folder)
{
    // Entries are sorted so the result does not depend on walk order. Links are reported as "link"
    // and not entered, and folders as "folder".
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        entries << QDir(folder).relativeFilePath(info.filePath()) + ": " +
                       (info.isSymLink() ? "link"
                        : info.isDir()   ? "folder"
                                         : fileHash(info.filePath()));
    }
    entries.sort();
    return entries;
}

// A folder of an accepted folder offer is replaced by a link to a folder elsewhere before its
// file comes. The file lands in the folder the offer made, wherever that folder went meanwhile;
// a folder removed leaves its file nowhere to go, and the transfer fails and says so. Nothing
// is ever written through the link.
TEST_P(TransferTest, AFolderSwappedForALinkAfterAcceptNeverLeadsTheWriteOutside)
{
    loginBoth();
    // One file in each of three folders: whatever order the sender lists them in, the last
    // file's folder holds nothing yet when the offer is accepted.
    const QStringList rels = {"x/one.bin", "y/two.bin", "z/three.bin"};
    // A folder in the receiver's home but outside its receive folder; the links point here.
    const QString outside = b->home.path() + "/outside";
    // Each relative path puts a file both at its nested place and at the top of `outside`. That is
    // 3 folders plus 6 files, 9 entries, which the next check confirms.
    for (const QString& rel : rels) {
        writeRandom(outside + u'/' + rel, 10);                       // where a link at the top would lead
        writeRandom(outside + u'/' + QFileInfo(rel).fileName(), 10); // where one inside would
    }
    const QStringList before = snapshot(outside);
    ASSERT_EQ(before.size(), 9);
    const struct {
        const char* name;
        bool top;    // the offer's own folder rather than the last file's
        bool remove; // the folder goes rather than being moved aside
    } cases[] = {
        {"a folder inside, moved aside", false, false},
        {"a folder inside, removed", false, true},
        {"the offer's folder, moved aside", true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses a fresh name (tree1, tree2, tree3), so folders left from earlier cases do
        // not collide.
        const QString name = QStringLiteral("tree%1").arg(++n);
        const QString root = a->home.path() + u'/' + name;
        for (const QString& rel : rels)
            writeRandom(root + u'/' + rel, 3000 + 2000 * rels.indexOf(rel));
        b->incoming.clear();
        b->events.clear();
        Events sent;
        offerAndAccept(root, sent);
        ASSERT_EQ(b->incoming.size(), 1u);
        // Accepted: the folders are made, and nothing moves before the event loop runs again.
        const QStringList order = b->incoming.front()->FileList();
        ASSERT_EQ(order.size(), 3);
        const QString top = b->recv() + name;
        // Either the whole received tree or the folder that will hold the last file.
        const QString swapped = c.top ? top : QFileInfo(order.last()).path();
        const QString aside = swapped + ".aside";
        if (c.remove)
            ASSERT_TRUE(QDir().rmdir(swapped));
        else
            ASSERT_TRUE(QDir().rename(swapped, aside));
        // The link takes the swapped folder's exact path, so a write that followed the path would
        // end up in `outside`.
        ASSERT_TRUE(QFile::link(outside, swapped));

        if (c.remove) {
            ASSERT_TRUE(WaitFor([&] { return received().has("创建文件失败") || received().finished; }, 15000))
                << received().statuses.join(",").toStdString();
            // With the folder gone, creating the file fails; the receiver says so and the sender
            // is told the transfer was cancelled.
            EXPECT_TRUE(received().has("创建文件失败")) << received().statuses.join(",").toStdString();
            ASSERT_TRUE(WaitFor([&] { return sent.has("文件传输已被对方取消") || sent.finished; }, 15000))
                << sent.statuses.join(",").toStdString();
            EXPECT_TRUE(sent.has("文件传输已被对方取消")) << sent.statuses.join(",").toStdString();
            EXPECT_FALSE(received().finished);
            EXPECT_FALSE(sent.finished);
        } else {
            ASSERT_TRUE(WaitFor([&] { return sent.finished && received().finished; }, 15000))
                << sent.statuses.join(",").toStdString() << " / "
                << received().statuses.join(",").toStdString();
            // A moved-aside top folder means every file lands in `aside`. Otherwise files land
            // under `top`, except the last one, which lands in the renamed folder. For example, if
            // the last is "z/three.bin", it lands at `top/z.aside/three.bin`.
            const QString landed = c.top ? aside : top;
            for (const QString& rel : rels) {
                const QString local = c.top || !order.last().endsWith(rel)
                                          ? landed + u'/' + rel
                                          : aside + u'/' + QFileInfo(rel).fileName();
                EXPECT_EQ(fileHash(local), fileHash(root + u'/' + rel)) << local.toStdString();
            }
        }
        // Both sides are compared as joined text, so a failure shows the full listing.
        EXPECT_EQ(snapshot(outside).join('\n').toStdString(), before.join('\n').toStdString())
            << "written through the link";
        // The link itself must still be in place; nothing removed or replaced it.
        EXPECT_TRUE(QFileInfo(swapped).isSymLink());
    }
}

// Runs every `TransferTest` twice; the test names end in Direct or Relayed.
INSTANTIATE_TEST_SUITE_P(Routes, TransferTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Relayed" : "Direct";
                         });

using TransferFailure = TransferFixture;

TEST_F(TransferFailure, SenderCancelBeforeTheOfferWasAnswered)
{
    loginBoth();
    const QString path = a->home.path() + "/f.txt";
    writeRandom(path, 100);
    Events sent;
    TTransProxy* t = a->lib->SendFile("", b->id, path);
    watch(*t, sent);
    ASSERT_TRUE(WaitFor([&] { return !b->incoming.empty(); }, 30000));
    // The cancel is issued only after the sender's state reaches the value the code notes as the
    // receipt having arrived.
    ASSERT_TRUE(WaitFor([&] { return t->State() == 2; }, 30000)) << "the receipt arrived";
    a->lib->Transfers().RemoveTransfer(t);
    ASSERT_TRUE(WaitFor([&] { return received().has("发送方已取消传输"); }, 30000));
    EXPECT_TRUE(received().offerClosed);
    EXPECT_TRUE(b->incoming.front()->Stopped());
    // An offer the sender withdrew can no longer be accepted.
    EXPECT_FALSE(b->lib->AcceptInto(*b->incoming.front(), b->recv()));
}

TEST_F(TransferFailure, RefusedLoginAndDroppedRequestGiveNoReceipt)
{
    for (const bool refuseLogin : {true, false}) {
        SCOPED_TRACE(refuseLogin ? "refused login" : "dropped 19");
        // Login refusal is switched off first so `b` can log in each round. Replacing `b`, and
        // then `a`, destroys the previous round's clients.
        server.run([](fileserver::TestFileServer& s) { s.setRefuseLogin(false); });
        b = std::make_unique<Client>("10002", "127.0.0.2");
        b->login(server);
        ASSERT_TRUE(WaitFor([&] { return b->lib->Udp().Status() == TUDPServerStatus::ssLogin; }, 30000));
        server.run([&](fileserver::TestFileServer& s) {
            s.setRefuseLogin(refuseLogin);
            // In the refused round, `a`'s login fails. In the other round, the server drops
            // `CmdFileRequest`. Either way the offer never reaches `b`.
            s.setDropCommand(CmdFileRequest, !refuseLogin);
        });
        a = std::make_unique<Client>("10001", "127.0.0.2");
        a->login(server);
        const auto expected = refuseLogin ? TUDPServerStatus::ssLoginFailed : TUDPServerStatus::ssLogin;
        ASSERT_TRUE(WaitFor([&] { return a->lib->Udp().Status() == expected; }, 30000));

        // The manual clock is installed only after the logins. Advancing it past `kReceiptWaitMs`
        // expires the receipt wait without real waiting.
        TManualClock clock;
        SetAppClock(&clock);
        const QString path = a->home.path() + "/f.txt";
        writeRandom(path, 100);
        Events sent;
        TTransProxy* t = a->lib->SendFile("", b->id, path);
        watch(*t, sent);
        clock.advance(kReceiptWaitMs + 1);
        ASSERT_TRUE(WaitFor([&] { return sent.has("发送失败，请重发"); }, 30000))
            << sent.statuses.join(",").toStdString();
        EXPECT_EQ(t->State(), 4);
        EXPECT_TRUE(b->incoming.empty());
        // Restores the real clock so the next round's logins are timed normally.
        SetAppClock(nullptr);
    }
}

TEST_F(TransferFailure, CutRelayEndsBothEnds)
{
    a = std::make_unique<Client>("10001", "127.0.0.1");
    b = std::make_unique<Client>("10002", "127.0.0.1");
    loginBoth();
    // The relay is cut after login, so logins succeed but the data path does not.
    server.run([](fileserver::TestFileServer& s) { s.cutRelay(); });
    const QString path = a->home.path() + "/f.txt";
    writeRandom(path, 100000);
    Events sent;
    offerAndAccept(path, sent);
    ASSERT_TRUE(WaitFor([&] { return sent.has("无法连接文件服务器"); }, 10000))
        << sent.statuses.join(",").toStdString();
    // The receiver hears nothing more; 60 silent seconds fail it.
    TTransProxy* in = b->incoming.front();
    // The receiver's silence timer is driven by hand, `kNoPacketTicks` times, instead of being
    // waited out.
    for (int i = 0; i < kNoPacketTicks; ++i)
        in->TimerTick();
    ASSERT_TRUE(WaitFor([&] { return received().has("文件传输失败(网络断开)"); }, 30000));
    EXPECT_TRUE(received().offerClosed);
    EXPECT_FALSE(QFileInfo::exists(b->recv() + "f.txt")) << received().statuses.join(",").toStdString();
}

TEST_F(TransferFailure, HostilePeerNamesAreRefused)
{
    loginBoth();
    // A request as a hostile peer would write it, delivered as the file server forwards it.
    int sequence = 500;
    auto request = [&](const QByteArray& name, const QByteArray& folderInfo) {
        fileserver::FsPacket p;
        p.senderId = "10001";
        p.sequence = quint32(++sequence);
        p.tag = 9;
        p.command = 19;
        p.account = "10001";
        p.prefixLength = 5;
        // The body carries the recipient id, the offered name, a size of 100 and the folder
        // description.
        p.body = "10002\n" + name + "\n100\n" + folderInfo;
        b->lib->Udp().HandleDatagram(fileserver::Encode(p, kKey), kServerHost.toString(), server.udpPort());
    };
    // A one-file folder description in base64 whose single file name climbs out of the folder.
    const QByteArray evilTree = QByteArray(R"(<FilesInfo FilesInfo="/x/top/" FileCount="1" DirCount="0">)"
                                           R"(<File Name="../../x"/></FilesInfo>)")
                                    .toBase64();
    request("../x", {});
    request("/etc/x", {});
    request("top", evilTree);
    request("a\x1b[2Jb.txt", {}); // control characters: the same rule as offline names
    // Each request still creates an offer; refusal comes only when it is accepted.
    ASSERT_EQ(b->incoming.size(), 4u);
    for (size_t i = 0; i < b->incoming.size(); ++i) {
        EXPECT_FALSE(b->lib->AcceptInto(*b->incoming[i], b->recv())) << i;
        ASSERT_TRUE(WaitFor([&] { return b->events[i]->has("文件名非法,拒绝接收"); }, 30000)) << i;
    }
    // Nothing may appear in the receive folder, nor at the `x` a climbing name would reach in the
    // home folder.
    EXPECT_TRUE(QDir(b->recv()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    EXPECT_FALSE(QFileInfo::exists(b->home.path() + "/x"));
}
