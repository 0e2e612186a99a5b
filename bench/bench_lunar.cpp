// The lunar calendar: LunarDate per call over every day of 1901..2050 (against a plain
// QDate::dayOfYear call as the baseline), and the texts a calendar cell shows. The reminder
// calendar's month, which shows these texts, is measured by bench_reminder.
#include "mainwindow/DateCn.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

// Nanoseconds per iteration for each benchmark, keyed by benchmark name. TRecorder fills it during
// the runs, and main reads it afterwards.
std::map<std::string, double> g_ns;

// Every day from 1901 to 2050 inclusive: 150 years with 37 leap days make 54 787 dates. The list
// is built outside the timed loops.
std::vector<QDate> AllDays()
{
    std::vector<QDate> days;
    for (QDate d(1901, 1, 1); d.year() <= 2050; d = d.addDays(1))
        days.push_back(d);
    return days;
}

void BM_DayOfYearBaseline(benchmark::State& state)
{
    const std::vector<QDate> days = AllDays();
    for (auto _ : state) {
        long sum = 0;
        for (const QDate& d : days)
            sum += d.dayOfYear();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(days.size()));
}
BENCHMARK(BM_DayOfYearBaseline)->Unit(benchmark::kMillisecond);

void BM_LunarDate(benchmark::State& state)
{
    const std::vector<QDate> days = AllDays();
    for (auto _ : state) {
        long sum = 0;
        for (const QDate& d : days)
            sum += LunarDate(d);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(days.size()));
}
BENCHMARK(BM_LunarDate)->Unit(benchmark::kMillisecond);

void BM_LunarDateText(benchmark::State& state)
{
    const std::vector<QDate> days = AllDays();
    for (auto _ : state) {
        qsizetype sum = 0;
        for (const QDate& d : days)
            sum += LunarDateText(d).size() + FestivalText(d).size();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(days.size()));
}
BENCHMARK(BM_LunarDateText)->Unit(benchmark::kMillisecond);

class TRecorder : public benchmark::ConsoleReporter {
public:
    // For millisecond runs, the adjusted real time per iteration multiplied by 1e6 gives
    // nanoseconds. All three benchmarks here report in milliseconds. The console output is then
    // written as usual.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            g_ns[run.benchmark_name()] =
                run.GetAdjustedRealTime() * 1e6 / (run.time_unit == benchmark::kMillisecond ? 1 : 1e6);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TRecorder reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double days = static_cast<double>(AllDays().size());
    // Per-call cost is the per-iteration time divided by the day count: 2 ms per pass over 54 787
    // days is about 36.5 ns. A benchmark that was filtered out reads as 0 through map's
    // operator[], and the guard below then prints a ratio of 0 instead of dividing by zero.
    const double baseline = g_ns["BM_DayOfYearBaseline"] / days;
    const double lunar = g_ns["BM_LunarDate"] / days;
    std::printf("LunarDate: %.1f ns per call (%.1f x a dayOfYear call)\n", lunar,
                baseline > 0 ? lunar / baseline : 0);
    std::printf("Texts (LunarDateText + FestivalText): %.1f ns per day\n", g_ns["BM_LunarDateText"] / days);
    benchmark::Shutdown();
    return 0;
}
