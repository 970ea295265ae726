/*
 * Runs the benchmark program. main either hands over to the start-up child, or strips a --smoke
 * flag, defaults Qt to the offscreen platform, registers the link and data cases and lets Google
 * Benchmark run them. A process-wide flag that benchFailed sets turns any failed case into exit
 * code 1.
 */
#include "benchsupport.h"

#include <QApplication>

#include <algorithm>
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

benchmark::internal::Benchmark *iterate(benchmark::internal::Benchmark *b, bool smoke, int iterations)
{
    if (smoke)
        return b->Iterations(1);
    // A count of 0 or less leaves the number of iterations to the library.
    return iterations > 0 ? b->Iterations(iterations) : b;
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--startup-child") == 0)
        return runStartupChild(argc, argv);

    // The widget cases need a QApplication but no display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    bool smoke = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
            // Copying argc+1 entries also moves the terminating null pointer down, so argv stays
            // null-terminated for QApplication and benchmark::Initialize.
            std::copy(argv + i + 1, argv + argc + 1, argv + i); // argv[argc] is the null pointer
            --argc;
            break;
        }
    QApplication app(argc, argv);
    registerLinkCases(smoke);
    registerDataCases(smoke);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return benchAnyFailed() ? 1 : 0;
}
