// Highway's run-time target choice, opened on the first dispatch of a vector
// kernel. Loading libhwy runs its timer calibration (a static initialiser of
// its benchmarking code, a few milliseconds); commands that run no kernel
// skip it. The benchmarks link libhwy as usual.
#include "kits/OnDemandLibrary.h"

#include <hwy/targets.h>

#include <cstdio>
#include <cstdlib>

namespace
{
    struct Highway
    {
        OnDemandLibrary library { "libhwy.so.1" };
        hwy::ChosenTarget& (*getChosenTarget)() = library.find<hwy::ChosenTarget& (*)()> ("_ZN3hwy15GetChosenTargetEv");
        int64_t (*supportedTargets)() = library.find<int64_t (*)()> ("_ZN3hwy16SupportedTargetsEv");
    };

    const Highway& highway()
    {
        static const Highway h;
        if (h.getChosenTarget == nullptr || h.supportedTargets == nullptr)
        {
            std::fprintf (stderr, "solivan: cannot load libhwy.so.1: %s\n", ::dlerror());
            std::abort();
        }
        return h;
    }
}

namespace hwy
{
    ChosenTarget& GetChosenTarget() { return highway().getChosenTarget(); }
    int64_t SupportedTargets() { return highway().supportedTargets(); }
}
