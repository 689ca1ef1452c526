/*
 * Turns a light map into lists that can be applied to a frame without looking at the map again.
 * build scans the map once, sorting its pixels into windows and beacons and collecting the frame
 * colours of lit windows, which lightColourOf reduces to one colour. The stored geometry ties the
 * offsets to one bitmap layout, and fits has to hold before they are used.
 */
#include "artwork/Lights.h"

#include <algorithm>
#include <map>

namespace
{
    int codeAt (const juce::Image::BitmapData& map, int x, int y)
    {
        // The code is the single channel's byte, or green in a colour map. ARGB pixels are
        // premultiplied in memory, so green has to be restored first.
        const auto* p = map.getPixelPointer (x, y);
        if (map.pixelFormat == juce::Image::SingleChannel)
            return p[0];
        if (map.pixelFormat == juce::Image::ARGB)
            return reinterpret_cast<const juce::PixelARGB*> (p)->getUnpremultiplied().getGreen();
        return reinterpret_cast<const juce::PixelRGB*> (p)->getGreen();
    }
}

void Lights::rgbGeometry (int w, int& lineStride, int& pixelStride)
{
    const juce::Image probe (juce::Image::RGB, juce::jmax (1, w), 1, false, juce::SoftwareImageType());
    const juce::Image::BitmapData data (probe, juce::Image::BitmapData::readOnly);
    lineStride = data.lineStride;
    pixelStride = data.pixelStride;
}

bool Lights::fits (const juce::Image::BitmapData& bitmap) const
{
    return bitmap.width == width && bitmap.height == height && bitmap.lineStride == lineStride
           && bitmap.pixelStride == pixelStride && bitmap.pixelFormat == juce::Image::RGB;
}

juce::Colour Lights::lightColourOf (std::vector<juce::Colour> colours)
{
    if (colours.empty())
        return juce::Colour (0xFFF4CE96);

    // Colours of equal brightness keep their scan order, so the same map and frame give the same
    // result.
    std::stable_sort (colours.begin(), colours.end(), [] (juce::Colour a, juce::Colour b) {
        return a.getPerceivedBrightness() > b.getPerceivedBrightness();
    });
    // Ten colours give k = 2 and three give 1, so the mean below divides by at least one.
    const auto k = colours.size() < 4 ? (size_t) 1 : colours.size() / 4;
    float r = 0.0f, g = 0.0f, b = 0.0f;
    for (size_t i = 0; i < k; ++i)
    {
        r += colours[i].getFloatRed();
        g += colours[i].getFloatGreen();
        b += colours[i].getFloatBlue();
    }
    const auto n = (float) k;
    return juce::Colour::fromFloatRGBA (r / n, g / n, b / n, 1.0f);
}

Lights Lights::build (const juce::Image& lightMap, const juce::Image& frame, int lineStride, int pixelStride)
{
    Lights lights;
    // The early returns leave no offsets and a zero geometry, which matches no real bitmap in
    // fits.
    lights.built = true;
    if (! lightMap.isValid() || ! frame.isValid() || lightMap.getBounds() != frame.getBounds())
        return lights;

    const auto w = lightMap.getWidth(), h = lightMap.getHeight();
    // The last byte any offset may touch must lie inside a bitmap of w x h.
    if (lineStride < w * pixelStride || pixelStride < 3
        || (juce::int64) lineStride * h > (juce::int64) std::numeric_limits<juce::int32>::max())
        return lights;

    lights.width = w;
    lights.height = h;
    lights.lineStride = lineStride;
    lights.pixelStride = pixelStride;

    const juce::Image::BitmapData map (lightMap, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData colours (frame, juce::Image::BitmapData::readOnly);

    struct Cell { double x = 0.0, y = 0.0; int count = 0; };
    std::map<int, Cell> cells;
    std::vector<juce::Colour> lit;

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto code = codeAt (map, x, y);
            if (code == 0)
                continue;
            if (code == beaconCode)
            {
                // Beacon pixels are gathered in cells of 12 x 12, and each cell becomes one beacon
                // at their mean. The pixel x = 50, y = 30 goes to key 2 * 4096 + 4 = 8196. Keys
                // stay distinct while the map is narrower than 49152 pixels.
                auto& cell = cells[(y / 12) * 4096 + x / 12];
                cell.x += x;
                cell.y += y;
                ++cell.count;
                continue;
            }
            // The two lists run in parallel. The limit checked on lineStride * h keeps this sum
            // within 32 bits.
            lights.windowOffsets.push_back (y * lineStride + x * pixelStride);
            lights.windowCodes.push_back ((juce::uint8) code);
            if (code <= lastLitCode)
                lit.push_back (colours.getPixelColour (x, y));
        }

    for (const auto& [key, cell] : cells)
        lights.beacons.push_back ({ (float) (cell.x / cell.count), (float) (cell.y / cell.count) });

    lights.colour = lightColourOf (std::move (lit));
    return lights;
}
