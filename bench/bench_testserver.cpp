// Routed chats per second through the test communication server between 100 signed-in loopback
// sessions. Baseline: the codec alone (encode + read + decode of the same chat packet), so the
// routing cost shows as the ratio of the two rates.
#include "tests/support/testserver/TestCommServer.h"
#include "tests/support/testserver/TsRawClient.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace testserver;

namespace {

// Number of signed-in accounts and sessions. Each session sends one chat per round to the next
// session, so each round routes this many chats.
constexpr int kSessions = 100;

// All accounts share password "p", department 1 and company code 8001, with ids 20000000+i. The
// sign-ins below must use these same names and codes.
CompanyData benchCompany()
{
    CompanyData d;
    Company c;
    c.code = QStringLiteral("8001");
    c.name = QStringLiteral("压力测试");
    c.departments = {{1, QStringLiteral("全体"), 0, false}};
    for (int i = 0; i < kSessions; ++i) {
        Account a;
        a.account = QStringLiteral("u%1").arg(i);
        a.password = QStringLiteral("p");
        a.id = 20000000 + i;
        a.departments = {1};
        a.name = QStringLiteral("用户%1").arg(i);
        c.accounts.append(a);
    }
    d.companies.append(c);
    return d;
}

void BM_CodecChatRoundTrip(benchmark::State& state)
{
    // A single chat from id 20000000 to 20000001. It is built once, so only the codec work is
    // inside the timed loop.
    const QString body = chatXml(20000000, QStringLiteral("20000001,"), QStringLiteral("基准消息 benchmark"));
    quint32 seq = 0;
    for (auto _ : state) {
        codec::OutFrame pkt;
        // Code 29 is also the code the routed benchmark sends and waits for, so both measure the
        // same packet kind.
        pkt.code = 29;
        pkt.sequence = ++seq;
        pkt.ack = 1;
        pkt.compress = true;
        pkt.text = body;
        QByteArray wire = codec::encode(pkt);
        Frame f;
        QString err;
        codec::read(wire, &f, &err, 1 << 20);
        codec::decodeBody(&f);
        benchmark::DoNotOptimize(f.text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CodecChatRoundTrip);

void BM_RoutedChatsBetween100Sessions(benchmark::State& state)
{
    TestCommServer srv(benchCompany());
    // With a 60 s resend interval, no resend can fall inside the 5 s waits below and add traffic.
    // Unrecorded packets keep memory flat over many rounds.
    srv.updatePolicy([](Policy& p) {
        p.resendIntervalMs = 60000;
        p.recordPackets = false;
    });
    if (!srv.start()) {
        state.SkipWithError("server did not start");
        return;
    }
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < kSessions; ++i) {
        auto c = std::make_unique<RawClient>();
        if (!c->connectTo(srv.port()) ||
            !c->login(QStringLiteral("u%1").arg(i), QStringLiteral("p"), QStringLiteral("8001")) ||
            !c->request(31)) {
            state.SkipWithError("sign-in failed");
            return;
        }
        clients.push_back(std::move(c));
    }
    std::vector<QString> bodies;
    for (int i = 0; i < kSessions; ++i)
        bodies.push_back(chatXml(20000000 + i, QStringLiteral("%1,").arg(20000000 + (i + 1) % kSessions),
                                 QStringLiteral("第%1号的消息").arg(i)));
    // Presence pushes of the sign-ins are not part of the measure.
    for (auto& c : clients) {
        c->pump(5);
        c->pushes.clear();
    }
    qint64 routed = 0;
    std::vector<quint32> seqs(kSessions);
    for (auto _ : state) {
        // All 100 chats are sent before any wait, so the server routes them while they are in
        // flight together.
        for (int i = 0; i < kSessions; ++i)
            seqs[size_t(i)] = clients[size_t(i)]->send(29, bodies[size_t(i)], true);
        for (int i = 0; i < kSessions; ++i) {
            auto& c = *clients[size_t(i)];
            // Each session needs both the reply to its own send and the chat pushed from its
            // predecessor.
            if (!c.waitReply(seqs[size_t(i)], 5000) || !c.nextPush(29, 5000)) {
                state.SkipWithError("a chat was lost");
                return;
            }
            c.pushes.clear();
            c.all.clear();
        }
        routed += kSessions;
    }
    state.SetItemsProcessed(routed);
    state.counters["chats/s"] = benchmark::Counter(double(routed), benchmark::Counter::kIsRate);
}
// Real time, since the routing work runs in the server and its sockets rather than on the timed
// thread's processor.
BENCHMARK(BM_RoutedChatsBetween100Sessions)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
