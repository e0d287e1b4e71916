#pragma once

#include <benchmark/benchmark.h>

// One run per repetition, so that the median is the median run.
template <int Repetitions, benchmark::TimeUnit Unit>
void OneRunEach(benchmark::internal::Benchmark* b) {
    b->Iterations(1)->Repetitions(Repetitions)->ReportAggregatesOnly(true)->Unit(Unit);
}
