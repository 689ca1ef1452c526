#include "engine/kernels/CascadeKernel.h"
#include "engine/kernels/BlockMath.h"
#include "PeakFormReference.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Every cascade kernel this CPU runs against a double-precision cascade of
// the same form with the same float coefficients, on noise, sweeps, steps and
// silence tails, in blocks of awkward sizes with the coefficients changing
// between blocks: peaks (b1 equal to a1) as state-variable filters, sections
// of any other shape in the transposed direct form, whose float recursion
// sets the stated tolerance of 5e-3 of the signal's peak (-46 dB; a high-Q
// peak at 25 Hz alone in that form is about 1e-3 off exact arithmetic). The
// vector kernels do the scalar kernel's operations in its order, unfused, so
// beyond the tolerance they give its samples to the bit. Held still, the
// peaks' form has the direct form's response (the float coefficients' in
// double precision).
namespace
{
    constexpr float tolerance = 5.0e-3f;

    struct Section
    {
        float b0, b1, b2, a1, a2;
    };

    // Peaks as the plug-in designs them: a third of an octave apart from
    // 25 Hz, Q 4.3, gains within +-12 dB.
    std::vector<Section> peakDesign (juce::Random& r, double rate, int count)
    {
        std::vector<Section> design;
        for (int k = 0; k < count; ++k)
        {
            const auto hz = juce::jmin ((float) (0.45 * rate), 25.0f * std::pow (2.0f, (float) k / 3.0f));
            const auto db = r.nextFloat() * 24.0f - 12.0f;
            juce::dsp::IIR::Coefficients<float> c (juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (
                rate, hz, 4.3173f, juce::Decibels::decibelsToGain (db)));
            const auto* raw = c.getRawCoefficients();
            design.push_back ({ raw[0], raw[1], raw[2], raw[3], raw[4] });
        }
        return design;
    }

    void load (cascade::Coefficients& co, const std::vector<Section>& design)
    {
        for (size_t k = 0; k < design.size(); ++k)
        {
            co.b0[k] = design[k].b0;
            co.b1[k] = design[k].b1;
            co.b2[k] = design[k].b2;
            co.a1[k] = design[k].a1;
            co.a2[k] = design[k].a2;
        }
    }

    // The per-sample slope that takes each coefficient from `start` to `end`
    // over a block of numSamples.
    void slopeBetween (const cascade::Coefficients& start, const cascade::Coefficients& end, int numSections,
                       int numSamples, cascade::Coefficients& slope)
    {
        for (int k = 0; k < numSections; ++k)
        {
            slope.b0[k] = (end.b0[k] - start.b0[k]) / (float) numSamples;
            slope.b1[k] = (end.b1[k] - start.b1[k]) / (float) numSamples;
            slope.b2[k] = (end.b2[k] - start.b2[k]) / (float) numSamples;
            slope.a1[k] = (end.a1[k] - start.a1[k]) / (float) numSamples;
            slope.a2[k] = (end.a2[k] - start.a2[k]) / (float) numSamples;
        }
    }

    // The same chain in double precision, state carried across calls.
    struct Reference
    {
        explicit Reference (const std::vector<Section>& d) : design (d), s1 (d.size(), 0.0), s2 (d.size(), 0.0) {}

        // directForm: every section in the transposed direct form, as
        // juce::dsp::IIR::Filter; otherwise peak-shaped ones as the kernels
        // run them.
        std::vector<double> run (const std::vector<float>& in, bool directForm = false)
        {
            std::vector<double> out (in.begin(), in.end());
            for (auto& x : out)
                for (size_t k = 0; k < design.size(); ++k)
                {
                    const auto& c = design[k];
                    if (c.b1 == c.a1 && ! directForm)
                    {
                        x = PeakFormReference::run (PeakFormReference::termsOf (c.b0, c.b2, c.a1, c.a2), x, s1[k], s2[k]);
                        continue;
                    }
                    const auto y = c.b0 * x + s1[k];
                    s1[k] = c.b1 * x - c.a1 * y + s2[k];
                    s2[k] = c.b2 * x - c.a2 * y;
                    x = y;
                }
            return out;
        }

        std::vector<Section> design;
        std::vector<double> s1, s2;
    };

    enum class Signal { noise, sweep, steps, silenceTail };

    std::vector<float> makeSignal (Signal kind, int length, double rate, juce::Random& r)
    {
        std::vector<float> x ((size_t) length, 0.0f);
        for (int i = 0; i < length; ++i)
        {
            const auto t = (double) i / rate;
            switch (kind)
            {
                case Signal::noise: x[(size_t) i] = 0.5f * (2.0f * r.nextFloat() - 1.0f); break;
                case Signal::sweep:
                {
                    // 20 Hz to 20 kHz, exponentially, over the signal.
                    const auto seconds = (double) length / rate;
                    const auto k = std::log (1000.0) / seconds;
                    x[(size_t) i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 20.0
                                                             * (std::exp (k * t) - 1.0) / k));
                    break;
                }
                case Signal::steps: x[(size_t) i] = ((i / 3000) % 2 == 0) ? 0.7f : -0.4f; break;
                case Signal::silenceTail: x[(size_t) i] = i < 2000 ? 0.5f * (2.0f * r.nextFloat() - 1.0f) : 0.0f; break;
            }
        }
        return x;
    }

    struct Outcome
    {
        float worst = 0.0f;  // largest error relative to the reference's peak
        bool tailSilent = true;
        std::vector<float> output; // every channel's samples, block after block
    };

    // b1 a hair away from a1 (one step of float): the kernels then take the
    // general form of the recursion for what is still the same filter.
    void unshape (std::vector<Section>& design)
    {
        for (auto& section : design)
            section.b1 = std::nextafter (section.b1, 0.0f);
    }

    enum class Shape { peak, general };

    // Runs a kernel over two channels (stereo call) and a third (mono call),
    // in blocks of awkward sizes, with the coefficients changing halfway.
    Outcome measure (cascade::KernelInfo kernel, Signal kind, int sections, double rate, Shape shape)
    {
        juce::Random r (17);
        auto first = peakDesign (r, rate, sections);
        auto second = peakDesign (r, rate, sections);
        if (shape == Shape::general)
        {
            unshape (first);
            unshape (second);
        }

        const int blockSizes[] = { 512, 1, 3, 31, 27, 28, 26, 32, 33, 1000, 2, 4096, 7, 333, 64, 5000 };
        int total = 0;
        for (auto n : blockSizes)
            total += n;

        std::vector<float> input[3];
        for (auto& in : input)
            in = makeSignal (kind, total, rate, r);

        cascade::Coefficients co;
        load (co, first);
        cascade::State state[3];
        std::vector<Reference> reference { Reference (first), Reference (first), Reference (first) };

        Outcome outcome;
        double peak = 1.0e-9, worstError = 0.0;
        int position = 0, blockIndex = 0;
        for (auto n : blockSizes)
        {
            if (blockIndex++ == 7)
            {
                load (co, second);
                for (auto& ref : reference)
                    ref.design = second;
            }

            std::vector<float> block[3];
            for (int c = 0; c < 3; ++c)
                block[c].assign (input[c].begin() + position, input[c].begin() + position + n);

            std::vector<double> expected[3];
            for (int c = 0; c < 3; ++c)
                expected[c] = reference[(size_t) c].run (block[c]);

            float* stereo[] = { block[0].data(), block[1].data() };
            cascade::State* stereoState[] = { &state[0], &state[1] };
            kernel.run (co, stereoState, stereo, 2, n, sections);
            float* mono[] = { block[2].data() };
            cascade::State* monoState[] = { &state[2] };
            kernel.run (co, monoState, mono, 1, n, sections);

            for (int c = 0; c < 3; ++c)
                outcome.output.insert (outcome.output.end(), block[c].begin(), block[c].end());
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < n; ++i)
                {
                    peak = std::max (peak, std::abs (expected[c][(size_t) i]));
                    worstError = std::max (worstError, std::abs ((double) block[c][(size_t) i] - expected[c][(size_t) i]));
                }
            position += n;
        }
        outcome.worst = (float) (worstError / peak);

        if (kind == Signal::silenceTail)
        {
            // Long after the signal, the snapped state leaves exact zeros.
            std::vector<float> silence (48000, 0.0f);
            for (int b = 0; b < 40; ++b)
            {
                std::fill (silence.begin(), silence.end(), 0.0f);
                float* ch[] = { silence.data() };
                cascade::State* st[] = { &state[2] };
                kernel.run (co, st, ch, 1, (int) silence.size(), sections);
            }
            for (auto x : silence)
                outcome.tailSilent = outcome.tailSilent && x == 0.0f;
        }
        return outcome;
    }
}

TEST (CascadeKernel, TheScalarKernelIsAlwaysThereAndLast)
{
    const auto& kernels = cascade::availableKernels();
    ASSERT_FALSE (kernels.empty());
    EXPECT_STREQ (kernels.back().name, "scalar");
    EXPECT_EQ (cascade::bestKernel().run, kernels.front().run);
}

TEST (CascadeKernel, EveryKernelMatchesTheDoubleReference)
{
    struct Case
    {
        Signal signal;
        int sections;
        double rate;
        Shape shape = Shape::peak;
    };
    const Case cases[] = {
        { Signal::noise, 28, 48000.0 },  { Signal::sweep, 28, 44100.0 },       { Signal::steps, 28, 48000.0 },
        { Signal::silenceTail, 28, 48000.0 }, { Signal::noise, 1, 48000.0 },   { Signal::noise, 5, 96000.0 },
        { Signal::sweep, 40, 48000.0 },  { Signal::noise, 17, 44100.0 },       { Signal::noise, 25, 48000.0 },
        { Signal::noise, 28, 48000.0, Shape::general }, { Signal::sweep, 28, 44100.0, Shape::general },
        { Signal::silenceTail, 40, 48000.0, Shape::general },
    };

    for (const auto& c : cases)
    {
        const auto scalar = measure (cascade::scalarKernel(), c.signal, c.sections, c.rate, c.shape);
        for (const auto& kernel : cascade::availableKernels())
        {
            SCOPED_TRACE (std::string (kernel.name) + ", signal " + std::to_string ((int) c.signal) + ", "
                          + std::to_string (c.sections) + " sections at " + std::to_string ((int) c.rate)
                          + (c.shape == Shape::general ? ", general shape" : ""));
            const auto outcome = measure (kernel, c.signal, c.sections, c.rate, c.shape);
            EXPECT_LE (outcome.worst, tolerance);
            EXPECT_TRUE (outcome.tailSilent);
            EXPECT_TRUE (outcome.output == scalar.output);
        }
    }
}

// Held still, a chain of peaks has the response of its float coefficients
// (their poles and their band-pass part, K (1 - z^-2) / A(z) with
// K = b0 - 1 = a2 - b2), measured against the transposed direct form in
// double precision at every rate. The one thing left out is the float
// rounding that keeps b0 - 1 and a2 - b2 from being equal: over the small
// 1 + a1 + a2 of a low peak at a high rate it moved the float design's DC
// gain by several percent, where the peak has exactly 1.
TEST (CascadeKernel, HeldPeaksHaveTheirFloatCoefficientsResponse)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto kind : { Signal::noise, Signal::sweep, Signal::steps })
        {
            SCOPED_TRACE (std::to_string ((int) rate) + " Hz, signal " + std::to_string ((int) kind));
            juce::Random r (5);
            const auto design = peakDesign (r, rate, 28);
            cascade::Coefficients co;
            load (co, design);
            auto x = makeSignal (kind, (int) rate, rate, r);

            std::vector<double> expected (x.begin(), x.end());
            std::vector<double> s1 (design.size(), 0.0), s2 (design.size(), 0.0);
            for (auto& v : expected)
                for (size_t k = 0; k < design.size(); ++k)
                {
                    const auto& c = design[k];
                    const auto bandPass = 0.5 * (((double) c.b0 - 1.0) + ((double) c.a2 - (double) c.b2));
                    const auto y = (1.0 + bandPass) * v + s1[k];
                    s1[k] = (double) c.a1 * (v - y) + s2[k];
                    s2[k] = ((double) c.a2 - bandPass) * v - (double) c.a2 * y;
                    v = y;
                }

            cascade::State state;
            cascade::State* st[] = { &state };
            for (size_t start = 0; start < x.size(); start += 512)
            {
                float* ch[] = { x.data() + start };
                cascade::scalarKernel().run (co, st, ch, 1, (int) std::min ((size_t) 512, x.size() - start), 28);
            }
            double peak = 1.0e-9, worst = 0.0;
            for (size_t i = 0; i < x.size(); ++i)
            {
                peak = std::max (peak, std::abs (expected[i]));
                worst = std::max (worst, std::abs ((double) x[i] - expected[i]));
            }
            EXPECT_LE (worst / peak, 1.0e-4);
        }
}

namespace
{
    // A chain whose coefficients glide from one design to another within each
    // block (as the ramp kernels run it) against the same glide in double
    // precision, with the coefficients of each sample worked out in float as
    // the kernels do.
    struct RampOutcome
    {
        float worst = 0.0f;
        std::vector<float> output;
    };

    // glide: from one design to the other; flat: a ramp with zero slopes;
    // constant: the constant kernel, for comparison with flat.
    enum class Motion { glide, flat, constant };

    RampOutcome measureRamp (cascade::KernelInfo kernel, int sections, double rate, Shape shape, Motion motion)
    {
        const bool still = motion != Motion::glide;
        juce::Random r (23);
        std::vector<Section> designs[] = { peakDesign (r, rate, sections), peakDesign (r, rate, sections) };
        if (shape == Shape::general)
            for (auto& d : designs)
                unshape (d);

        const int blockSizes[] = { 512, 1, 31, 64, 27, 28, 3, 333, 64, 1000 };
        cascade::State state[3];
        std::vector<double> s1[3], s2[3];
        for (int c = 0; c < 3; ++c)
        {
            s1[c].assign ((size_t) sections, 0.0);
            s2[c].assign ((size_t) sections, 0.0);
        }

        RampOutcome outcome;
        double peak = 1.0e-9, worstError = 0.0;
        int blockIndex = 0;
        for (auto n : blockSizes)
        {
            const auto& from = designs[blockIndex % 2];
            const auto& to = still ? from : designs[(blockIndex + 1) % 2];
            ++blockIndex;
            cascade::Coefficients start, end, slope;
            load (start, from);
            load (end, to);
            slopeBetween (start, end, sections, n, slope);

            std::vector<float> block[3];
            for (auto& b : block)
                b = makeSignal (Signal::noise, n, rate, r);

            std::vector<double> expected[3];
            for (int c = 0; c < 3; ++c)
            {
                expected[c].assign (block[c].begin(), block[c].end());
                for (int i = 0; i < n; ++i)
                {
                    auto x = expected[c][(size_t) i];
                    const auto at = (float) i;
                    for (size_t k = 0; k < (size_t) sections; ++k)
                    {
                        if (shape == Shape::peak)
                        {
                            // The peaks' terms glide from those of one end to the other's.
                            const auto first = PeakFormReference::termsOf (start.b0[k], start.b2[k], start.a1[k], start.a2[k]);
                            const auto last = PeakFormReference::termsOf (end.b0[k], end.b2[k], end.a1[k], end.a2[k]);
                            x = PeakFormReference::run (PeakFormReference::between (first, last, (double) i / (double) n), x,
                                                        s1[c][k], s2[c][k]);
                            continue;
                        }
                        const double b0 = start.b0[k] + at * slope.b0[k], b1 = start.b1[k] + at * slope.b1[k],
                                     b2 = start.b2[k] + at * slope.b2[k], a1 = start.a1[k] + at * slope.a1[k],
                                     a2 = start.a2[k] + at * slope.a2[k];
                        const auto y = b0 * x + s1[c][k];
                        s1[c][k] = b1 * x - a1 * y + s2[c][k];
                        s2[c][k] = b2 * x - a2 * y;
                        x = y;
                    }
                    expected[c][(size_t) i] = x;
                }
            }

            float* stereo[] = { block[0].data(), block[1].data() };
            cascade::State* stereoState[] = { &state[0], &state[1] };
            float* mono[] = { block[2].data() };
            cascade::State* monoState[] = { &state[2] };
            if (motion == Motion::flat)
                for (auto* a : { slope.b0, slope.b1, slope.b2, slope.a1, slope.a2 })
                    std::fill (a, a + cascade::paddedSections, 0.0f);
            if (motion == Motion::constant)
            {
                kernel.run (start, stereoState, stereo, 2, n, sections);
                kernel.run (start, monoState, mono, 1, n, sections);
            }
            else
            {
                kernel.ramp (start, slope, stereoState, stereo, 2, n, sections);
                kernel.ramp (start, slope, monoState, mono, 1, n, sections);
            }

            for (int c = 0; c < 3; ++c)
            {
                outcome.output.insert (outcome.output.end(), block[c].begin(), block[c].end());
                for (int i = 0; i < n; ++i)
                {
                    peak = std::max (peak, std::abs (expected[c][(size_t) i]));
                    worstError = std::max (worstError, std::abs ((double) block[c][(size_t) i] - expected[c][(size_t) i]));
                }
            }
        }
        outcome.worst = (float) (worstError / peak);
        return outcome;
    }
}

// Every kernel's ramp gives the scalar ramp's samples to the bit and follows
// the double-precision glide; a ramp that does not move gives the constant
// kernels' samples exactly.
TEST (CascadeKernel, EveryKernelRampsAsTheScalarOneAndTheReference)
{
    struct Case
    {
        int sections;
        double rate;
        Shape shape;
    };
    const Case cases[] = { { 28, 48000.0, Shape::peak }, { 1, 44100.0, Shape::peak }, { 5, 96000.0, Shape::peak },
                           { 17, 48000.0, Shape::peak }, { 25, 48000.0, Shape::peak }, { 40, 48000.0, Shape::peak },
                           { 28, 44100.0, Shape::general }, { 9, 48000.0, Shape::general } };
    for (const auto& c : cases)
    {
        const auto scalar = measureRamp (cascade::scalarKernel(), c.sections, c.rate, c.shape, Motion::glide);
        for (const auto& kernel : cascade::availableKernels())
        {
            SCOPED_TRACE (std::string (kernel.name) + ", " + std::to_string (c.sections) + " sections at "
                          + std::to_string ((int) c.rate) + (c.shape == Shape::general ? ", general shape" : ""));
            const auto moving = measureRamp (kernel, c.sections, c.rate, c.shape, Motion::glide);
            EXPECT_LE (moving.worst, tolerance);
            EXPECT_TRUE (moving.output == scalar.output);
            EXPECT_TRUE (measureRamp (kernel, c.sections, c.rate, c.shape, Motion::flat).output
                         == measureRamp (kernel, c.sections, c.rate, c.shape, Motion::constant).output);
        }
    }
}

namespace
{
    // A stereo pair through a tone chain, then its side signal through a
    // width chain, block after block, at awkward sizes, the coefficients
    // standing or gliding (from one design to another) in every block:
    // through the kernel's single pass (onePass), or through its separate
    // calls with blockmath's mid and side conversions between them. Gives
    // both channels' samples and every state at the end.
    std::vector<float> toneThenSide (cascade::KernelInfo kernel, int sections, bool moving, bool onePass)
    {
        juce::Random r (31);
        std::vector<Section> designs[] = { peakDesign (r, 48000.0, sections), peakDesign (r, 48000.0, sections),
                                           peakDesign (r, 48000.0, sections), peakDesign (r, 48000.0, sections) };
        cascade::State toneStates[2], sideState;
        cascade::State* tonePair[] = { &toneStates[0], &toneStates[1] };
        cascade::State* sideOne[] = { &sideState };
        std::vector<float> result;
        int blockIndex = 0;
        for (auto n : { 512, 1, 31, 64, 32, 63, 65, 333, 1000, 2, 97 })
        {
            auto slopeOf = [&] (cascade::Coefficients& start, cascade::Coefficients& slope, int first) {
                cascade::Coefficients end;
                load (start, designs[first + blockIndex % 2]);
                load (end, designs[first + (blockIndex + 1) % 2]);
                slopeBetween (start, end, sections, n, slope);
            };
            cascade::Coefficients tone, toneSlope, side, sideSlope;
            slopeOf (tone, toneSlope, 0);
            slopeOf (side, sideSlope, 2);
            ++blockIndex;

            auto left = makeSignal (Signal::noise, n, 48000.0, r);
            auto right = makeSignal (blockIndex % 3 == 0 ? Signal::silenceTail : Signal::noise, n, 48000.0, r);
            if (onePass)
            {
                kernel.toneAndSide (tone, moving ? &toneSlope : nullptr, tonePair, side, moving ? &sideSlope : nullptr,
                                    &sideState, left.data(), right.data(), n, sections);
            }
            else
            {
                float* pair[] = { left.data(), right.data() };
                float* sideSignal[] = { right.data() };
                if (moving)
                    kernel.ramp (tone, toneSlope, tonePair, pair, 2, n, sections);
                else
                    kernel.run (tone, tonePair, pair, 2, n, sections);
                blockmath::toMidSide (left.data(), right.data(), n);
                if (moving)
                    kernel.ramp (side, sideSlope, sideOne, sideSignal, 1, n, sections);
                else
                    kernel.run (side, sideOne, sideSignal, 1, n, sections);
                blockmath::fromMidSide (left.data(), right.data(), n);
            }
            result.insert (result.end(), left.begin(), left.end());
            result.insert (result.end(), right.begin(), right.end());
            for (const auto* st : { &toneStates[0], &toneStates[1], &sideState })
            {
                result.insert (result.end(), st->s1, st->s1 + cascade::paddedSections);
                result.insert (result.end(), st->s2, st->s2 + cascade::paddedSections);
            }
        }
        return result;
    }
}

// A kernel's single pass over tone and side gives the samples and states of
// the scalar kernel's separate passes with the mid and side conversions
// between them, to the bit, standing and gliding, for any number of sections
// and blocks shorter and longer than its pipelines.
TEST (CascadeKernel, OnePassOverToneAndSideIsTheSeparatePassesToTheBit)
{
    int tested = 0;
    for (const auto& kernel : cascade::availableKernels())
    {
        if (kernel.toneAndSide == nullptr)
            continue;
        ++tested;
        for (int sections : { 1, 5, 16, 17, 28, 33, 40 })
            for (bool moving : { false, true })
            {
                SCOPED_TRACE (std::string (kernel.name) + ", " + std::to_string (sections) + " sections"
                              + (moving ? ", gliding" : ", standing"));
                const auto separate = toneThenSide (cascade::scalarKernel(), sections, moving, false);
                EXPECT_TRUE (toneThenSide (kernel, sections, moving, true) == separate);
                EXPECT_TRUE (toneThenSide (kernel, sections, moving, false) == separate);
            }
    }
    if (tested == 0)
        GTEST_SKIP() << "no kernel here has a single pass";
}
