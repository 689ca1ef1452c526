#pragma once

#include <cstring>
#include <type_traits>
#include <vector>

// The arithmetic core of a chain of second-order filter sections, on plain
// arrays. Each section has juce::dsp::IIR::Filter's normalised coefficients
// b0, b1, b2, a1, a2; peaks run as state-variable filters of the same
// response (see PeakTerms), other shapes in the transposed direct form II.
// Section k's output feeds section k + 1, and the whole chain runs in place
// over each channel with no added latency.
//
// Several kernels compute it: a scalar wavefront that runs everywhere, and
// vector wavefronts (one section per SIMD lane) for the instruction sets the
// CPU offers, chosen at run time. They do the same operations in the same
// order, so they give the same samples to the bit; against a
// double-precision chain of the same form they are off by float rounding.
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
    // blend of their coefficients is stable too. Peak-shaped ramps move
    // their PeakTerms instead (peakRampOf).
    using RampKernel = void (*) (const Coefficients& start, const Coefficients& slope, State* const* states,
                                 float* const* channels, int numChannels, int numSamples, int numSections) noexcept;

    // A stereo pair's tone chain and, on the pair's side signal, a width
    // chain in one pass: `tone` over left and right (toneStates[0] and [1]),
    // then `side` (sideState) over the side, (l - r) * 0.5, handing back
    // mid + side and mid - side (mid being (l + r) * 0.5) in left and right.
    // That is what run (or ramp) over the pair, blockmath::toMidSide, the
    // chain over the side and blockmath::fromMidSide give, to the bit. With
    // both slopes given the coefficients move as in RampKernel; with
    // neither they stand. Peak-shaped chains only (isPeakShaped).
    using ToneAndSideKernel = void (*) (const Coefficients& tone, const Coefficients* toneSlope, State* const* toneStates,
                                        const Coefficients& side, const Coefficients* sideSlope, State* sideState,
                                        float* left, float* right, int numSamples, int numSections) noexcept;

    struct KernelInfo
    {
        const char* name;
        Kernel run;
        RampKernel ramp;
        // Where one pass pays; otherwise the passes run one after another.
        ToneAndSideKernel toneAndSide = nullptr;
    };

    // Every kernel this CPU can run, fastest first; the last is the scalar one.
    const std::vector<KernelInfo>& availableKernels();

    // The first of availableKernels().
    KernelInfo bestKernel();

    // The portable kernel, and the vector kernels this CPU supports (fastest first).
    KernelInfo scalarKernel() noexcept;
    std::vector<KernelInfo> vectorKernels();

    // Whether every section's b1 has a1's bits, as in a peak (or a notch).
    // As those design it, such a filter is 1 + K (1 - z^-2) / A(z) (the
    // input plus a band-pass of it) up to the rounding of b0 - 1 against
    // a2 - b2, and every kernel runs it in that form (see PeakTerms), with K
    // their mean: a section with b1 equal to a1 but b0 - 1 far from a2 - b2
    // would lose the difference. Other sections run in the transposed direct
    // form II. The two forms' states differ: a chain keeps one shape.
    inline bool isPeakShaped (const Coefficients& co, int numSections) noexcept
    {
        return std::memcmp (co.b1, co.a1, sizeof (float) * (size_t) numSections) == 0;
    }

    // A ramp keeps the peak shape when both its ends have it.
    inline bool isPeakShaped (const Coefficients& start, const Coefficients& slope, int numSections) noexcept
    {
        return isPeakShaped (start, numSections) && isPeakShaped (slope, numSections);
    }

    // Peak-shaped sections as trapezoidal state-variable filters with the
    // same poles and the same band-pass part, the terms worked out from the
    // float coefficients (peakTermsOf), with per sample
    //     bp = g x + (c s1 - g s2),  s1' = (bp + bp) - s1,
    //     s2' = s2 + w bp,           y = x + m bp
    // (bp is the band-pass output; s1 and s2 are its and the low-pass
    // output's trapezoidal integrators).
    // The transposed direct form keeps states of the signal's size whose
    // rounding the recursion amplifies by about 1 / omega^2 (omega the
    // centre over the rate): a chain with +12 dB at 25-400 Hz put
    // low-frequency noise 40-60 dB below the signal at 48-96 kHz. Here the
    // states are integrators that move by small steps (g, w and 1 - c are
    // of the order of omega), which keeps the chain's noise 105-120 dB below
    // at 44.1 to 192 kHz. The DC gain is exactly 1, where the float direct
    // form misses it by the rounding of b0 - 1 against a2 - b2 over the
    // small 1 + a1 + a2. Lanes past numSections are zero: y = x.
    struct PeakTerms
    {
        alignas (64) float g[paddedSections];
        alignas (64) float c[paddedSections];
        alignas (64) float w[paddedSections];
        alignas (64) float m[paddedSections];
    };

    // The five coefficient arrays a kernel's sections read: the direct
    // form's b0, b1, b2, a1, a2, or a peak's g, c, w, m in their places (the
    // fifth then unused). Padding lanes are identity sections in either:
    // b0 = 1 and the rest 0, or all four terms 0.
    struct SectionArrays
    {
        explicit SectionArrays (const Coefficients& co) noexcept : c { co.b0, co.b1, co.b2, co.a1, co.a2 } {}
        explicit SectionArrays (const PeakTerms& t) noexcept : c { t.g, t.c, t.w, t.m, t.m } {}
        const float* c[5];
    };

    // The terms of sections 0 .. numSections - 1 of peak-shaped coefficients
    // (the padding's terms all 0), worked out in the best instruction set
    // with exactly rounded operations: every kernel runs the same terms.
    void peakTermsOf (const Coefficients& co, int numSections, PeakTerms& terms) noexcept;

    // A ramp in that form: the terms move in straight lines, sample by
    // sample, from those of `start` towards those of start + numSamples *
    // slope (where the direct form's coefficients would arrive). Section
    // k's terms at sample i: startTerms + (i + k) * slopeTerms, startTerms
    // being the start's terms less k * slopeTerms, the slopes cut short
    // enough that the products are exact, so each term has one rounding in
    // every kernel. They start within a unit in the last place of the
    // start's terms and arrive within 2^-(24 - b) of their change from the
    // end's, b the bits of numSamples + paddedSections (3e-5 for blocks of
    // 512).
    void peakRampOf (const Coefficients& start, const Coefficients& slope, int numSamples, int numSections,
                     PeakTerms& startTerms, PeakTerms& slopeTerms) noexcept;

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

    // Calls run (from, by) with the arrays a kernel's sections read: for
    // peak-shaped ones their PeakTerms (gliding, with Ramp, from those of
    // `co` towards those numSamples on), else the coefficients themselves.
    template <bool PeakShaped, bool Ramp, typename Run>
    void withArrays (const Coefficients& co, const Coefficients& slope, int numSamples, int numSections,
                     Run&& run) noexcept
    {
        if constexpr (PeakShaped)
        {
            PeakTerms from, by;
            if constexpr (Ramp)
                peakRampOf (co, slope, numSamples, numSections, from, by);
            else
                peakTermsOf (co, numSections, from);
            run (SectionArrays (from), SectionArrays (by));
        }
        else
        {
            run (SectionArrays (co), SectionArrays (slope));
        }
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
