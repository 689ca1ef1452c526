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
