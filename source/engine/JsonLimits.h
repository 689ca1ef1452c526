#pragma once

#include <juce_core/juce_core.h>

#include <optional>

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

    // The property as an int when it is a JSON integer literal within the int
    // range (which the bounded scan let through and JUCE read exactly);
    // nothing for anything else: missing, text ("1", "1e4294967296"), a
    // fraction or exponent form, or out of range.
    std::optional<int> integerOf (const juce::var& object, const char* key);

    // A count that may be left out: 0 when missing, the integer when it is a
    // JSON integer of at least 0, nothing otherwise.
    std::optional<int> countOf (const juce::var& object, const char* key);

    // Parses the text when it is within the limits; otherwise returns a void var.
    juce::var parseBounded (const juce::String& text);

    // The same for bytes from outside: a void var unless they are UTF-8 text.
    juce::var parseBounded (const void* data, size_t size);
    juce::var parseBounded (const juce::MemoryBlock& bytes);
}
