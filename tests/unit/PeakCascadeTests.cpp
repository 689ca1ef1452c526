#include "engine/PeakCascade.h"
#include "PeakFormReference.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

// Our band loops must compute what chains of JUCE's IIR filters compute:
// the tone bank as ProcessorDuplicator-style per-channel filters run block-wise
// band after band, the width bank sample by sample through mono filters with
// the state flushed at the end of each block. The kernels run peaks as
// state-variable filters of the same response, where JUCE's filters are in
// the transposed direct form, whose float recursion at the low, narrow peaks
// is about 1e-3 of the peak off exact arithmetic: with the coefficients held,
// ours stay within 2e-3 of the peak of JUCE's samples. When the coefficients
// change under a running state, the two forms' transients differ, so there
// each is measured against its own form in double precision: ours must stay
// at least as close to it as JUCE's filters to theirs.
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
// The chain with the same float coefficients in double precision, in the
// transposed direct form or (peakForm) as the kernels run peaks.
struct ExactChain
{
    std::array<double, sections> s1 {}, s2 {};
    bool peakForm = false;

    double run (const Design& design, double x)
    {
        for (size_t k = 0; k < (size_t) sections; ++k)
        {
            const auto* c = design.coeffs[k]->getRawCoefficients();
            if (peakForm)
            {
                x = PeakFormReference::run (PeakFormReference::termsOf (c[0], c[2], c[3], c[4]), x, s1[k], s2[k]);
                continue;
            }
            const auto y = c[0] * x + s1[k];
            s1[k] = c[1] * x - c[3] * y + s2[k];
            s2[k] = c[2] * x - c[4] * y;
            x = y;
        }
        return x;
    }
};

struct Errors
{
    float fromJuce = 0.0f;  // largest |ours - JUCE's| while the coefficients are held, relative to the block's peak
    float ours = 0.0f;      // largest |ours - exact in our form|, relative
    float juces = 0.0f;     // largest |JUCE's - exact in JUCE's form|, relative
};

Errors worstDifferenceFromJuce (cascade::KernelInfo kernel)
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

    ExactChain exact[3], exactPeaks[3];
    for (auto& chain : exactPeaks)
        chain.peakForm = true;
    bool changed = false;

    // Odd sizes exercise the ramp-in and ramp-out of the band wavefront.
    const int blockSizes[] = { 512, 1, 3, 5, 1000, 2, 4096, 7, 333 };
    Errors worst;
    int blockIndex = 0;
    for (const int n : blockSizes)
    {
        if (blockIndex++ == 4)
        {
            design.randomise (r, rate); // coefficients change between blocks, state stays
            changed = true;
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
        std::vector<double> exactOut[3] = { { l.begin(), l.end() }, { rr.begin(), rr.end() }, { s.begin(), s.end() } };
        auto exactPeaksOut = exactOut;
        for (int c = 0; c < 3; ++c)
        {
            for (auto& x : exactOut[c])
                x = exact[c].run (design, x);
            for (auto& x : exactPeaksOut[c])
                x = exactPeaks[c].run (design, x);
        }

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
        const std::vector<float>* ours[] = { &l, &rr, &s };
        const std::vector<float>* juces[] = { &refL, &refR, &refS };
        for (int c = 0; c < 3; ++c)
            for (size_t i = 0; i < (size_t) n; ++i)
            {
                const auto mine = (*ours[c])[i], theirs = (*juces[c])[i];
                if (! changed)
                    worst.fromJuce = juce::jmax (worst.fromJuce, std::abs (mine - theirs) / scale);
                worst.ours = juce::jmax (worst.ours, (float) (std::abs (mine - exactPeaksOut[c][i]) / scale));
                worst.juces = juce::jmax (worst.juces, (float) (std::abs (theirs - exactOut[c][i]) / scale));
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
        const auto errors = worstDifferenceFromJuce (kernel);
        EXPECT_LE (errors.fromJuce, 2.0e-3f);
        EXPECT_LE (errors.ours, 1.1f * errors.juces) << "JUCE's filters are " << errors.juces << " off exact";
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

// At 0 dB every band is flat to the bit, in every kernel and at every rate,
// held or gliding there: AMOUNT 0 leaves the audio as it came (JUCE's design
// at 0 dB can miss b0 = 1 by a unit of rounding, which must not leave a
// band-pass of it behind).
TEST (PeakCascade, ZeroDecibelsIsFlatToTheBit)
{
    for (const auto& kernel : cascade::availableKernels())
        for (const auto rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        {
            SCOPED_TRACE (std::string (kernel.name) + " at " + std::to_string ((int) rate));
            float hz[sections], flat[sections], boost[sections];
            for (int k = 0; k < sections; ++k)
            {
                hz[k] = juce::jmin ((float) (0.45 * rate), 25.0f * std::pow (2.0f, (float) k / 3.0f));
                flat[k] = 1.0f;
                boost[k] = 4.0f;
            }
            PeakCascade stereo, mono;
            for (auto* c : { &stereo, &mono })
            {
                c->useKernel (kernel);
                c->setPeaks (sections, rate, hz, 4.318f, boost);
                c->rampPeaks (sections, rate, hz, 4.318f, flat, 512); // gliding to 0 dB, then held there
            }
            juce::Random r (19);
            for (int block = 0; block < 4; ++block)
            {
                std::vector<float> l (512), rr (512), s (512);
                for (auto* v : { &l, &rr, &s })
                    for (auto& x : *v)
                        x = r.nextFloat() * 2.0f - 1.0f;
                const auto inL = l, inR = rr, inS = s;
                stereo.processStereo (l.data(), rr.data(), 512, sections);
                mono.processMono (s.data(), 512, sections);
                if (block == 0)
                    continue; // the glide
                EXPECT_EQ (l, inL);
                EXPECT_EQ (rr, inR);
                EXPECT_EQ (s, inS);
            }
        }
}
