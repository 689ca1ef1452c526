#pragma once

#include <juce_core/juce_core.h>

// JUCE's JSON parser recurses once per nesting level without a limit, so text
// from outside is checked with this linear scan before it is parsed.
namespace JsonLimits
{
    constexpr int maxDepth = 32;

    // True when arrays and objects in the text nest deeper than maxLevels.
    // Brackets inside strings are skipped.
    bool nestsDeeperThan (const juce::String& text, int maxLevels = maxDepth);

    // Parses the text when its nesting is within maxDepth; otherwise returns a void var.
    juce::var parseBounded (const juce::String& text);
}
