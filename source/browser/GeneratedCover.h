#pragma once

#include <juce_graphics/juce_graphics.h>

// The still cover of a profile without art: the sunburst at amount 0.85, with
// no title, in the 628 x 336 picture the browser keeps per profile. Safe to
// call on any thread.
namespace GeneratedCover
{
    constexpr int width = 628;
    constexpr int height = 336;

    juce::Image render();
}
