#include "CascadeKernel.h"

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
