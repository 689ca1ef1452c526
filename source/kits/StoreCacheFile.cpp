#include "StoreCacheFile.h"

#include "engine/FileReplacement.h"
#include "engine/InputFile.h"

#include <cstring>

namespace
{
    bool holdsExactly (const juce::File& file, const void* data, size_t numBytes)
    {
        if (file.getSize() != (juce::int64) numBytes)
            return false;

        juce::MemoryBlock written;
        if (numBytes > 0 && ! file.loadFileAsData (written))
            return false;
        return written.getSize() == numBytes
            && (numBytes == 0 || std::memcmp (written.getData(), data, numBytes) == 0);
    }
}

namespace StoreCacheFile
{
    bool write (const juce::File& target, const void* data, size_t numBytes)
    {
        // Workers write images side by side: another one may create the
        // folder between the check and the creation, which is no failure.
        const auto folder = target.getParentDirectory();
        if (! folder.createDirectory().wasOk() && ! folder.isDirectory())
            return false;

        // The cache can always be fetched again: no sync.
        FileReplacement replacement (target, std::nullopt, FileReplacement::Sync::skip);
        juce::String reason;
        auto* out = replacement.open (reason);
        return out != nullptr && (numBytes == 0 || out->write (data, numBytes)) && replacement.finish (reason)
            && holdsExactly (replacement.getTemporary(), data, numBytes) && replacement.commit (reason);
    }

    bool read (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes)
    {
        return InputFile::read (file, (juce::int64) maxBytes, bytes).ok();
    }
}
