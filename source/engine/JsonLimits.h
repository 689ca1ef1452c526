#pragma once

#include <juce_core/juce_core.h>

// The one way JSON from outside is parsed. JUCE's JSON parser recurses once
// per nesting level without a limit and accumulates integer literals in a
// signed 64-bit value that overflows past 2^63 - 1, so the text is first
// checked by a linear scan over its bytes.
namespace JsonLimits
{
    constexpr int maxDepth = 32;

    // True when arrays and objects in the UTF-8 bytes nest deeper than
    // maxLevels, or an integer literal lies outside the signed 64-bit range.
    // Brackets and digits inside strings are skipped.
    bool exceedsLimits (const char* bytes, size_t size, int maxLevels = maxDepth);

    // Parses the text when it is within the limits; otherwise returns a void var.
    juce::var parseBounded (const juce::String& text);

    // The same for bytes from outside: a void var unless they are UTF-8 text.
    juce::var parseBounded (const void* data, size_t size);
    juce::var parseBounded (const juce::MemoryBlock& bytes);
}
