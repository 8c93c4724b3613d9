// The main of a benchmark program whose fixture holds a Qt application: the fixture is made before
// the benchmarks run and let go after them, before the process's static clean-up.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>

template <class F> int RunBenchmarksWith(std::unique_ptr<F>& AFixture, int argc, char** argv) {
    AFixture = std::make_unique<F>();
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    AFixture.reset();
    return 0;
}
