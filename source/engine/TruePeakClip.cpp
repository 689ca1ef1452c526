#include "TruePeakClip.h"

#include "kernels/BlockMath.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double attackSeconds = 0.002;   // the gain falls from 1 to 0 at this pace at most, ahead of a peak
    constexpr double holdSeconds = 0.005;     // then holds, so a steady tone's peaks do not ripple it
    constexpr double releaseSeconds = 0.05;   // then rises back with this time constant
    constexpr float openGain = 0.99999f;      // near enough 1 to end the release
    constexpr double kaiserBeta = 5.0;
    constexpr int run = 16; // intervals checked against the threshold at once
    // How far a quarter point may stand above the larger of the midpoint and
    // sample beside it, for content up to 0.28 of the rate (a tone's peak
    // lies within an eighth of a sample period of one of them).
    constexpr float quarterMargin = 1.1f;

    double besselI0 (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 30; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    }

    inline float larger (float p, float m) noexcept { return m > p ? m : p; }
}

float TruePeakClip::curve (float magnitude) noexcept
{
    if (magnitude <= knee)
        return magnitude;
    return knee + range * std::tanh ((magnitude - knee) / range);
}

void TruePeakClip::prepare (double sampleRate, int maximumBlockSize)
{
    // Kaiser-windowed sinc, each point's taps summing to 1 (a DC level
    // interpolates to itself).
    kernelBound = 1.0f;
    for (int p = 0; p < phases; ++p)
    {
        const auto t = (p + 1) / 4.0;
        double h[taps], sum = 0.0;
        for (int k = 0; k < taps; ++k)
        {
            const auto u = (double) (k - before) - t; // from the point to the tap's sample
            const auto sinc = std::abs (u) < 1.0e-12 ? 1.0 : std::sin (juce::MathConstants<double>::pi * u)
                                                                  / (juce::MathConstants<double>::pi * u);
            const auto r = u / (taps / 2.0);
            const auto window = std::abs (r) < 1.0 ? besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / besselI0 (kaiserBeta)
                                                   : 0.0;
            h[k] = sinc * window;
            sum += h[k];
        }
        double absolute = 0.0;
        for (int k = 0; k < taps; ++k)
        {
            kernel[(size_t) (p * taps + k)] = (float) (h[k] / sum);
            absolute += std::abs (h[k] / sum);
        }
        // A hair over, for the float sums' rounding.
        kernelBound = juce::jmax (kernelBound, (float) absolute * 1.0001f);
    }

    capacitySamples = juce::jmax (1, maximumBlockSize);
    work.allocate ((size_t) (capacitySamples + 2 * taps), true);
    between.allocate ((size_t) (capacitySamples + taps), true);
    mids.allocate ((size_t) (capacitySamples + taps), true);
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
    tailRatio = 1.0f;
    measuredSamples = 0;
    gain = 1.0f;
    holdLeft = 0;
}

float TruePeakClip::upperBound (float blockPeak) const noexcept
{
    return kernelBound * juce::jmax (blockPeak, historyPeak);
}

float TruePeakClip::measure (const float* const* channels, int numChannels, int numSamples, float threshold) noexcept
{
    const auto n = juce::jmin (numSamples, capacitySamples);
    measuredSamples = n;
    if (n <= 0)
        return 0.0f;

    // Intervals are numbered by their second sample: interval s lies between
    // samples s - 1 and s and sums samples s - 1 - before to s + after - 1.
    // Those whose samples are all here run from -before to n - after: the
    // first lie between the previous block's last samples (for the peak
    // only), the last ones wait for the next block.
    constexpr int kept = taps - 1; // history samples in front of the block
    constexpr int firstInterval = -before;
    std::fill (between.get(), between.get() + n + taps, 0.0f);
    std::fill (envelope.get(), envelope.get() + n, 0.0f);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* x = channels[ch];
        auto* w = work.get();
        if (ch < maxChannels)
            std::copy (history[(size_t) ch].end() - kept, history[(size_t) ch].end(), w);
        else
            std::fill (w, w + kept, 0.0f);
        std::copy (x, x + n, w + kept);

        // First the midpoints alone, a third of the work: a run whose
        // midpoints and samples stay far enough below the threshold that its
        // quarter points cannot pass it takes them, raised by that margin,
        // instead of the quarter points' sums.
        std::fill (mids.get(), mids.get() + n, 0.0f);
        blockmath::interpolatedPeaks (w, n, kernel.data() + taps, mids.get(), 1);
        blockmath::boundQuietRuns (mids.get(), w + before, n, run, quarterMargin, threshold, between.get(),
                                   loudRuns.get());
        int pending = -1; // the first interval of a stretch still to be summed in full
        for (int first = 0, r = 0; first < n; first += run, ++r)
        {
            if (loudRuns[r] != 0)
            {
                if (pending < 0)
                    pending = first;
                continue;
            }
            if (pending >= 0)
            {
                blockmath::interpolatedPeaks (w + pending, first - pending, kernel.data(), between.get() + pending);
                pending = -1;
            }
        }
        if (pending >= 0)
            blockmath::interpolatedPeaks (w + pending, n - pending, kernel.data(), between.get() + pending);
        blockmath::raiseToMagnitudes (envelope.get(), x, n);
    }

    // Sample i has interval i before it and i + 1 after it. The points
    // after the block's last `after` samples need samples still to come:
    // there the samples, raised as much as the block's points rose above
    // its samples, stand in for them.
    float highest = 0.0f;
    for (int j = 0; j < juce::jmin (n, -firstInterval); ++j)
        highest = larger (highest, between[j]);
    const auto* around = between.get() - firstInterval;
    const auto known = juce::jmax (0, n - after);
    // The samples around the tail, before any point is taken in.
    float tailSamples[after + 2] {};
    const auto tailFirst = juce::jmax (0, known - 1);
    for (int i = tailFirst; i < n; ++i)
        tailSamples[i - tailFirst] = envelope[i];
    const auto knownSamples = blockmath::peak (envelope.get(), known);
    const auto knownPeak = blockmath::raiseToNeighbours (envelope.get(), around, known);
    if (knownSamples > 0.0f && knownPeak >= knownSamples)
        tailRatio = knownPeak / knownSamples;
    highest = larger (highest, knownPeak);
    for (int i = known; i < n; ++i)
    {
        const auto at = i - tailFirst;
        auto nearby = larger (tailSamples[juce::jmax (0, at - 1)], tailSamples[at]);
        if (i + 1 < n)
            nearby = larger (nearby, tailSamples[at + 1]);
        envelope[i] = larger (larger (envelope[i], around[i]), tailRatio * nearby);
        highest = larger (highest, envelope[i]);
    }
    return highest;
}

void TruePeakClip::apply (float* const* channels, int numChannels, int numSamples, float startGain,
                          float gainChange) noexcept
{
    const auto n = juce::jmin (numSamples, measuredSamples);
    jassert (n == numSamples);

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
    float peak = 0.0f;
    for (int ch = 0; ch < juce::jmin (numChannels, maxChannels); ++ch)
    {
        auto& h = history[(size_t) ch];
        const auto* x = channels[ch];
        const auto fresh = juce::jmin (numSamples, taps);
        std::move (h.begin() + fresh, h.end(), h.begin());
        std::copy (x + numSamples - fresh, x + numSamples, h.end() - fresh);
        for (auto v : h)
            peak = larger (peak, std::abs (v));
    }
    historyPeak = peak;
    measuredSamples = 0;
}
