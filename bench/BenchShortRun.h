// The short run of a benchmark program (QUORVANE_BENCH_SHORT set, as the test run sets it): a check
// that the program runs to its end, not a figure. Fixed rounds and large set-ups shrink to what
// still takes every road of the bench once.
#pragma once

#include <cstdlib>

inline bool BenchShortRun() {
    static const bool shortRun = std::getenv("QUORVANE_BENCH_SHORT") != nullptr;
    return shortRun;
}

// A count of rounds or rows: the full one, or the short run's.
template <class T> T BenchSize(T AFull, T AShort) {
    return BenchShortRun() ? AShort : AFull;
}
