#include "CascadeKernel.h"

namespace cascade
{
    namespace
    {
        // Runs `Group` consecutive sections over the channels as a wavefront:
        // at step t, section g works on sample t - g, whose input section
        // g - 1 wrote at step t - 1. The steps' updates are independent of
        // each other, so their recursions overlap in the processor.
        // Coefficients and state are copied into locals so that the compiler
        // keeps them in registers (the sample pointers could otherwise alias
        // them).
        //
        // With Ramp, `slope` moves the coefficients sample by sample (see
        // RampKernel); otherwise it is not read.
        //
        // Peak-shaped sections take their PeakTerms g, c, w, m in the places
        // of b0, b1, b2, a1 (see SectionArrays).
        template <int Group, int Channels, bool PeakShaped, bool Ramp>
        void runGroup (const SectionArrays& co, const SectionArrays& slope, int first, State* const* states, float* const* ch,
                       int numSamples) noexcept
        {
            float b0[Group], b1[Group], b2[Group], a1[Group], a2[Group];
            float db0[Group], db1[Group], db2[Group], da1[Group], da2[Group];
            float s1[Channels][Group], s2[Channels][Group];

            for (int g = 0; g < Group; ++g)
            {
                b0[g] = co.c[0][first + g];
                b1[g] = co.c[1][first + g];
                b2[g] = co.c[2][first + g];
                a1[g] = co.c[3][first + g];
                a2[g] = co.c[4][first + g];
                if constexpr (Ramp)
                {
                    db0[g] = slope.c[0][first + g];
                    db1[g] = slope.c[1][first + g];
                    db2[g] = slope.c[2][first + g];
                    da1[g] = slope.c[3][first + g];
                    da2[g] = slope.c[4][first + g];
                }
                for (int c = 0; c < Channels; ++c)
                {
                    s1[c][g] = states[c]->s1[first + g];
                    s2[c][g] = states[c]->s2[first + g];
                }
            }

            // Section g on sample i of channel c.
            auto tick = [&] (int g, int c, int i) noexcept
            {
                float cb0 = b0[g], cb1 = b1[g], cb2 = b2[g], ca1 = a1[g], ca2 = a2[g];
                if constexpr (Ramp)
                {
                    // A peak's glide counts from its section's own step
                    // (see peakRampOf).
                    const auto at = (float) (PeakShaped ? i + first + g : i);
                    cb0 = cb0 + at * db0[g];
                    cb1 = cb1 + at * db1[g];
                    cb2 = cb2 + at * db2[g];
                    ca1 = ca1 + at * da1[g];
                    ca2 = ca2 + at * da2[g];
                }
                float& sample = ch[c][i];
                const float in = sample;
                if constexpr (PeakShaped)
                {
                    // g = cb0, c = cb1, w = cb2, m = ca1 (see PeakTerms).
                    const float bp = (cb0 * in) + ((cb1 * s1[c][g]) - (cb0 * s2[c][g]));
                    s1[c][g] = (bp + bp) - s1[c][g];
                    s2[c][g] = s2[c][g] + (cb2 * bp);
                    sample = in + (ca1 * bp);
                }
                else
                {
                    const float out = (in * cb0) + s1[c][g];
                    s1[c][g] = (in * cb1) - (out * ca1) + s2[c][g];
                    s2[c][g] = (in * cb2) - (out * ca2);
                    sample = out;
                }
            };

            // Ramp-in and ramp-out steps, where only some sections have a sample.
            auto partialStep = [&] (int t) noexcept
            {
                for (int g = 0; g < Group; ++g)
                {
                    const int i = t - g;
                    if (i >= 0 && i < numSamples)
                        for (int c = 0; c < Channels; ++c)
                            tick (g, c, i);
                }
            };

            const int lastStep = numSamples + Group - 1;
            const int fullFrom = Group - 1;
            const int fullTo = numSamples; // steps [fullFrom, fullTo) have every section busy

            if (fullTo <= fullFrom)
            {
                for (int t = 0; t < lastStep; ++t)
                    partialStep (t);
            }
            else
            {
                for (int t = 0; t < fullFrom; ++t)
                    partialStep (t);

                for (int t = fullFrom; t < fullTo; ++t)
                    for (int g = 0; g < Group; ++g)
                        for (int c = 0; c < Channels; ++c)
                            tick (g, c, t - g);

                for (int t = fullTo; t < lastStep; ++t)
                    partialStep (t);
            }

            for (int g = 0; g < Group; ++g)
                for (int c = 0; c < Channels; ++c)
                {
                    states[c]->s1[first + g] = flushed (s1[c][g]);
                    states[c]->s2[first + g] = flushed (s2[c][g]);
                }
        }

        // Two sections at a time for two channels, four for one: as many
        // independent recursions as the registers hold.
        template <int Channels, bool PeakShaped, bool Ramp>
        void runChain (const SectionArrays& co, const SectionArrays& slope, State* const* states, float* const* ch,
                       int numSamples, int numSections) noexcept
        {
            constexpr int group = Channels == 1 ? 4 : 2;
            int k = 0;
            for (; k + group <= numSections; k += group)
                runGroup<group, Channels, PeakShaped, Ramp> (co, slope, k, states, ch, numSamples);
            for (; k < numSections; ++k)
                runGroup<1, Channels, PeakShaped, Ramp> (co, slope, k, states, ch, numSamples);
        }

        template <bool Ramp>
        void runChannels (const Coefficients& co, const Coefficients& slope, State* const* states,
                          float* const* channels, int numChannels, int numSamples, int numSections) noexcept
        {
            if (numSamples <= 0 || numSections <= 0)
                return;
            auto run = [&] (auto peak) {
                constexpr bool peakShaped = decltype (peak)::value;
                auto chains = [&] (const SectionArrays& from, const SectionArrays& by) {
                    if (numChannels == 2)
                        runChain<2, peakShaped, Ramp> (from, by, states, channels, numSamples, numSections);
                    else
                        for (int c = 0; c < numChannels; ++c)
                            runChain<1, peakShaped, Ramp> (from, by, states + c, channels + c, numSamples, numSections);
                };
                withArrays<peakShaped, Ramp> (co, slope, numSamples, numSections, chains);
            };
            if constexpr (Ramp)
                withShape (co, slope, numSections, run);
            else
                withShape (co, numSections, run);
        }

        void runScalar (const Coefficients& co, State* const* states, float* const* channels, int numChannels,
                        int numSamples, int numSections) noexcept
        {
            runChannels<false> (co, co, states, channels, numChannels, numSamples, numSections);
        }

        void rampScalar (const Coefficients& start, const Coefficients& slope, State* const* states,
                         float* const* channels, int numChannels, int numSamples, int numSections) noexcept
        {
            runChannels<true> (start, slope, states, channels, numChannels, numSamples, numSections);
        }
    }

    KernelInfo scalarKernel() noexcept
    {
        return { "scalar", runScalar, rampScalar };
    }
}
