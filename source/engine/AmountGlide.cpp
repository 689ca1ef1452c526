#include "AmountGlide.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The last of the three averages is never shorter than this part of the
    // glide, so a long block's step still gets a smooth start and end.
    constexpr double shortestTail = 0.06;

    double cubed (double x) noexcept { return x > 0.0 ? x * x * x : 0.0; }
}

void AmountGlide::reset (double sampleRate, float amount) noexcept
{
    rate = sampleRate;
    glideSamples = std::max<std::int64_t> (3, (std::int64_t) std::llround (glideSeconds * sampleRate));
    minSpacing = std::max<std::int64_t> (1, (glideSamples + maxSteps - 1) / maxSteps);
    first = count = 0;
    now = 0;
    settled = amount;
    latest = amount;
}

void AmountGlide::setTarget (float amount, int numSamples) noexcept
{
    if (amount == latest || numSamples <= 0)
        return;

    // A step waits (for a block or two, in blocks shorter than minSpacing)
    // rather than crowd the ring; so every glide is complete within
    // glideSamples of its value's arrival.
    if (count > 0 && now - steps[(size_t) ((first + count - 1) % maxSteps)].start < minSpacing)
        return;
    if (count == maxSteps) // cannot happen with the spacing above
        return;

    // The first two averages span whole blocks, as near a third of the glide
    // as that allows: their zeros then fall on the block rate's multiples,
    // where a staircase has its sidebands.
    const auto length = glideSamples - minSpacing;
    const auto longest = (std::int64_t) ((1.0 - shortestTail) * (double) length / 2.0);
    const auto block = (std::int64_t) numSamples;
    auto w1 = std::max<std::int64_t> (1, (length / 3 + block - 1) / block) * block;
    if (w1 > longest)
        w1 = block <= longest ? longest / block * block : longest;

    Step step;
    step.start = now;
    step.change = (double) amount - (double) latest;
    step.w1 = (double) w1;
    step.w3 = (double) (length - 2 * w1);
    step.scale = 1.0 / (6.0 * step.w1 * step.w1 * step.w3);
    step.length = length;
    steps[(size_t) ((first + count) % maxSteps)] = step;
    ++count;
    latest = amount;
}

// The step response of the three averages in turn (lengths a, a and b): the
// spread of the sum of three uniform delays, as truncated cubes.
double AmountGlide::shapeAt (const Step& step, double t) noexcept
{
    if (t <= 0.0)
        return 0.0;
    if (t >= (double) step.length)
        return 1.0;
    const auto a = step.w1, b = step.w3;
    const auto sum = cubed (t) - 2.0 * cubed (t - a) - cubed (t - b) + cubed (t - 2.0 * a) + 2.0 * cubed (t - a - b)
                     - cubed (t - 2.0 * a - b);
    return std::clamp (sum * step.scale, 0.0, 1.0);
}

float AmountGlide::valueAt (int offset) const noexcept
{
    if (offset >= movingSamples())
        return latest;
    auto value = settled;
    for (int i = 0; i < count; ++i)
    {
        const auto& step = steps[(size_t) ((first + i) % maxSteps)];
        value += step.change * shapeAt (step, (double) (now + offset - step.start));
    }
    return (float) value;
}

int AmountGlide::movingSamples() const noexcept
{
    if (count == 0)
        return 0;
    const auto& newest = steps[(size_t) ((first + count - 1) % maxSteps)];
    return (int) std::max<std::int64_t> (0, newest.start + newest.length - now);
}

void AmountGlide::advance (int numSamples) noexcept
{
    now += numSamples;
    retireComplete();
}

void AmountGlide::retireComplete() noexcept
{
    while (count > 0)
    {
        const auto& oldest = steps[(size_t) first];
        if (now - oldest.start < oldest.length)
            break;
        settled += oldest.change;
        first = (first + 1) % maxSteps;
        --count;
    }
    if (count == 0)
        settled = latest;
}
