// The mid/side spectrum of 60 s of stereo audio from memory at 48 kHz
// (8192 points) with 1 to 4 worker threads: wall-clock time, and the
// real-time factor per thread.
#include "engine/analysis/MidSideSpectrum.h"

#include <benchmark/benchmark.h>

namespace
{
    void MidSideSpectrumSixtySeconds (benchmark::State& state)
    {
        constexpr double rate = 48000.0;
        const auto length = (int) (60.0 * rate);
        const auto threads = (int) state.range (0);
        juce::AudioBuffer<float> audio (2, length);
        // With a fixed seed the runs differ only in their thread count, not in their audio.
        juce::Random r (3);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                audio.setSample (ch, i, r.nextFloat() - 0.5f);

        std::atomic<float> progress { 0.0f };
        for (auto _ : state)
        {
            MidSideSpectrum::Result result;
            // 13 is the power of two of the transform: 2^13 = 8192 points. The callback only reads
            // the shared audio and writes the block it is given, so it keeps no state between
            // calls.
            MidSideSpectrum::measure (
                13, 2, length,
                [&audio] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
                    for (int ch = 0; ch < 2; ++ch)
                        block.copyFrom (ch, 0, audio, ch, (int) position, count);
                    return true;
                },
                [] { return false; }, progress, result, threads);
            benchmark::DoNotOptimize (result.midPower.data());
        }
        const auto seconds = (double) state.iterations() * 60.0;
        // Seconds of audio per second elapsed: 10 iterations in 5 s give 600 / 5 = 120, and with 4
        // threads 30 per thread.
        state.counters["x_realtime"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
        state.counters["x_realtime_per_thread"] = benchmark::Counter (seconds / threads, benchmark::Counter::kIsRate);
    }
}

// Wall-clock time is needed because the workers' CPU time is not counted for the calling thread.
BENCHMARK (MidSideSpectrumSixtySeconds)->DenseRange (1, 4)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (1.0);
BENCHMARK_MAIN();
