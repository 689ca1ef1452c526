#include "engine/kernels/CascadePeakSteps.h"

#include <hwy/targets.h>
#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#if SOLIVAN_CASCADE_HAS_PEAK_STEPS
// The hand-scheduled AVX2 steps called directly, for every section count of
// the plug-in's chain, against the compiled kernels (the scalar one, which
// every Highway kernel matches to the bit, and each of those but AVX2, whose
// stereo path may hand its work to the steps): the same samples and states
// to the bit, block after block; and for the counts and blocks the steps do
// not cover, a refusal that leaves everything as it was.
namespace
{
    void loadPeaks (cascade::Coefficients& co, int sections, double rate, juce::Random& r)
    {
        for (int k = 0; k < sections; ++k)
        {
            const auto hz = juce::jmin ((float) (0.45 * rate), 25.0f * std::pow (2.0f, (float) k / 3.0f));
            const auto c = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (
                rate, hz, 4.3173f, juce::Decibels::decibelsToGain (r.nextFloat() * 24.0f - 12.0f));
            // Normalised as juce::dsp::IIR::Coefficients keeps them.
            co.b0[k] = c[0] / c[3];
            co.b1[k] = c[1] / c[3];
            co.b2[k] = c[2] / c[3];
            co.a1[k] = c[4] / c[3];
            co.a2[k] = c[5] / c[3];
            co.b1[k] = co.a1[k]; // the peak shape the steps need
        }
    }

    struct Run
    {
        std::vector<float> samples;
        std::vector<float> states;
        bool allTaken = true;
    };

    template <typename Kernel>
    Run runBlocks (Kernel&& kernel, int sections)
    {
        juce::Random r (31);
        cascade::Coefficients co;
        loadPeaks (co, sections, 48000.0, r);
        cascade::State state[2];
        Run run;
        for (const int n : { 512, 26, 27, 28, 1000, 1, 64, 333 })
        {
            std::vector<float> left ((size_t) n), right ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = r.nextFloat() - 0.5f;
                right[(size_t) i] = r.nextFloat() - 0.5f;
            }
            cascade::State* st[] = { &state[0], &state[1] };
            run.allTaken = kernel (co, st, left.data(), right.data(), n, sections) && run.allTaken;
            run.samples.insert (run.samples.end(), left.begin(), left.end());
            run.samples.insert (run.samples.end(), right.begin(), right.end());
        }
        for (const auto& s : state)
        {
            run.states.insert (run.states.end(), s.s1, s.s1 + sections);
            run.states.insert (run.states.end(), s.s2, s.s2 + sections);
        }
        return run;
    }

    auto through (cascade::KernelInfo kernel)
    {
        return [kernel] (const cascade::Coefficients& co, cascade::State* const* st, float* left, float* right, int n,
                         int sections) {
            float* ch[] = { left, right };
            kernel.run (co, st, ch, 2, n, sections);
            return true;
        };
    }
}

TEST (CascadePeakSteps, MatchTheCompiledKernelsForEverySectionCount)
{
    if ((hwy::SupportedTargets() & HWY_AVX2) == 0)
        GTEST_SKIP() << "no AVX2 on this CPU";

    std::vector<cascade::KernelInfo> references { cascade::scalarKernel() };
    for (const auto& kernel : cascade::vectorKernels())
        if (std::string (kernel.name) != hwy::TargetName (HWY_AVX2))
            references.push_back (kernel);

    for (int sections = 1; sections <= 28; ++sections)
    {
        SCOPED_TRACE (std::to_string (sections) + " sections");
        const auto steps = runBlocks (
            [] (const cascade::Coefficients& co, cascade::State* const* st, float* left, float* right, int n, int count) {
                return cascade::runPeakStepsStereo (co, st, left, right, n, count);
            },
            sections);
        if (sections < 25)
        {
            // Refused every block: nothing was filtered.
            const auto untouched = runBlocks ([] (auto&&...) { return false; }, sections);
            EXPECT_TRUE (steps.samples == untouched.samples);
            EXPECT_TRUE (steps.states == untouched.states);
            continue;
        }
        for (const auto& reference : references)
        {
            SCOPED_TRACE (reference.name);
            const auto expected = runBlocks (through (reference), sections);
            // Blocks below 27 samples are refused and left to the compiled
            // kernel; the rest must give its samples and states exactly.
            EXPECT_FALSE (steps.allTaken);
            const auto mixed = runBlocks (
                [&] (const cascade::Coefficients& co, cascade::State* const* st, float* left, float* right, int n,
                     int count) {
                    return cascade::runPeakStepsStereo (co, st, left, right, n, count)
                           || through (reference) (co, st, left, right, n, count);
                },
                sections);
            EXPECT_TRUE (mixed.samples == expected.samples);
            EXPECT_TRUE (mixed.states == expected.states);
        }
    }
}
#endif
