// Real-time factor of the audio path: stereo 48 kHz in 512-sample blocks with
// a full correction: at AMOUNT 100; with the host's AMOUNT flicking between
// 40 and 100 every block; and with AMOUNT swept 0-100 and back every 2 s, as
// automation moves it (every block then redesigns all 56 filters a few times
// and glides their terms in between).
#include "unit/EngineTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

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

    enum class Motion
    {
        still,
        flicking,
        sweeping
    };

    void run (benchmark::State& state, Motion motion)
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
            if (motion == Motion::flicking)
                setAmount (p, (counter++ % 2 == 0) ? 40.0f : 100.0f);
            else if (motion == Motion::sweeping)
                setAmount (p, (float) (50.0 - 50.0 * std::cos (juce::MathConstants<double>::pi * (counter++) * blockSize / rate)));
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

    void ProcessBlockFullCorrection (benchmark::State& state) { run (state, Motion::still); }
    void ProcessBlockAmountMoving (benchmark::State& state) { run (state, Motion::flicking); }
    void ProcessBlockAmountSweeping (benchmark::State& state) { run (state, Motion::sweeping); }
}

BENCHMARK (ProcessBlockFullCorrection)->Unit (benchmark::kMicrosecond)->MinTime (1.0)->UseManualTime();
BENCHMARK (ProcessBlockAmountMoving)->Unit (benchmark::kMicrosecond)->MinTime (1.0)->UseManualTime();
BENCHMARK (ProcessBlockAmountSweeping)->Unit (benchmark::kMicrosecond)->MinTime (1.0)->UseManualTime();
BENCHMARK_MAIN();
