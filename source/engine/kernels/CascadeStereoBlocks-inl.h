// The stereo wavefront for AVX2, included by CascadeVector.cpp (after its
// shared helpers) for every target; it only has code for AVX2.
//
// A 256-bit register holds two 128-bit blocks, and moving lanes within a
// block costs one quick instruction while moving them across blocks costs
// two. So the left channel's chain runs in the lower blocks and the right
// channel's in the upper ones: vector g holds sections 4g .. 4g + 3 of both
// channels, lane j of either block at step t working on sample t - (4g + j).
// Each step moves every block up by one lane, lane 0 taking the last lane
// of the same block in the vector below (for vector 0, the next input
// sample). Twenty-eight sections fill seven vectors exactly, where eight
// channel-wide vectors per channel would carry four idle lanes each.
//
// As in the lane wavefront, the block's first and last steps update only the
// lanes holding a sample of this block, and vectors with none are skipped,
// so the block is complete in itself.

#if defined(SOLIVAN_CASCADE_STEREO_BLOCKS_INL_H) == defined(HWY_TARGET_TOGGLE)
 #ifdef SOLIVAN_CASCADE_STEREO_BLOCKS_INL_H
  #undef SOLIVAN_CASCADE_STEREO_BLOCKS_INL_H
 #else
  #define SOLIVAN_CASCADE_STEREO_BLOCKS_INL_H
 #endif

 #if HWY_TARGET == HWY_AVX2
HWY_BEFORE_NAMESPACE();
namespace cascade
{
namespace HWY_NAMESPACE
{
namespace stereoblocks
{
    namespace hn = hwy::HWY_NAMESPACE;
    using D = hn::Full256<float>;
    using V = hn::Vec<D>;
    constexpr int blockLanes = 4;
    constexpr int maxGroups = (maxSections + blockLanes - 1) / blockLanes;

    // Each block of `out` moved up by one lane, lane 0 taking the last lane
    // of the same block of `below`.
    HWY_INLINE V shiftUp (V below, V out) noexcept
    {
        return V { _mm256_castsi256_ps (_mm256_alignr_epi8 (_mm256_castps_si256 (out.raw),
                                                            _mm256_castps_si256 (below.raw), 12)) };
    }

    // Lane 3 of each block holds one channel's next sample.
    HWY_INLINE V feed (float left, float right) noexcept
    {
        return V { _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_set1_ps (left)), _mm_set1_ps (right), 1) };
    }

    HWY_INLINE void storeLastLanes (V v, float* left, float* right) noexcept
    {
        const auto low = _mm256_castps256_ps128 (v.raw);
        const auto high = _mm256_extractf128_ps (v.raw, 1);
        *left = _mm_cvtss_f32 (_mm_shuffle_ps (low, low, 3));
        *right = _mm_cvtss_f32 (_mm_shuffle_ps (high, high, 3));
    }

    // Sections 4g .. 4g + 3 of `first` in the lower block, of `second` in
    // the upper.
    HWY_INLINE V loadPair (const float* first, const float* second, int g) noexcept
    {
        return V { _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_load_ps (first + g * blockLanes)),
                                         _mm_load_ps (second + g * blockLanes), 1) };
    }

    HWY_INLINE void storePair (V v, float* first, float* second, int g) noexcept
    {
        _mm_store_ps (first + g * blockLanes, _mm256_castps256_ps128 (v.raw));
        _mm_store_ps (second + g * blockLanes, _mm256_extractf128_ps (v.raw, 1));
    }

    template <int Groups, bool PeakShaped>
    void run (const SectionArrays& co, State* const* states, float* const* ch, int numSamples, int numSections) noexcept
    {
        const D d;
        constexpr int span = Groups * blockLanes; // sections in the pipeline, padding included

        // Sections past numSections are identity sections with no state.
        V b0[Groups], b1[Groups], b2[Groups], a1[Groups], a2[Groups], index[Groups];
        V x[Groups], s1[Groups], s2[Groups];
        const auto positions = V { _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 0.0f, 1.0f, 2.0f, 3.0f) };
        for (int g = 0; g < Groups; ++g)
        {
            index[g] = hn::Add (positions, hn::Set (d, (float) (g * blockLanes)));
            const auto used = hn::Lt (index[g], hn::Set (d, (float) numSections));
            loadCoefficients<PeakShaped> (co, used,
                                          [&] (const float* array) { return hn::LoadDup128 (d, array + g * blockLanes); },
                                          b0[g], b1[g], b2[g], a1[g], a2[g]);
            s1[g] = hn::IfThenElseZero (used, loadPair (states[0]->s1, states[1]->s1, g));
            s2[g] = hn::IfThenElseZero (used, loadPair (states[0]->s2, states[1]->s2, g));
            x[g] = hn::Zero (d);
        }
        float* const left = ch[0];
        float* const right = ch[1];
        x[0] = feed (left[0], right[0]);

        // One step of the wavefront. In a masked step a vector whose lanes
        // hold no sample of the block passes its input through untouched
        // (its state stays), and the others update only the lanes whose
        // sample t - k lies in the block.
        auto step = [&] (int t, auto masked) noexcept
        {
            constexpr bool isMasked = decltype (masked)::value;
            auto below = t + 1 < numSamples ? feed (left[t + 1], right[t + 1]) : hn::Zero (d);
            for (int g = 0; g < Groups; ++g)
            {
                const auto in = x[g];
                if constexpr (isMasked)
                {
                    if (t < g * blockLanes || t - (g * blockLanes + blockLanes - 1) >= numSamples)
                    {
                        x[g] = shiftUp (below, in);
                        below = in;
                        continue;
                    }
                }
                V out, n1, n2;
                section<PeakShaped> (in, b0[g], b1[g], b2[g], a1[g], a2[g], s1[g], s2[g], out, n1, n2);
                if constexpr (isMasked)
                {
                    // Lane k is busy when 0 <= t - k < numSamples.
                    const auto busy = hn::And (hn::Le (index[g], hn::Set (d, (float) t)),
                                               hn::Gt (index[g], hn::Set (d, (float) (t - numSamples))));
                    s1[g] = hn::IfThenElse (busy, n1, s1[g]);
                    s2[g] = hn::IfThenElse (busy, n2, s2[g]);
                }
                else
                {
                    s1[g] = n1;
                    s2[g] = n2;
                }
                x[g] = shiftUp (below, out);
                below = out;
            }

            // The last section finished sample t - (span - 1).
            const auto done = t - (span - 1);
            if (! isMasked || (done >= 0 && done < numSamples))
                storeLastLanes (below, left + done, right + done);
        };

        everyStep (numSamples, span, step);

        alignas (16) float v1[2][span], v2[2][span];
        for (int g = 0; g < Groups; ++g)
        {
            storePair (s1[g], v1[0], v1[1], g);
            storePair (s2[g], v2[0], v2[1], g);
        }
        for (int c = 0; c < 2; ++c)
            keepState (v1[c], v2[c], *states[c], numSections);
    }

    template <int Groups = 1>
    void dispatch (int groups, const Coefficients& co, State* const* states, float* const* ch, int numSamples,
                   int numSections) noexcept
    {
        if constexpr (Groups <= maxGroups)
        {
            if (groups == Groups)
                withShape (co, numSections, [&] (auto peak) {
                    constexpr bool peakShaped = decltype (peak)::value;
                    withArrays<peakShaped, false> (co, co, numSamples, numSections, [&] (const SectionArrays& from, const SectionArrays&) {
                        run<Groups, peakShaped> (from, states, ch, numSamples, numSections);
                    });
                });
            else
                dispatch<Groups + 1> (groups, co, states, ch, numSamples, numSections);
        }
    }

    // Both channels of a stereo pair through the chain.
    inline void runStereo (const Coefficients& co, State* const* states, float* const* ch, int numSamples,
                           int numSections) noexcept
    {
        dispatch ((numSections + blockLanes - 1) / blockLanes, co, states, ch, numSamples, numSections);
    }
}
}
}
HWY_AFTER_NAMESPACE();
 #endif
#endif
