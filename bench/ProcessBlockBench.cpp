// Real-time factor of the audio path: stereo 48 kHz in 512-sample blocks with
// a full correction, at AMOUNT 100 and with AMOUNT moving every block (every
// block then redesigns all 56 filters and glides their coefficients through
// the block).
#include "unit/EngineTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    using EngineTestSupport::setAmount;

    void prepareWithCorrection (VellmoorAudioProcessor& p)
    {
        setAmount (p, 100.0f);
        p.prepareToPlay (rate, blockSize);
        float tone[VellmoorAudioProcessor::maxBands] {}, width[VellmoorAudioProcessor::maxBands] {};
        for (int i = 0; i < VellmoorAudioProcessor::numBands; ++i)
        {
            tone[i] = 9.0f - 18.0f * (float) i / 27.0f;
            width[i] = (i % 2 == 0) ? 6.0f : -6.0f;
        }
        EngineTestSupport::giveCorrection (p, tone, width);
    }

    // A few seconds of noise, cycled through block by block.
    juce::AudioBuffer<float> makeSource()
    {
        juce::AudioBuffer<float> source (2, blockSize * 64);
        juce::Random r (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < source.getNumSamples(); ++i)
                source.setSample (ch, i, 0.25f * (2.0f * r.nextFloat() - 1.0f));
        return source;
    }

    void run (benchmark::State& state, bool moveAmount)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        VellmoorAudioProcessor p;
        prepareWithCorrection (p);
        const auto source = makeSource();
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        int position = 0;
        int counter = 0;
        double processSeconds = 0.0;
        // Only processBlock is timed: the parameter change stands for the
        // host's, made on another thread, and pausing the benchmark's own
        // timer costs two system calls a block.
        for (auto _ : state)
        {
            if (moveAmount)
                // Stepping the raw value makes the smoother move in every block.
                setAmount (p, (counter++ % 2 == 0) ? 40.0f : 100.0f);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, source, ch, position, blockSize);
            position = (position + blockSize) % source.getNumSamples();
            const auto start = std::chrono::steady_clock::now();
            p.processBlock (block, midi);
            const auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (block.getReadPointer (0));
            const auto taken = std::chrono::duration<double> (end - start).count();
            state.SetIterationTime (taken);
            processSeconds += taken;
        }

        const auto seconds = (double) state.iterations() * blockSize / rate;
        state.counters["x_realtime"] = processSeconds > 0.0 ? seconds / processSeconds : 0.0;
    }

    void ProcessBlockFullCorrection (benchmark::State& state) { run (state, false); }
    void ProcessBlockAmountMoving (benchmark::State& state) { run (state, true); }
}

BENCHMARK (ProcessBlockFullCorrection)->Unit (benchmark::kMicrosecond)->MinTime (1.0)->UseManualTime();
BENCHMARK (ProcessBlockAmountMoving)->Unit (benchmark::kMicrosecond)->MinTime (1.0)->UseManualTime();
BENCHMARK_MAIN();
