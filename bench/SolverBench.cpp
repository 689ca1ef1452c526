// Cost of building the interaction matrix (done at construction and in each
// prepare), and of one solve, shown as a fraction of a 512-sample block at
// 48 kHz to put it against real time.
#include "engine/CorrectionSolver.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double blockSeconds = 512.0 / 48000.0;

    void BuildInteractionMatrix (benchmark::State& state)
    {
        CorrectionSolver solver;
        solver.setTargets (BuiltInProfile::data(), true);
        for (auto _ : state)
        {
            solver.buildInteractionMatrix (48000.0);
            benchmark::DoNotOptimize (solver.isMatrixValid());
        }
        // How many times over one build fits into the duration of a 512-sample block.
        state.counters["x_realtime_vs_512_block"] = benchmark::Counter ((double) state.iterations() * blockSeconds,
                                                                     benchmark::Counter::kIsRate);
    }

    void SolveForGains (benchmark::State& state)
    {
        CorrectionSolver solver;
        solver.setTargets (BuiltInProfile::data(), true);
        solver.buildInteractionMatrix (44100.0);
        float request[Bands::maxEntries] {}, gains[Bands::maxEntries] {};
        for (int i = 0; i < Bands::count; ++i)
            request[i] = (float) (i % 7) - 3.0f;
        for (auto _ : state)
        {
            solver.solveForGains (request, gains);
            benchmark::DoNotOptimize (gains[0]);
        }
    }
}

BENCHMARK (BuildInteractionMatrix)->Unit (benchmark::kMicrosecond);
BENCHMARK (SolveForGains)->Unit (benchmark::kNanosecond);
BENCHMARK_MAIN();
