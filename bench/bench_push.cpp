// Push handling against the in-process test communication server: the time from a push
// leaving the server to its acknowledgement arriving there, and pushes per second for
// bursts of 100 and 1000 pushes that ask for acknowledgement.
//
// What bounds it: a push is read and handed to the main thread at once, but its
// acknowledgement waits in the send queue for the next send pass (every 100 ms), and every
// packet written is followed by a 10 ms pause. So one push is acknowledged after 0-110 ms;
// a push sent right after the previous acknowledgement (as this benchmark does) lands just
// after a pass and waits nearly a whole cycle (about 110 ms). A burst of n pushes needs
// about n x 10 ms of pauses plus one pass: roughly 100 acknowledged pushes per second,
// whatever the link's speed, while delivery to the main thread runs several times faster.
#include "bench/BenchMain.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "platform/Gbk.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

constexpr qint64 Demo = 10000001;

struct Session {
    testserver::TestCommServer srv{testserver::DemoCompany()};
    TQvClient client{false};
    qint64 delivered = 0;

    bool Start()
    {
        if (!srv.start())
            return false;
        srv.updatePolicy([](testserver::Policy& p) { p.resendIntervalMs = 600000; });
        client.SetHost(QStringLiteral("127.0.0.1"));
        client.SetPort(srv.port());
        client.SetOnReceive([this](quint8, const QByteArray&) { ++delivered; });
        if (!client.Connect())
            return false;
        client.Status = 0;
        client.SetActive(true);
        client.UserName = QStringLiteral("demo");
        client.Password = QStringLiteral("123456");
        client.CompanyCode = QStringLiteral("8001");
        client.PostAction(std::make_unique<TQvLoginAction>(&client));
        return bool(srv.waitFor(testserver::isLogin(Demo), 30000));
    }
    int Acks(qint64 from) const
    {
        int n = 0;
        for (const auto& e : srv.events(from))
            n += e.kind == testserver::EventKind::AckReceived && e.code == 29;
        return n;
    }
};

const QString& ChatBody()
{
    static const QString body = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GB2312\"?><root><消息类型>0</消息类型><id>10000002</id>"
        "<发送时间>2026-01-01 09:00:00</发送时间><目标好友id>10000001</目标好友id><消息内容>你好</消息内容>"
        "<扩展内容>5L2g5aW9</扩展内容></root>");
    return body;
}

void BM_PushToAck(benchmark::State& state)
{
    Session s;
    if (!s.Start()) {
        state.SkipWithError("no session");
        return;
    }
    testserver::PushOptions ack;
    ack.ack = true;
    for (auto _ : state) {
        const qint64 from = s.srv.mark();
        s.srv.push(Demo, 29, ChatBody(), ack);
        if (!s.srv.waitFor(testserver::isAck(29, Demo), 5000, from))
            state.SkipWithError("no acknowledgement");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PushToAck)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

void BM_PushBurst(benchmark::State& state)
{
    Session s;
    if (!s.Start()) {
        state.SkipWithError("no session");
        return;
    }
    const int n = int(state.range(0));
    testserver::PushOptions ack;
    ack.ack = true;
    double deliveredSecs = 0;
    for (auto _ : state) {
        const qint64 from = s.srv.mark();
        const qint64 before = s.delivered;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < n; ++i)
            s.srv.push(Demo, 29, ChatBody(), ack);
        s.srv.waitUntil([&] { return s.delivered - before >= n; }, 60000);
        deliveredSecs += timer.elapsed() / 1000.0;
        if (!s.srv.waitUntil([&] { return s.Acks(from) >= n; }, 60000))
            state.SkipWithError("acknowledgements missing");
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["delivered_per_s"] = double(state.iterations() * n) / deliveredSecs;
}
BENCHMARK(BM_PushBurst)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
