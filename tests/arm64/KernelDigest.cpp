// Runs every kernel this machine offers on fixed inputs and prints one
// digest per result: "cascade-peak SSE4 1a2b...". The inputs are built with
// exact arithmetic only (no sine, no power), so on a machine that follows
// IEEE single precision with no fused multiply-adds every line holds the same
// digest as on any other: scripts/cross-arm64 compares the lines of an arm64
// run with those of the build machine. Exits 1 when two kernels of this
// machine disagree.
#include "engine/kernels/BlockMath.h"
#include "engine/kernels/CascadeKernel.h"
#include "engine/kernels/PeakDesign.h"

// The kernels' own choice of instruction sets, so that the sets listed
// below are those the kernels were compiled for.
#include "engine/kernels/KernelTargets.h"
#include <hwy/targets.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // FNV-1a over the values' bits.
    struct Digest
    {
        uint64_t value = 1469598103934665603ull;

        void add (const float* x, size_t count)
        {
            for (size_t i = 0; i < count; ++i)
            {
                uint32_t bits;
                std::memcpy (&bits, x + i, sizeof bits);
                for (int b = 0; b < 4; ++b)
                {
                    value ^= (bits >> (8 * b)) & 0xffu;
                    value *= 1099511628211ull;
                }
            }
        }
    };

    // Noise in [-0.5, 0.5) from a linear congruential generator: exact.
    std::vector<float> noise (size_t count, uint32_t seed)
    {
        std::vector<float> x (count);
        for (auto& v : x)
        {
            seed = seed * 1664525u + 1013904223u;
            v = (float) (int32_t) (seed >> 8) / 16777216.0f - 0.5f;
        }
        return x;
    }

    // Stable sections with the poles of narrow peaks: a1 in [-1.9, -1.87],
    // a2 in [0.936, 0.95]. Peak-shaped (b1 = a1) or general.
    cascade::Coefficients sections (int count, bool peakShaped)
    {
        cascade::Coefficients co;
        for (int k = 0; k < count; ++k)
        {
            co.a1[k] = -1.9f + 0.001f * (float) k;
            co.a2[k] = 0.95f - 0.0005f * (float) k;
            co.b0[k] = 1.0f + 0.0078125f * (float) (k % 5) - 0.015625f;
            co.b1[k] = peakShaped ? co.a1[k] : co.a1[k] + 0.00390625f * (float) (k % 3);
            co.b2[k] = co.a2[k] + 0.001953125f * (float) (k % 7) - 0.005859375f;
        }
        return co;
    }

    struct Line
    {
        std::string what, kernel;
        uint64_t digest;
    };

    // Both channels through `numSections` sections, in blocks of uneven
    // sizes (the masked first and last steps of each block included).
    uint64_t runCascade (const cascade::KernelInfo& kernel, int numSections, bool peakShaped)
    {
        const auto co = sections (numSections, peakShaped);
        cascade::State states[2];
        cascade::State* statePointers[] = { &states[0], &states[1] };
        auto left = noise (4096, 1), right = noise (4096, 2);
        Digest digest;
        size_t start = 0;
        for (const int block : { 512, 17, 1, 300, 64, 1000, 2, 2200 })
        {
            float* channels[] = { left.data() + start, right.data() + start };
            kernel.run (co, statePointers, channels, 2, block, numSections);
            start += (size_t) block;
        }
        digest.add (left.data(), start);
        digest.add (right.data(), start);
        for (auto& s : states)
        {
            digest.add (s.s1, (size_t) numSections);
            digest.add (s.s2, (size_t) numSections);
        }
        return digest.value;
    }

    // The same chain with coefficients moving from one set of sections to
    // another over each block (the ramp kernels).
    uint64_t rampCascade (const cascade::KernelInfo& kernel, int numSections)
    {
        const auto start = sections (numSections, true), end = sections (numSections, false);
        cascade::State states[2];
        cascade::State* statePointers[] = { &states[0], &states[1] };
        auto left = noise (2048, 5), right = noise (2048, 6);
        size_t done = 0;
        for (const int block : { 256, 31, 1, 700, 1060 })
        {
            cascade::Coefficients slope;
            for (int k = 0; k < numSections; ++k)
            {
                const auto step = 1.0f / (float) block;
                slope.b0[k] = (end.b0[k] - start.b0[k]) * step;
                slope.b1[k] = (end.b1[k] - start.b1[k]) * step;
                slope.b2[k] = (end.b2[k] - start.b2[k]) * step;
                slope.a1[k] = (end.a1[k] - start.a1[k]) * step;
                slope.a2[k] = (end.a2[k] - start.a2[k]) * step;
            }
            float* channels[] = { left.data() + done, right.data() + done };
            kernel.ramp (start, slope, statePointers, channels, 2, block, numSections);
            done += (size_t) block;
        }
        Digest digest;
        digest.add (left.data(), done);
        digest.add (right.data(), done);
        return digest.value;
    }

    // The block-math and peak-design kernels with the instruction set that
    // Highway's dispatch picks for `target`.
    void blockKernels (const char* name, std::vector<Line>& lines)
    {
        auto left = noise (1003, 3), right = noise (1003, 4);
        blockmath::toMidSide (left.data(), right.data(), (int) left.size());
        blockmath::applyGainRamp (left.data(), (int) left.size(), 0.25f, 0.5f);
        blockmath::fromMidSide (left.data(), right.data(), (int) left.size());
        Digest block;
        block.add (left.data(), left.size());
        block.add (right.data(), right.size());
        lines.push_back ({ "blockmath", name, block.value });

        constexpr int count = 48;
        std::vector<float> db (count), factors (count), alpha (count), c2 (count);
        for (int k = 0; k < count; ++k)
        {
            db[(size_t) k] = -30.0f + 1.25f * (float) k;
            alpha[(size_t) k] = 0.001f + 0.0078125f * (float) k;
            c2[(size_t) k] = -1.99f + 0.03125f * (float) k;
        }
        peakdesign::gainFactors (db.data(), count, factors.data());
        std::vector<float> terms (5 * count);
        float* out[] = { terms.data(), terms.data() + count, terms.data() + 2 * count, terms.data() + 3 * count,
                         terms.data() + 4 * count };
        peakdesign::gainTerms (alpha.data(), c2.data(), factors.data(), count, out);
        Digest design;
        design.add (factors.data(), factors.size());
        design.add (terms.data(), terms.size());
        lines.push_back ({ "peakdesign", name, design.value });
    }
}

int main()
{
    std::vector<Line> lines;
    for (const auto& kernel : cascade::availableKernels())
        for (const int count : { 28, 5, 40 })
            for (const bool peak : { true, false })
                lines.push_back ({ "cascade-" + std::to_string (count) + (peak ? "-peak" : "-general"), kernel.name,
                                   runCascade (kernel, count, peak) });
    for (const auto& kernel : cascade::availableKernels())
        for (const int count : { 28, 5 })
            lines.push_back ({ "ramp-" + std::to_string (count), kernel.name, rampCascade (kernel, count) });

    for (const auto target : hwy::SupportedAndGeneratedTargets())
    {
        hwy::SetSupportedTargetsForTest (target);
        blockKernels (hwy::TargetName (target), lines);
    }
    hwy::SetSupportedTargetsForTest (0);

    bool agree = true;
    for (const auto& line : lines)
    {
        std::printf ("%s %s %016llx\n", line.what.c_str(), line.kernel.c_str(), (unsigned long long) line.digest);
        for (const auto& other : lines)
            if (other.what == line.what && other.digest != line.digest)
                agree = false;
    }
    if (! agree)
        std::fprintf (stderr, "kernel_digest: kernels of this machine disagree\n");
    return agree ? 0 : 1;
}
