// Cost of saving and restoring the plug-in state with a full correction and
// source, as a host does when it saves a project or switches presets.
#include "unit/EngineTestSupport.h"

#include <benchmark/benchmark.h>

namespace
{
    // A processor holding a correction and a source, as after an analysis.
    void giveSource (VellmoorAudioProcessor& p)
    {
        float tone[VellmoorAudioProcessor::maxBands] {}, width[VellmoorAudioProcessor::maxBands] {};
        SourceBands source;
        for (int i = 0; i < VellmoorAudioProcessor::numBands; ++i)
        {
            tone[i] = 0.37f * (float) i - 5.0f;
            width[i] = (i % 3 == 0) ? 4.0f : -2.5f;
            source.db[(size_t) i] = -0.2f * (float) i;
            source.width[(size_t) i] = 0.3f;
            source.valid[i] = true;
        }
        EngineTestSupport::giveSource (p, source);
        EngineTestSupport::giveCorrection (p, tone, width);
    }

    void SaveState (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        VellmoorAudioProcessor p;
        giveSource (p);
        juce::MemoryBlock block;
        for (auto _ : state)
        {
            block.reset();
            p.getStateInformation (block);
            benchmark::DoNotOptimize (block.getData());
        }
        state.counters["bytes"] = (double) block.getSize();
    }

    void RestoreState (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        VellmoorAudioProcessor source;
        giveSource (source);
        juce::MemoryBlock block;
        source.getStateInformation (block);

        VellmoorAudioProcessor p;
        for (auto _ : state)
        {
            p.setStateInformation (block.getData(), (int) block.getSize());
            benchmark::DoNotOptimize (p.sourceState.load());
        }
    }
}

BENCHMARK (SaveState)->Unit (benchmark::kMicrosecond);
BENCHMARK (RestoreState)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
