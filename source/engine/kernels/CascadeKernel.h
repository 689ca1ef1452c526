#pragma once

#include <cstring>
#include <type_traits>
#include <vector>

// The arithmetic core of a chain of second-order filter sections, on plain
// arrays. Each section is the transposed direct form II of
// juce::dsp::IIR::Filter with normalised coefficients b0, b1, b2, a1, a2;
// section k's output feeds section k + 1, and the whole chain runs in place
// over each channel with no added latency.
//
// Several kernels compute it: a scalar wavefront that runs everywhere, and
// vector wavefronts (one section per SIMD lane) for the instruction sets the
// CPU offers, chosen at run time, with hand-scheduled steps for the
// plug-in's stereo chain on AVX2. They do the same operations in the same
// order, so they give the same samples to the bit; against a
// double-precision chain they are off by float rounding (which the
// recursion of low, narrow peaks magnifies to about 1e-3 of the peak).
namespace cascade
{
    // Room for 40 sections, rounded up to a whole number of the widest
    // vectors (16 floats) so a vector kernel can always load full lanes.
    constexpr int maxSections = 40;
    constexpr int paddedSections = 48;
    constexpr int maxChannels = 2;

    // Structure of arrays: one vector load gives consecutive sections.
    struct Coefficients
    {
        alignas (64) float b0[paddedSections];
        alignas (64) float b1[paddedSections];
        alignas (64) float b2[paddedSections];
        alignas (64) float a1[paddedSections];
        alignas (64) float a2[paddedSections];

        Coefficients() noexcept;
    };

    struct State
    {
        alignas (64) float s1[paddedSections] {};
        alignas (64) float s2[paddedSections] {};
    };

    // Runs sections 0 .. numSections - 1 over each channel in place,
    // channels[c] using and updating states[c]. At the end, state values of
    // magnitude 1e-8 or less become exactly 0 (as juce::dsp::IIR::Filter
    // leaves them), so decaying tails never reach the denormal range.
    using Kernel = void (*) (const Coefficients& coefficients, State* const* states, float* const* channels,
                             int numChannels, int numSamples, int numSections) noexcept;

    // The same chain with coefficients that move over the block: at sample i
    // (0 .. numSamples - 1) section k works with start.c[k] + i * slope.c[k]
    // for each coefficient c, worked out as exactly that product and sum (so
    // no rounding builds up from sample to sample, and every kernel has the
    // same coefficients at every sample). Between two stable peaks every
    // blend of their coefficients is stable too.
    using RampKernel = void (*) (const Coefficients& start, const Coefficients& slope, State* const* states,
                                 float* const* channels, int numChannels, int numSamples, int numSections) noexcept;

    struct KernelInfo
    {
        const char* name;
        Kernel run;
        RampKernel ramp;
    };

    // Every kernel this CPU can run, fastest first; the last is the scalar one.
    const std::vector<KernelInfo>& availableKernels();

    // The first of availableKernels().
    KernelInfo bestKernel();

    // The portable kernel, and the vector kernels this CPU supports (fastest first).
    KernelInfo scalarKernel() noexcept;
    std::vector<KernelInfo> vectorKernels();

    // Whether every section's b1 has a1's bits, as in a peak. Then every
    // kernel works the first state as
    // (x - y) * a1 + s2: one multiply fewer than x * b1 - y * a1 + s2, and
    // as close to exact arithmetic (x - y is exact where x and y are near).
    // Both forms are the same in every kernel, so kernels agree to the bit.
    inline bool isPeakShaped (const Coefficients& co, int numSections) noexcept
    {
        return std::memcmp (co.b1, co.a1, sizeof (float) * (size_t) numSections) == 0;
    }

    // A ramp keeps the peak shape when both its ends have it.
    inline bool isPeakShaped (const Coefficients& start, const Coefficients& slope, int numSections) noexcept
    {
        return isPeakShaped (start, numSections) && isPeakShaped (slope, numSections);
    }

    // Calls run (std::true_type) for peak-shaped sections, else
    // run (std::false_type): each kernel's one choice of form.
    template <typename Run>
    void withShape (const Coefficients& co, int numSections, Run&& run) noexcept
    {
        if (isPeakShaped (co, numSections))
            run (std::true_type {});
        else
            run (std::false_type {});
    }

    template <typename Run>
    void withShape (const Coefficients& start, const Coefficients& slope, int numSections, Run&& run) noexcept
    {
        if (isPeakShaped (start, slope, numSections))
            run (std::true_type {});
        else
            run (std::false_type {});
    }

    // The state snap every kernel applies at the end of a block.
    inline float flushed (float x) noexcept
    {
        return (x < -1.0e-8f || x > 1.0e-8f) ? x : 0.0f;
    }

    // A chain's state at the end of a block, snapped, from one value a section.
    inline void keepState (const float* s1, const float* s2, State& state, int numSections) noexcept
    {
        for (int k = 0; k < numSections; ++k)
        {
            state.s1[k] = flushed (s1[k]);
            state.s2[k] = flushed (s2[k]);
        }
    }

    // Runs step (t, masked) for every step t of a wavefront `span` sections
    // deep over a block of numSamples: with masked a std::true_type in the
    // first and last span - 1 steps, where some sections have no sample of
    // the block, and a std::false_type where all are busy. Always inlined:
    // the steps must be compiled into the kernel's own loop, their state in
    // its registers.
    template <typename Step>
    __attribute__ ((always_inline)) inline void everyStep (int numSamples, int span, Step&& step) noexcept
    {
        const int steps = numSamples + span - 1;
        const int fullFrom = span - 1;
        const int fullTo = numSamples; // steps [fullFrom, fullTo) have every section busy
        int t = 0;
        for (; t < steps && t < fullFrom; ++t)
            step (t, std::true_type {});
        for (; t < fullTo; ++t)
            step (t, std::false_type {});
        for (; t < steps; ++t)
            step (t, std::true_type {});
    }
}
