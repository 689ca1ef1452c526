#pragma once

#include <juce_graphics/juce_graphics.h>

// The pre-blurred copies of a profile's cover art, written beside it once
// so that nothing blurs at display time. An object holds one art's colours
// as floats, so that every level of that art shares one conversion.
class BlurLevels
{
public:
    // Levels 1 .. count lie beside the art; level 0 is the art itself.
    static constexpr int count = 7;

    explicit BlurLevels (const juce::Image& art);

    // The art blurred with strength s, the standard deviation in pixels of
    // the Gaussian that three box filters approximate; an invalid image for
    // an invalid art.
    juce::Image blurred (float strength) const;

    // Writes levels 1 .. count of the art file beside it; false when the art
    // is not an image or a level cannot be written (the levels already
    // written stay).
    static bool write (const juce::File& art);

    // True when every level file of the art exists.
    static bool allPresent (const juce::File& art);

    // The strength of a level, 1 .. count.
    static float strengthOf (int level);

private:
    void blurInto (float strength, juce::Image& result) const;

    int width = 0;
    int height = 0;
    juce::HeapBlock<float> original; // width x height x RGB, every sample written by the constructor
};

// The blur level file of an art file (level 0 is the art itself).
juce::File blurFileFor (const juce::File& art, int level);

// One box-filter pass over an RGB float buffer, along rows or along columns.
void boxPass (const float* source, float* destination, int width, int height, int radius, bool horizontal);
