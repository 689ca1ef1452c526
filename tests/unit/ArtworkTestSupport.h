/*
 * Makes the pictures, image files and frame sets that artwork tests start from, and compares
 * colours loosely enough to survive lossy coding. An image from filled can go to writePng or
 * writeJpeg, which report failure by returning false, and pixels read back later are judged with
 * near or hasPixelNear. The frames helper builds its set in memory from filled and touches no
 * disk.
 */
#pragma once

#include "artwork/ArtSet.h"

#include <juce_graphics/juce_graphics.h>

// Small pictures and art files for the artwork tests.
namespace ArtworkTest
{
    inline juce::Image filled (int width, int height, juce::Colour colour,
                               juce::Image::PixelFormat format = juce::Image::RGB)
    {
        juce::Image image (format, width, height, true, juce::SoftwareImageType());
        image.clear (image.getBounds(), colour);
        return image;
    }

    inline bool writePng (const juce::Image& image, const juce::File& file)
    {
        // FileOutputStream appends to an existing file, so an old one must go first or the new
        // image would follow its bytes.
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }

    inline bool writeJpeg (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (1.0f);
        return out.openedOk() && jpeg.writeImageToStream (image, out);
    }

    // Close enough for a JPEG round trip.
    inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
    {
        // Alpha takes no part in the comparison.
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    // True when some pixel of the area is near the colour.
    inline bool hasPixelNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
    {
        // Right and bottom edges are exclusive, so an empty area gives false. Keep the area inside
        // the image: pixels outside read as transparent black, which would match a dark colour.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (near (image.getPixelAt (x, y), colour, tolerance))
                    return true;
        return false;
    }

    // A set of n uniformly coloured frames of one size, with levels.
    inline ArtSet frames (int n, int width = 64, int height = 32, const juce::String& motion = {})
    {
        ArtSet art;
        art.key = "kit/profile";
        art.builtIn = false;
        art.motion = motion;
        // Five frames get levels 0, 0.25, 0.5, 0.75 and 1. The jmax keeps a single frame from
        // dividing by zero and leaves it black.
        for (int i = 0; i < n; ++i)
            art.frames.push_back (filled (width, height, juce::Colour::greyLevel ((float) i / (float) juce::jmax (1, n - 1))));
        return art;
    }
}
