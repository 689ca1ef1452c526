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
    // maxLevels, an integer literal lies outside the signed 64-bit range, a
    // minus sign is not followed by a digit (JUCE would read any character
    // there as one) or an exponent has more than five digits (JUCE reads it
    // into an int).
    // Brackets and digits inside strings are skipped.
    bool exceedsLimits (const char* bytes, size_t size, int maxLevels = maxDepth);

    // The integer a JSON value holds: an integer, or a finite double without
    // a fraction inside the 64-bit range (a value outside it would be
    // undefined to convert). False for anything else.
    bool exactInteger (const juce::var& value, juce::int64& out);

    // The property as an int: a number or numeric text, truncated and clamped
    // to the int range; 0 when missing, not finite or not a number.
    int integerOf (const juce::var& object, const char* key);

    // Parses the text when it is within the limits; otherwise returns a void var.
    juce::var parseBounded (const juce::String& text);

    // The same for bytes from outside: a void var unless they are UTF-8 text.
    juce::var parseBounded (const void* data, size_t size);
    juce::var parseBounded (const juce::MemoryBlock& bytes);
}
