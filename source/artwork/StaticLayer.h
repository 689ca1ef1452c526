#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// The window's chrome behind every widget (body, header bar, knob body and
// ticks, the frame around the screen, the screen well, the readout pills and
// their captions), rendered once at twice the window's 940 x 600 size so
// that a repaint only blits it.
class StaticLayer
{
public:
    // The window's typefaces: (height, bold, extra kerning) -> font.
    using FontFunction = std::function<juce::Font (float height, bool bold, float kerning)>;

    static constexpr int width = 940;
    static constexpr int height = 600;

    StaticLayer (FontFunction fonts, juce::Image logo);

    void build();

    // Blits the chrome over bounds: 1:1 when the context draws at scale 1
    // into a window of its own size, else resampled from the 2x image.
    void draw (juce::Graphics&, juce::Rectangle<int> bounds) const;

    const juce::Image& getImage() const { return image; }

private:
    FontFunction fonts;
    juce::Image logo;
    juce::Image image;
    // The chrome already scaled to the window's own size, so that a repaint
    // at scale 1 blits it instead of resampling the 2x image.
    juce::Image imageAtScaleOne;
};
