#pragma once

#include "editor/Fonts.h"
#include "engine/PluginProcessor.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// The TONE, WIDTH and OUTPUT readouts under the screen and the CLAMP light
// above it: what they show is read from the processor on each timer step and
// kept here until the next.
class Readouts
{
public:
    // A band whose applied gain reaches this lights CLAMP (the correction
    // limit is 12 dB; the margin covers the gain ramps' last steps).
    static constexpr float clampThresholdDb = 11.95f;

    explicit Readouts (const EditorFonts&);

    // Reads the published band report and the applied gains at this AMOUNT
    // (0..1). Without a source the readouts show dashes and CLAMP stays dark;
    // bypassed, the values dim.
    void update (const VellmoorAudioProcessor&, float amount01, bool hasSource, bool bypassed);

    std::array<juce::String, 3> texts() const; // TONE, WIDTH, OUTPUT
    bool isClampLit() const { return clampLit; }

    // The values as read, for the window's display signature.
    float toneDb() const { return tone; }
    float widthDb() const { return width; }
    float outputDb() const { return output; }

    void draw (juce::Graphics&) const;
    void drawClamp (juce::Graphics&) const;

private:
    const EditorFonts& fonts;
    float tone = 0.0f;
    float width = 0.0f;
    float output = 0.0f;
    bool clampLit = false;
    bool hasSource = false;
    bool bypassed = false;
};
