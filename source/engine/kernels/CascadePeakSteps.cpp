#include "CascadePeakSteps.h"

#if SOLIVAN_CASCADE_HAS_PEAK_STEPS

 #include <array>
 #include <cstddef>
 #include <cstdint>
 #include <cstring>

namespace cascade
{
    namespace
    {
        // Vector g holds sections 4g .. 4g + 3 of the left channel in lanes
        // 0-3 and of the right in lanes 4-7.
        constexpr int groups = 7;
        constexpr int span = 4 * groups; // sections in the pipeline, identity sections padding it included
        constexpr int fill = span - 1;   // the top section works on sample t - fill

        // Fewer sections than this run in the compiled kernels, whose
        // vectors then carry fewer idle lanes.
        constexpr int fewestSections = 25;

        struct Working
        {
            alignas (32) float out[groups][8]; // what each vector put out at the last step
            alignas (32) float s1[groups][8];
            alignas (32) float s2[groups][8];
            alignas (32) float coefficients[groups][4][8]; // b0, a1 (= b1), b2, a2
        };

        // masks[j][g][lane]: all ones where the lane's section is busy at
        // step j of the ramp in (from step `section` on) or of the ramp out
        // (until step `section`).
        using RampMasks = std::array<std::array<std::array<uint32_t, 8>, groups>, fill>;

        constexpr RampMasks makeMasks (bool rampIn)
        {
            RampMasks masks {};
            for (int j = 0; j < fill; ++j)
                for (int g = 0; g < groups; ++g)
                    for (int lane = 0; lane < 8; ++lane)
                    {
                        const int section = 4 * g + lane % 4;
                        const bool busy = rampIn ? section <= j : section > j;
                        masks[(size_t) j][(size_t) g][(size_t) lane] = busy ? 0xffffffffu : 0u;
                    }
            return masks;
        }

        alignas (32) constexpr auto rampInMasks = makeMasks (true);
        alignas (32) constexpr auto rampOutMasks = makeMasks (false);

        // Lanes past numSections are identity sections (b0 = 1, the rest 0)
        // with no state, so they pass samples through unchanged. Each
        // vector's 128-bit halves hold four consecutive sections of one
        // channel, so they are copied four at a time.
        void pack (Working& w, const Coefficients& co, State* const* states, int numSections) noexcept
        {
            for (int g = 0; g < groups; ++g)
                for (int c = 0; c < 2; ++c)
                {
                    const auto first = 4 * g;
                    const auto lanes = 4 * c;
                    if (first + 4 <= numSections)
                    {
                        std::memcpy (&w.s1[g][lanes], states[c]->s1 + first, 4 * sizeof (float));
                        std::memcpy (&w.s2[g][lanes], states[c]->s2 + first, 4 * sizeof (float));
                        std::memcpy (&w.coefficients[g][0][lanes], co.b0 + first, 4 * sizeof (float));
                        std::memcpy (&w.coefficients[g][1][lanes], co.a1 + first, 4 * sizeof (float));
                        std::memcpy (&w.coefficients[g][2][lanes], co.b2 + first, 4 * sizeof (float));
                        std::memcpy (&w.coefficients[g][3][lanes], co.a2 + first, 4 * sizeof (float));
                    }
                    else
                    {
                        for (int j = 0; j < 4; ++j)
                        {
                            const int k = first + j;
                            const bool used = k < numSections;
                            w.s1[g][lanes + j] = used ? states[c]->s1[k] : 0.0f;
                            w.s2[g][lanes + j] = used ? states[c]->s2[k] : 0.0f;
                            w.coefficients[g][0][lanes + j] = used ? co.b0[k] : 1.0f;
                            w.coefficients[g][1][lanes + j] = used ? co.a1[k] : 0.0f;
                            w.coefficients[g][2][lanes + j] = used ? co.b2[k] : 0.0f;
                            w.coefficients[g][3][lanes + j] = used ? co.a2[k] : 0.0f;
                        }
                    }
                }
            std::memset (w.out, 0, sizeof (w.out));
        }

        void unpack (const Working& w, State* const* states, int numSections) noexcept
        {
            for (int g = 0; g < groups; ++g)
                for (int c = 0; c < 2; ++c)
                    for (int j = 0; j < 4 && 4 * g + j < numSections; ++j)
                    {
                        states[c]->s1[4 * g + j] = flushed (w.s1[g][4 * c + j]);
                        states[c]->s2[4 * g + j] = flushed (w.s2[g][4 * c + j]);
                    }
        }

 #define SOLIVAN_STRINGIFY(x) #x
 #define SOLIVAN_STR(x) SOLIVAN_STRINGIFY (x)

        // Vector g (output register `out`, first state `s1`) at one step: its
        // input x is its output moved up a lane within each 128-bit block,
        // lane 0 taking lane 3 of `below`; then y = x b0 + s1 is its output,
        // s1 = (x - y) a1 + s2 and s2 = x b2 - y a2. ymm14 and ymm15 are the
        // working pair. The steps take the vectors from the top down, so each
        // still finds what the one below put out at the last step.
 #define SOLIVAN_PEAK_OUTPUT(out, s1, below, g)                                                                   \
    "vpalignr $12, %%ymm" #below ", %%ymm" #out ", %%ymm14\n\t"                                                   \
    "vmulps " SOLIVAN_STR (g * 128) "(%[co]), %%ymm14, %%ymm15\n\t"                                               \
    "vaddps %%ymm" #s1 ", %%ymm15, %%ymm" #out "\n\t"

 #define SOLIVAN_PEAK_VECTOR(out, s1, below, g)                                                                   \
    SOLIVAN_PEAK_OUTPUT (out, s1, below, g)                                                                       \
    "vsubps %%ymm" #out ", %%ymm14, %%ymm15\n\t"                                                                  \
    "vmulps " SOLIVAN_STR (g * 128 + 32) "(%[co]), %%ymm15, %%ymm" #s1 "\n\t"                                     \
    "vaddps " SOLIVAN_STR (g * 32) "(%[s2]), %%ymm" #s1 ", %%ymm" #s1 "\n\t"                                      \
    "vmulps " SOLIVAN_STR (g * 128 + 64) "(%[co]), %%ymm14, %%ymm15\n\t"                                          \
    "vmulps " SOLIVAN_STR (g * 128 + 96) "(%[co]), %%ymm" #out ", %%ymm14\n\t"                                    \
    "vsubps %%ymm14, %%ymm15, %%ymm15\n\t"                                                                        \
    "vmovaps %%ymm15, " SOLIVAN_STR (g * 32) "(%[s2])\n\t"

        // The same where only the lanes set in the step's mask are busy: the
        // others keep their state bit for bit (old ^ ((old ^ new) & mask)).
        // What they put out is never taken by a busy lane.
 #define SOLIVAN_PEAK_MASKED_VECTOR(out, s1, below, g)                                                            \
    SOLIVAN_PEAK_OUTPUT (out, s1, below, g)                                                                       \
    "vsubps %%ymm" #out ", %%ymm14, %%ymm15\n\t"                                                                  \
    "vmulps " SOLIVAN_STR (g * 128 + 32) "(%[co]), %%ymm15, %%ymm15\n\t"                                          \
    "vaddps " SOLIVAN_STR (g * 32) "(%[s2]), %%ymm15, %%ymm15\n\t"                                                \
    "vxorps %%ymm" #s1 ", %%ymm15, %%ymm15\n\t"                                                                   \
    "vandps " SOLIVAN_STR (g * 32) "(%[mask]), %%ymm15, %%ymm15\n\t"                                              \
    "vxorps %%ymm15, %%ymm" #s1 ", %%ymm" #s1 "\n\t"                                                              \
    "vmulps " SOLIVAN_STR (g * 128 + 64) "(%[co]), %%ymm14, %%ymm15\n\t"                                          \
    "vmulps " SOLIVAN_STR (g * 128 + 96) "(%[co]), %%ymm" #out ", %%ymm14\n\t"                                    \
    "vsubps %%ymm14, %%ymm15, %%ymm15\n\t"                                                                        \
    "vmovaps " SOLIVAN_STR (g * 32) "(%[s2]), %%ymm14\n\t"                                                        \
    "vxorps %%ymm14, %%ymm15, %%ymm15\n\t"                                                                        \
    "vandps " SOLIVAN_STR (g * 32) "(%[mask]), %%ymm15, %%ymm15\n\t"                                              \
    "vxorps %%ymm15, %%ymm14, %%ymm14\n\t"                                                                        \
    "vmovaps %%ymm14, " SOLIVAN_STR (g * 32) "(%[s2])\n\t"

        // Registers: ymm0-6 each vector's output, ymm7-13 its first state.
        // Vector 0 takes the step's samples in lane 3 of each block (in[i],
        // the three samples before it readable); the top vector's last lanes
        // are the samples the chain finished.
 #define SOLIVAN_TAKE_IN                                                                                          \
    "vmovups -12(%[inLeft],%[i],4), %%xmm15\n\t"                                                                  \
    "vinsertf128 $1, -12(%[inRight],%[i],4), %%ymm15, %%ymm15\n\t"
 #define SOLIVAN_PUT_OUT                                                                                          \
    "vextractps $3, %%xmm6, (%[outLeft],%[i],4)\n\t"                                                              \
    "vextractf128 $1, %%ymm6, %%xmm15\n\t"                                                                        \
    "vextractps $3, %%xmm15, (%[outRight],%[i],4)\n\t"

 #define SOLIVAN_V6 SOLIVAN_PEAK_VECTOR (6, 13, 5, 6)
 #define SOLIVAN_V5 SOLIVAN_PEAK_VECTOR (5, 12, 4, 5)
 #define SOLIVAN_V4 SOLIVAN_PEAK_VECTOR (4, 11, 3, 4)
 #define SOLIVAN_V3 SOLIVAN_PEAK_VECTOR (3, 10, 2, 3)
 #define SOLIVAN_V2 SOLIVAN_PEAK_VECTOR (2, 9, 1, 2)
 #define SOLIVAN_V1 SOLIVAN_PEAK_VECTOR (1, 8, 0, 1)
 #define SOLIVAN_V0 SOLIVAN_TAKE_IN SOLIVAN_PEAK_VECTOR (0, 7, 15, 0)
 #define SOLIVAN_M6 SOLIVAN_PEAK_MASKED_VECTOR (6, 13, 5, 6)
 #define SOLIVAN_M5 SOLIVAN_PEAK_MASKED_VECTOR (5, 12, 4, 5)
 #define SOLIVAN_M4 SOLIVAN_PEAK_MASKED_VECTOR (4, 11, 3, 4)
 #define SOLIVAN_M3 SOLIVAN_PEAK_MASKED_VECTOR (3, 10, 2, 3)
 #define SOLIVAN_M2 SOLIVAN_PEAK_MASKED_VECTOR (2, 9, 1, 2)
 #define SOLIVAN_M1 SOLIVAN_PEAK_MASKED_VECTOR (1, 8, 0, 1)
 #define SOLIVAN_M0 SOLIVAN_TAKE_IN SOLIVAN_PEAK_MASKED_VECTOR (0, 7, 15, 0)

 #define SOLIVAN_PEAK_MOVE(r, offset) "vmovaps " SOLIVAN_STR (offset) "(%[st]), %%ymm" #r "\n\t"
 #define SOLIVAN_PEAK_PUT(r, offset) "vmovaps %%ymm" #r ", " SOLIVAN_STR (offset) "(%[st])\n\t"
 #define SOLIVAN_LOAD                                                                                             \
    SOLIVAN_PEAK_MOVE (0, 0) SOLIVAN_PEAK_MOVE (1, 32) SOLIVAN_PEAK_MOVE (2, 64) SOLIVAN_PEAK_MOVE (3, 96)        \
    SOLIVAN_PEAK_MOVE (4, 128) SOLIVAN_PEAK_MOVE (5, 160) SOLIVAN_PEAK_MOVE (6, 192) SOLIVAN_PEAK_MOVE (7, 224)   \
    SOLIVAN_PEAK_MOVE (8, 256) SOLIVAN_PEAK_MOVE (9, 288) SOLIVAN_PEAK_MOVE (10, 320)                             \
    SOLIVAN_PEAK_MOVE (11, 352) SOLIVAN_PEAK_MOVE (12, 384) SOLIVAN_PEAK_MOVE (13, 416)
 #define SOLIVAN_STORE                                                                                            \
    SOLIVAN_PEAK_PUT (0, 0) SOLIVAN_PEAK_PUT (1, 32) SOLIVAN_PEAK_PUT (2, 64) SOLIVAN_PEAK_PUT (3, 96)            \
    SOLIVAN_PEAK_PUT (4, 128) SOLIVAN_PEAK_PUT (5, 160) SOLIVAN_PEAK_PUT (6, 192) SOLIVAN_PEAK_PUT (7, 224)       \
    SOLIVAN_PEAK_PUT (8, 256) SOLIVAN_PEAK_PUT (9, 288) SOLIVAN_PEAK_PUT (10, 320) SOLIVAN_PEAK_PUT (11, 352)     \
    SOLIVAN_PEAK_PUT (12, 384) SOLIVAN_PEAK_PUT (13, 416)

        // `steps` steps of STEP, each moving on a sample and a set of masks.
 #define SOLIVAN_PHASE(steps, STEP)                                                                               \
    "movl $" #steps ", %k[k]\n\t"                                                                                 \
    ".p2align 4\n"                                                                                                \
    "1:\n\t" STEP "addq $224, %[mask]\n\t"                                                                        \
    "incq %[i]\n\t"                                                                                               \
    "decl %k[k]\n\t"                                                                                              \
    "jnz 1b\n\t"

 #define SOLIVAN_PEAK_OPERANDS                                                                                    \
    : [i] "+r"(i), [mask] "+r"(mask), [k] "=&r"(stepsLeft)                                                        \
    : [count] "r"(count), [st] "r"(&w.out[0][0]), [s2] "r"(&w.s2[0][0]), [co] "r"(&w.coefficients[0][0][0]),      \
      [inLeft] "r"(inLeft), [inRight] "r"(inRight), [outLeft] "r"(outLeft), [outRight] "r"(outRight)              \
    : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",  \
      "xmm13", "xmm14", "xmm15", "memory", "cc"

        // Steps i = 0 .. count - 1 with every section busy: step i takes
        // in[i] and puts out out[i].
        void busySteps (Working& w, const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                        long count) noexcept
        {
            long i = 0, stepsLeft = 0;
            const uint32_t* mask = nullptr;
            asm volatile (SOLIVAN_LOAD
                          ".p2align 5\n"
                          "1:\n\t" SOLIVAN_V6 SOLIVAN_PUT_OUT SOLIVAN_V5 SOLIVAN_V4 SOLIVAN_V3 SOLIVAN_V2 SOLIVAN_V1
                              SOLIVAN_V0 "incq %[i]\n\t"
                          "cmpq %[count], %[i]\n\t"
                          "jl 1b\n\t" SOLIVAN_STORE SOLIVAN_PEAK_OPERANDS);
        }

        // The ramp in, steps j = 0 .. 26 taking the block's first samples
        // in[j]: section k is busy from step k on, so in steps 4p .. 4p + 3
        // vectors below p are busy, p is in part, and those above are left
        // as they are. Nothing the chain finishes here is of this block.
        void rampIn (Working& w, const float* inLeft, const float* inRight) noexcept
        {
            long i = 0, stepsLeft = 0;
            const long count = 0;
            const uint32_t* mask = &rampInMasks[0][0][0];
            float* const outLeft = nullptr;
            float* const outRight = nullptr;
            asm volatile (SOLIVAN_LOAD
                          SOLIVAN_PHASE (4, SOLIVAN_M0)
                          SOLIVAN_PHASE (4, SOLIVAN_M1 SOLIVAN_V0)
                          SOLIVAN_PHASE (4, SOLIVAN_M2 SOLIVAN_V1 SOLIVAN_V0)
                          SOLIVAN_PHASE (4, SOLIVAN_M3 SOLIVAN_V2 SOLIVAN_V1 SOLIVAN_V0)
                          SOLIVAN_PHASE (4, SOLIVAN_M4 SOLIVAN_V3 SOLIVAN_V2 SOLIVAN_V1 SOLIVAN_V0)
                          SOLIVAN_PHASE (4, SOLIVAN_M5 SOLIVAN_V4 SOLIVAN_V3 SOLIVAN_V2 SOLIVAN_V1 SOLIVAN_V0)
                          SOLIVAN_PHASE (3, SOLIVAN_M6 SOLIVAN_V5 SOLIVAN_V4 SOLIVAN_V3 SOLIVAN_V2 SOLIVAN_V1
                                                SOLIVAN_V0)
                          SOLIVAN_STORE SOLIVAN_PEAK_OPERANDS);
        }

        // The ramp out, steps j = 0 .. 26 putting out the block's last
        // samples out[j]: section k is busy until step k, so in steps
        // 4p .. 4p + 3 vectors above p are busy, p is in part, and those
        // below have finished. Only steps 0 .. 3 take anything in (never used).
        void rampOut (Working& w, const float* inLeft, const float* inRight, float* outLeft, float* outRight) noexcept
        {
            long i = 0, stepsLeft = 0;
            const long count = 0;
            const uint32_t* mask = &rampOutMasks[0][0][0];
            asm volatile (SOLIVAN_LOAD
                          SOLIVAN_PHASE (4, SOLIVAN_V6 SOLIVAN_PUT_OUT SOLIVAN_V5 SOLIVAN_V4 SOLIVAN_V3 SOLIVAN_V2
                                                SOLIVAN_V1 SOLIVAN_M0)
                          SOLIVAN_PHASE (4, SOLIVAN_V6 SOLIVAN_PUT_OUT SOLIVAN_V5 SOLIVAN_V4 SOLIVAN_V3 SOLIVAN_V2
                                                SOLIVAN_M1)
                          SOLIVAN_PHASE (4, SOLIVAN_V6 SOLIVAN_PUT_OUT SOLIVAN_V5 SOLIVAN_V4 SOLIVAN_V3 SOLIVAN_M2)
                          SOLIVAN_PHASE (4, SOLIVAN_V6 SOLIVAN_PUT_OUT SOLIVAN_V5 SOLIVAN_V4 SOLIVAN_M3)
                          SOLIVAN_PHASE (4, SOLIVAN_V6 SOLIVAN_PUT_OUT SOLIVAN_V5 SOLIVAN_M4)
                          SOLIVAN_PHASE (4, SOLIVAN_V6 SOLIVAN_PUT_OUT SOLIVAN_M5)
                          SOLIVAN_PHASE (3, SOLIVAN_M6 SOLIVAN_PUT_OUT)
                          SOLIVAN_STORE SOLIVAN_PEAK_OPERANDS);
        }

 #undef SOLIVAN_PEAK_OPERANDS
 #undef SOLIVAN_PHASE
 #undef SOLIVAN_STORE
 #undef SOLIVAN_LOAD
 #undef SOLIVAN_PEAK_PUT
 #undef SOLIVAN_PEAK_MOVE
 #undef SOLIVAN_M0
 #undef SOLIVAN_M1
 #undef SOLIVAN_M2
 #undef SOLIVAN_M3
 #undef SOLIVAN_M4
 #undef SOLIVAN_M5
 #undef SOLIVAN_M6
 #undef SOLIVAN_V0
 #undef SOLIVAN_V1
 #undef SOLIVAN_V2
 #undef SOLIVAN_V3
 #undef SOLIVAN_V4
 #undef SOLIVAN_V5
 #undef SOLIVAN_V6
 #undef SOLIVAN_PUT_OUT
 #undef SOLIVAN_TAKE_IN
 #undef SOLIVAN_PEAK_MASKED_VECTOR
 #undef SOLIVAN_PEAK_VECTOR
 #undef SOLIVAN_PEAK_OUTPUT
 #undef SOLIVAN_STR
 #undef SOLIVAN_STRINGIFY

        // A whole block through the pipeline: the ramp in takes the first 27
        // samples and puts out none of them, the busy steps take sample t and
        // put out sample t - 27, and the ramp out puts out the last 27.
        void runBlock (Working& w, float* left, float* right, int numSamples) noexcept
        {
            static_assert (offsetof (Working, s1) == groups * 32);
            constexpr int pad = 3; // each step reads the three samples before its own

            alignas (16) float firstLeft[pad + fill], firstRight[pad + fill];
            for (int i = 0; i < pad; ++i)
                firstLeft[i] = firstRight[i] = 0.0f;
            for (int i = 0; i < fill; ++i)
            {
                firstLeft[pad + i] = left[i];
                firstRight[pad + i] = right[i];
            }
            rampIn (w, firstLeft + pad, firstRight + pad);

            if (numSamples > fill)
                busySteps (w, left + fill, right + fill, left, right, numSamples - fill);

            alignas (16) static constexpr float silence[pad + fill] {};
            rampOut (w, silence + pad, silence + pad, left + numSamples - fill, right + numSamples - fill);
        }
    }

    bool runPeakStepsStereo (const Coefficients& co, State* const* states, float* left, float* right, int numSamples,
                             int numSections) noexcept
    {
        if (numSections < fewestSections || numSections > span || numSamples < fill)
            return false;
        Working w;
        pack (w, co, states, numSections);
        runBlock (w, left, right, numSamples);
        // The steps leave the upper halves of the vector registers dirty;
        // SSE code after them (this function's own, and its callers') would
        // pay for that on many Intel cores.
        asm volatile ("vzeroupper" ::: "memory");
        unpack (w, states, numSections);
        return true;
    }
}

#endif
