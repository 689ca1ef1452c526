/*
 * Draws a profile's targets into an image and derives a hash key from them. render asks levelPoint
 * for each band, so the drawn curve and the points given to callers share one scale, while
 * levelPoint works out the mean and range of the whole profile on each call. The key depends on
 * the target values and not on the picture's size. Nothing is kept between calls.
 */
#include "browser/TargetCurveCover.h"

#include <cmath>

namespace
{
    constexpr int bands = Bands::count;
    constexpr float minimumSpanDb = 24.0f;

    const juce::Colour ink (0xFFFDF0D2);
    const juce::Colour glow (0xFFE8742A);
    const juce::Colour skyTop (0xFF3B1D0E);
    const juce::Colour skyBottom (0xFF160E09);

    // A band's level as energy over its third of an octave: the per-bin
    // level the analysis measures, plus the band's width in bins.
    float energyDb (const ProfileData& p, int band)
    {
        // The offset is 0 dB at 1 kHz, -10 dB at 100 Hz and +10 dB at 10 kHz, so targets that fall
        // 10 dB per decade come out level. The band's frequency must be above zero.
        return p.targetDb[band] + 10.0f * std::log10 (p.bandHz[band] / 1000.0f);
    }

    float meanEnergy (const ProfileData& p)
    {
        double sum = 0.0;
        for (int b = 0; b < bands; ++b)
            sum += energyDb (p, b);
        return (float) (sum / bands);
    }

    float xOf (int band, float width)
    {
        // The first band sits at 8% of the width and the last at 92%; the division needs at least
        // two bands.
        return width * (0.08f + 0.84f * (float) band / (float) (bands - 1));
    }

    juce::Path curveThrough (const juce::Point<float>* points)
    {
        juce::Path path;
        path.startNewSubPath (points[0]);
        for (int b = 1; b < bands; ++b)
        {
            // Each inner point is the control point of a curve that ends halfway to the next, so
            // the line bends towards the points without a corner and touches exactly the first and
            // last.
            const auto mid = (points[b - 1] + points[b]) * 0.5f;
            path.quadraticTo (points[b - 1], mid);
        }
        path.lineTo (points[bands - 1]);
        return path;
    }
}

juce::Point<float> TargetCurveCover::levelPoint (const ProfileData& p, int band, juce::Point<int> size)
{
    const auto mean = meanEnergy (p);
    float low = 0.0f, high = 0.0f;
    for (int b = 0; b < bands; ++b)
    {
        // Starting both at zero is sound because a mean never lies outside the range of its
        // values.
        low = juce::jmin (low, energyDb (p, b) - mean);
        high = juce::jmax (high, energyDb (p, b) - mean);
    }
    // The floor keeps a flat profile from dividing by zero and small ripples from filling the
    // picture: a 12 dB range runs from 0.245 h to 0.495 h.
    const auto span = juce::jmax (minimumSpanDb, high - low);
    const auto centre = 0.5f * (low + high);
    const auto h = (float) size.y;
    // The level fills the upper two thirds: 0.12 h at the top of the span, 0.62 h at the bottom.
    const auto y = h * (0.37f - 0.5f * (energyDb (p, band) - mean - centre) / span);
    return { xOf (band, (float) size.x), y };
}

juce::Image TargetCurveCover::render (const ProfileData& p, juce::Point<int> size)
{
    if (size.x <= 0 || size.y <= 0)
        return {};
    juce::Image cover (juce::Image::ARGB, size.x, size.y, true);
    const auto w = (float) size.x, h = (float) size.y;
    const auto line = juce::jmax (1.0f, h / 56.0f);

    juce::Graphics g (cover);
    g.setGradientFill (juce::ColourGradient::vertical (skyTop, 0.0f, skyBottom, h));
    g.fillAll();

    juce::Point<float> level[bands];
    for (int b = 0; b < bands; ++b)
        level[b] = levelPoint (p, b, size);
    const auto curve = curveThrough (level);

    auto area = curve;
    area.lineTo (level[bands - 1].x, h);
    area.lineTo (level[0].x, h);
    area.closeSubPath();
    g.setGradientFill (juce::ColourGradient::vertical (glow.withAlpha (0.6f), 0.12f * h, glow.withAlpha (0.0f), h));
    g.fillPath (area);
    g.setColour (ink);
    g.strokePath (curve, juce::PathStrokeType (1.5f * line, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Widths as dB of the side-to-mid ratio, -30 to 0 dB over the lowest fifth.
    juce::Point<float> width[bands];
    for (int b = 0; b < bands; ++b)
    {
        // The 0.01 floor keeps a zero width out of the logarithm. A width of 1 gives 0 dB at 0.74
        // h, and 0.1 gives -20 dB at about 0.87 h.
        const auto db = juce::jlimit (-30.0f, 0.0f, 20.0f * std::log10 (juce::jmax (0.01f, p.targetWidth[b])));
        width[b] = { xOf (b, w), h * (0.94f - 0.2f * (db + 30.0f) / 30.0f) };
    }
    juce::Path dashed;
    const float dashes[] = { 3.0f * line, 2.0f * line };
    // The dashed stroke comes back as an outline of the dashes, so it is filled below and not
    // stroked.
    juce::PathStrokeType (line).createDashedStroke (dashed, curveThrough (width), dashes, 2);
    g.setColour (ink.withAlpha (0.7f));
    g.fillPath (dashed);
    return cover;
}

juce::String TargetCurveCover::keyOf (const ProfileData& p)
{
    // FNV-1a over the values' bytes.
    juce::uint64 hash = 14695981039346656037ull;
    // The hash carries over from one array to the next, so the order of the two calls is part of
    // the key.
    const auto mix = [&hash] (const float* values) {
        const auto* bytes = reinterpret_cast<const juce::uint8*> (values);
        for (size_t i = 0; i < sizeof (float) * bands; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    mix (p.targetDb);
    mix (p.targetWidth);
    return juce::String::toHexString ((juce::int64) hash);
}
