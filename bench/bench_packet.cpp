// Packet throughput: building and compressing a 300 KB chat packet, reading and inflating
// it back, and the RC4 rate. Each reports its time as a ratio against the plain library
// call on the same bytes (zlib compress2/uncompress, memcpy), measured in the same run.
#include "core/QvCodec.h"
#include "core/UEncrypt.h"
#include "core/U_BaseClass.h"
#include "platform/Gbk.h"

#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <zlib.h>

namespace {

// About 300 KB of chat XML: Chinese text, blanks, markup, as a chat window writes it.
QString ChatText()
{
    // The fixed seed 7 makes the text, and so the compressed size, the same on every run.
    QRandomGenerator rng(7);
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><root><消息内容>");
    static const QString words[] = {
        QStringLiteral("你好"),  QStringLiteral("会议"), QStringLiteral("明天"),
        QStringLiteral("文件"),  QStringLiteral("客户"), QStringLiteral("短信"),
        QStringLiteral("hello"), QStringLiteral("ok"),   QStringLiteral("&lt;b&gt;")};
    // Grows the text until its GBK encoding reaches 300 KB, so the size is measured in bytes as
    // encoded rather than in QString characters.
    while (gbk::byteLength(text) < 300 * 1024) {
        text += words[rng.bounded(9)];
        // About one word in five is followed by a random code point in U+4E00..U+9DFF.
        if (rng.bounded(5) == 0)
            text += QChar(0x4E00 + rng.bounded(0x5000));
        text += rng.bounded(4) == 0 ? QStringLiteral("，") : QStringLiteral(" ");
    }
    return text + QStringLiteral("</消息内容></root>");
}

// Action whose request is exactly the given bytes. Init is also called from the constructor, so
// the flags are set before any pack.
class ChatAction : public TQvAction {
public:
    explicit ChatAction(QByteArray body) : TQvAction(nullptr), m_body(std::move(body)) { Init(); }
    void Init() override
    {
        CommandCode = 29;
        NeedAck = 1;
        Compressed = 1;
    }
    void BuildRequest() override { AppendRequestBytes(m_body); }

private:
    QByteArray m_body;
};

const QByteArray& ChatBytes()
{
    // Encoded once on first use and shared by both chat benchmarks.
    static const QByteArray bytes = gbk::encode(ChatText());
    return bytes;
}

// Runs f n times back to back and returns the total in seconds. The baselines use it to run the
// same number of times as the measured loop.
template <class F> double SecondsFor(benchmark::IterationCount n, F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < n; ++i)
        f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ChatPackCompress(benchmark::State& state)
{
    const QByteArray& chat = ChatBytes();
    ChatAction action(chat);
    double ours = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QByteArray packet = action.PackServerPacket();
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(packet);
    }
    // compressBound sizes the buffer for the worst case, so compress2 never runs out of room.
    QByteArray out(qsizetype(compressBound(uLong(chat.size()))), Qt::Uninitialized);
    const double plain = SecondsFor(state.iterations(), [&] {
        uLongf size = uLongf(out.size());
        compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(chat.constData()), uLong(chat.size()),
                  Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(size);
    });
    state.SetBytesProcessed(state.iterations() * chat.size());
    // Both totals cover the same number of calls, so the ratio holds per call: 0.012 s ours
    // against 0.010 s for zlib gives 1.2.
    state.counters["ratio_vs_zlib"] = ours / plain;
}
BENCHMARK(BM_ChatPackCompress)->Unit(benchmark::kMillisecond);

void BM_ChatReadInflate(benchmark::State& state)
{
    const QByteArray& chat = ChatBytes();
    ChatAction action(chat);
    const QByteArray packet = action.PackServerPacket();
    // The header is split off once. Each iteration parses it again from its bytes and decodes a
    // fresh copy of the body.
    const QByteArray header = packet.left(TQvPacketHeader::Size);
    const QByteArray compressed = packet.mid(TQvPacketHeader::Size);
    double ours = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const TQvPacketHeader h = TQvPacketHeader::FromBytes(header.constData());
        // Copied every iteration because DecodePacketBody takes body by reference, and the size
        // check below reads the result from it.
        QByteArray body = compressed;
        const bool ok = DecodePacketBody(header, h, body);
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // A body that does not come back at its original size ends the benchmark with an error.
        if (!ok || body.size() != chat.size())
            state.SkipWithError("inflate failed");
    }
    QByteArray out(chat.size(), Qt::Uninitialized);
    const double plain = SecondsFor(state.iterations(), [&] {
        uLongf size = uLongf(out.size());
        // zlib's uncompress on the same bytes after the header, into a buffer of the original
        // size.
        uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(compressed.constData()), uLong(compressed.size()));
        benchmark::DoNotOptimize(size);
    });
    state.SetBytesProcessed(state.iterations() * chat.size());
    state.counters["ratio_vs_zlib"] = ours / plain;
    state.counters["compressed_bytes"] = double(compressed.size());
}
BENCHMARK(BM_ChatReadInflate)->Unit(benchmark::kMillisecond);

void BM_Rc4(benchmark::State& state)
{
    QByteArray data(qsizetype(state.range(0)), Qt::Uninitialized);
    // Fill pattern i * 31, truncated to char.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 31);
    const QByteArray key(TQvPacketHeader::Size, '\x33');
    double ours = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // Only the RC4 call is timed. The memcpy baseline below moves the same number of bytes per
        // call.
        TRC4::Apply(key, data);
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(data.data());
    }
    QByteArray copy(data.size(), Qt::Uninitialized);
    const double plain = SecondsFor(state.iterations(), [&] {
        std::memcpy(copy.data(), data.constData(), size_t(data.size()));
        benchmark::DoNotOptimize(copy.data());
        // ClobberMemory keeps the copy from being dropped as unused.
        benchmark::ClobberMemory();
    });
    state.SetBytesProcessed(state.iterations() * data.size());
    state.counters["ratio_vs_memcpy"] = ours / plain;
}
// 300 KB matches the chat packet, and 1 MiB shows the rate on a larger buffer.
BENCHMARK(BM_Rc4)->Arg(300 * 1024)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
