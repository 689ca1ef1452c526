// The lane wavefront: one section per SIMD lane. With N lanes and G vectors,
// section k = g * N + j sits in lane j of vector g, and at step t it works on
// sample t - k. After each step every vector moves up by one lane, so what
// section k just produced is section k + 1's input at the next step; lane 0
// of vector g takes the last lane of vector g - 1, and lane 0 of vector 0
// takes the next input sample. Once all lanes are busy a step costs G vector
// updates for G * N section updates.
//
// The plug-in reports no latency, so each block is complete in itself: the
// first and last G * N - 1 steps run with the lanes that have no sample of
// this block masked off, and every section ends the block holding the state
// after the block's last sample, ready for the next.
//
// This file is compiled once per instruction set by Highway's foreach_target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/kernels/CascadeVector.cpp"

// Machines without SSE4 run the scalar kernel. (Highway's own scalar target
// stays compiled as its baseline, but has no wavefront here.)
#ifndef HWY_DISABLED_TARGETS
 #define HWY_DISABLED_TARGETS (HWY_SSSE3 | SOLIVAN_SCALABLE_VECTOR_TARGETS)
#endif
#include "engine/kernels/KernelTargets.h"

#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/kernels/BlockMath.h"
#include "engine/kernels/CascadeKernel.h"

// A lambda forced inline: GCC takes the attribute after noexcept, clang
// (the fuzzing build) before it.
#ifndef SOLIVAN_NOEXCEPT_ALWAYS_INLINE
 #if defined(__clang__)
  #define SOLIVAN_NOEXCEPT_ALWAYS_INLINE __attribute__ ((always_inline)) noexcept
 #else
  #define SOLIVAN_NOEXCEPT_ALWAYS_INLINE noexcept __attribute__ ((always_inline))
 #endif
#endif

HWY_BEFORE_NAMESPACE();
namespace cascade
{
namespace HWY_NAMESPACE
{
    // A(z) = 1 + a1 z^-1 + a2 z^-2 is the denominator of the trapezoidal
    // state-variable filter of prewarped frequency G and damping k
    // (normalised by a0 = 1 + G k + G^2) exactly when
    //     G^2 = (1 + a1 + a2) / (1 - a1 + a2),  G k = 2 (1 - a2) / (1 - a1 + a2),
    // and its band-pass output is G (1 - z^-2) / (a0 A(z)). For the low
    // peaks, where a1 is near -2 and a2 near 1, the small sums 1 + a1 + a2
    // and 1 - a2 are exact in float, so the terms keep the poles the float
    // coefficients have. Sums, products, quotients and square roots are
    // exactly rounded in every instruction set, so every kernel gets the
    // same terms. A section whose poles are not inside the unit circle
    // (rounding at centres far below the rate could bring them onto it)
    // runs as a wire.
    void peakTermsOfSections (const Coefficients& co, int numSections, PeakTerms& terms)
    {
        namespace hn = hwy::HWY_NAMESPACE;
        const hn::ScalableTag<float> d;
        const auto one = hn::Set (d, 1.0f);
        const auto two = hn::Set (d, 2.0f);
        const auto zero = hn::Zero (d);
        const auto count = hn::Set (d, (float) numSections);
        // Whole vectors of the widest set, for the kernels' loads.
        const auto lanesUsed = (numSections + 15) / 16 * 16;
        for (int k = 0; k < lanesUsed; k += (int) hn::Lanes (d))
        {
            const auto a1 = hn::Load (d, co.a1 + k);
            const auto a2 = hn::Load (d, co.a2 + k);
            const auto sum = hn::Add (hn::Add (one, a1), a2);
            const auto difference = hn::Add (hn::Sub (one, a1), a2);
            const auto damping = hn::Sub (one, a2);
            const auto stable = hn::And (hn::And (hn::Lt (hn::Iota (d, (float) k), count), hn::Gt (sum, zero)),
                                         hn::And (hn::Gt (difference, zero), hn::Gt (damping, zero)));
            const auto bigG = hn::Sqrt (hn::IfThenElse (stable, hn::Div (sum, difference), one));
            const auto gk = hn::Div (hn::Mul (two, damping), hn::IfThenElse (stable, difference, one));
            const auto a0 = hn::Add (hn::Add (one, gk), hn::Mul (bigG, bigG));
            // N(z) - A(z) = (b0 - 1) + (b2 - a2) z^-2: for a peak K (1 - z^-2).
            // Where b2 is a2, the design is flat (0 dB), and what b0 - 1 holds
            // is rounding (JUCE's b0 at 0 dB is (1 + alpha) / (1 + alpha), a
            // unit off 1 for some alpha): the section is then a wire.
            const auto b2 = hn::Load (d, co.b2 + k);
            const auto bandPass = hn::IfThenElseZero (
                hn::Ne (b2, a2), hn::Mul (hn::Set (d, 0.5f), hn::Add (hn::Sub (hn::Load (d, co.b0 + k), one), hn::Sub (a2, b2))));
            hn::Store (hn::IfThenElseZero (stable, hn::Div (bigG, a0)), d, terms.g + k);
            hn::Store (hn::IfThenElseZero (stable, hn::Sub (one, hn::Div (hn::Add (gk, hn::Mul (bigG, bigG)), a0))), d,
                       terms.c + k);
            hn::Store (hn::IfThenElseZero (stable, hn::Mul (two, bigG)), d, terms.w + k);
            hn::Store (hn::IfThenElseZero (stable, hn::Div (hn::Mul (bandPass, a0), bigG)), d, terms.m + k);
        }
    }
}
}
HWY_AFTER_NAMESPACE();

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
HWY_BEFORE_NAMESPACE();
namespace cascade
{
namespace HWY_NAMESPACE
{
    namespace hn = hwy::HWY_NAMESPACE;

    using D = hn::ScalableTag<float>;
    using V = hn::Vec<D>;
    constexpr int lanes = (int) hn::MaxLanes (D());
    constexpr int maxGroups = (maxSections + lanes - 1) / lanes;

    // A group's new input is its own output moved up by one lane, lane 0
    // taking the last lane of the group below. That shift is part of every
    // section's recursion, so it is done with the quickest instructions each
    // set offers: on AMD EPYC a full-width lane permute alone takes about 8
    // cycles, the two-step shift used for AVX2 about 5.
    //
    // carryOf (out) is what the group above takes from a group's output;
    // shiftUp (carry, out) is the group's next input. The x86 sets have
    // their own instructions; every other set (NEON) takes Highway's
    // portable forms, which give the same lanes.
    HWY_INLINE V carryOf (V out) noexcept
    {
 #if HWY_TARGET == HWY_SSE4
        // Rotated up a lane. (A shuffle and blend the compiler would merge
        // into one byte-align instruction, which measured slower here.)
        alignas (16) static constexpr int32_t up[] = { 3, 0, 1, 2 };
        return hn::TableLookupLanes (out, hn::SetTableIndices (D(), up));
 #else
        return out;
 #endif
    }

    HWY_INLINE V shiftUp (V carry, V out) noexcept
    {
 #if HWY_TARGET == HWY_AVX2
        const auto straddle = _mm256_permute2f128_ps (carry.raw, out.raw, 0x21); // carry's upper half, out's lower
        return V { _mm256_castsi256_ps (_mm256_alignr_epi8 (_mm256_castps_si256 (out.raw),
                                                            _mm256_castps_si256 (straddle), 12)) };
 #elif HWY_TARGET == HWY_SSE4
        return V { _mm_blend_ps (carryOf (out).raw, carry.raw, 1) };
 #elif HWY_ARCH_X86 // the AVX-512 sets
        return V { _mm512_castsi512_ps (_mm512_alignr_epi32 (_mm512_castps_si512 (out.raw),
                                                             _mm512_castps_si512 (carry.raw), lanes - 1)) };
 #else
        // carry's last lane, then out's lanes but its last.
        return hn::CombineShiftRightLanes<lanes - 1> (D(), out, carry);
 #endif
    }

    // The sample a group's carry passes on.
    HWY_INLINE float carriedSample (V carry) noexcept
    {
 #if HWY_TARGET == HWY_AVX2
        return _mm_cvtss_f32 (_mm_permute_ps (_mm256_extractf128_ps (carry.raw, 1), 3));
 #elif HWY_TARGET == HWY_SSE4
        return hn::GetLane (carry);
 #elif HWY_ARCH_X86 // the AVX-512 sets
        return _mm_cvtss_f32 (_mm_permute_ps (_mm512_extractf32x4_ps (carry.raw, 3), 3));
 #else
        return hn::ExtractLane (carry, lanes - 1);
 #endif
    }

    // from + at * slope where that product is exact (a peak's glide): the
    // one rounding of the sum, with one instruction where the set fuses a
    // multiply and an add.
    HWY_INLINE V glide (V at, V slope, V from) noexcept
    {
 #if HWY_NATIVE_FMA
        return hn::MulAdd (at, slope, from);
 #else
        return hn::Add (from, hn::Mul (at, slope));
 #endif
    }

    // One vector of sections' coefficients, `load (array)` giving the
    // vector's values of one coefficient array. Lanes past numSections
    // become identity sections: b0 = 1 and the rest 0 in the direct form,
    // all terms 0 for a peak.
    template <bool PeakShaped, typename Vec, typename Mask, typename Load>
    HWY_INLINE void loadCoefficients (const SectionArrays& co, Mask used, Load&& load, Vec& b0, Vec& b1, Vec& b2,
                                      Vec& a1, Vec& a2) noexcept
    {
        b0 = hn::IfThenElse (used, load (co.c[0]), hn::Set (hn::DFromV<Vec>(), PeakShaped ? 0.0f : 1.0f));
        b1 = hn::IfThenElseZero (used, load (co.c[1]));
        b2 = hn::IfThenElseZero (used, load (co.c[2]));
        a1 = hn::IfThenElseZero (used, load (co.c[3]));
        a2 = hn::IfThenElseZero (used, load (co.c[4]));
    }

    // One section update on vectors, the scalar kernel's operations in its
    // order, unfused: every kernel gives the same samples to the bit. For a
    // peak, b0, b1, b2, a1 hold g, c, w, m (see PeakTerms).
    template <bool PeakShaped, typename Vec>
    HWY_INLINE void section (Vec in, Vec b0, Vec b1, Vec b2, Vec a1, Vec a2, Vec s1, Vec s2, Vec& out, Vec& n1,
                             Vec& n2) noexcept
    {
        if constexpr (PeakShaped)
        {
            const auto bp = hn::Add (hn::Mul (b0, in), hn::Sub (hn::Mul (b1, s1), hn::Mul (b0, s2)));
            n1 = hn::Sub (hn::Add (bp, bp), s1);
            n2 = hn::Add (s2, hn::Mul (b2, bp));
            out = hn::Add (in, hn::Mul (a1, bp));
            (void) a2;
        }
        else
        {
            out = hn::Add (hn::Mul (in, b0), s1);
            n1 = hn::Add (hn::Sub (hn::Mul (in, b1), hn::Mul (out, a1)), s2);
            n2 = hn::Sub (hn::Mul (in, b2), hn::Mul (out, a2));
        }
    }
}
}
HWY_AFTER_NAMESPACE();

#include "engine/kernels/CascadeStereoBlocks-inl.h"

HWY_BEFORE_NAMESPACE();
namespace cascade
{
namespace HWY_NAMESPACE
{
    // A chain's coefficients as a lane wavefront reads them: vector g holds
    // sections g * lanes .. g * lanes + lanes - 1, `index` their numbers.
    // Lanes past numSections are identity sections (see loadCoefficients).
    // With Ramp the coefficients move by `slope` each sample (see
    // RampKernel); otherwise `slope` is not read.
    template <int Groups, bool PeakShaped, bool Ramp>
    struct WaveTerms
    {
        HWY_INLINE WaveTerms (const SectionArrays& co, const SectionArrays& slope, int numSections) noexcept
        {
            const D d;
            for (int g = 0; g < Groups; ++g)
            {
                index[g] = hn::Iota (d, (float) (g * lanes));
                const auto used = hn::Lt (index[g], hn::Set (d, (float) numSections));
                auto load = [&] (const float* array) { return hn::Load (d, array + g * lanes); };
                loadCoefficients<PeakShaped> (co, used, load, b0[g], b1[g], b2[g], a1[g], a2[g]);
                if constexpr (Ramp)
                {
                    // Identity lanes stay identity sections.
                    db0[g] = hn::IfThenElseZero (used, load (slope.c[0]));
                    db1[g] = hn::IfThenElseZero (used, load (slope.c[1]));
                    db2[g] = hn::IfThenElseZero (used, load (slope.c[2]));
                    da1[g] = hn::IfThenElseZero (used, load (slope.c[3]));
                    da2[g] = hn::IfThenElseZero (used, load (slope.c[4]));
                }
            }
        }

        V b0[Groups], b1[Groups], b2[Groups], a1[Groups], a2[Groups], index[Groups];
        V db0[Ramp ? Groups : 1], db1[Ramp ? Groups : 1], db2[Ramp ? Groups : 1], da1[Ramp ? Groups : 1],
            da2[Ramp ? Groups : 1];
    };

    // The lane wavefront of one chain over `Channels` channels together
    // (their recursions are independent, so interleaving them hides latency
    // where registers allow): its state, a block at a time, each step
    // reading the chain's WaveTerms. Every member is always inlined, so a
    // kernel's loop keeps it all in registers.
    template <int Groups, int Channels, bool PeakShaped, bool Ramp>
    struct Wave
    {
        using Terms = WaveTerms<Groups, PeakShaped, Ramp>;
        static constexpr int span = Groups * lanes; // sections in the pipeline, padding included

        // Lanes past numSections have no state. Every lane starts with no
        // sample (see step).
        HWY_INLINE Wave (const Terms& terms, State* const* states, int blockSamples, int numSections) noexcept
            : numSamples (blockSamples)
        {
            const D d;
            for (int g = 0; g < Groups; ++g)
            {
                const auto used = hn::Lt (terms.index[g], hn::Set (d, (float) numSections));
                for (int c = 0; c < Channels; ++c)
                {
                    s1[c][g] = hn::IfThenElseZero (used, hn::Load (d, states[c]->s1 + g * lanes));
                    s2[c][g] = hn::IfThenElseZero (used, hn::Load (d, states[c]->s2 + g * lanes));
                    x[c][g] = hn::Zero (d);
                }
            }
        }

        // Step t (from -1) of the wavefront: carry[c] holds channel c's
        // sample t + 1 (in every lane, or in the lane shiftUp passes on),
        // and becomes what the last group passes out, carrying the sample
        // t - (span - 1) the chain has just finished. Step -1 only takes in
        // sample 0. Masked steps update only the lanes whose sample t - k
        // lies in the block.
        template <bool isMasked>
        HWY_INLINE void step (const Terms& terms, int t, V* carry) noexcept
        {
            const D d;
            const auto& [b0, b1, b2, a1, a2, index, db0, db1, db2, da1, da2] = terms;
            // Moving coefficients, worked out once a step for all channels
            // (lane k works on sample t - k).
            V cb0[Groups], cb1[Groups], cb2[Groups], ca1[Groups], ca2[Groups];
            for (int g = 0; g < Groups; ++g)
            {
                cb0[g] = b0[g];
                cb1[g] = b1[g];
                cb2[g] = b2[g];
                ca1[g] = a1[g];
                ca2[g] = a2[g];
                if constexpr (Ramp && PeakShaped)
                {
                    // The terms' slopes are short enough for the product
                    // to be exact (see peakRampOf): one multiply-add, fused
                    // where the set has it, rounds as the plain pair does.
                    // A peak's glide counts from its section's own step, so
                    // every lane of a step takes the step's number.
                    const auto at = hn::Set (d, (float) t);
                    cb0[g] = glide (at, db0[g], b0[g]);
                    cb1[g] = glide (at, db1[g], b1[g]);
                    cb2[g] = glide (at, db2[g], b2[g]);
                    ca1[g] = glide (at, da1[g], a1[g]);
                }
                else if constexpr (Ramp)
                {
                    const auto at = hn::Sub (hn::Set (d, (float) t), index[g]);
                    cb0[g] = hn::Add (b0[g], hn::Mul (at, db0[g]));
                    cb1[g] = hn::Add (b1[g], hn::Mul (at, db1[g]));
                    cb2[g] = hn::Add (b2[g], hn::Mul (at, db2[g]));
                    ca1[g] = hn::Add (a1[g], hn::Mul (at, da1[g]));
                    ca2[g] = hn::Add (a2[g], hn::Mul (at, da2[g]));
                }
            }
            for (int c = 0; c < Channels; ++c)
            {
                // Each group's new input is its own output moved up a lane,
                // lane 0 taking what the group below just passed out of its
                // last lane (for group 0, the next input sample). Working
                // group by group keeps only one such carry live.
                auto passed = carry[c];
                for (int g = 0; g < Groups; ++g)
                {
                    const auto in = x[c][g];
                    if constexpr (isMasked)
                    {
                        // No lane with a sample of the block: the input
                        // passes through and the state stays.
                        if (t < g * lanes || t - (g * lanes + lanes - 1) >= numSamples)
                        {
                            x[c][g] = shiftUp (passed, in);
                            passed = carryOf (in);
                            continue;
                        }
                    }
                    V out, n1, n2;
                    section<PeakShaped> (in, cb0[g], cb1[g], cb2[g], ca1[g], ca2[g], s1[c][g], s2[c][g], out, n1, n2);
                    if constexpr (isMasked)
                    {
                        // Lane k is busy when 0 <= t - k < numSamples.
                        const auto busy = hn::And (hn::Le (index[g], hn::Set (d, (float) t)),
                                                   hn::Gt (index[g], hn::Set (d, (float) (t - numSamples))));
                        s1[c][g] = hn::IfThenElse (busy, n1, s1[c][g]);
                        s2[c][g] = hn::IfThenElse (busy, n2, s2[c][g]);
                    }
                    else
                    {
                        s1[c][g] = n1;
                        s2[c][g] = n2;
                    }
                    x[c][g] = shiftUp (passed, out);
                    passed = carryOf (out);
                }
                carry[c] = passed;
            }
        }

        // Whether step t finishes a sample of the block (t - (span - 1)).
        HWY_INLINE bool finishes (int t) const noexcept
        {
            const auto done = t - (span - 1);
            return done >= 0 && done < numSamples;
        }

        // The state after the block's last sample, snapped, into states.
        HWY_INLINE void keep (State* const* states, int numSections) const noexcept
        {
            const D d;
            for (int c = 0; c < Channels; ++c)
            {
                alignas (64) float v1[span], v2[span];
                for (int g = 0; g < Groups; ++g)
                {
                    hn::Store (s1[c][g], d, v1 + g * lanes);
                    hn::Store (s2[c][g], d, v2 + g * lanes);
                }
                keepState (v1, v2, *states[c], numSections);
            }
        }

        int numSamples;
        V s1[Channels][Groups], s2[Channels][Groups], x[Channels][Groups];
    };

    // Runs one chain over `Channels` channels in place.
    template <int Groups, int Channels, bool PeakShaped, bool Ramp = false>
    void runWave (const SectionArrays& co, State* const* states, float* const* ch, int numSamples,
                  int numSections, const SectionArrays& slope) noexcept
    {
        const D d;
        const WaveTerms<Groups, PeakShaped, Ramp> terms (co, slope, numSections);
        Wave<Groups, Channels, PeakShaped, Ramp> wave (terms, states, numSamples, numSections);
        for (int c = 0; c < Channels; ++c)
            wave.x[c][0] = hn::Set (d, ch[c][0]);

        auto step = [&] (int t, auto masked) noexcept
        {
            constexpr bool isMasked = decltype (masked)::value;
            const auto next = t + 1 < numSamples;
            V carry[Channels];
            for (int c = 0; c < Channels; ++c)
                carry[c] = next ? hn::Set (d, ch[c][t + 1]) : hn::Zero (d);
            wave.template step<isMasked> (terms, t, carry);
            if (! isMasked || wave.finishes (t))
                for (int c = 0; c < Channels; ++c)
                    ch[c][t - (wave.span - 1)] = carriedSample (carry[c]);
        };
        everyStep (numSamples, wave.span, step);
        wave.keep (states, numSections);
    }

    // The tone chain over left and right and the width chain over their
    // side signal as two wavefronts in one loop (see ToneAndSideKernel):
    // the side's recursions alone leave most of each step's time waiting,
    // and the tone's fill it. At step t the tone finishes sample
    // t - (span - 1), which the side takes in at the same step (its own
    // step u = t - span); mid waits in `left` and the filtered side in
    // `right` for the turn back into left and right after the loop.
    template <int Groups, bool Ramp>
    void runToneAndSide (const SectionArrays& toneArrays, const SectionArrays& toneSlope, State* const* toneStates,
                         const SectionArrays& sideArrays, const SectionArrays& sideSlope, State* sideState, float* left,
                         float* right, int numSamples, int numSections) noexcept
    {
        const D d;
        const auto half = hn::Set (d, 0.5f);
        const WaveTerms<Groups, true, Ramp> toneTerms (toneArrays, toneSlope, numSections);
        const WaveTerms<Groups, true, Ramp> sideTerms (sideArrays, sideSlope, numSections);
        Wave<Groups, 2, true, Ramp> tone (toneTerms, toneStates, numSamples, numSections);
        Wave<Groups, 1, true, Ramp> side (sideTerms, &sideState, numSamples, numSections);
        constexpr int span = Groups * lanes;
        tone.x[0][0] = hn::Set (d, left[0]);
        tone.x[1][0] = hn::Set (d, right[0]);

        // The side's step u = t - span runs from -1 (taking in sample 0).
        const int toneSteps = numSamples + span - 1;
        const int steps = toneSteps + span;
        auto step = [&] (int t, auto toneMasked, auto sideMasked) SOLIVAN_NOEXCEPT_ALWAYS_INLINE
        {
            // Gliding, both chains' coefficients and slopes stay in memory,
            // read by each step as operands of its multiplies (the empty asm
            // hides where the pointers point, so the loads stay in the loop):
            // in registers they would push the states out, and the
            // recursions would wait on stores and loads. Standing, all fits.
            const auto* toneAt = &toneTerms;
            const auto* sideAt = &sideTerms;
            if constexpr (Ramp)
                asm ("" : "+r"(toneAt), "+r"(sideAt));
            V sideIn[1] = { hn::Zero (d) };
            if (t < toneSteps)
            {
                const auto next = t + 1 < numSamples;
                V carry[2] = { next ? hn::Set (d, left[t + 1]) : hn::Zero (d), next ? hn::Set (d, right[t + 1]) : hn::Zero (d) };
                tone.template step<decltype (toneMasked)::value> (*toneAt, t, carry);
                if (! decltype (toneMasked)::value || tone.finishes (t))
                {
                    // As blockmath::toMidSide: (l + r) * 0.5 and (l - r) * 0.5.
                    left[t - (span - 1)] = carriedSample (hn::Mul (hn::Add (carry[0], carry[1]), half));
                    sideIn[0] = hn::Mul (hn::Sub (carry[0], carry[1]), half);
                }
            }
            const auto u = t - span;
            if (u >= -1)
            {
                side.template step<decltype (sideMasked)::value> (*sideAt, u, sideIn);
                if (! decltype (sideMasked)::value || side.finishes (u))
                    right[u - (span - 1)] = carriedSample (sideIn[0]);
            }
        };

        // Steps where the tone has every lane busy: [span - 1, numSamples);
        // the side: t in [2 span - 1, numSamples + span).
        const std::true_type masked;
        const std::false_type full;
        int t = 0;
        if (numSamples < 2 * span)
        {
            for (; t < steps; ++t)
                step (t, masked, masked);
        }
        else
        {
            for (; t < span - 1; ++t)
                step (t, masked, masked);
            for (; t < 2 * span - 1; ++t)
                step (t, full, masked);
            for (; t < numSamples; ++t)
                step (t, full, full);
            for (; t < numSamples + span; ++t)
                step (t, masked, full);
            for (; t < steps; ++t)
                step (t, masked, masked);
        }
        tone.keep (toneStates, numSections);
        side.keep (&sideState, numSections);
        blockmath::fromMidSide (left, right, numSamples);
    }

    template <bool Ramp, int Groups = 1>
    void dispatchToneAndSide (int groups, const SectionArrays& toneArrays, const SectionArrays& toneSlope,
                              State* const* toneStates, const SectionArrays& sideArrays, const SectionArrays& sideSlope,
                              State* sideState, float* left, float* right, int numSamples, int numSections) noexcept
    {
        if constexpr (Groups <= maxGroups)
        {
            if (groups == Groups)
                runToneAndSide<Groups, Ramp> (toneArrays, toneSlope, toneStates, sideArrays, sideSlope, sideState, left,
                                              right, numSamples, numSections);
            else
                dispatchToneAndSide<Ramp, Groups + 1> (groups, toneArrays, toneSlope, toneStates, sideArrays, sideSlope,
                                                       sideState, left, right, numSamples, numSections);
        }
    }

    void runVector (const Coefficients& co, State* const* states, float* const* channels, int numChannels,
                    int numSamples, int numSections) noexcept;

    void toneAndSideVector (const Coefficients& tone, const Coefficients* toneSlope, State* const* toneStates,
                            const Coefficients& side, const Coefficients* sideSlope, State* sideState, float* left,
                            float* right, int numSamples, int numSections) noexcept
    {
        if (numSamples <= 0 || numSections <= 0)
            return;
 #if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_SSE4
        // With 16 registers the single pass only pays while the
        // coefficients glide (standing, the separate passes measured faster).
        if (toneSlope == nullptr || sideSlope == nullptr)
        {
            float* pair[] = { left, right };
            runVector (tone, toneStates, pair, 2, numSamples, numSections);
            blockmath::toMidSide (left, right, numSamples);
            runVector (side, &sideState, pair + 1, 1, numSamples, numSections);
            blockmath::fromMidSide (left, right, numSamples);
            return;
        }
 #endif
        const auto groups = (numSections + lanes - 1) / lanes;
        auto run = [&] (auto ramp) {
            constexpr bool moving = decltype (ramp)::value;
            withArrays<true, moving> (tone, moving ? *toneSlope : tone, numSamples, numSections,
                                      [&] (const SectionArrays& toneFrom, const SectionArrays& toneBy) {
                withArrays<true, moving> (side, moving ? *sideSlope : side, numSamples, numSections,
                                          [&] (const SectionArrays& sideFrom, const SectionArrays& sideBy) {
                    dispatchToneAndSide<moving> (groups, toneFrom, toneBy, toneStates, sideFrom, sideBy, sideState,
                                                 left, right, numSamples, numSections);
                });
            });
        };
        if (toneSlope != nullptr && sideSlope != nullptr)
            run (std::true_type {});
        else
            run (std::false_type {});
    }

    // Two channels share one pass where that is faster: the two recursions
    // are independent, so each hides the other's latency. With 32 registers
    // all the working state fits (three vectors per group and channel); AVX2
    // spills some of it for 28 sections and still gains about a tenth, as
    // measured on AMD EPYC; SSE4's narrower steps lose more to the spills
    // than they gain, so each channel runs on its own there.
    template <int Groups, bool Ramp>
    void runGroups (const Coefficients& co, const Coefficients& slope, State* const* states, float* const* ch,
                    int numChannels, int numSamples, int numSections) noexcept
    {
        constexpr bool interleave = HWY_TARGET != HWY_SSE4 || 2 * 3 * Groups <= 16 - 4;
        auto run = [&] (auto peak) {
            constexpr bool peakShaped = decltype (peak)::value;
            auto waves = [&] (const SectionArrays& from, const SectionArrays& by) {
                if (numChannels == 2 && interleave)
                    runWave<Groups, 2, peakShaped, Ramp> (from, states, ch, numSamples, numSections, by);
                else
                    for (int c = 0; c < numChannels; ++c)
                        runWave<Groups, 1, peakShaped, Ramp> (from, states + c, ch + c, numSamples, numSections, by);
            };
            withArrays<peakShaped, Ramp> (co, slope, numSamples, numSections, waves);
        };
        if constexpr (Ramp)
            withShape (co, slope, numSections, run);
        else
            withShape (co, numSections, run);
    }

    template <bool Ramp, int Groups = 1>
    void dispatchGroups (int groups, const Coefficients& co, const Coefficients& slope, State* const* states,
                         float* const* ch, int numChannels, int numSamples, int numSections) noexcept
    {
        if constexpr (Groups <= maxGroups)
        {
            if (groups == Groups)
                runGroups<Groups, Ramp> (co, slope, states, ch, numChannels, numSamples, numSections);
            else
                dispatchGroups<Ramp, Groups + 1> (groups, co, slope, states, ch, numChannels, numSamples, numSections);
        }
    }

    void runVector (const Coefficients& co, State* const* states, float* const* channels, int numChannels,
                    int numSamples, int numSections) noexcept
    {
        if (numSamples <= 0 || numSections <= 0)
            return;
#if HWY_TARGET == HWY_AVX2
        if (numChannels == 2)
            return stereoblocks::runStereo (co, states, channels, numSamples, numSections);
#endif
        const auto groups = (numSections + lanes - 1) / lanes;
        dispatchGroups<false> (groups, co, co, states, channels, numChannels, numSamples, numSections);
    }

    // Moving coefficients always take the lane wavefront: it is the one
    // form every vector set shares.
    void rampVector (const Coefficients& start, const Coefficients& slope, State* const* states,
                     float* const* channels, int numChannels, int numSamples, int numSections) noexcept
    {
        if (numSamples <= 0 || numSections <= 0)
            return;
        const auto groups = (numSections + lanes - 1) / lanes;
        dispatchGroups<true> (groups, start, slope, states, channels, numChannels, numSamples, numSections);
    }
}
}
HWY_AFTER_NAMESPACE();
#endif

#if HWY_ONCE
namespace cascade
{
    HWY_EXPORT (peakTermsOfSections);

    void peakTermsOf (const Coefficients& co, int numSections, PeakTerms& terms) noexcept
    {
        HWY_DYNAMIC_DISPATCH (peakTermsOfSections) (co, numSections, terms);
    }

    std::vector<KernelInfo> vectorKernels()
    {
        const auto supported = hwy::SupportedTargets();
        std::vector<KernelInfo> list;
        auto add = [&] (int64_t target, Kernel run, RampKernel ramp, ToneAndSideKernel toneAndSide = nullptr) {
            if ((supported & target) != 0)
                list.push_back ({ hwy::TargetName (target), run, ramp, toneAndSide });
        };
        // Highway's target bits: a lower bit is a better target.
 #if HWY_TARGETS & HWY_AVX3
        add (HWY_AVX3, N_AVX3::runVector, N_AVX3::rampVector, N_AVX3::toneAndSideVector);
 #endif
 #if HWY_TARGETS & HWY_AVX2
        add (HWY_AVX2, N_AVX2::runVector, N_AVX2::rampVector, N_AVX2::toneAndSideVector);
 #endif
 #if HWY_TARGETS & HWY_SSE4
        add (HWY_SSE4, N_SSE4::runVector, N_SSE4::rampVector, N_SSE4::toneAndSideVector);
 #endif
 #if HWY_TARGETS & HWY_NEON
        add (HWY_NEON, N_NEON::runVector, N_NEON::rampVector);
 #endif
        return list;
    }
}
#endif
