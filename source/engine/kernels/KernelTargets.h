#pragma once

// The instruction sets Highway compiles the kernels for, included by each
// kernel source before Highway. The kernels keep arrays of vectors and size
// their work by the lane count at compile time, which the scalable vectors
// of SVE and RVV do not allow, so on Arm they run NEON.
#define SOLIVAN_SCALABLE_VECTOR_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_RVV)

#ifndef HWY_DISABLED_TARGETS
 #define HWY_DISABLED_TARGETS SOLIVAN_SCALABLE_VECTOR_TARGETS
#endif
