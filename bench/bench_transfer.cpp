// Transfer throughput: a 100 MiB file moved between two transfer libraries through the test file
// server, directly and through its relay, three times each. Each time is set against, in the
// same run, taking turns with it and over loopback, a bare stop-and-wait exchange of the same
// block sizes (a header plus the block, a header back, nothing else: the bound for the protocol)
// and a plain TCP stream of the same bytes. The relayed model has the same extra hop through a
// forwarding thread. For scale, the model is also run doing the transfer's file work (reading the
// file, writing the copy). Also: transfer events delivered to the main thread per second.
#include "filetransfer/TransLibrary.h"
#include "tests/support/fileserver/TestFileServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace transfer;

namespace {

constexpr qint64 kFileSize = 100 * 1024 * 1024;
const QByteArray kKey = "0123456789abcdef";

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool waitFor(const std::function<bool()>& pred, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// ---- plain sockets for the models ----

int listenOn(quint16& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 4);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

int dial(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool readAll(int fd, char* buf, size_t n)
{
    while (n > 0) {
        const ssize_t r = ::recv(fd, buf, n, 0);
        if (r <= 0)
            return false;
        buf += r;
        n -= size_t(r);
    }
    return true;
}

int acceptOne(int listener)
{
    const int fd = ::accept(listener, nullptr, nullptr);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Forwards whole messages of a fixed size in both directions (the relay's hop in the model).
void forwardMessages(int from, int to, size_t size, qint64 count)
{
    std::vector<char> buf(size);
    for (qint64 i = 0; i < count && readAll(from, buf.data(), size); ++i)
        ::send(to, buf.data(), size, MSG_NOSIGNAL);
}

// The file work of a transfer, for the model that does it too: the sender reads its blocks from
// `source` 64 KiB at a time, the receiver writes them to `sink` (room set aside, 64 KiB writes). The
// copy is not synced: the model's file work stays a lower bound of the transfer's.
struct ModelFiles {
    QString source, sink;
};

// Seconds for a stop-and-wait exchange of `bytes` in blocks of `block` (plus a 43-byte header, plus
// `prefix` bytes), each answered by a 43-byte header; through a forwarding hop when `hop`; reading
// and writing files when `files` names them.
double stopAndWaitSeconds(qint64 bytes, int block, int prefix, bool hop, const ModelFiles& files = {})
{
    quint16 port = 0;
    const int listener = listenOn(port);
    const qint64 blocks = (bytes + block - 1) / block;
    const size_t msg = size_t(43 + prefix + block);
    int hopIn = -1, hopOut = -1, hopListener = -1;
    quint16 hopPort = 0;
    std::thread receiver([&] {
        const int fd = acceptOne(listener);
        std::vector<char> buf(msg);
        char answer[43] = {};
        int out = -1;
        QByteArray held;
        if (!files.sink.isEmpty()) {
            out = ::open(QFile::encodeName(files.sink).constData(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC,
                         0600);
            ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, bytes);
        }
        for (qint64 i = 0; i < blocks && readAll(fd, buf.data(), msg); ++i) {
            if (out >= 0) {
                held.append(buf.data() + msg - size_t(block), block);
                if (held.size() >= 65536 || i + 1 == blocks) {
                    [[maybe_unused]] const ssize_t n = ::write(out, held.constData(), size_t(held.size()));
                    held.clear();
                }
            }
            ::send(fd, answer, sizeof answer, MSG_NOSIGNAL);
        }
        if (out >= 0) {
            ::close(out);
            QFile::remove(files.sink);
        }
        ::close(fd);
    });
    std::thread forwardUp, forwardDown;
    int target = dial(port);
    int sender = target;
    if (hop) {
        hopListener = listenOn(hopPort);
        sender = dial(hopPort);
        hopIn = acceptOne(hopListener);
        hopOut = target;
        forwardUp = std::thread([&] { forwardMessages(hopIn, hopOut, msg, blocks); });
        forwardDown = std::thread([&] { forwardMessages(hopOut, hopIn, 43, blocks); });
    }
    std::vector<char> data(msg, 'x');
    char answer[43];
    QFile source(files.source);
    QByteArray piece;
    qsizetype at = 0;
    if (!files.source.isEmpty())
        source.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    const double t0 = now();
    for (qint64 i = 0; i < blocks; ++i) {
        if (source.isOpen()) {
            if (at + block > piece.size()) {
                piece = source.read(65536);
                at = 0;
            }
            memcpy(data.data() + msg - size_t(block), piece.constData() + at,
                   size_t(qMin<qsizetype>(block, piece.size() - at)));
            at += block;
        }
        ::send(sender, data.data(), msg, MSG_NOSIGNAL);
        if (!readAll(sender, answer, sizeof answer))
            break;
    }
    const double seconds = now() - t0;
    receiver.join();
    if (hop) {
        forwardUp.join();
        forwardDown.join();
        ::close(hopIn);
        ::close(hopListener);
        ::close(sender);
    }
    ::close(target);
    ::close(listener);
    return seconds;
}

double streamSeconds(qint64 bytes)
{
    quint16 port = 0;
    const int listener = listenOn(port);
    std::thread receiver([&] {
        const int fd = acceptOne(listener);
        std::vector<char> buf(1 << 16);
        for (qint64 got = 0; got < bytes;) {
            const ssize_t r = ::recv(fd, buf.data(), buf.size(), 0);
            if (r <= 0)
                break;
            got += r;
        }
        ::close(fd);
    });
    const int fd = dial(port);
    std::vector<char> buf(1 << 16, 'x');
    const double t0 = now();
    for (qint64 sent = 0; sent < bytes; sent += qint64(buf.size()))
        ::send(fd, buf.data(), buf.size(), MSG_NOSIGNAL);
    receiver.join();
    const double seconds = now() - t0;
    ::close(fd);
    ::close(listener);
    return seconds;
}

// ---- the engine ----

struct Bench {
    Bench(bool relay)
    {
        server.start(QHostAddress("127.0.0.3"));
        for (int i = 0; i < 2; ++i) {
            TTransLibraryOptions o;
            o.programDir = home.path();
            o.listenerAddress = relay ? "127.0.0.1" : "127.0.0.2"; // 127.0.0.1 is never dialled
            libs[i] = std::make_unique<TTransLibrary>(o);
            libs[i]->InitTransModule(home.path() + "/recv");
            libs[i]->SetTransServerList(QStringLiteral("127.0.0.3:%1").arg(server.udpPort()));
            libs[i]->LoginTransServer(QString::number(30001 + i), "bench", QString::fromLatin1(kKey), {});
        }
        waitFor(
            [&] {
                return libs[0]->Udp().Status() == TUDPServerStatus::ssLogin &&
                       libs[1]->Udp().Status() == TUDPServerStatus::ssLogin;
            },
            30000);
        libs[1]->OnTransferCreated = [this](TTransProxy& t) {
            t.OnFinished = [this](const QString&, quint64, quint64) {
                received = true;
                finishLoop.quit();
            };
            libs[1]->AcceptInto(t, home.path() + "/recv");
        };
        path = home.path() + "/big.bin";
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, '\0');
        for (int i = 0; i < chunk.size(); ++i)
            chunk[i] = char(i * 131 + i / 7);
        for (qint64 written = 0; written < kFileSize; written += chunk.size())
            f.write(chunk); // real blocks, not a sparse file of zero pages
    }
    // Seconds for one transfer, from the request to the receiver's finish.
    double transfer()
    {
        received = false;
        const double t0 = now();
        TTransProxy* t = libs[0]->SendFile({}, "30002", path);
        // The main thread sleeps until the finish arrives (no polling beside the threads timed).
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &finishLoop, &QEventLoop::quit);
        limit.start(300000);
        if (!received)
            finishLoop.exec();
        const double seconds = now() - t0;
        libs[0]->Transfers().RemoveTransfer(t);
        for (TTransProxy* in : libs[1]->Transfers().Transfers())
            libs[1]->Transfers().RemoveTransfer(in);
        QFile::remove(home.path() + "/recv/big.bin");
        return received ? seconds : -1;
    }

    QTemporaryDir home;
    fileserver::FileServerThread server{kKey};
    std::unique_ptr<TTransLibrary> libs[2];
    QString path;
    bool received = false;
    QEventLoop finishLoop;
};

void runTransfer(benchmark::State& state, bool relay)
{
    Bench bench(relay);
    const int block = relay ? kRelayBlock : kDirectBlock;
    const int prefix = relay ? 5 : 0;
    const ModelFiles files{bench.path, bench.home.path() + "/model.bin"};
    double ours = 0, model = 0, modelFiles = 0, stream = 0;
    bool modelFirst = false;
    for (auto _ : state) {
        // The model and the transfer take turns at going first: the load of a shared machine
        // drifts, and neither side is always the one that meets it.
        if (modelFirst)
            model += stopAndWaitSeconds(kFileSize, block, prefix, relay);
        ours += bench.transfer();
        if (!modelFirst)
            model += stopAndWaitSeconds(kFileSize, block, prefix, relay);
        modelFiles += stopAndWaitSeconds(kFileSize, block, prefix, relay, files);
        stream += streamSeconds(kFileSize);
        modelFirst = !modelFirst;
    }
    const double mib = double(kFileSize) / (1024 * 1024) * double(state.iterations());
    state.counters["MiB_per_s"] = mib / ours;
    state.counters["model_MiB_per_s"] = mib / model;
    state.counters["ratio_vs_stop_and_wait"] = model / ours;
    // The same exchange reading the file and writing it to disk, as the transfer must.
    state.counters["model_with_files_vs_model"] = model / modelFiles;
    state.counters["ratio_vs_stop_and_wait_with_files"] = modelFiles / ours;
    state.counters["ratio_vs_tcp_stream"] = stream / ours;
}

void BM_TransferDirect(benchmark::State& state)
{
    runTransfer(state, false);
}
void BM_TransferRelayed(benchmark::State& state)
{
    runTransfer(state, true);
}

// Status events queued from a worker thread and delivered on the main thread.
void BM_MainThreadEvents(benchmark::State& state)
{
    constexpr int kEvents = 100000;
    double seconds = 0;
    for (auto _ : state) {
        int delivered = 0;
        TDataSynchronizer sync;
        sync.OnSyncData = [&](TSyncPayload&, int) { ++delivered; };
        const double t0 = now();
        std::thread producer([&] {
            for (int i = 0; i < kEvents; ++i) {
                auto d = std::make_unique<TTransSyncData>();
                d->Text = QStringLiteral("正在接收...");
                sync.AddData(std::move(d), TTransSyncData::Status, true);
                sync.Wakeup();
            }
        });
        waitFor([&] { return delivered == kEvents; }, 60000);
        producer.join();
        seconds += now() - t0;
    }
    state.counters["events_per_s"] = double(kEvents) * double(state.iterations()) / seconds;
}

} // namespace

// Three turns each, so that one turn that meets a burst of load elsewhere does not decide the ratio.
BENCHMARK(BM_TransferDirect)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransferRelayed)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainThreadEvents)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
