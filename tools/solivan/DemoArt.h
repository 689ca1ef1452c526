#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Procedural art for the demo kit, drawn by the tool so that the repository
// carries no pictures: plain covers, a night skyline whose frames go from
// dusk to night (with light maps of its windows and beacons, and a title),
// and a flowing liquid.
namespace DemoArt
{
    constexpr int width = 1256;
    constexpr int height = 672;

    juce::Image cover (int seed);

    struct City
    {
        std::vector<juce::Image> frames; // RGB
        std::vector<juce::Image> lights; // single channel: window codes, beacons
        juce::Image title;               // ARGB, frame-sized canvas
    };
    City city (int frameCount);

    std::vector<juce::Image> liquid (int frameCount);

    // Writes a cover as JPEG, frames as JPEG, light maps and the title as
    // PNG (light codes must survive exactly). False when a file cannot be written.
    bool writeCover (const juce::File& folder, const juce::String& name, int seed);
    bool writeCity (const juce::File& folder, const juce::String& name);
    bool writeLiquid (const juce::File& folder, const juce::String& name);
}
