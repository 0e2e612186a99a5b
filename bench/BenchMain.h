#pragma once
// The entry point of the benchmarks that need widgets: an offscreen application (unless
// QT_QPA_PLATFORM names another platform), then whatever must be ready before the runs,
// then the runs.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace bench {

// The fixtures kept for the whole run. One that holds database connections must end before
// the program does: the connection registry is a static object of its own and may be gone
// when a function's static fixture would close its connections.
inline std::vector<std::function<void()>>& KeptFixtures()
{
    static std::vector<std::function<void()>> ends;
    return ends;
}

inline void EndKeptFixtures()
{
    auto& ends = KeptFixtures();
    while (!ends.empty()) {
        auto end = std::move(ends.back());
        ends.pop_back();
        end();
    }
}

// Keeps `fixture` until EndKeptFixtures (newest first); returns it. The library may also end
// the program with exit() (an unwritable --benchmark_out, a bad flag): a handler registered
// once the fixture is complete ends it before the static objects that were complete by then
// (the connection registry among them) are destroyed.
template <class T> T& Keep(std::unique_ptr<T> fixture)
{
    T& kept = *fixture;
    KeptFixtures().push_back([owned = std::shared_ptr<T>(std::move(fixture))]() mutable { owned.reset(); });
    std::atexit([] { EndKeptFixtures(); });
    return kept;
}

// Initialises the library, runs the benchmarks and ends the kept fixtures.
inline void RunBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    EndKeptFixtures();
}

} // namespace bench

inline int RunWidgetBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (prepare)
        prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::EndKeptFixtures();
    return 0;
}
