#include "PeakCascade.h"

namespace
{
    // The same test as juce::dsp::util::snapToZero: tiny (and non-finite
    // garbage) state values become exactly 0, so decaying tails never reach
    // the denormal range.
    inline float flushed (float x) noexcept
    {
        return (x < -1.0e-8f || x > 1.0e-8f) ? x : 0.0f;
    }

    // Runs `Group` consecutive sections over the channels as a wavefront: at
    // step t, section g works on sample t - g, whose input section g - 1
    // wrote at step t - 1. The steps' updates are independent of each other,
    // so their recursions overlap in the processor. Coefficients and state are
    // copied into locals so that the compiler keeps them in registers (the
    // sample pointers could otherwise alias them).
    template <int Group, int Channels, typename Section, typename State>
    void runGroup (const Section* sec, State* const* state, float* const* ch, int numSamples) noexcept
    {
        float b0[Group], b1[Group], b2[Group], a1[Group], a2[Group];
        float s1[Channels][Group], s2[Channels][Group];

        for (int g = 0; g < Group; ++g)
        {
            b0[g] = sec[g].b0;
            b1[g] = sec[g].b1;
            b2[g] = sec[g].b2;
            a1[g] = sec[g].a1;
            a2[g] = sec[g].a2;
            for (int c = 0; c < Channels; ++c)
            {
                s1[c][g] = state[c][g].s1;
                s2[c][g] = state[c][g].s2;
            }
        }

        auto tick = [&] (int g, int c, float& sample) noexcept
        {
            const float in = sample;
            const float out = (in * b0[g]) + s1[c][g];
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
                state[c][g].s1 = flushed (s1[c][g]);
                state[c][g].s2 = flushed (s2[c][g]);
            }
    }

    template <int Group, int Channels, typename Section, typename State>
    void runChain (const Section* sections, State (*state)[PeakCascade::maxSections], float* const* ch,
                   int numSamples, int numSections) noexcept
    {
        int k = 0;
        for (; k + Group <= numSections; k += Group)
        {
            State* groupState[Channels];
            for (int c = 0; c < Channels; ++c)
                groupState[c] = state[c] + k;
            runGroup<Group, Channels> (sections + k, groupState, ch, numSamples);
        }

        for (; k < numSections; ++k)
        {
            State* sectionState[Channels];
            for (int c = 0; c < Channels; ++c)
                sectionState[c] = state[c] + k;
            runGroup<1, Channels> (sections + k, sectionState, ch, numSamples);
        }
    }
}

void PeakCascade::setSection (int index, const float* normalised) noexcept
{
    auto& s = sections[index];
    s.b0 = normalised[0];
    s.b1 = normalised[1];
    s.b2 = normalised[2];
    s.a1 = normalised[3];
    s.a2 = normalised[4];
}

void PeakCascade::reset() noexcept
{
    for (auto& channel : state)
        for (auto& s : channel)
            s = {};
}

void PeakCascade::processStereo (float* left, float* right, int numSamples, int numSections) noexcept
{
    float* ch[] = { left, right };
    runChain<2, 2> (sections, state, ch, numSamples, numSections);
}

void PeakCascade::processMono (float* samples, int numSamples, int numSections) noexcept
{
    float* ch[] = { samples };
    runChain<4, 1> (sections, state, ch, numSamples, numSections);
}
