#include "TruePeakClip.h"

#include "kernels/BlockMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr double attackSeconds = 0.002;   // the gain falls from 1 to 0 at this pace at most, ahead of a peak
    constexpr double holdSeconds = 0.005;     // then holds, so a steady tone's peaks do not ripple it
    constexpr double releaseSeconds = 0.05;   // then rises back with this time constant
    constexpr float openGain = 0.99999f;      // near enough 1 to end the release
    constexpr int run = 16; // intervals checked against the threshold at once
    constexpr float roundingAllowance = 1.0001f; // for the float sums' rounding, over the exact bounds
    constexpr int quickBoundRest = 8; // blocks that skip the quick bounds after they failed one

    inline float larger (float p, float m) noexcept { return m > p ? m : p; }

    constexpr int pairs = blockmath::midpointPairs;

    // A block's points are summed from a copy of the history and its first
    // samples up to interval `split` of `between`, from the channel itself
    // after: whole vectors on either side, so that the kernels' one-by-one
    // ends stay short.
    constexpr int split = 32;
    constexpr int direct = split - TruePeakClip::tail; // the same interval, counted from sample 0
    constexpr int seamSamples = direct + pairs;        // the block's samples the copy needs
    static_assert (direct >= pairs - 1, "the channel holds all the taps from the split on");

    // The taps over the samples of each kind of point, in double precision,
    // index 0 standing for the interval's first sample.
    struct PointTaps
    {
        static constexpr int reach = pairs + 1; // samples before the first one
        std::array<double, 2 * reach + 2> taps {};
        double& at (int sample) { return taps[(size_t) (sample + reach)]; }

        // How far the point can stand above the nearer of the interval's two
        // samples, in steps between samples: the point is that sample plus
        // the sum, over each step between it and a tap, of the step times
        // the taps beyond it (the taps sum to 1).
        double stepReach() const
        {
            double best = 1.0e9;
            for (const int reference : { 0, 1 })
            {
                double total = 0.0;
                const auto r = reference + reach;
                for (int i = r + 1; i < (int) taps.size(); ++i) // the step into sample i
                {
                    double beyond = 0.0;
                    for (int k = i; k < (int) taps.size(); ++k)
                        beyond += taps[(size_t) k];
                    total += std::abs (beyond);
                }
                for (int i = 1; i <= r; ++i)
                {
                    double before = 0.0;
                    for (int k = 0; k < i; ++k)
                        before += taps[(size_t) k];
                    total += std::abs (before);
                }
                best = std::min (best, total);
            }
            return best;
        }

        double gain() const
        {
            double sum = 0.0;
            for (auto t : taps)
                sum += std::abs (t);
            return sum;
        }
    };

    // The midpoint of interval j (between samples j and j + 1), added into
    // `point` times `weight`.
    void addMidpoint (PointTaps& point, int j, double weight)
    {
        for (int k = 0; k < pairs; ++k)
        {
            point.at (j - k) += weight * TruePeakClip::midpointTaps[k];
            point.at (j + 1 + k) += weight * TruePeakClip::midpointTaps[k];
        }
    }

    // The quarter point's taps (the three-quarter point is its mirror image).
    PointTaps quarterPoint()
    {
        const auto* g = TruePeakClip::quarterTaps;
        PointTaps q;
        q.at (0) += g[0];
        addMidpoint (q, 0, g[0]);
        addMidpoint (q, -1, g[1]);
        q.at (1) += g[1];
        q.at (-1) += g[2];
        addMidpoint (q, 1, g[2]);
        return q;
    }

    PointTaps midpoint()
    {
        PointTaps m;
        addMidpoint (m, 0, 1.0);
        return m;
    }
}

const float TruePeakClip::midpointTaps[blockmath::midpointPairs] {
    6.350861988e-01f, -2.081530098e-01f, 1.201136227e-01f, -8.119452223e-02f, 5.805075229e-02f,
    -4.324721445e-02f, 3.226743021e-02f, -2.473495461e-02f, 1.837234387e-02f, -1.384206414e-02f,
    9.391601114e-03f, -6.305559430e-03f, 4.195375657e-03f,
};
const float TruePeakClip::quarterTaps[blockmath::quarterPairs] { 5.995288904e-01f, -1.210787638e-01f, 2.154987344e-02f };

float TruePeakClip::curve (float magnitude) noexcept
{
    if (magnitude <= knee)
        return magnitude;
    return knee + range * std::tanh ((magnitude - knee) / range);
}

void TruePeakClip::prepare (double sampleRate, int maximumBlockSize)
{
    const auto m = midpoint(), q = quarterPoint();
    pointGain = (float) std::max (m.gain(), q.gain()) * roundingAllowance;
    stepReach = (float) std::max (m.stepReach(), q.stepReach()) * roundingAllowance;
    double g = 0.0;
    for (auto t : quarterTaps)
        g += 2.0 * std::abs ((double) t);
    quarterGain = (float) g * roundingAllowance;

    capacitySamples = juce::jmax (1, maximumBlockSize);
    work.allocate ((size_t) (lookBack + seamSamples), true);
    mids.allocate ((size_t) (capacitySamples + 2), true);
    levels.allocate ((size_t) (capacitySamples + 2), true);
    between.allocate ((size_t) (capacitySamples + 2), true);
    envelope.allocate ((size_t) capacitySamples, true);
    loudRuns.allocate ((size_t) (capacitySamples / run + 1), true);

    attackStep = (float) (1.0 / juce::jmax (1.0, attackSeconds * sampleRate));
    holdSamples = (int) std::lround (holdSeconds * sampleRate);
    releaseCoefficient = (float) (1.0 - std::exp (-1.0 / juce::jmax (1.0, releaseSeconds * sampleRate)));
    reset();
}

void TruePeakClip::reset() noexcept
{
    for (auto& h : history)
        h.fill (0.0f);
    historyPeak = 0.0f;
    historyStep = 0.0f;
    boundsSkipped = 0;
    tailRatio = 1.0f;
    measuredSamples = 0;
    gain = 1.0f;
    holdLeft = 0;
}

float TruePeakClip::upperBound (const float* const* channels, int numChannels, int numSamples, float threshold) noexcept
{
    // Infinity bounds anything: it stands in while the quick bounds rest.
    if (boundsSkipped > 0 && threshold < std::numeric_limits<float>::infinity())
    {
        --boundsSkipped;
        return std::numeric_limits<float>::infinity();
    }
    auto peak = historyPeak;
    for (int ch = 0; ch < numChannels; ++ch)
        peak = larger (peak, blockmath::peak (channels[ch], numSamples));
    const auto bound = pointGain * peak;
    if (bound <= threshold || numSamples <= 0)
        return bound;
    // The step bound cannot go below the peak.
    auto result = bound;
    if (peak <= threshold)
    {
        auto step = historyStep;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* x = channels[ch];
            const auto last = ch < maxChannels ? history[(size_t) ch].back() : 0.0f;
            step = larger (larger (step, blockmath::peakAndStep (x, numSamples).step), std::abs (x[0] - last));
        }
        result = juce::jmin (bound, peak + stepReach * step);
    }
    if (! (result <= threshold))
        boundsSkipped = quickBoundRest;
    return result;
}

float TruePeakClip::measure (const float* const* channels, int numChannels, int numSamples, float threshold) noexcept
{
    const auto n = juce::jmin (numSamples, capacitySamples);
    measuredSamples = n;
    if (n <= 0)
        return 0.0f;

    // Interval j lies between samples j and j + 1. The block measures the n
    // intervals from -tail on: those between the previous block's last
    // samples first, then its own, up to the last whose taps are all here;
    // the ones after wait for the next block.
    std::fill (between.get(), between.get() + n + 2, 0.0f);
    float knownSamples = 0.0f; // the samples around the intervals measured
    float tailSamples = 0.0f;  // the last ones, whose points wait
    auto* peaks = between.get() + 1; // interval 0; one more either side, unused
    const auto* mid = mids.get() + 1;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* x = channels[ch];
        auto* w = work.get();
        if (ch < maxChannels)
            std::copy (history[(size_t) ch].begin(), history[(size_t) ch].end(), w);
        else
            std::fill (w, w + lookBack, 0.0f);
        const auto copied = juce::jmin (n, seamSamples);
        std::copy (x, x + copied, w + lookBack);
        const auto* seam = w + lookBack; // the same samples as x, from -lookBack to `copied`

        // The midpoints first (with one more on either side, for the quarter
        // points): a run whose samples and midpoints stay far enough below
        // the threshold that its quarter points cannot pass it takes its
        // midpoints alone.
        const auto count = n + 2;                     // from interval -1 of `between`
        const auto seamCount = juce::jmin (count, split + 1); // midpoints, from interval -1
        knownSamples = larger (knownSamples, blockmath::midpoints (seam - tail - 1, seamCount, midpointTaps, mids.get(),
                                                                   levels.get(), peaks - 1));
        if (count > seamCount)
            knownSamples = larger (knownSamples, blockmath::midpoints (x + direct, count - seamCount, midpointTaps,
                                                                       mids.get() + seamCount, levels.get() + seamCount,
                                                                       peaks - 1 + seamCount));
        const auto sumQuarters = [&] (int from, int to) {
            const auto seamTo = juce::jmin (to, split);
            if (from < seamTo)
                blockmath::quarterPeaks (seam - tail + from, mid + from, seamTo - from, quarterTaps, peaks + from);
            from = juce::jmax (from, split);
            if (from < to)
                blockmath::quarterPeaks (x - tail + from, mid + from, to - from, quarterTaps, peaks + from);
        };
        // With no threshold (a meter's reading) every run is summed.
        if (! (threshold > 0.0f))
            sumQuarters (0, n);
        else
        {
            blockmath::flagLoudRuns (levels.get() + 1, n, run, quarterGain, threshold, loudRuns.get());
            const auto runs = (n + run - 1) / run;
            int loud = 0;
            for (int r = 0; r < runs; ++r)
                loud += loudRuns[r];
            // Where most runs are loud, summing them all costs less than
            // picking them out (the quiet ones' points stay below the
            // threshold either way).
            if (2 * loud >= runs)
                std::fill (loudRuns.get(), loudRuns.get() + runs, (unsigned char) 1);
            int pending = -1; // the first interval of a stretch still to be summed in full
            for (int start = 0, r = 0; start < n; start += run, ++r)
            {
                if (loudRuns[r] != 0)
                {
                    if (pending < 0)
                        pending = start;
                    continue;
                }
                if (pending >= 0)
                {
                    sumQuarters (pending, start);
                    pending = -1;
                }
            }
            if (pending >= 0)
                sumQuarters (pending, n);
        }

        const auto* last = n > tail ? x + n - tail - 1 : seam + n - tail - 1;
        tailSamples = larger (tailSamples, blockmath::peak (last, tail + 1));
    }

    // The points after the block's last `tail` samples need samples still to
    // come: there the samples, raised as much as the block's points rose
    // above its samples, stand in for them.
    const auto knownPeak = larger (blockmath::peak (between.get() + 1, n), knownSamples);
    if (knownSamples > 0.0f && knownPeak >= knownSamples)
        tailRatio = knownPeak / knownSamples;
    return larger (knownPeak, tailRatio * tailSamples);
}

void TruePeakClip::buildEnvelope (const float* const* channels, int numChannels, int n) noexcept
{
    std::fill (envelope.get(), envelope.get() + n, 0.0f);
    for (int ch = 0; ch < numChannels; ++ch)
        blockmath::raiseToMagnitudes (envelope.get(), channels[ch], n);

    // Sample i has interval i - 1 before it and i after it, kept at i - 1 +
    // tail and i + tail.
    const auto known = juce::jmax (0, n - tail);
    float tailMagnitudes[tail + 1] {};
    const auto tailFirst = juce::jmax (0, known - 1);
    for (int i = tailFirst; i < n; ++i)
        tailMagnitudes[i - tailFirst] = envelope[i];
    const auto* peaks = between.get() + 1;
    blockmath::raiseToNeighbours (envelope.get(), peaks + tail - 1, known);
    for (int i = known; i < n; ++i)
    {
        const auto at = i - tailFirst;
        auto nearby = larger (tailMagnitudes[juce::jmax (0, at - 1)], tailMagnitudes[at]);
        if (i + 1 < n)
            nearby = larger (nearby, tailMagnitudes[at + 1]);
        auto e = larger (envelope[i], tailRatio * nearby);
        if (i + tail - 1 < n)
            e = larger (e, peaks[i + tail - 1]);
        envelope[i] = e;
    }
}

void TruePeakClip::apply (float* const* channels, int numChannels, int numSamples, float startGain,
                          float gainChange) noexcept
{
    const auto n = juce::jmin (numSamples, measuredSamples);
    jassert (n == numSamples);
    buildEnvelope (channels, numChannels, n);

    // The gain each sample's envelope needs to sit on the curve.
    bool reaches = false;
    for (int i = 0; i < n; ++i)
    {
        const auto level = startGain + gainChange * (float) i / (float) n;
        const auto peak = level * envelope[i] * readingMargin;
        auto needed = 1.0f;
        if (peak > knee) // false for a NaN
        {
            needed = curve (peak) / peak;
            reaches = true;
        }
        envelope[i] = needed;
    }
    if (! reaches && isOpen())
    {
        applyLevelOnly (channels, numChannels, numSamples, startGain, gainChange);
        return;
    }

    // Ahead of each dip the gain falls at most attackStep a sample.
    for (int i = n - 2; i >= 0; --i)
        envelope[i] = std::min (envelope[i], envelope[i + 1] + attackStep);

    // Then it holds and releases; it never stands above what a sample needs.
    auto g = gain;
    for (int i = 0; i < n; ++i)
    {
        const auto needed = envelope[i];
        if (needed <= g)
        {
            g = needed;
            holdLeft = holdSamples;
        }
        else if (holdLeft > 0)
        {
            --holdLeft;
        }
        else
        {
            g += (1.0f - g) * releaseCoefficient;
            if (g >= openGain)
                g = 1.0f;
            g = std::min (g, needed);
        }
        envelope[i] = g;
    }
    gain = std::isfinite (g) ? g : 1.0f;

    keepHistory (channels, numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* x = channels[ch];
        for (int i = 0; i < n; ++i)
            x[i] *= (startGain + gainChange * (float) i / (float) n) * envelope[i];
    }
}

void TruePeakClip::applyLevelOnly (float* const* channels, int numChannels, int numSamples, float startGain,
                                   float gainChange) noexcept
{
    keepHistory (channels, numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        blockmath::applyGainRamp (channels[ch], numSamples, startGain, gainChange);
}

void TruePeakClip::keepHistory (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;
    float peak = 0.0f, step = 0.0f;
    for (int ch = 0; ch < juce::jmin (numChannels, maxChannels); ++ch)
    {
        auto& h = history[(size_t) ch];
        const auto* x = channels[ch];
        const auto fresh = juce::jmin (numSamples, lookBack);
        std::move (h.begin() + fresh, h.end(), h.begin());
        std::copy (x + numSamples - fresh, x + numSamples, h.end() - fresh);
        const auto ps = blockmath::peakAndStep (h.data(), lookBack);
        peak = larger (peak, ps.peak);
        step = larger (step, ps.step);
    }
    historyPeak = peak;
    historyStep = step;
    measuredSamples = 0;
}
