// The lunar calendar and the reminder calendar's month fill:
// - LunarDate per call over every day of 1901..2050 (against a plain QDate::dayOfYear call
//   as the baseline);
// - filling one month of the reminder calendar (one read of 日程表 sorted into the day lists,
//   and the cells' lunar texts) with 10 000 reminders in 日程表; the goal is at most 20 ms per month.
#include "core/GlobalParameter.h"
#include "core/QvDBVersion.h"
#include "core/QvDb.h"
#include "mainwindow/DateCn.h"
#include "mainwindow/Reminders.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

std::map<std::string, double> g_ns;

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

struct TMonthFixture {
    QTemporaryDir home;
    std::unique_ptr<TQvDatabase> db;

    TMonthFixture()
    {
        qputenv("TAVIMO_HOME", home.path().toUtf8());
        InitAppFolders();
        QDir().mkpath(DataDir);
        db = std::make_unique<TQvDatabase>();
        db->Account = QStringLiteral("bench");
        db->UserType = QStringLiteral("C");
        TQvDBVersion::SetProgramBuild(57);
        db->OpenUser();
        const QString kinds[7] = {QStringLiteral("0"),  QStringLiteral("01"), QStringLiteral("02"),
                                  QStringLiteral("03"), QStringLiteral("04"), QStringLiteral("13"),
                                  QStringLiteral("14")};
        db->BeginTransaction(db->UserConnection);
        for (int i = 0; i < 10000; ++i) {
            TRemainSchedule r;
            r.RemindType = kinds[i % 7];
            const QDate day = QDate(2030, 1, 1).addDays(i % 730);
            r.RemindTime = QDateTime(day, QTime(i % 24, i % 60));
            r.Content = QStringLiteral("提醒%1").arg(i);
            if (r.RemindType == kinds[2])
                r.LunarText = QString::number(i % 7 + 1);
            else if (r.RemindType == kinds[5])
                r.LunarText = LunarDayText(day);
            else if (r.RemindType == kinds[6])
                r.LunarText = LunarDateText(day);
            reminder::SaveReminder(*db, db->UserConnection, 0, r);
        }
        db->Commit(db->UserConnection);
    }
};

void BM_CalendarMonthFill(benchmark::State& state)
{
    static TMonthFixture fixture;
    const QDateTime now(QDate(2030, 3, 1), QTime(8, 0));
    for (auto _ : state) {
        std::vector<TReminderRecords> lists;
        QString texts;
        const QDate first(2030, 3, 1);
        for (int d = 0; d < first.daysInMonth(); ++d) {
            const QDate day = first.addDays(d);
            const QString festival = FestivalText(day);
            texts += festival.isEmpty() ? LunarDateText(day) : festival;
        }
        reminder::LoadMonthReminders(*fixture.db, fixture.db->UserConnection, first, first, now, lists);
        benchmark::DoNotOptimize(texts);
    }
}
BENCHMARK(BM_CalendarMonthFill)->Unit(benchmark::kMillisecond);

class TRecorder : public benchmark::ConsoleReporter {
public:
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
    const double baseline = g_ns["BM_DayOfYearBaseline"] / days;
    const double lunar = g_ns["BM_LunarDate"] / days;
    std::printf("LunarDate: %.1f ns per call (%.1f x a dayOfYear call)\n", lunar,
                baseline > 0 ? lunar / baseline : 0);
    std::printf("Texts (LunarDateText + FestivalText): %.1f ns per day\n", g_ns["BM_LunarDateText"] / days);
    std::printf("Calendar month fill with 10000 reminders: %.2f ms (goal <= 20 ms, %.2f of the goal)\n",
                g_ns["BM_CalendarMonthFill"] / 1e6, g_ns["BM_CalendarMonthFill"] / 1e6 / 20.0);
    benchmark::Shutdown();
    return 0;
}
