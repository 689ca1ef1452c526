/*
 * Decodes each UTF-8 sequence to its code point to check it, and builds a String only from bytes
 * that passed; both toText overloads go through that check.
 */
#include "TextBytes.h"

namespace TextBytes
{
    bool isUtf8 (const void* data, size_t size)
    {
        const auto* p = static_cast<const juce::uint8*> (data);
        size_t i = 0;
        while (i < size)
        {
            const auto lead = p[i];
            if (lead == 0)
                return false;
            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            size_t extra = 0;
            juce::uint32 value = 0, lowest = 0;
            if ((lead & 0xe0) == 0xc0)      { extra = 1; value = lead & 0x1fu; lowest = 0x80; }
            else if ((lead & 0xf0) == 0xe0) { extra = 2; value = lead & 0x0fu; lowest = 0x800; }
            else if ((lead & 0xf8) == 0xf0) { extra = 3; value = lead & 0x07u; lowest = 0x10000; }
            else
                return false;

            // Here i is below size, so the subtraction cannot wrap; a sequence cut off by the end
            // is refused before its missing bytes are read.
            if (extra >= size - i)
                return false;
            for (size_t k = 1; k <= extra; ++k)
            {
                const auto c = p[i + k];
                if ((c & 0xc0) != 0x80)
                    return false;
                value = (value << 6) | (c & 0x3fu);
            }
            // C0 80 decodes to 0, below its lowest of 0x80, so it is refused; E2 82 AC gives
            // 0x20AC and passes.
            if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
                return false;
            i += extra + 1;
        }
        return true;
    }

    juce::String toText (const void* data, size_t size)
    {
        // The size must fit the int passed to fromUTF8, and null is ruled out before isUtf8 reads
        // the bytes.
        if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max() || ! isUtf8 (data, size))
            return {};
        return juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);
    }

    juce::String toText (const juce::MemoryBlock& bytes)
    {
        return toText (bytes.getData(), bytes.getSize());
    }
}
