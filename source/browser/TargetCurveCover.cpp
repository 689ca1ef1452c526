#include "browser/TargetCurveCover.h"

#include <cmath>

namespace
{
    constexpr int bands = Bands::count;
    constexpr float minimumSpanDb = 24.0f;

    const juce::Colour ink (0xFFFDF0D2);
    const juce::Colour widthInk (0xFFF2A531);

    float meanOf (const float* values)
    {
        double sum = 0.0;
        for (int b = 0; b < bands; ++b)
            sum += values[b];
        return (float) (sum / bands);
    }

    float xOf (int band, float width)
    {
        return width * (0.08f + 0.84f * (float) band / (float) (bands - 1));
    }

    juce::Path curveThrough (const juce::Point<float>* points)
    {
        juce::Path path;
        path.startNewSubPath (points[0]);
        for (int b = 1; b < bands; ++b)
        {
            const auto mid = (points[b - 1] + points[b]) * 0.5f;
            path.quadraticTo (points[b - 1], mid);
        }
        path.lineTo (points[bands - 1]);
        return path;
    }
}

juce::Point<float> TargetCurveCover::levelPoint (const ProfileData& p, int band, juce::Point<int> size)
{
    const auto mean = meanOf (p.targetDb);
    float low = 0.0f, high = 0.0f;
    for (int b = 0; b < bands; ++b)
    {
        low = juce::jmin (low, p.targetDb[b] - mean);
        high = juce::jmax (high, p.targetDb[b] - mean);
    }
    const auto span = juce::jmax (minimumSpanDb, high - low);
    const auto centre = 0.5f * (low + high);
    const auto h = (float) size.y;
    // The level fills the upper two thirds: 0.12 h at the top of the span, 0.62 h at the bottom.
    const auto y = h * (0.37f - 0.5f * (p.targetDb[band] - mean - centre) / span);
    return { xOf (band, (float) size.x), y };
}

void TargetCurveCover::draw (juce::Image& cover, const ProfileData& p)
{
    if (! cover.isValid())
        return;
    const juce::Point<int> size (cover.getWidth(), cover.getHeight());
    const auto w = (float) size.x, h = (float) size.y;
    const auto line = juce::jmax (1.0f, h / 56.0f);

    juce::Graphics g (cover);
    g.fillAll (juce::Colour (0xFF160E09).withAlpha (0.45f)); // quiets the sunburst behind the curve

    juce::Point<float> level[bands];
    for (int b = 0; b < bands; ++b)
        level[b] = levelPoint (p, b, size);
    const auto curve = curveThrough (level);

    auto area = curve;
    area.lineTo (level[bands - 1].x, h);
    area.lineTo (level[0].x, h);
    area.closeSubPath();
    g.setGradientFill (juce::ColourGradient::vertical (ink.withAlpha (0.34f), 0.1f * h, ink.withAlpha (0.0f), h));
    g.fillPath (area);
    g.setColour (ink);
    g.strokePath (curve, juce::PathStrokeType (1.5f * line, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Widths as dB of the side-to-mid ratio, -30 to 0 dB over the lowest fifth.
    juce::Point<float> width[bands];
    for (int b = 0; b < bands; ++b)
    {
        const auto db = juce::jlimit (-30.0f, 0.0f, 20.0f * std::log10 (juce::jmax (0.01f, p.targetWidth[b])));
        width[b] = { xOf (b, w), h * (0.94f - 0.2f * (db + 30.0f) / 30.0f) };
    }
    g.setColour (widthInk.withAlpha (0.85f));
    g.strokePath (curveThrough (width), juce::PathStrokeType (line, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::String TargetCurveCover::keyOf (const ProfileData& p)
{
    // FNV-1a over the values' bytes.
    juce::uint64 hash = 14695981039346656037ull;
    const auto mix = [&hash] (const float* values) {
        const auto* bytes = reinterpret_cast<const juce::uint8*> (values);
        for (size_t i = 0; i < sizeof (float) * bands; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    mix (p.targetDb);
    mix (p.targetWidth);
    return juce::String::toHexString ((juce::int64) hash);
}
