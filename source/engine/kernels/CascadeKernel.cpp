#include "CascadeKernel.h"

#include <cstdint>

namespace cascade
{
    namespace
    {
        // x to the nearest float of 24 - dropped significant bits (ties
        // away from zero, carrying into the exponent): zero stays zero.
        float shortened (float x, int dropped) noexcept
        {
            uint32_t bits;
            std::memcpy (&bits, &x, sizeof bits);
            bits = (bits + (1u << (dropped - 1))) & ~((1u << dropped) - 1u);
            std::memcpy (&x, &bits, sizeof bits);
            return x;
        }
    }

    Coefficients::Coefficients() noexcept
    {
        for (int k = 0; k < paddedSections; ++k)
        {
            b0[k] = 1.0f;
            b1[k] = b2[k] = a1[k] = a2[k] = 0.0f;
        }
    }

    void peakRampOf (const Coefficients& start, const Coefficients& slope, int numSamples, int numSections,
                     PeakTerms& startTerms, PeakTerms& slopeTerms) noexcept
    {
        const auto steps = (float) numSamples;
        Coefficients end;
        for (int k = 0; k < numSections; ++k)
        {
            end.b0[k] = start.b0[k] + steps * slope.b0[k];
            end.b2[k] = start.b2[k] + steps * slope.b2[k];
            end.a1[k] = start.a1[k] + steps * slope.a1[k];
            end.a2[k] = start.a2[k] + steps * slope.a2[k];
        }
        PeakTerms to;
        peakTermsOf (start, numSections, startTerms);
        peakTermsOf (end, numSections, to);
        // The kernels glide section k's term at sample i as
        // from + (i + k) * slope, i + k being the wavefront's step (the
        // same for every lane of a vector), whole and below numSamples +
        // paddedSections (a masked lane's, too); from is the start's term
        // less k * slope. With the slope cut to as many fewer significant
        // bits as i + k can have, the products are exact, so each sum
        // rounds once however a kernel computes it (a fused multiply-add or
        // not). The glide then starts within a unit in the last place of
        // the start's terms and arrives within 2^-(24 - dropped) of the
        // change from the end's (3e-5 at blocks of 512). A still section
        // (a zero slope) keeps its terms to the bit.
        int dropped = 1;
        while ((1 << dropped) < numSamples + paddedSections && dropped < 23)
            ++dropped;
        for (int k = 0; k < (numSections + 15) / 16 * 16; ++k)
        {
            slopeTerms.g[k] = shortened ((to.g[k] - startTerms.g[k]) / steps, dropped);
            slopeTerms.c[k] = shortened ((to.c[k] - startTerms.c[k]) / steps, dropped);
            slopeTerms.w[k] = shortened ((to.w[k] - startTerms.w[k]) / steps, dropped);
            slopeTerms.m[k] = shortened ((to.m[k] - startTerms.m[k]) / steps, dropped);
            const auto lane = (float) k;
            startTerms.g[k] = startTerms.g[k] - lane * slopeTerms.g[k];
            startTerms.c[k] = startTerms.c[k] - lane * slopeTerms.c[k];
            startTerms.w[k] = startTerms.w[k] - lane * slopeTerms.w[k];
            startTerms.m[k] = startTerms.m[k] - lane * slopeTerms.m[k];
        }
    }

    const std::vector<KernelInfo>& availableKernels()
    {
        static const std::vector<KernelInfo> kernels = [] {
            auto list = vectorKernels();
            list.push_back (scalarKernel());
            return list;
        }();
        return kernels;
    }

    KernelInfo bestKernel()
    {
        return availableKernels().front();
    }
}
