// Real-time factor of each cascade kernel alone on the plug-in's workload:
// 28 peak sections on left and right, then 28 on the side signal, 48 kHz,
// blocks of 512.
#include "engine/kernels/CascadeKernel.h"

#include <juce_dsp/juce_dsp.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int sections = 28;

    void load (cascade::Coefficients& co)
    {
        juce::Random r (5);
        for (int k = 0; k < sections; ++k)
        {
            const auto hz = 25.0f * std::pow (2.0f, (float) k / 3.0f);
            juce::dsp::IIR::Coefficients<float> c (juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (
                rate, hz, 4.3173f, juce::Decibels::decibelsToGain (r.nextFloat() * 24.0f - 12.0f)));
            const auto* raw = c.getRawCoefficients();
            co.b0[k] = raw[0];
            co.b1[k] = raw[1];
            co.b2[k] = raw[2];
            co.a1[k] = raw[3];
            co.a2[k] = raw[4];
        }
    }

    void CascadeKernel (benchmark::State& state)
    {
        const auto& kernel = cascade::availableKernels()[(size_t) state.range (0)];
        state.SetLabel (kernel.name);
        cascade::Coefficients tone, width;
        load (tone);
        load (width);
        cascade::State toneState[2], widthState;

        // Fresh noise in every block (copied in: generating it would cost more than filtering).
        std::vector<float> source (blockSize * 3 * 64);
        juce::Random noise (1);
        for (auto& x : source)
            x = noise.nextFloat() - 0.5f;

        std::vector<float> l (blockSize), r (blockSize), s (blockSize);
        size_t position = 0;
        for (auto _ : state)
        {
            std::copy_n (source.begin() + (long) position, blockSize, l.begin());
            std::copy_n (source.begin() + (long) position + blockSize, blockSize, r.begin());
            std::copy_n (source.begin() + (long) position + 2 * blockSize, blockSize, s.begin());
            position = (position + 3 * blockSize) % source.size();
            float* stereo[] = { l.data(), r.data() };
            cascade::State* stereoState[] = { &toneState[0], &toneState[1] };
            kernel.run (tone, stereoState, stereo, 2, blockSize, sections);
            float* mono[] = { s.data() };
            cascade::State* monoState[] = { &widthState };
            kernel.run (width, monoState, mono, 1, blockSize, sections);
            benchmark::DoNotOptimize (l.data());
            benchmark::DoNotOptimize (s.data());
        }
        const auto seconds = (double) state.iterations() * blockSize / rate;
        state.counters["x_realtime"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
    }

    void registerKernels()
    {
        for (size_t i = 0; i < cascade::availableKernels().size(); ++i)
            benchmark::RegisterBenchmark ("CascadeKernel", CascadeKernel)->Arg ((int) i)->Unit (benchmark::kMicrosecond)->MinTime (0.5);
    }
}

int main (int argc, char** argv)
{
    registerKernels();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
