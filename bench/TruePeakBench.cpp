// The true-peak stage alone: the midpoint pass of one channel's block of 512
// on each instruction set, and the clip's measurement of a stereo block at
// the threshold the level match gives it on steady material.
#include "engine/TruePeakClip.h"

#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <juce_core/juce_core.h>

#include <vector>

namespace
{
    constexpr int blockSize = 512;

    std::vector<float> noise (int length, int seed)
    {
        juce::Random r (seed);
        std::vector<float> x ((size_t) length);
        for (auto& v : x)
            v = 0.25f * (2.0f * r.nextFloat() - 1.0f);
        return x;
    }

    void Midpoints (benchmark::State& state)
    {
        const auto targets = hwy::SupportedAndGeneratedTargets();
        const auto target = targets[(size_t) state.range (0)];
        hwy::SetSupportedTargetsForTest (target);
        state.SetLabel (hwy::TargetName (target));
        const auto x = noise (blockSize + 64, 3);
        std::vector<float> mids (blockSize + 2), levels (blockSize + 2), peaks (blockSize + 2);
        for (auto _ : state)
        {
            blockmath::midpoints (x.data() + 30, blockSize + 2, TruePeakClip::midpointTaps, mids.data(), levels.data(),
                                  peaks.data());
            benchmark::DoNotOptimize (mids.data());
        }
        hwy::SetSupportedTargetsForTest (0);
        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    void Measure (benchmark::State& state)
    {
        const auto threshold = (float) state.range (0) / 100.0f;
        TruePeakClip clip;
        clip.prepare (48000.0, blockSize);
        auto left = noise (blockSize * 64, 1), right = noise (blockSize * 64, 2);
        int position = 0;
        for (auto _ : state)
        {
            float* channels[] { left.data() + position, right.data() + position };
            benchmark::DoNotOptimize (clip.measure (channels, 2, blockSize, threshold));
            clip.applyLevelOnly (channels, 2, blockSize, 1.0f, 0.0f);
            position = (position + blockSize) % (blockSize * 63);
        }
    }
}

BENCHMARK (Midpoints)->DenseRange (0, (int) hwy::SupportedAndGeneratedTargets().size() - 1);
// Thresholds in hundredths: 0 measures every point; 30 is near this noise's peaks.
BENCHMARK (Measure)->Arg (0)->Arg (30);
BENCHMARK_MAIN();
