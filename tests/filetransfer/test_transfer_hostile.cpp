// The receiving end and the transfer listener under hostile peers and full disks: a fake
// sender speaks to the receiver's listener itself (offers, blocks, flags of its choice),
// small tmpfs disks run out under it, and idle or slow connections try to hold the listener.
#include "filetransfer/FileXmlOperationUt.h"
#include "filetransfer/TransLibrary.h"
#include "platform/Clock.h"
#include "tests/support/client/Capabilities.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/fileserver/FsCodec.h"
#include "tests/support/fileserver/TestFileServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace transfer;
using clienttest::WaitFor;

namespace {

const QByteArray kKey = "0123456789abcdef";
const QHostAddress kServerHost("127.0.0.3");

// A socket bound to the loopback address source, and its connection to port on 127.0.0.1.
int socketFrom(const char* source)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool connectTo(int fd, quint16 port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    return fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
}

// A connection from source to port; -1 when it fails.
int connectFrom(const char* source, quint16 port)
{
    const int fd = socketFrom(source);
    if (fd >= 0 && !connectTo(fd, port)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The far end closed the connection (everything it sent before is skipped).
bool closedByPeer(int fd)
{
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) != 1)
            return false;
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0)
            return n == 0 || errno != EAGAIN;
    }
}

bool sendAll(int fd, const QByteArray& bytes)
{
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// Reads one packet within ms.
bool readPacket(int fd, fileserver::FsPacket& out, int ms = 5000)
{
    QByteArray bytes;
    quint16 body = 0;
    bool haveHeader = false;
    while (!haveHeader || bytes.size() < fileserver::kHeader + body) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1)
            return false;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        bytes.append(buf, n);
        if (!haveHeader && bytes.size() >= fileserver::kHeader) {
            if (!fileserver::DecodeHeader(bytes.constData(), kKey, out, body))
                return false;
            haveHeader = true;
        }
    }
    out.body = bytes.mid(fileserver::kHeader, body);
    return true;
}

fileserver::FsPacket packet(quint8 command, quint8 tag, quint8 flag = 0, const QByteArray& body = {})
{
    fileserver::FsPacket p;
    p.senderId = "10001";
    p.account = "10001";
    p.command = command;
    p.tag = tag;
    p.flag = flag;
    p.marker = '%';
    p.body = body;
    return p;
}

// A tmpfs of the given size mounted on a temporary folder (needs root).
struct SmallDisk {
    explicit SmallDisk(int kib)
    {
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        mounted =
            ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    QString path() const { return dir.path() + u'/'; }
    QTemporaryDir dir;
    bool mounted = false;
};

// Names in folder (hidden ones included).
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A receiving library signed in to the test file server, and a fake sender "10001" that
// offers files to it and then speaks to its listener directly.
class HostileSender : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start(kServerHost));
        TTransLibraryOptions o;
        o.listenerAddress = "127.0.0.2";
        o.programDir = home.path();
        lib = std::make_unique<TTransLibrary>(o);
        lib->OnTransferCreated = [this](TTransProxy& t) {
            offers.push_back(&t);
            t.OnStatus = [this](const QString& s) { statuses << s; };
            t.OnFinished = [this](const QString&, quint64, quint64) { finished = true; };
        };
        ASSERT_EQ(lib->InitTransModule(home.path() + "/recv"), "");
        ASSERT_EQ(lib->SetTransServerList(
                      QStringLiteral("%1:%2").arg(kServerHost.toString()).arg(server.udpPort())),
                  "");
        ASSERT_EQ(lib->LoginTransServer("10002", "user10002", QString::fromLatin1(kKey), [](QStringList&) {}),
                  "");
        ASSERT_TRUE(WaitFor([&] { return lib->Udp().Status() == TUDPServerStatus::ssLogin; }, 30000));
    }
    void TearDown() override
    {
        if (fd >= 0)
            ::close(fd);
        SetAppClock(nullptr);
    }
    // An offer of name with the announced size, as the file server forwards it.
    TTransProxy* offer(const QByteArray& name, const QByteArray& size, const QByteArray& folderInfo = {})
    {
        fileserver::FsPacket p = packet(19, 9, 0, "10002\n" + name + "\n" + size + "\n" + folderInfo);
        p.sequence = quint32(++sequence);
        p.prefixLength = 5;
        p.marker = 0;
        const size_t before = offers.size();
        lib->Udp().HandleDatagram(fileserver::Encode(p, kKey), kServerHost.toString(), server.udpPort());
        return offers.size() > before ? offers.back() : nullptr;
    }
    // Connects to the listener and starts the data phase of t ("B", answered with "C").
    bool start(TTransProxy& t)
    {
        fd = connectFrom("127.0.0.1", lib->Listener().Port());
        fileserver::FsPacket answer;
        return fd >= 0 && sendAll(fd, fileserver::Encode(packet('B', t.OwnTag()), kKey)) &&
               readPacket(fd, answer) && answer.command == 'C';
    }
    // Sends one block and returns the flag of its answer (-1 without one).
    int block(TTransProxy& t, quint8 flag, const QByteArray& data)
    {
        fileserver::FsPacket answer;
        if (!sendAll(fd, fileserver::Encode(packet('2', t.OwnTag(), flag, data), kKey)) ||
            !readPacket(fd, answer) || answer.command != '3')
            return -1;
        return answer.flag;
    }
    bool said(const QString& text)
    {
        return WaitFor([&] { return statuses.contains(text); }, 30000);
    }
    // A status that begins with start came.
    bool saidStarting(const QString& start)
    {
        return WaitFor(
            [&] {
                return std::any_of(statuses.cbegin(), statuses.cend(),
                                   [&](const QString& s) { return s.startsWith(start); });
            },
            30000);
    }
    // Sends size bytes of a file in blocks of 2048, the last one flagged last; the flag of the
    // last answer.
    int sendWhole(TTransProxy& t, int size)
    {
        int answer = 0xFF;
        for (int done = 0; done < size && answer == 0xFF; done += 2048) {
            const int n = std::min(2048, size - done);
            answer = block(t, done + n < size ? 0xFF : 0x00, QByteArray(n, 'x'));
        }
        return answer;
    }
    QString recv() const { return home.path() + "/recv/"; }

    fileserver::FileServerThread server{kKey};
    QTemporaryDir home;
    std::unique_ptr<TTransLibrary> lib;
    std::vector<TTransProxy*> offers;
    QStringList statuses;
    bool finished = false;
    int sequence = 700;
    int fd = -1;
};

} // namespace

// A sender that ends early, or sends more than it offered, leaves no file; a file of the
// same name that was there before stays as it was until a whole new one replaces it.
TEST_F(HostileSender, ShortOrLongTransfersFailAndKeepTheOldFile)
{
    struct Case {
        const char* name;
        std::vector<std::pair<quint8, int>> blocks; // flag, bytes
        bool whole;
    };
    const std::vector<Case> cases = {
        {"ended early", {{0xFF, 2048}, {0x00, 1000}}, false},
        {"ended at once", {{0x00, 0}}, false},
        {"more than offered", {{0xFF, 2048}, {0xFF, 2048}, {0x00, 1000}}, false},
        {"whole", {{0xFF, 2048}, {0x00, 952}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        statuses.clear();
        finished = false;
        QFile old(recv() + "a.bin");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old file");
        old.close();
        TTransProxy* t = offer("a.bin", "3000");
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(lib->AcceptInto(*t, recv()));
        EXPECT_EQ(readAll(recv() + "a.bin"), "the old file") << "accepting deletes nothing";
        ASSERT_TRUE(start(*t));
        QByteArray sent;
        int last = 0;
        for (const auto& [flag, bytes] : c.blocks) {
            const QByteArray data(bytes, char('a' + bytes % 7));
            sent += data;
            last = block(*t, flag, data);
            if (last != 0xFF)
                break;
        }
        if (c.whole) {
            EXPECT_EQ(last, 0xFF);
            ASSERT_TRUE(WaitFor([&] { return finished; }));
            EXPECT_EQ(readAll(recv() + "a.bin"), sent);
        } else {
            EXPECT_EQ(last, 0xFE) << "the sender hears that the transfer failed";
            EXPECT_TRUE(said("传输异常结束")) << statuses.join(',').toStdString();
            EXPECT_FALSE(finished);
            EXPECT_EQ(readAll(recv() + "a.bin"), "the old file");
        }
        EXPECT_EQ(entries(recv()), QStringList{"a.bin"}) << "no temporary file stays";
        ::close(fd);
        fd = -1;
        lib->Transfers().RemoveTransfer(t);
    }
}

TEST_F(HostileSender, OffersOverTheSizeLimitAreRefused)
{
    for (const QByteArray& size :
         {QByteArray("9223372036854775808"), QByteArray::number(kMaxTransferSize + 1)}) {
        statuses.clear();
        TTransProxy* t = offer("huge.bin", size);
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(lib->AcceptInto(*t, recv())) << size.constData();
        EXPECT_TRUE(said("文件超过4GB,拒绝接收"));
        EXPECT_TRUE(t->Stopped());
    }
    EXPECT_TRUE(entries(recv()).isEmpty());
}

// A full disk fails the transfer at the block that meets it, and at the end when the last
// bytes cannot be stored; no short file is left under the offered name.
TEST_F(HostileSender, FullDiskFailsTheTransferAndLeavesNothing)
{
    SmallDisk disk(64);
    if (!disk.mounted)
        TAVIMO_SKIP_WITHOUT("cannot mount a tmpfs (needs root)");
    TTransProxy* t = offer("big.bin", "73728");
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(lib->AcceptInto(*t, disk.path()));
    ASSERT_TRUE(start(*t));
    int answer = 0xFF;
    int sentBlocks = 0;
    for (int done = 0; done < 73728 && answer == 0xFF; done += 2048, ++sentBlocks)
        answer = block(*t, done + 2048 < 73728 ? 0xFF : 0x00, QByteArray(2048, 'x'));
    EXPECT_EQ(answer, 0xFE);
    EXPECT_LE(sentBlocks, 33) << "the block that met the full disk failed";
    // The cause is said, with the system's own words for it.
    EXPECT_TRUE(said(QStringLiteral("写入文件失败: 磁盘空间不足 (%1)").arg(qt_error_string(ENOSPC))))
        << statuses.join(',').toStdString();
    EXPECT_FALSE(finished);
    EXPECT_TRUE(entries(disk.path()).isEmpty()) << entries(disk.path()).join(',').toStdString();
}

// A name longer than the disk's names may be comes whole and then cannot be stored: the
// failure says why, and nothing is left behind.
TEST_F(HostileSender, ANameTooLongForTheDiskIsSaidAsTheCause)
{
    const QByteArray name = QString(100, u'名').toUtf8() + ".txt"; // 304 bytes
    TTransProxy* t = offer(name, "3000");
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(lib->AcceptInto(*t, recv()));
    ASSERT_TRUE(start(*t));
    EXPECT_EQ(sendWhole(*t, 3000), 0xFE);
    EXPECT_TRUE(said(QStringLiteral("写入文件失败: 文件名太长 (%1)").arg(qt_error_string(ENAMETOOLONG))))
        << statuses.join(',').toStdString();
    EXPECT_FALSE(finished);
    EXPECT_TRUE(entries(recv()).isEmpty()) << entries(recv()).join(',').toStdString();
}

// A name with a character that turns the text around it ("invoice\u202Efdp.exe" shows as
// "invoiceexe.pdf"; a folder's description carries any character) is refused like a name
// with a separator, in the folder's own name and in the names inside it.
TEST_F(HostileSender, NamesWithDirectionControlsAreRefused)
{
    for (const char* control : {"&#x202E;", "&#x202D;", "&#x202A;", "&#x202B;", "&#x202C;", "&#x2066;",
                                "&#x2067;", "&#x2068;", "&#x2069;", "&#x200E;", "&#x200F;", "&#x61C;"}) {
        for (const bool inside : {true, false}) {
            SCOPED_TRACE(std::string(control) + (inside ? " inside" : " top"));
            statuses.clear();
            const QByteArray name = QByteArray("invoice") + control + "fdp.exe";
            const QByteArray top = inside ? QByteArray("docs") : name;
            const QByteArray xml = R"(<FilesInfo FilesInfo="/x/)" + top +
                                   R"(/" FileCount="1" DirCount="0"><File Name=")" +
                                   (inside ? name : QByteArray("a.txt")) + R"("/></FilesInfo>)";
            TTransProxy* t = offer("docs", "3000", Base64Encode(xml));
            ASSERT_NE(t, nullptr);
            EXPECT_FALSE(lib->AcceptInto(*t, recv()));
            EXPECT_TRUE(said("文件名非法,拒绝接收")) << statuses.join(',').toStdString();
            lib->Transfers().RemoveTransfer(t);
        }
    }
    EXPECT_TRUE(entries(recv()).isEmpty()) << entries(recv()).join(',').toStdString();
}

// An offer whose sender ended without a word does not wait for ever: once the wait is over
// it is closed with a text that says what to do; an offer within the wait stays open.
TEST_F(HostileSender, AnOfferUnansweredTooLongIsWithdrawn)
{
    TManualClock clock;
    SetAppClock(&clock);
    bool closed = false;
    TTransProxy* t = offer("late.txt", "3000");
    ASSERT_NE(t, nullptr);
    t->OnOfferClosed = [&] { closed = true; };
    clock.advance(kOfferWaitMs - 1000);
    TTransProxy* fresh = offer("fresh.txt", "3000");
    ASSERT_NE(fresh, nullptr);
    clock.advance(2000);
    ASSERT_TRUE(said("请求已过期，请让对方重新发送")) << statuses.join(',').toStdString();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(t->Stopped());
    EXPECT_FALSE(lib->AcceptInto(*t, recv())) << "a withdrawn offer cannot be taken";
    EXPECT_FALSE(fresh->Stopped());
    EXPECT_EQ(statuses.count(QStringLiteral("请求已过期，请让对方重新发送")), 1);
    EXPECT_TRUE(lib->AcceptInto(*fresh, recv()));
    clock.advance(kOfferWaitMs);
    ASSERT_TRUE(start(*fresh));
    EXPECT_EQ(sendWhole(*fresh, 3000), 0xFF);
    EXPECT_TRUE(WaitFor([&] { return finished; }));
    EXPECT_EQ(statuses.count(QStringLiteral("请求已过期，请让对方重新发送")), 1) << "an accepted offer stays";
}

// The transfer listener: a cap on connections and a share per address, silent and slow
// connections dropped, and a failing accept that does not spin.
class TransferListener : public ::testing::Test {
protected:
    void SetUp() override
    {
        param.SetHeaderKey(kKey);
        param.SetUCID("10002");
        ASSERT_TRUE(listener.Activate());
    }
    void TearDown() override
    {
        for (int fd : fds)
            ::close(fd);
        SetAppClock(nullptr);
    }
    int open(const char* source)
    {
        const int fd = connectFrom(source, listener.Port());
        fds.push_back(fd);
        return fd;
    }

    // Outlives the listener's threads, which read it until the listener is gone.
    TManualClock clock;
    TSysParam param;
    TTCPServerLink listener{param, 0};
    std::vector<int> fds;
};

TEST_F(TransferListener, CapsConnectionsInAllAndPerAddress)
{
    for (int i = 0; i < TTCPServerLink::kMaxPerAddress; ++i)
        ASSERT_GE(open("127.0.0.5"), 0);
    ASSERT_TRUE(WaitFor([&] { return listener.ConnectionCount() == TTCPServerLink::kMaxPerAddress; }));
    const int extra = open("127.0.0.5");
    EXPECT_TRUE(WaitFor([&] { return closedByPeer(extra); })) << "one address holds its share only";

    // Other addresses fill the listener up to the cap; beyond it every connection is closed.
    for (int a = 6; listener.ConnectionCount() < TTCPServerLink::kMaxConnections; ++a) {
        const QByteArray source = "127.0.0." + QByteArray::number(a);
        for (int i = 0; i < TTCPServerLink::kMaxPerAddress; ++i)
            open(source.constData());
        ASSERT_TRUE(
            WaitFor([&] { return listener.ConnectionCount() >= (a - 4) * TTCPServerLink::kMaxPerAddress; }));
    }
    const int beyond = open("127.0.0.99");
    EXPECT_TRUE(WaitFor([&] { return closedByPeer(beyond); }));
    EXPECT_EQ(listener.ConnectionCount(), TTCPServerLink::kMaxConnections);
}

TEST_F(TransferListener, SilentAndSlowConnectionsAreDropped)
{
    SetAppClock(&clock);
    const int silent = open("127.0.0.5");
    const int slow = open("127.0.0.6");
    const int peer = open("127.0.0.7");
    ASSERT_TRUE(WaitFor([&] { return listener.ConnectionCount() == 3; }));
    // The peer proves itself with a handshake.
    ASSERT_TRUE(sendAll(peer, fileserver::Encode(packet('E', 0), kKey)));
    fileserver::FsPacket answer;
    ASSERT_TRUE(readPacket(peer, answer));
    EXPECT_EQ(answer.command, 'F');
    const qint64 handshake = clock.msecs();
    // Time runs on while the slow one sends its handshake a byte at a time.
    const QByteArray hello = fileserver::Encode(packet('E', 0), kKey);
    int sentBytes = 0;
    auto tick = [&] {
        clock.advance(50);
        if ((clock.msecs() - handshake) % 1000 == 0 && sentBytes < hello.size())
            sendAll(slow, hello.mid(sentBytes++, 1));
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            tick();
            return closedByPeer(silent) && closedByPeer(slow);
        },
        20000));
    EXPECT_LT(clock.msecs() - handshake, TTCPServerLink::kIdleLimitMs);
    EXPECT_FALSE(closedByPeer(peer)) << "a connection that sent a packet may idle longer";
    ASSERT_TRUE(WaitFor(
        [&] {
            clock.advance(50);
            return closedByPeer(peer);
        },
        20000));
    EXPECT_GT(clock.msecs() - handshake, TTCPServerLink::kIdleLimitMs);
    EXPECT_TRUE(WaitFor([&] { return listener.ConnectionCount() == 0; }));
}

TEST_F(TransferListener, FailingAcceptBacksOff)
{
    // The next descriptor the accept would take is above the limit: every accept fails.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int fd = socketFrom("127.0.0.5");
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
    const int spare = ::dup(fd); // the lowest free descriptor, given back below
    rlimit low = saved;
    low.rlim_cur = rlim_t(spare);
    ::close(spare);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    ASSERT_TRUE(connectTo(fd, listener.Port()));
    const bool failing = WaitFor([&] { return listener.AcceptFailures() >= 3; }, 10000);
    const int failures = listener.AcceptFailures();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(failing);
    EXPECT_LT(failures, 20) << "the accept loop spun";
    EXPECT_TRUE(WaitFor([&] { return listener.ConnectionCount() == 1; }, 30000)) << "accepting resumes";
}
