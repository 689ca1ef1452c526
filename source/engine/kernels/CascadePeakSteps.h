#pragma once

#include "CascadeKernel.h"

// The plug-in's own tone chain (25 to 28 peaks on left and right) in AVX2,
// written out instruction by instruction, for the AVX2 kernel to hand it to.
//
// Compiled, the stereo wavefront needs 49 vectors a step (four coefficients
// and three states for each of seven) and the compiler spills whichever it
// likes; a spilled first state puts a store and a reload into the
// recursion. Here every vector's output and first state stay in registers,
// the coefficients are read from memory, and only the second state, which is
// needed a whole step later, goes through memory.
//
// The operations and their order are those of the peak-shaped (b1 = a1)
// step every kernel runs (unfused multiplies and adds), so the samples are
// the same to the bit.

#if defined(__x86_64__) && defined(__GNUC__)
 #define SOLIVAN_CASCADE_HAS_PEAK_STEPS 1
#else
 #define SOLIVAN_CASCADE_HAS_PEAK_STEPS 0
#endif

// Whether the AVX2 kernel hands its chains to the steps (a build option can
// leave them out; the steps themselves stay callable, and tested).
#ifndef SOLIVAN_CASCADE_USE_PEAK_STEPS
 #define SOLIVAN_CASCADE_USE_PEAK_STEPS 1
#endif

namespace cascade
{
    // Runs a peak-shaped chain of numSections over both channels of one
    // block in place, as every kernel does, when the steps cover it: 25 to
    // 28 sections and at least 27 samples. Otherwise returns false and
    // touches nothing. The caller has checked for AVX2 and the peak shape.
    bool runPeakStepsStereo (const Coefficients& co, State* const* states, float* left, float* right, int numSamples,
                             int numSections) noexcept;
}
