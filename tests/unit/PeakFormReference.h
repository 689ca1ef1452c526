#pragma once

#include <cmath>

// The state-variable form the cascade kernels run peaks in, in double
// precision, with its terms worked out in double from a section's float
// coefficients (on their own here, not through the kernels' code): the
// reference a float chain of peaks is measured against. See
// cascade::PeakTerms for the form.
namespace PeakFormReference
{
    struct Terms
    {
        double g = 0.0, c = 1.0, w = 0.0, m = 0.0;
    };

    // A(z) = 1 + a1 z^-1 + a2 z^-2 is the trapezoidal state-variable
    // filter's denominator for G^2 = (1 + a1 + a2) / (1 - a1 + a2) and
    // G k = 2 (1 - a2) / (1 - a1 + a2); the band-pass part of the peak
    // 1 + K (1 - z^-2) / A(z) is m times its band-pass output.
    inline Terms termsOf (float b0, float b2, float a1, float a2)
    {
        const auto sum = 1.0 + (double) a1 + (double) a2;
        const auto difference = 1.0 - (double) a1 + (double) a2;
        const auto bigG = std::sqrt (sum / difference);
        const auto gk = 2.0 * (1.0 - (double) a2) / difference;
        const auto a0 = 1.0 + gk + bigG * bigG;
        // A flat design (b2 equal to a2) keeps no band-pass of b0's rounding.
        const auto k = b2 == a2 ? 0.0 : 0.5 * (((double) b0 - 1.0) + ((double) a2 - (double) b2));
        return { bigG / a0, 1.0 - (gk + bigG * bigG) / a0, 2.0 * bigG, k * a0 / bigG };
    }

    inline Terms between (const Terms& from, const Terms& to, double fraction)
    {
        auto at = [&] (double a, double b) { return a + (b - a) * fraction; };
        return { at (from.g, to.g), at (from.c, to.c), at (from.w, to.w), at (from.m, to.m) };
    }

    // One sample through one section with states s1, s2.
    inline double run (const Terms& t, double x, double& s1, double& s2)
    {
        const auto bp = t.g * x + (t.c * s1 - t.g * s2);
        s1 = 2.0 * bp - s1;
        s2 = s2 + t.w * bp;
        return x + t.m * bp;
    }
}
