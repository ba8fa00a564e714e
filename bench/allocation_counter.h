#pragma once
// The benchmark program's count of heap allocations. The program's global operator new (replaced once, in
// geometry_bench.cpp) counts while counting is on; a benchmark turns it on around its timed loop.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>

namespace qv::bench {

extern std::atomic<bool> gCounting;
extern std::atomic<std::size_t> gAllocations;

// Runs the timed loop of `state` with counting on and reports the allocations per call; with
// `mustNotAllocate` a loop that allocated is reported as an error.
template <typename Body>
void countedLoop(benchmark::State& state, Body&& body, bool mustNotAllocate = true) {
    gAllocations.store(0);
    gCounting.store(true);
    for (auto _ : state) body();
    gCounting.store(false);
    const std::size_t n = gAllocations.load();
    state.counters["allocs_per_call"] =
        benchmark::Counter(static_cast<double>(n) / static_cast<double>(state.iterations() ? state.iterations() : 1));
    if (mustNotAllocate && n != 0) state.SkipWithError("the timed loop allocated on the heap");
}

}  // namespace qv::bench
