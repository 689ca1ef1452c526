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
        template <int Group, int Channels, bool PeakShaped>
        void runGroup (const Coefficients& co, int first, State* const* states, float* const* ch, int numSamples) noexcept
        {
            float b0[Group], b1[Group], b2[Group], a1[Group], a2[Group];
            float s1[Channels][Group], s2[Channels][Group];

            for (int g = 0; g < Group; ++g)
            {
                b0[g] = co.b0[first + g];
                b1[g] = co.b1[first + g];
                b2[g] = co.b2[first + g];
                a1[g] = co.a1[first + g];
                a2[g] = co.a2[first + g];
                for (int c = 0; c < Channels; ++c)
                {
                    s1[c][g] = states[c]->s1[first + g];
                    s2[c][g] = states[c]->s2[first + g];
                }
            }

            auto tick = [&] (int g, int c, float& sample) noexcept
            {
                const float in = sample;
                const float out = (in * b0[g]) + s1[c][g];
                if constexpr (PeakShaped)
                    s1[c][g] = ((in - out) * a1[g]) + s2[c][g];
                else
                    s1[c][g] = (in * b1[g]) - (out * a1[g]) + s2[c][g];
                s2[c][g] = (in * b2[g]) - (out * a2[g]);
                sample = out;
            };

            // Ramp-in and ramp-out steps, where only some sections have a sample.
            auto partialStep = [&] (int t) noexcept
            {
                for (int g = 0; g < Group; ++g)
                {
                    const int i = t - g;
                    if (i >= 0 && i < numSamples)
                        for (int c = 0; c < Channels; ++c)
                            tick (g, c, ch[c][i]);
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
                            tick (g, c, ch[c][t - g]);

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
        template <int Channels, bool PeakShaped>
        void runChain (const Coefficients& co, State* const* states, float* const* ch, int numSamples,
                       int numSections) noexcept
        {
            constexpr int group = Channels == 1 ? 4 : 2;
            int k = 0;
            for (; k + group <= numSections; k += group)
                runGroup<group, Channels, PeakShaped> (co, k, states, ch, numSamples);
            for (; k < numSections; ++k)
                runGroup<1, Channels, PeakShaped> (co, k, states, ch, numSamples);
        }

        template <int Channels>
        void runChain (const Coefficients& co, State* const* states, float* const* ch, int numSamples,
                       int numSections) noexcept
        {
            withShape (co, numSections, [&] (auto peak) {
                runChain<Channels, decltype (peak)::value> (co, states, ch, numSamples, numSections);
            });
        }

        void runScalar (const Coefficients& co, State* const* states, float* const* channels, int numChannels,
                        int numSamples, int numSections) noexcept
        {
            if (numChannels == 2)
                runChain<2> (co, states, channels, numSamples, numSections);
            else
                for (int c = 0; c < numChannels; ++c)
                    runChain<1> (co, states + c, channels + c, numSamples, numSections);
        }
    }

    KernelInfo scalarKernel() noexcept
    {
        return { "scalar", runScalar };
    }
}
