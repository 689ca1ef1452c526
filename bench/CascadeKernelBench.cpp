// Real-time factor of each cascade kernel alone on the plug-in's workload:
// 28 peak sections on left and right, then 28 on the side signal, 48 kHz,
// blocks of 512. "moving" glides every section from one design to another
// through each block, as the audio path does while AMOUNT turns; the
// "tone" and "side" figures time one of the two passes alone, "one pass"
// both through the kernel's single pass over tone and side (with the mid and
// side conversions), where it has one.
#include "engine/kernels/CascadeKernel.h"

#include <juce_dsp/juce_dsp.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int sections = 28;

    void load (cascade::Coefficients& co, int seed)
    {
        juce::Random r (seed);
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

    // The per-sample slope from `from` to `to` over a block.
    void slopeOf (const cascade::Coefficients& from, const cascade::Coefficients& to, cascade::Coefficients& slope)
    {
        const float* f[] = { from.b0, from.b1, from.b2, from.a1, from.a2 };
        const float* t[] = { to.b0, to.b1, to.b2, to.a1, to.a2 };
        float* s[] = { slope.b0, slope.b1, slope.b2, slope.a1, slope.a2 };
        for (int c = 0; c < 5; ++c)
            for (int k = 0; k < cascade::paddedSections; ++k)
                s[c][k] = k < sections ? (t[c][k] - f[c][k]) / (float) blockSize : 0.0f;
    }

    enum Pass { both, tone, side, onePass };

    void CascadeKernel (benchmark::State& state)
    {
        const auto& kernel = cascade::availableKernels()[(size_t) state.range (0)];
        const bool moving = state.range (1) != 0;
        const auto pass = (Pass) state.range (2);
        if (pass == onePass && kernel.toneAndSide == nullptr)
        {
            state.SkipWithError ("no single pass");
            return;
        }
        state.SetLabel (std::string (kernel.name) + (moving ? " moving" : " still")
                        + (pass == tone ? " tone" : pass == side ? " side" : pass == onePass ? " one pass" : ""));
        cascade::Coefficients tone0, tone1, width0, width1, toneSlope, widthSlope;
        load (tone0, 5);
        load (tone1, 6);
        load (width0, 7);
        load (width1, 8);
        slopeOf (tone0, tone1, toneSlope);
        slopeOf (width0, width1, widthSlope);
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
            float* mono[] = { s.data() };
            cascade::State* monoState[] = { &widthState };
            if (pass == onePass)
            {
                cascade::State* sideState = &widthState;
                kernel.toneAndSide (tone0, moving ? &toneSlope : nullptr, stereoState, width0,
                                    moving ? &widthSlope : nullptr, sideState, l.data(), r.data(), blockSize, sections);
            }
            if (pass == tone || pass == both)
            {
                if (moving)
                    kernel.ramp (tone0, toneSlope, stereoState, stereo, 2, blockSize, sections);
                else
                    kernel.run (tone0, stereoState, stereo, 2, blockSize, sections);
            }
            if (pass == side || pass == both)
            {
                if (moving)
                    kernel.ramp (width0, widthSlope, monoState, mono, 1, blockSize, sections);
                else
                    kernel.run (width0, monoState, mono, 1, blockSize, sections);
            }
            benchmark::DoNotOptimize (l.data());
            benchmark::DoNotOptimize (s.data());
        }
        const auto seconds = (double) state.iterations() * blockSize / rate;
        state.counters["x_realtime"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
    }

    void registerKernels()
    {
        for (int moving = 0; moving < 2; ++moving)
            for (int pass : { both, tone, side, onePass })
                for (size_t i = 0; i < cascade::availableKernels().size(); ++i)
                    benchmark::RegisterBenchmark ("CascadeKernel", CascadeKernel)
                        ->Args ({ (int) i, moving, pass })
                        ->Unit (benchmark::kMicrosecond)
                        ->MinTime (0.5);
    }
}

int main (int argc, char** argv)
{
    registerKernels();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
