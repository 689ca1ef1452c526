#pragma once

#include <juce_graphics/juce_graphics.h>

// Blits for pictures drawn every frame. JUCE resamples any image that is not
// drawn 1:1 at whole pixels, which for a full-screen picture costs more than
// everything else in a frame; these do the common cases once, or cheaply.
namespace FastDraw
{
    // True when the context draws 1:1 onto device pixels, so whole-pixel
    // rectangles are blits.
    bool drawsOneToOne (const juce::Graphics&);

    // Halves an RGB or ARGB image with a 2 x 2 box filter into out, which is
    // (re)made only when its size or format differs.
    void halve (const juce::Image& image, juce::Image& out);

    // Draws image stretched into area. When the context draws 1:1, area is
    // whole pixels and the image is twice its size, the image is halved into
    // scratch and blitted; otherwise JUCE draws it.
    void drawStretched (juce::Graphics&, const juce::Image& image, juce::Rectangle<float> area, juce::Image& scratch);
}
