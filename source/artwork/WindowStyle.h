#pragma once

#include <juce_graphics/juce_graphics.h>

// Fixed colours of the window (32-bit ARGB).
namespace Col
{
    inline const juce::Colour bodyA { 0xFFF1F1F1 };
    inline const juce::Colour bodyB { 0xFFE0E0E0 };
    inline const juce::Colour barA { 0xFF232326 };
    inline const juce::Colour barB { 0xFF1A1A1C };
    inline const juce::Colour barInk { 0xFFFFFFFF };
    inline const juce::Colour barMute { 0xFF9A9A9E };
    inline const juce::Colour barPill { 0xFF2A2A2E };
    inline const juce::Colour ink { 0xFF1B1B1D };
    inline const juce::Colour mute { 0xFF6B6B70 };
    inline const juce::Colour pillA { 0xFFF7F7F7 };
    inline const juce::Colour pillB { 0xFFECECEC };
    inline const juce::Colour knobA { 0xFFFFFFFF };
    inline const juce::Colour knobB { 0xFFEDEDED };
    inline const juce::Colour knobC { 0xFFD6D6D6 };
    inline const juce::Colour frameA { 0xFF232326 };
    inline const juce::Colour frameB { 0xFF18181A };
    inline const juce::Colour frameInk { 0xFFC9C9CC };
    inline const juce::Colour ready { 0xFF34D27A };
    inline const juce::Colour clamp { 0xFFFF4D4D };
}

// Fixed geometry of the window, in its 940 x 600 coordinates.
namespace Geo
{
    // The dark frame around the art.
    inline const juce::Rectangle<float> frame { 262.0f, 96.0f, 648.0f, 388.0f };
    // The screen inside it, where art, screens and the screen buttons live.
    inline const juce::Rectangle<float> screen { 272.0f, 138.0f, 628.0f, 336.0f };
}
