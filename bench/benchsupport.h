#pragma once

// Shared by the benchmark sources of qm58x_bench.

#include <benchmark/benchmark.h>

// Marks a case as failed: skips it with the reason and makes the program's exit code non-zero,
// which SkipWithError alone does not. Leave the measuring loop right after calling it.
void benchFailed(benchmark::State &state, const char *why);

// True once any case has failed.
bool benchAnyFailed();

// The cases of bench_link.cpp and bench_data.cpp. The smoke run (--smoke, ctest's bench_smoke)
// only shows that every case still works: each runs once in its smallest form, so its time does
// not grow with a fixed count of real frames; otherwise they take the full measurement.
void registerLinkCases(bool smoke);
void registerDataCases(bool smoke);

// Once in the smoke run; otherwise `iterations` times, or as often as the library decides (0).
benchmark::internal::Benchmark *iterate(benchmark::internal::Benchmark *b, bool smoke, int iterations = 0);

// The start-up case runs the main program's start-up in a child copy of this program, so its
// peak resident memory is its own; main() hands that child over to this function.
int runStartupChild(int argc, char **argv);
