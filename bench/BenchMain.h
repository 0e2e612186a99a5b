#pragma once
// The entry point of the benchmarks that need widgets: an offscreen application (unless
// QT_QPA_PLATFORM names another platform), then whatever must be ready before the runs,
// then the runs.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <functional>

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
    return 0;
}
