#pragma once

// Shared by the benchmark sources of qm58x_bench.

#include <benchmark/benchmark.h>

// Marks a case as failed: skips it with the reason and makes the program's exit code non-zero,
// which SkipWithError alone does not. Leave the measuring loop right after calling it.
void benchFailed(benchmark::State &state, const char *why);

// True once any case has failed.
bool benchAnyFailed();

// The start-up case runs the main program's start-up in a child copy of this program, so its
// peak resident memory is its own; main() hands that child over to this function.
int runStartupChild(int argc, char **argv);
