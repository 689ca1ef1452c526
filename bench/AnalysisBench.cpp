// Real-time factor of the band analysis: 60 s of stereo audio read from
// memory at 44.1 and 48 kHz (order-13 transform) and at 96 kHz (order 14).
// Wall-clock time: the transforms run on several threads.
#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double seconds = 60.0;

    void AnalyseSixtySecondsStereo (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const auto rate = (double) state.range (0);
        const auto length = (int) (seconds * rate);

        // Noise with a different level on each side, so mid and side both carry content.
        juce::AudioBuffer<float> audio (2, length);
        juce::Random r (7);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                audio.setSample (ch, i, (ch == 0 ? 0.3f : 0.2f) * (2.0f * r.nextFloat() - 1.0f));

        VellmoorAudioProcessor p;
        for (auto _ : state)
        {
            p.analyseSource (2, length, rate, [&audio] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, 0, audio, ch, (int) position, count);
                return true;
            });
            benchmark::DoNotOptimize (p.analysisProgress.load());
        }

        state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * seconds,
                                                           benchmark::Counter::kIsRate);
    }
}

BENCHMARK (AnalyseSixtySecondsStereo)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond)->MinTime (2.0)->UseRealTime();
BENCHMARK_MAIN();
