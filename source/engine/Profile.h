#pragma once

#include "Bands.h"

#include <juce_core/juce_core.h>

// One profile's content: the band layout and its targets.
struct ProfileData
{
    juce::String id;
    juce::String name;
    int records = 0;
    float bandHz[Bands::maxEntries] {};
    float targetDb[Bands::maxEntries] {};
    float targetWidth[Bands::maxEntries] {};

    // Reads a profile file (JSON, format 1). False with a short reason when
    // the text is not a usable profile; `out` may then be partly filled.
    static bool parse (const juce::String& json, ProfileData& out, juce::String& error);

    // True when the used centre frequencies equal `bandHz` bit for bit.
    bool hasBands (const float* bandHz) const;
};

// Where a profile comes from and what to call it.
struct ProfileLabels
{
    juce::String kitId;
    juce::String kitName;
    juce::String kitVersion;
    juce::String profileId;
    juce::String profileName;
    int records = 0;
};

// The profile built into the plug-in, parsed once per process from its
// embedded file, with its labels.
namespace BuiltInProfile
{
    extern const char* const kitId;

    // The parsed profile; all zero when the embedded file is missing or unusable.
    const ProfileData& data();
    bool isValid();
    const ProfileLabels& labels();
}
