#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// File helpers for the kit library. JUCE's convenience writers report success
// on a full disk, so every write here flushes and checks the stream's status.
namespace KitFiles
{
    constexpr int writeBufferSize = 16384;
    constexpr juce::int64 maxManifestBytes = 1024 * 1024;
    constexpr juce::int64 maxSignatureBytes = 4096;
    constexpr juce::int64 maxKitFileBytes = 67108864; // any file a kit lists, profiles included

    // Writes the bytes to a new file (replacing any old one); false on any failure.
    bool writeChecked (const juce::File& file, const void* data, size_t size);

    // Reads a whole regular file when it is no larger than the limit.
    bool readLimited (const juce::File& file, juce::int64 limit, juce::MemoryBlock& out);

    // The same file as text; empty when it cannot be read within the limit.
    juce::String readText (const juce::File& file, juce::int64 limit);

    // The file at a relative kit path, or an empty File when it would lie outside the folder.
    juce::File childInside (const juce::File& folder, const juce::String& relativePath);

    // Lower-case hexadecimal SHA-256 of the bytes.
    juce::String sha256Hex (const juce::MemoryBlock& bytes);
}
