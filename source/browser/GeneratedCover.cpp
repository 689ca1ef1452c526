#include "browser/GeneratedCover.h"

// A plain sunset (sky, sun, rays, horizon) until the artwork's sunburst
// painter is available to this layer.
juce::Image GeneratedCover::render()
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat();

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xFF2B1B4A), 0.0f, juce::Colour (0xFFF2785C), area.getHeight() * 0.72f));
    g.fillRect (area);

    const juce::Point<float> sun (area.getCentreX(), area.getHeight() * 0.72f);
    juce::Path rays;
    for (int i = 0; i < 18; ++i)
    {
        const auto a0 = juce::MathConstants<float>::pi * (1.0f + (float) i / 18.0f);
        const auto a1 = a0 + juce::MathConstants<float>::pi / 36.0f;
        rays.startNewSubPath (sun);
        rays.lineTo (sun.x + 900.0f * std::cos (a0), sun.y + 900.0f * std::sin (a0));
        rays.lineTo (sun.x + 900.0f * std::cos (a1), sun.y + 900.0f * std::sin (a1));
        rays.closeSubPath();
    }
    g.setColour (juce::Colour (0xFFFFD0A0).withAlpha (0.16f));
    g.fillPath (rays);

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xFFFFE08A), sun.y - 110.0f, juce::Colour (0xFFFF5E62), sun.y));
    g.fillEllipse (sun.x - 110.0f, sun.y - 110.0f, 220.0f, 220.0f);

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xFF3A1C4F), sun.y, juce::Colour (0xFF140C22), area.getBottom()));
    g.fillRect (area.withTop (sun.y));
    return image;
}
