// The reminder calendar's month with 10 000 reminders of every kind in 日程表: the time
// for the window to fill a month (its cells' lunar texts, the month's reminders read and
// sorted into the days, each day's mark and hint), median of the runs. Goal: at most
// 20 ms. The read alone (LoadMonthReminders) is reported beside it.
#include "bench/BenchMain.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/QvDBVersion.h"
#include "core/QvDb.h"
#include "mainwindow/DateCn.h"
#include "mainwindow/DateCnCalendar.h"
#include "mainwindow/ReminderMonth.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

struct TMonthFixture {
    QTemporaryDir home;
    std::unique_ptr<TQvDatabase> db;

    TMonthFixture()
    {
        qputenv("TAVIMO_HOME", home.path().toUtf8());
        InitAppFolders();
        QDir().mkpath(AppPaths().DataDir);
        db = std::make_unique<TQvDatabase>();
        db->Account = QStringLiteral("bench");
        db->UserType = QStringLiteral("C");
        TQvDBVersion::SetProgramBuild(57);
        db->OpenUser();
        const QString kinds[7] = {reminder::KindOnce,       reminder::KindDaily,  reminder::KindWeekly,
                                  reminder::KindMonthly,    reminder::KindYearly, reminder::KindLunarMonthly,
                                  reminder::KindLunarYearly};
        db->BeginTransaction(db->UserConnection);
        for (int i = 0; i < 10000; ++i) {
            TRemainSchedule r;
            r.RemindType = kinds[i % 7];
            const QDate day = QDate(2030, 1, 1).addDays(i % 730);
            r.RemindTime = QDateTime(day, QTime(i % 24, i % 60));
            r.Content = QStringLiteral("提醒%1").arg(i);
            if (r.RemindType == reminder::KindWeekly)
                r.LunarText = QString::number(i % 7 + 1);
            else if (r.RemindType == reminder::KindLunarMonthly)
                r.LunarText = LunarDayText(day);
            else if (r.RemindType == reminder::KindLunarYearly)
                r.LunarText = LunarDateText(day);
            reminder::SaveReminder(*db, db->UserConnection, 0, r);
        }
        db->Commit(db->UserConnection);
        CurrentAccount().Database = db.get();
    }
    ~TMonthFixture() { CurrentAccount().Database = nullptr; }
};

TMonthFixture& Fixture()
{
    static TMonthFixture& fixture = bench::Keep(std::make_unique<TMonthFixture>());
    return fixture;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Months of 2030 and 2031 in turn, so that no month is read twice in a row.
QDate MonthOf(int i)
{
    return QDate(2030, 1, 1).addMonths(i % 24);
}

void BM_CalendarWindowMonth(benchmark::State& state)
{
    Fixture();
    TFDataCn calendar;
    calendar.ToSetPickMode(false); // the calendar of reminders, not the date picker
    std::vector<double> ms;
    int i = 0;
    for (auto _ : state) {
        calendar.SelectDate = MonthOf(i++);
        QElapsedTimer timer;
        timer.start();
        calendar.FillMonth();
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    state.counters["median_ms"] = Median(ms);
    state.counters["of_goal_20ms"] = Median(ms) / 20.0;
}
BENCHMARK(BM_CalendarWindowMonth)->Iterations(24)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MonthRead(benchmark::State& state)
{
    TMonthFixture& f = Fixture();
    std::vector<double> ms;
    int i = 0;
    for (auto _ : state) {
        const QDate first = MonthOf(i++);
        reminder::TReminderMonth lists;
        QElapsedTimer timer;
        timer.start();
        reminder::LoadMonthReminders(*f.db, f.db->UserConnection, first, first, QDateTime(first, QTime(8, 0)),
                                     lists);
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    state.counters["median_ms"] = Median(ms);
}
BENCHMARK(BM_MonthRead)->Iterations(24)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
