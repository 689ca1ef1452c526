// The kit archive reader alone (classic and zip64 directories), below the
// installer's checks: whatever directory it lists is one it can trust.
#include "FuzzSupport.h"

#include "engine/TextBytes.h"
#include "kits/KitArchive.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    constexpr int maxEntries = 200;
    constexpr int maxReadBytes = 1 << 20;
    const auto file = FuzzSupport::writeInput ("input.zip", data, size);

    const KitArchive zip (file, maxEntries);
    if (zip.getNumEntries() == 0)
    {
        FUZZ_CHECK (zip.getEntry (0) == nullptr && zip.createStreamForEntry (0) == nullptr);
        return 0;
    }

    FUZZ_CHECK (! zip.isDamaged() && zip.getNumEntries() == zip.getDeclaredEntries() && zip.getNumEntries() <= maxEntries);
    static juce::HeapBlock<char> buffer (maxReadBytes);
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        FUZZ_CHECK (entry != nullptr);
        const auto name = entry->filename;
        FUZZ_CHECK (name.isNotEmpty() && TextBytes::isUtf8 (name.toRawUTF8(), name.getNumBytesAsUTF8()));
        FUZZ_CHECK (entry->localHeaderOffset >= 0 && entry->compressedSize >= 0 && entry->uncompressedSize >= 0);
        FUZZ_CHECK (entry->compressedSize <= (juce::int64) size - entry->localHeaderOffset);
        if (name.endsWithChar ('/'))
            FUZZ_CHECK (entry->compressedSize == 0 && entry->uncompressedSize == 0);

        // Reading an entry stays within the file and ends.
        if (auto stream = zip.createStreamForEntry (i))
            stream->read (buffer.get(), (int) juce::jmin ((juce::int64) maxReadBytes, entry->uncompressedSize + 1));
    }
    return 0;
}
