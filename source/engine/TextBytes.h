#pragma once

#include <juce_core/juce_core.h>

// Bytes from outside (files, saved state, network) become text only through
// here. juce::String walks its text by UTF-8 sequences and trusts each lead
// byte, so a malformed sequence at the end of a buffer makes it read past the
// buffer: every byte buffer is checked strictly before it becomes a String.
namespace TextBytes
{
    // True when the bytes are well-formed UTF-8 (no overlong forms, no
    // surrogates, nothing above U+10FFFF) and hold no zero byte.
    bool isUtf8 (const void* data, size_t size);

    // The bytes as text, or an empty String when they are not UTF-8 text.
    juce::String toText (const void* data, size_t size);
    juce::String toText (const juce::MemoryBlock& bytes);
}
