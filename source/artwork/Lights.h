#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The light layer of one art frame, read from its light map: window pixels
// (with their codes) that switch on and off, beacons that flash, and the
// colour that dark windows light up in.
//
// Window pixels are byte offsets into an RGB bitmap of the frame's size; the
// bitmap's geometry is kept so that the offsets are only ever applied to a
// bitmap they fit.
struct Lights
{
    bool built = false;
    std::vector<juce::int32> windowOffsets;
    std::vector<juce::uint8> windowCodes;
    std::vector<juce::Point<float>> beacons;
    juce::Colour colour { 0xFFF4CE96 };

    int width = 0;
    int height = 0;
    int lineStride = 0;
    int pixelStride = 0;

    // A light map's code 254 marks a beacon, 0 no light; any other code is a
    // window, lit when 126 or less. A map of another size than the frame, or
    // an invalid one, gives empty (but built) lights.
    static constexpr juce::uint8 beaconCode = 254;
    static constexpr juce::uint8 lastLitCode = 126;

    // lineStride and pixelStride: the geometry of the RGB bitmap the window
    // offsets will address (one of the frame's size).
    static Lights build (const juce::Image& lightMap, const juce::Image& frame, int lineStride, int pixelStride);

    // The geometry of a JUCE RGB image of this width, which every RGB image
    // of that width shares.
    static void rgbGeometry (int width, int& lineStride, int& pixelStride);

    // True when the offsets address exactly this bitmap's geometry.
    bool fits (const juce::Image::BitmapData& bitmap) const;

    // The light colour of the lit windows' frame colours: the mean of the
    // brightest quarter (the brightest alone when there are fewer than four).
    static juce::Colour lightColourOf (std::vector<juce::Colour> colours);
};
