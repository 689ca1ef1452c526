#pragma once

#include <juce_graphics/juce_graphics.h>

// Cover images from the store. JUCE's decoders allocate whatever the file's
// header declares, so the size is read from the header first and checked.
namespace StoreImage
{
    constexpr int maxSide = 4096;

    // Reads width and height from a PNG (IHDR) or baseline/progressive JPEG
    // (SOFn) header. False for anything else or a header that is cut short.
    bool readSize (const void* data, size_t numBytes, int& width, int& height);

    // Decodes a PNG or JPEG whose declared size is at least 1 x 1 and at most
    // maxSide x maxSide; a null image for anything else.
    juce::Image decode (const void* data, size_t numBytes);
}
