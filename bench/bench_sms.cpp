// Building the SMS jobs for 10 000 numbers: numbers checked and grouped by carrier class,
// cut into requests of 100, each request's elements (split, code page 936, Base64) and
// body built. Reports the time per 1 000 numbers and the longest single request build;
// the workbench builds a few dozen requests per turn of the event loop, so a turn holds the
// main thread for that many times the longest build at most.
#include "core/PhoneNumber.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "services/sms/SmsElement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

QStringList Numbers(int count)
{
    const char* prefixes[] = {"138", "130", "133", "189"};
    QStringList numbers;
    for (int i = 0; i < count; ++i)
        numbers << QStringLiteral("%1%2").arg(QLatin1String(prefixes[i % 4])).arg(i, 8, 10, QLatin1Char('0'));
    return numbers;
}

void BM_SmsJobOf10000(benchmark::State& state)
{
    SetCarrierPrefixLists({}, {}, {});
    TQvClient client(false);
    const QStringList numbers = Numbers(10000);
    const QString text = QString(150, u'通') + QStringLiteral("知：明天上午九点开会");
    const int kind = int(state.range(0));
    qint64 longestNs = 0;
    qint64 totalNs = 0;
    for (auto _ : state) {
        QElapsedTimer whole;
        whole.start();
        const sms::TNumberGroups groups = sms::GroupNumbers(numbers);
        int requests = 0;
        for (const QStringList* list : {&groups.Mobile, &groups.Unicom, &groups.Phs}) {
            for (const QStringList& batch : sms::Batches(*list)) {
                QElapsedTimer timer;
                timer.start();
                TQvMassSendActionExtend job(&client);
                job.SmsType = quint8(kind);
                job.Elements = sms::BuildElements(sms::GroupNumbers(batch), text, kind, {});
                job.BuildRequest();
                benchmark::DoNotOptimize(job.RequestStream);
                longestNs = std::max(longestNs, timer.nsecsElapsed());
                ++requests;
            }
        }
        benchmark::DoNotOptimize(requests);
        totalNs += whole.nsecsElapsed();
    }
    // 10 000 numbers per iteration: ten thousands.
    state.counters["ms_per_1000"] = double(totalNs) / 1e6 / (double(state.iterations()) * 10.0);
    state.counters["longest_request_ms"] = double(longestNs) / 1e6;
}
BENCHMARK(BM_SmsJobOf10000)->Arg(101)->Arg(70)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
