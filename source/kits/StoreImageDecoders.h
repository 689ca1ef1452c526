#pragma once

#include <juce_graphics/juce_graphics.h>

// Decoders for cover images that fail cleanly on damaged data. JUCE 7.0.5's
// PNG and JPEG loaders return from their fatal-error handlers, which leaves
// libpng and libjpeg running on in an undefined state: a cover damaged in
// transit or on disk crashes the process. These use the same system libraries
// with the error handling they require.
namespace StoreImageDecoders
{
    // Decodes a PNG that must be width x height pixels (as its header says):
    // an ARGB image when the file has alpha, else RGB. Null on any error.
    juce::Image decodePng (const void* data, size_t numBytes, int width, int height);

    // Decodes a JPEG that must be width x height pixels into an RGB image.
    // Null on any error.
    juce::Image decodeJpeg (const void* data, size_t numBytes, int width, int height);
}
