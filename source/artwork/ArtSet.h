#pragma once

#include "artwork/Lights.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <vector>

// How a profile's frames move. A kit names its motion; the names without a
// drawing of their own ("slow-drift", or none) show the plain cross-fade.
enum class MotionKind
{
    crossFade,
    liquid, // "liquid": the picture ripples sideways
    city    // "city": window lights, beacons and a drifting haze
};

MotionKind motionKindOf (const juce::String& motionName);

// The decoded art of one profile, made on a worker and handed whole to the
// message thread.
struct ArtSet
{
    static constexpr int levelCount = 8;

    // What to decode: the files of one profile of an installed kit.
    struct Files
    {
        juce::String key;
        std::array<juce::File, levelCount> levels; // level 0 is the cover itself
        juce::Array<juce::File> frames;
        juce::File title;
        juce::Array<juce::File> lights;
        juce::String motion;
    };

    juce::String key;
    bool builtIn = true; // no cover of its own: the sunburst stands in
    std::array<juce::Image, levelCount> levels;
    std::vector<juce::Image> frames; // empty, or 2 to 32 RGB images of one size
    juce::String motion;
    juce::Image title;               // cropped to its visible pixels; null for none
    juce::Rectangle<float> titleRect; // where it sat in its canvas, in canvas fractions
    std::vector<Lights> lights;      // one per frame, or empty
    juce::StringArray notes;         // why parts of the art were left out

    // Decodes what files names. Art that is missing or damaged degrades:
    // a level that cannot be read is null; a frame that cannot be read, or
    // any frame, light map or title of another size than the first frame,
    // leaves the profile with its cover alone; an unreadable title or light
    // map drops only that picture. shouldStop is polled between files.
    static ArtSet load (const Files& files, const std::function<bool()>& shouldStop);
};

namespace ArtLimits
{
    // No art picture may be larger than twice the cover's size each way...
    constexpr int maxWidth = 2 * 1256;
    constexpr int maxHeight = 2 * 672;
    // ... and the frames of one profile hold no more pixels than 32 covers.
    constexpr juce::int64 maxFramePixels = (juce::int64) 32 * 1256 * 672;
    // Larger files are not read at all (the kit archive's entry limit).
    constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;
}

namespace ArtDecoding
{
    // A PNG or JPEG file within ArtLimits, or a null image. The size is read
    // from the header before anything is allocated for the pixels.
    juce::Image decodeFile (const juce::File& file);

    // The bounding box of a title canvas's pixels whose alpha is above 2,
    // as a copy and as fractions of the canvas. False when none is visible.
    bool cropTitle (const juce::Image& canvas, juce::Image& title, juce::Rectangle<float>& rect);
}
