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
 #define SOLIVAN_PEAK_OUTPUT(out, s1, below, g)                                                                    \
    "vpalignr $12, %%ymm" #below ", %%ymm" #out ", %%ymm14\n\t"                                                   \
    "vmulps " SOLIVAN_STR (g * 128) "(%[co]), %%ymm14, %%ymm15\n\t"                                               \
    "vaddps %%ymm" #s1 ", %%ymm15, %%ymm" #out "\n\t"

 #define SOLIVAN_PEAK_VECTOR(out, s1, below, g)                                                                    \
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
 #define SOLIVAN_PEAK_MASKED_VECTOR(out, s1, below, g)                                                             \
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

 #define SOLIVAN_PEAK_MOVE(op, r, offset) op " " SOLIVAN_STR (offset) "(%[st]), %%ymm" #r "\n\t"
 #define SOLIVAN_PEAK_PUT(r, offset) "vmovaps %%ymm" #r ", " SOLIVAN_STR (offset) "(%[st])\n\t"

 #define SOLIVAN_PEAK_CLOBBERS                                                                                     \
    "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",    \
        "xmm13", "xmm14", "xmm15", "memory", "cc"

        // Step i of `count` takes in[i] (the three samples before it must be
        // readable) and puts out out[i]; `mask` is null where every section
        // is busy, else the ramp's masks, one set a step.
        struct Run
        {
            const float* inLeft;
            const float* inRight;
            float* outLeft;
            float* outRight;
            long count;
        };

        // Stereo: ymm0-6 each vector's output, ymm7-13 its first state.
 #define SOLIVAN_STEREO_STEP(VECTOR)                                                                               \
    VECTOR (6, 13, 5, 6)                                                                                          \
    /* the top vector's last lanes: the samples the chain finished */                                             \
    "vextractps $3, %%xmm6, (%[outLeft],%[i],4)\n\t"                                                              \
    "vextractf128 $1, %%ymm6, %%xmm15\n\t"                                                                        \
    "vextractps $3, %%xmm15, (%[outRight],%[i],4)\n\t"                                                            \
    VECTOR (5, 12, 4, 5)                                                                                          \
    VECTOR (4, 11, 3, 4)                                                                                          \
    VECTOR (3, 10, 2, 3)                                                                                          \
    VECTOR (2, 9, 1, 2)                                                                                           \
    VECTOR (1, 8, 0, 1)                                                                                           \
    /* vector 0 takes the step's samples: lane 3 of each block */                                                 \
    "vmovups -12(%[inLeft],%[i],4), %%xmm15\n\t"                                                                  \
    "vinsertf128 $1, -12(%[inRight],%[i],4), %%ymm15, %%ymm15\n\t"                                                \
    VECTOR (0, 7, 15, 0)

 #define SOLIVAN_STEREO_LOAD                                                                                       \
    SOLIVAN_PEAK_MOVE ("vmovaps", 0, 0) SOLIVAN_PEAK_MOVE ("vmovaps", 1, 32) SOLIVAN_PEAK_MOVE ("vmovaps", 2, 64)  \
    SOLIVAN_PEAK_MOVE ("vmovaps", 3, 96) SOLIVAN_PEAK_MOVE ("vmovaps", 4, 128)                                    \
    SOLIVAN_PEAK_MOVE ("vmovaps", 5, 160) SOLIVAN_PEAK_MOVE ("vmovaps", 6, 192)                                   \
    SOLIVAN_PEAK_MOVE ("vmovaps", 7, 224) SOLIVAN_PEAK_MOVE ("vmovaps", 8, 256)                                   \
    SOLIVAN_PEAK_MOVE ("vmovaps", 9, 288) SOLIVAN_PEAK_MOVE ("vmovaps", 10, 320)                                  \
    SOLIVAN_PEAK_MOVE ("vmovaps", 11, 352) SOLIVAN_PEAK_MOVE ("vmovaps", 12, 384)                                 \
    SOLIVAN_PEAK_MOVE ("vmovaps", 13, 416)

 #define SOLIVAN_STEREO_STORE                                                                                      \
    SOLIVAN_PEAK_PUT (0, 0) SOLIVAN_PEAK_PUT (1, 32) SOLIVAN_PEAK_PUT (2, 64) SOLIVAN_PEAK_PUT (3, 96)             \
    SOLIVAN_PEAK_PUT (4, 128) SOLIVAN_PEAK_PUT (5, 160) SOLIVAN_PEAK_PUT (6, 192) SOLIVAN_PEAK_PUT (7, 224)       \
    SOLIVAN_PEAK_PUT (8, 256) SOLIVAN_PEAK_PUT (9, 288) SOLIVAN_PEAK_PUT (10, 320) SOLIVAN_PEAK_PUT (11, 352)     \
    SOLIVAN_PEAK_PUT (12, 384) SOLIVAN_PEAK_PUT (13, 416)

 #define SOLIVAN_PEAK_LOOP(LOAD, STEP, STORE, VECTOR, ADVANCE)                                                     \
    asm volatile (LOAD ".p2align 5\n"                                                                             \
                       "1:\n\t" STEP (VECTOR) ADVANCE "incq %[i]\n\t"                                             \
                       "cmpq %[count], %[i]\n\t"                                                                  \
                       "jl 1b\n\t" STORE                                                                          \
                  : [i] "+r"(i), [mask] "+r"(mask)                                                                \
                  : [count] "r"(run.count), [st] "r"(&w.out[0][0]), [s2] "r"(&w.s2[0][0]),                        \
                    [co] "r"(&w.coefficients[0][0][0]), [inLeft] "r"(run.inLeft), [inRight] "r"(run.inRight),     \
                    [outLeft] "r"(run.outLeft), [outRight] "r"(run.outRight)                                      \
                  : SOLIVAN_PEAK_CLOBBERS)

        void steps (Working& w, const Run& run, const uint32_t* mask) noexcept
        {
            static_assert (offsetof (Working, s1) == groups * 32);
            long i = 0;
            if (mask == nullptr)
                SOLIVAN_PEAK_LOOP (SOLIVAN_STEREO_LOAD, SOLIVAN_STEREO_STEP, SOLIVAN_STEREO_STORE, SOLIVAN_PEAK_VECTOR, "");
            else
                SOLIVAN_PEAK_LOOP (SOLIVAN_STEREO_LOAD, SOLIVAN_STEREO_STEP, SOLIVAN_STEREO_STORE,
                                   SOLIVAN_PEAK_MASKED_VECTOR, "addq $224, %[mask]\n\t");
        }

 #undef SOLIVAN_PEAK_LOOP
 #undef SOLIVAN_STEREO_STORE
 #undef SOLIVAN_STEREO_LOAD
 #undef SOLIVAN_STEREO_STEP
 #undef SOLIVAN_PEAK_CLOBBERS
 #undef SOLIVAN_PEAK_PUT
 #undef SOLIVAN_PEAK_MOVE
 #undef SOLIVAN_PEAK_MASKED_VECTOR
 #undef SOLIVAN_PEAK_VECTOR
 #undef SOLIVAN_PEAK_OUTPUT
 #undef SOLIVAN_STR
 #undef SOLIVAN_STRINGIFY

        // A whole block through the pipeline: the ramp in takes the first
        // span - 1 samples and puts out none of them, the busy steps take
        // sample t and put out sample t - (span - 1), and the ramp out puts
        // out the last span - 1.
        void runBlock (Working& w, float* left, float* right, int numSamples) noexcept
        {
            constexpr int pad = 3; // each step reads the three samples before its own

            alignas (16) float firstLeft[pad + fill], firstRight[pad + fill];
            for (int i = 0; i < pad; ++i)
                firstLeft[i] = firstRight[i] = 0.0f;
            for (int i = 0; i < fill; ++i)
            {
                firstLeft[pad + i] = left[i];
                firstRight[pad + i] = right[i];
            }
            float nothing[fill];
            steps (w, { firstLeft + pad, firstRight + pad, nothing, nothing, fill }, &rampInMasks[0][0][0]);

            if (numSamples > fill)
                steps (w, { left + fill, right + fill, left, right, numSamples - fill }, nullptr);

            alignas (16) static constexpr float silence[pad + fill] {};
            steps (w, { silence + pad, silence + pad, left + numSamples - fill, right + numSamples - fill, fill },
                   &rampOutMasks[0][0][0]);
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
        unpack (w, states, numSections);
        return true;
    }
}

#endif
