// Cost of saving and restoring the plug-in state with a full correction and
// source, as a host does when it saves a project or switches presets.
#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    // A processor holding a correction and a source, as after an analysis.
    void giveSource (VellmoorAudioProcessor& p)
    {
        for (int i = 0; i < VellmoorAudioProcessor::numBands; ++i)
        {
            p.toneRequest[i] = 0.37f * (float) i - 5.0f;
            p.widthRequest[i] = (i % 3 == 0) ? 4.0f : -2.5f;
            p.sourceDb[i] = -0.2f * (float) i;
            p.sourceWidth[i] = 0.3f;
            p.bandValid[i] = true;
        }
        p.hasSource = true;
        p.correctionActive = true;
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
            benchmark::DoNotOptimize (p.toneGain[0]);
        }
    }
}

BENCHMARK (SaveState)->Unit (benchmark::kMicrosecond);
BENCHMARK (RestoreState)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
