#include "engine/PeakCascade.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

// Our band loops must compute what chains of JUCE's IIR filters compute:
// the tone bank as ProcessorDuplicator-style per-channel filters run block-wise
// band after band, the width bank sample by sample through mono filters with
// the state flushed at the end of each block. Every kernel does JUCE's
// arithmetic in JUCE's order, so each matches to 1e-6 of the peak (the
// tolerance leaves room for a compiler's freedom in rounding; how close the
// kernels come to exact arithmetic is checked in CascadeKernelTests).
namespace
{
    constexpr int sections = 28;
    using Coeffs = juce::dsp::IIR::Coefficients<float>;

    struct Design
    {
        std::array<Coeffs::Ptr, sections> coeffs;

        void randomise (juce::Random& r, double sampleRate)
        {
            for (int k = 0; k < sections; ++k)
            {
                const auto hz = 25.0f * std::pow (2.0f, (float) k / 3.0f);
                const auto db = r.nextFloat() * 24.0f - 12.0f;
                if (coeffs[(size_t) k] == nullptr)
                    coeffs[(size_t) k] = new Coeffs (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
                *coeffs[(size_t) k] = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (
                    sampleRate, hz, 4.3173f, juce::Decibels::decibelsToGain (db));
            }
        }

        void load (PeakCascade& cascade) const
        {
            for (int k = 0; k < sections; ++k)
                cascade.setSection (k, coeffs[(size_t) k]->getRawCoefficients());
        }
    };

    float maxAbs (const std::vector<float>& v)
    {
        float m = 0.0f;
        for (auto x : v)
            m = juce::jmax (m, std::abs (x));
        return m;
    }
}

namespace
{
float worstDifferenceFromJuce (cascade::KernelInfo kernel)
{
    constexpr double rate = 48000.0;
    juce::Random r (7);
    Design design;
    design.randomise (r, rate);

    // Reference: two channels of JUCE filters for the tone bank, one for the side.
    std::array<std::array<juce::dsp::IIR::Filter<float>, sections>, 2> tone;
    std::array<juce::dsp::IIR::Filter<float>, sections> side;
    for (int k = 0; k < sections; ++k)
    {
        for (auto& channel : tone)
        {
            channel[(size_t) k].coefficients = design.coeffs[(size_t) k];
            channel[(size_t) k].reset();
        }
        side[(size_t) k].coefficients = design.coeffs[(size_t) k];
        side[(size_t) k].reset();
    }

    PeakCascade stereo, mono;
    stereo.useKernel (kernel);
    mono.useKernel (kernel);
    design.load (stereo);
    design.load (mono);

    // Odd sizes exercise the ramp-in and ramp-out of the band wavefront.
    const int blockSizes[] = { 512, 1, 3, 5, 1000, 2, 4096, 7, 333 };
    float worst = 0.0f;
    int blockIndex = 0;
    for (const int n : blockSizes)
    {
        if (blockIndex++ == 4)
        {
            design.randomise (r, rate); // coefficients change between blocks, state stays
            design.load (stereo);
            design.load (mono);
        }

        std::vector<float> l ((size_t) n), rr ((size_t) n), s ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            l[(size_t) i] = r.nextFloat() * 2.0f - 1.0f;
            rr[(size_t) i] = r.nextFloat() * 2.0f - 1.0f;
            s[(size_t) i] = r.nextFloat() * 2.0f - 1.0f;
        }
        auto refL = l, refR = rr, refS = s;

        for (int k = 0; k < sections; ++k)
        {
            float* chans[] = { refL.data(), refR.data() };
            for (int c = 0; c < 2; ++c)
            {
                juce::dsp::AudioBlock<float> block (chans + c, 1, (size_t) n);
                tone[(size_t) c][(size_t) k].process (juce::dsp::ProcessContextReplacing<float> (block));
            }
        }
        for (auto& x : refS)
            for (auto& f : side)
                x = f.processSample (x);
        for (auto& f : side)
            f.snapToZero();

        stereo.processStereo (l.data(), rr.data(), n, sections);
        mono.processMono (s.data(), n, sections);

        const auto scale = juce::jmax (1.0f, maxAbs (refL), maxAbs (refR), maxAbs (refS));
        for (int i = 0; i < n; ++i)
        {
            worst = juce::jmax (worst, std::abs (l[(size_t) i] - refL[(size_t) i]) / scale);
            worst = juce::jmax (worst, std::abs (rr[(size_t) i] - refR[(size_t) i]) / scale);
            worst = juce::jmax (worst, std::abs (s[(size_t) i] - refS[(size_t) i]) / scale);
        }
    }

    return worst;
}
}

TEST (PeakCascade, MatchesJuceFiltersAcrossBlocksAndCoefficientChanges)
{
    for (const auto& kernel : cascade::availableKernels())
    {
        SCOPED_TRACE (kernel.name);
        EXPECT_LE (worstDifferenceFromJuce (kernel), 1.0e-6f);
    }
}

TEST (PeakCascade, ResetClearsTheStateButKeepsCoefficients)
{
    juce::Random r (3);
    Design design;
    design.randomise (r, 44100.0);
    PeakCascade cascade;
    design.load (cascade);

    std::vector<float> first (256), again (256);
    first[0] = 1.0f;
    cascade.processMono (first.data(), 256, sections);
    std::vector<float> tail (256, 0.0f);
    cascade.processMono (tail.data(), 256, sections);
    EXPECT_GT (maxAbs (tail), 0.0f); // the ringing continues into the next block

    cascade.reset();
    again[0] = 1.0f;
    cascade.processMono (again.data(), 256, sections);
    EXPECT_EQ (again, first);
}

TEST (PeakCascade, DecayedTailsBecomeExactZeros)
{
    juce::Random r (11);
    Design design;
    design.randomise (r, 48000.0);
    PeakCascade cascade;
    design.load (cascade);

    std::vector<float> block (4096, 0.0f);
    block[0] = 1.0e-3f;
    cascade.processMono (block.data(), 4096, sections);
    for (int i = 0; i < 400; ++i)
    {
        std::fill (block.begin(), block.end(), 0.0f);
        cascade.processMono (block.data(), 4096, sections);
    }
    EXPECT_EQ (maxAbs (block), 0.0f);
}
