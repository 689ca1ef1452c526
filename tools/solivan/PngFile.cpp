/*
 * Encodes an image as PNG through FileReplacement and returns false for an invalid image before
 * touching the file.
 */
#include "Commands.h"
#include "engine/FileReplacement.h"

#include <juce_graphics/juce_graphics.h>

bool writePng (const juce::Image& image, const juce::File& file)
{
    if (! image.isValid())
        return false;
    juce::String reason;
    return FileReplacement::write (file, [&image] (juce::OutputStream& out) {
        return juce::PNGImageFormat().writeImageToStream (image, out);
    }, reason);
}
