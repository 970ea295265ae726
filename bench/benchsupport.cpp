#include "benchsupport.h"

#include <QApplication>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<bool> anyFailed{false};
}

void benchFailed(benchmark::State &state, const char *why)
{
    anyFailed.store(true);
    state.SkipWithError(why);
}

bool benchAnyFailed()
{
    return anyFailed.load();
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--startup-child") == 0)
        return runStartupChild(argc, argv);

    // The widget cases need a QApplication but no display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return benchAnyFailed() ? 1 : 0;
}
