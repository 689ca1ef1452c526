// Compiled once per instruction set by Highway's foreach_target. Square
// roots, divisions, products and sums are exactly rounded in every vector
// set, so all give the scalar expressions' results to the bit.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/kernels/PeakDesign.cpp"
#include "engine/kernels/KernelTargets.h"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/kernels/PeakDesign.h"

#include <algorithm>
#include <cmath>
#include <iterator>

HWY_BEFORE_NAMESPACE();
namespace peakdesign
{
namespace HWY_NAMESPACE
{
    namespace hn = hwy::HWY_NAMESPACE;

    // 10^(db / 20) as 2^n 2^f, with n the nearest whole number to
    // y = db log2(10) / 20 and |f| <= 1/2: 2^f = e^(f ln 2) by its Taylor
    // series to the 7th power (the rest is below 1e-8 of it), and 2^n put
    // straight into the exponent. count is a multiple of the lanes.
    void gainFactorsOf (const float* db, int count, float* factors)
    {
        const hn::ScalableTag<float> d;
        const hn::RebindToSigned<decltype (d)> di;
        const auto toLog2 = hn::Set (d, 0.166096404744368f); // log2(10) / 20
        const auto floorDb = hn::Set (d, -100.0f);
        const auto smallest = hn::Set (d, 1.0e-15f);
        const auto largest = hn::Set (d, 127.0f);
        constexpr float ln2 = 0.693147180559945f;
        const float series[] = { ln2 * ln2 * ln2 * ln2 * ln2 * ln2 * ln2 / 5040.0f,
                                 ln2 * ln2 * ln2 * ln2 * ln2 * ln2 / 720.0f,
                                 ln2 * ln2 * ln2 * ln2 * ln2 / 120.0f,
                                 ln2 * ln2 * ln2 * ln2 / 24.0f,
                                 ln2 * ln2 * ln2 / 6.0f,
                                 ln2 * ln2 / 2.0f,
                                 ln2,
                                 1.0f };
        for (int k = 0; k < count; k += (int) hn::Lanes (d))
        {
            const auto gainDb = hn::LoadU (d, db + k);
            const auto y = hn::Min (hn::Mul (gainDb, toLog2), largest);
            const auto n = hn::Round (y);
            const auto f = hn::Sub (y, n);
            auto p = hn::Set (d, series[0]);
            for (int i = 1; i < 8; ++i)
                p = hn::Add (hn::Mul (p, f), hn::Set (d, series[i]));
            // 2^n for -127 < n <= 127 (below, the floor takes over).
            const auto nClamped = hn::Max (n, hn::Set (d, -126.0f));
            const auto twoToN = hn::BitCast (d, hn::ShiftLeft<23> (hn::Add (hn::ConvertTo (di, nClamped), hn::Set (di, 127))));
            const auto factor = hn::IfThenElseZero (hn::Gt (gainDb, floorDb), hn::Mul (p, twoToN));
            hn::StoreU (hn::Max (factor, smallest), d, factors + k);
        }
    }

    // JUCE's expressions in JUCE's order, a vector of sections at a time.
    void gainTermsOf (const float* alpha, const float* c2, const float* gain, int count, float* const* out)
    {
        const hn::ScalableTag<float> d;
        const auto one = hn::Set (d, 1.0f);
        const auto zero = hn::Zero (d);
        for (int k = 0; k < count; k += (int) hn::Lanes (d))
        {
            const auto al = hn::LoadU (d, alpha + k);
            const auto cosineTerm = hn::LoadU (d, c2 + k);
            const auto root = hn::Sqrt (hn::LoadU (d, gain + k));
            const auto a = hn::IfThenElse (hn::Lt (zero, root), root, zero); // std::max (0.0f, root)
            const auto alphaTimesA = hn::Mul (al, a);
            const auto alphaOverA = hn::Div (al, a);
            const auto a0 = hn::Add (one, alphaOverA);
            const auto a0Inv = hn::IfThenElseZero (hn::Ne (a0, zero), hn::Div (one, a0));
            hn::StoreU (hn::Mul (hn::Add (one, alphaTimesA), a0Inv), d, out[0] + k);
            hn::StoreU (hn::Mul (cosineTerm, a0Inv), d, out[1] + k);
            hn::StoreU (hn::Mul (hn::Sub (one, alphaTimesA), a0Inv), d, out[2] + k);
            hn::StoreU (hn::Mul (cosineTerm, a0Inv), d, out[3] + k);
            hn::StoreU (hn::Mul (hn::Sub (one, alphaOverA), a0Inv), d, out[4] + k);
        }
    }
}
}
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace peakdesign
{
    HWY_EXPORT (gainTermsOf);
    HWY_EXPORT (gainFactorsOf);

    void gainFactors (const float* db, int count, float* factors) noexcept
    {
        // Whole vectors of the widest set, the rest through a padded copy.
        const auto whole = count / padding * padding;
        if (whole > 0)
            HWY_DYNAMIC_DISPATCH (gainFactorsOf) (db, whole, factors);
        if (whole < count)
        {
            float tailDb[padding] {}, tailFactors[padding];
            std::copy (db + whole, db + count, tailDb);
            HWY_DYNAMIC_DISPATCH (gainFactorsOf) (tailDb, padding, tailFactors);
            std::copy (tailFactors, tailFactors + (count - whole), factors + whole);
        }
    }

    void gainTerms (const float* alpha, const float* c2, const float* gain, int count, float* const* out) noexcept
    {
        HWY_DYNAMIC_DISPATCH (gainTermsOf) (alpha, c2, gain, count, out);
    }
}

void PeakDesign::workOutFrequency (double sampleRate, float hz, float q) noexcept
{
    rate = sampleRate;
    centre = hz;
    quality = q;
    // JUCE's expressions in JUCE's types and order.
    const auto omega = (2 * static_cast<float> (3.141592653589793238L) * std::max (hz, 2.0f)) / static_cast<float> (sampleRate);
    alphaTerm = std::sin (omega) / (q * 2);
    c2Term = -2 * std::cos (omega);
}

void PeakDesign::design (double sampleRate, float hz, float q, float gainFactor, float* normalised) noexcept
{
    setFrequency (sampleRate, hz, q);
    float alphas[peakdesign::padding] {}, c2s[peakdesign::padding] {}, gains[peakdesign::padding];
    std::fill (std::begin (gains), std::end (gains), 1.0f); // unused lanes: a flat filter
    alphas[0] = alphaTerm;
    c2s[0] = c2Term;
    gains[0] = gainFactor;
    float terms[5][peakdesign::padding];
    float* out[] = { terms[0], terms[1], terms[2], terms[3], terms[4] };
    peakdesign::gainTerms (alphas, c2s, gains, peakdesign::padding, out);
    for (int i = 0; i < 5; ++i)
        normalised[i] = terms[i][0];
}
#endif
