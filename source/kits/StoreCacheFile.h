#pragma once

#include <juce_core/juce_core.h>

// Files of the store cache. A cache file is either the old one or the complete
// new one, never a part: it is written beside its target, read back and
// compared, and only then renamed over the target.
namespace StoreCacheFile
{
    // Replaces target with the bytes. False (and target untouched) when any
    // step fails; the temporary file is removed either way.
    bool write (const juce::File& target, const void* data, size_t numBytes);

    // Reads the whole file into bytes when it is a regular file of at most maxBytes.
    bool read (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes);
}
