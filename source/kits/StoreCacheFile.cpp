#include "StoreCacheFile.h"

#include <cstdio>

namespace
{
    // FileOutputStream reports a failed write or flush only through its status,
    // and its destructor drops a failed final flush silently: check both here.
    bool writeWholeFile (const juce::File& file, const void* data, size_t numBytes)
    {
        juce::FileOutputStream out (file);
        if (! out.openedOk())
            return false;
        if (numBytes > 0 && ! out.write (data, numBytes))
            return false;
        out.flush();
        return out.getStatus().wasOk();
    }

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

    // rename() replaces the target in one step. JUCE's File::replaceFileIn falls
    // back to deleting the target and copying into it when the rename fails,
    // which is exactly the half-written state this must never leave.
    bool renameOver (const juce::File& source, const juce::File& target)
    {
       #if JUCE_WINDOWS
        return source.replaceFileIn (target);
       #else
        return std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
       #endif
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

        // A hidden name in the same folder, so the rename cannot cross file systems.
        const auto temporary = target.getParentDirectory().getNonexistentChildFile (
            "." + target.getFileName() + ".part-" + juce::String::toHexString (juce::Random().nextInt64()), {}, false);

        const bool ok = writeWholeFile (temporary, data, numBytes)
                     && holdsExactly (temporary, data, numBytes)
                     && renameOver (temporary, target);

        temporary.deleteFile();
        return ok;
    }

    bool read (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes)
    {
        bytes.reset();
        if (! file.existsAsFile() || file.getSize() > (juce::int64) maxBytes)
            return false;

        juce::FileInputStream in (file);
        if (! in.openedOk())
            return false;

        // Read at most one byte more than allowed, in case the file grew meanwhile.
        in.readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1);
        return bytes.getSize() <= maxBytes;
    }
}
