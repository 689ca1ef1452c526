#include "KitFiles.h"
#include "KitLibrary.h"
#include "engine/InputFile.h"

#include <juce_cryptography/juce_cryptography.h>

namespace KitFiles
{
    bool writeChecked (const juce::File& file, const void* data, size_t size)
    {
        if (file.exists() && ! file.deleteFile())
            return false;

        juce::FileOutputStream out (file, writeBufferSize);
        if (! out.openedOk())
            return false;
        if (size > 0 && ! out.write (data, size))
            return false;
        out.flush();
        return out.getStatus().wasOk();
    }

    bool writeViaSibling (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write)
    {
        const auto temp = file.getSiblingFile ("." + file.getFileName() + "." + juce::Uuid().toString() + ".tmp");
        bool ok = false;
        {
            juce::FileOutputStream out (temp, writeBufferSize);
            if (out.openedOk())
            {
                ok = write (out);
                out.flush();
                ok = ok && out.getStatus().wasOk();
            }
        }

        // One rename over the old file: there is no moment without a file,
        // and nothing else can take its name between a delete and a move.
        ok = ok && temp.replaceFileIn (file);

        if (! ok)
            temp.deleteFile();
        return ok;
    }

    bool readLimited (const juce::File& file, juce::int64 limit, juce::MemoryBlock& out)
    {
        out.reset();
        if (! InputFile::isRegularFile (file) || file.getSize() > limit)
            return false;

        juce::FileInputStream in (file);
        if (! in.openedOk())
            return false;

        const auto size = in.getTotalLength();
        if (size > limit)
            return false;
        out.setSize ((size_t) size);
        return size == 0 || in.read (out.getData(), (int) size) == (int) size;
    }

    juce::File childInside (const juce::File& folder, const juce::String& relativePath)
    {
        if (! isSafeEntryPath (relativePath))
            return {};
        const auto child = folder.getChildFile (relativePath);
        return child.isAChildOf (folder) ? child : juce::File();
    }

    juce::String sha256Hex (const juce::MemoryBlock& bytes)
    {
        return juce::SHA256 (bytes).toHexString().toLowerCase();
    }
}
