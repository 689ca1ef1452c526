#include "CascadeKernel.h"

#include <cmath>

namespace cascade
{
    Coefficients::Coefficients() noexcept
    {
        for (int k = 0; k < paddedSections; ++k)
        {
            b0[k] = 1.0f;
            b1[k] = b2[k] = a1[k] = a2[k] = 0.0f;
        }
    }

    // A(z) = 1 + a1 z^-1 + a2 z^-2 is the denominator of the trapezoidal
    // state-variable filter of prewarped frequency G and damping k
    // (normalised by a0 = 1 + G k + G^2) exactly when
    //     G^2 = (1 + a1 + a2) / (1 - a1 + a2),  G k = 2 (1 - a2) / (1 - a1 + a2),
    // and its band-pass output is G (1 - z^-2) / (a0 A(z)). For the low
    // peaks, where a1 is near -2 and a2 near 1, the small sums 1 + a1 + a2
    // and 1 - a2 are exact in float, so the terms keep the poles the float
    // coefficients have. Plain float operations in a fixed order (exactly
    // rounded wherever they run, so every kernel gets the same terms), with
    // no branches, so the loop vectorises. A section whose poles are not
    // inside the unit circle (rounding at centres far below the rate could
    // bring them onto it) runs as a wire.
    void peakTermsOf (const Coefficients& co, int numSections, PeakTerms& terms) noexcept
    {
        // Whole vectors of the widest set, for the kernels' loads.
        const auto lanes = (numSections + 15) / 16 * 16;
        for (int k = 0; k < lanes; ++k)
        {
            const auto a1 = co.a1[k], a2 = co.a2[k];
            const auto sum = (1.0f + a1) + a2;
            const auto difference = (1.0f - a1) + a2;
            const auto damping = 1.0f - a2;
            const bool stable = k < numSections && sum > 0.0f && difference > 0.0f && damping > 0.0f;
            const auto bigG = std::sqrt (stable ? sum / difference : 1.0f);
            const auto gk = 2.0f * damping / (stable ? difference : 1.0f);
            const auto a0 = (1.0f + gk) + bigG * bigG;
            // N(z) - A(z) = (b0 - 1) + (b2 - a2) z^-2: for a peak K (1 - z^-2).
            const auto bandPass = 0.5f * ((co.b0[k] - 1.0f) + (a2 - co.b2[k]));
            terms.g[k] = stable ? bigG / a0 : 0.0f;
            terms.c[k] = stable ? 1.0f - (gk + bigG * bigG) / a0 : 0.0f;
            terms.w[k] = stable ? 2.0f * bigG : 0.0f;
            terms.m[k] = stable ? bandPass * a0 / bigG : 0.0f;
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
        // A still section (a zero slope) keeps its terms to the bit.
        for (int k = 0; k < (numSections + 15) / 16 * 16; ++k)
        {
            slopeTerms.g[k] = (to.g[k] - startTerms.g[k]) / steps;
            slopeTerms.c[k] = (to.c[k] - startTerms.c[k]) / steps;
            slopeTerms.w[k] = (to.w[k] - startTerms.w[k]) / steps;
            slopeTerms.m[k] = (to.m[k] - startTerms.m[k]) / steps;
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
