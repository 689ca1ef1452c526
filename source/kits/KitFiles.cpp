/*
 * Writes, reads, resolves and hashes files for the kit code. Failure comes back as false, empty
 * text or an empty File, so callers must test the result.
 */
#include "KitFiles.h"
#include "KitLibrary.h"
#include "engine/InputFile.h"
#include "engine/TextBytes.h"

#include <juce_cryptography/juce_cryptography.h>

namespace KitFiles
{
    bool writeChecked (const juce::File& file, const void* data, size_t size)
    {
        // FileOutputStream appends to an existing file, so the old one has to go first.
        if (file.exists() && ! file.deleteFile())
            return false;

        juce::FileOutputStream out (file, writeBufferSize);
        if (! out.openedOk())
            return false;
        if (size > 0 && ! out.write (data, size))
            return false;
        // Small writes may still sit in the buffer, so a disk error can first show here.
        out.flush();
        return out.getStatus().wasOk();
    }

    bool readLimited (const juce::File& file, juce::int64 limit, juce::MemoryBlock& out)
    {
        return InputFile::read (file, limit, out).ok();
    }

    juce::String readText (const juce::File& file, juce::int64 limit)
    {
        juce::MemoryBlock bytes;
        if (! readLimited (file, limit, bytes))
            return {};
        return TextBytes::toText (bytes);
    }

    juce::File childInside (const juce::File& folder, const juce::String& relativePath)
    {
        if (! isSafeEntryPath (relativePath))
            return {};
        // The path is tested again after joining, since the resolved location is what gets opened.
        const auto child = folder.getChildFile (relativePath);
        return child.isAChildOf (folder) ? child : juce::File();
    }

    juce::String sha256Hex (const juce::MemoryBlock& bytes)
    {
        return juce::SHA256 (bytes).toHexString().toLowerCase();
    }
}
