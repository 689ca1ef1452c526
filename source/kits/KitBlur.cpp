/*
 * Makes blurred JPEG copies of a picture and places them beside it. The picture is loaded once and
 * each level is blurred from that original, so softening does not build up from level to level. A
 * blur turns the pixels into floats, runs three box filters over them, each along rows and then
 * along columns, and turns the result back into bytes. Two buffers of three floats per pixel,
 * without row padding, carry the data back and forth.
 */
#include "KitLibrary.h"
#include "KitFiles.h"

#include <cmath>

namespace
{
    constexpr float jpegQuality = 0.93f;
    // Level n uses levelStrengths[n - 1], a standard deviation in pixels; level 0 is the picture
    // itself and has no entry.
    constexpr int levelCount = 7;
    constexpr float levelStrengths[levelCount] = { 4.0f, 8.0f, 14.0f, 20.0f, 28.0f, 36.0f, 44.0f };

    // Radii of three box filters whose combined variance matches a Gaussian of
    // standard deviation s (the three-box approximation).
    std::array<int, 3> boxRadii (float s)
    {
        // A box of odd width w has variance (w * w - 1) / 12, so this is twelve times the wanted
        // variance, and ideal is the width that three equal boxes would need.
        const auto variance12 = 12.0 * (double) s * (double) s;
        const auto ideal = std::sqrt (variance12 / 3.0 + 1.0);
        auto lower = (int) std::floor (ideal);
        // Widths must be odd so that a box has a centre pixel. For s = 4, ideal is about 8.06, so
        // lower goes from 8 to 7 and upper is 9.
        if (lower % 2 == 0)
            --lower;
        const auto upper = lower + 2;
        // The first m boxes get the lower width. For s = 4 this is -48 / -32 = 1.5, rounded to 2,
        // which gives widths 7, 7, 9 and radii 3, 3, 4. For s = 0 it is 3 and the radii are all 0.
        const auto m = (int) std::nearbyint ((variance12 - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0));

        std::array<int, 3> radii {};
        for (int k = 0; k < 3; ++k)
            radii[(size_t) k] = ((k < m ? lower : upper) - 1) / 2;
        return radii;
    }

    // Box filter along rows: one running sum per channel.
    void horizontalPass (const float* source, float* destination, int width, int height, int radius)
    {
        // Source and destination must be different buffers, because the subtraction below reads
        // pixels left of x that would already be overwritten.
        const auto scale = 1.0f / (float) (2 * radius + 1);
        const auto last = width - 1;

        for (int y = 0; y < height; ++y)
        {
            const auto* in = source + (size_t) y * (size_t) width * 3;
            auto* out = destination + (size_t) y * (size_t) width * 3;

            for (int c = 0; c < 3; ++c)
            {
                float sum = 0.0f;
                // The window at x = 0 repeats the edge pixel for each position beyond the edge.
                // With radius 1 and values a, b, c the sum starts as a + a + b; the first step
                // adds c and drops one a.
                for (int i = -radius; i <= radius; ++i)
                    sum += in[juce::jlimit (0, last, i) * 3 + c];

                for (int x = 0; x < width; ++x)
                {
                    out[x * 3 + c] = sum * scale;
                    sum += in[juce::jmin (last, x + radius + 1) * 3 + c];
                    sum -= in[juce::jmax (0, x - radius) * 3 + c];
                }
            }
        }
    }

    // Box filter along columns. All columns advance together row by row, so
    // memory is read in order; each column's sums are the same as walking it alone.
    void verticalPass (const float* source, float* destination, int width, int height, int radius)
    {
        const auto scale = 1.0f / (float) (2 * radius + 1);
        const auto last = height - 1;
        const auto rowFloats = (size_t) width * 3;
        std::vector<float> sums (rowFloats, 0.0f);

        // Clamping the row index repeats the first and last rows beyond the edges, even when the
        // radius exceeds the height.
        const auto row = [&] (int y) { return source + (size_t) juce::jlimit (0, last, y) * rowFloats; };

        for (int i = -radius; i <= radius; ++i)
        {
            const auto* in = row (i);
            for (size_t j = 0; j < rowFloats; ++j)
                sums[j] += in[j];
        }

        for (int y = 0; y < height; ++y)
        {
            auto* out = destination + (size_t) y * rowFloats;
            const auto* add = row (y + radius + 1);
            const auto* sub = row (y - radius);
            for (size_t j = 0; j < rowFloats; ++j)
            {
                out[j] = sums[j] * scale;
                sums[j] += add[j];
                sums[j] -= sub[j];
            }
        }
    }

    constexpr float byteScale = 1.0f / 255.0f;

    // Fills the buffer with the image's colours as floats in 0..1, alpha ignored.
    void readPixels (const juce::Image& image, float* buffer)
    {
        const auto width = image.getWidth();
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
        {
            auto* p = buffer + (size_t) y * (size_t) width * 3;
            for (int x = 0; x < width; ++x, p += 3)
            {
                if (image.getFormat() == juce::Image::RGB)
                {
                    const auto* rgb = reinterpret_cast<const juce::PixelRGB*> (pixels.getPixelPointer (x, y));
                    p[0] = rgb->getRed() * byteScale;
                    p[1] = rgb->getGreen() * byteScale;
                    p[2] = rgb->getBlue() * byteScale;
                }
                else
                {
                    const auto colour = pixels.getPixelColour (x, y);
                    p[0] = colour.getFloatRed();
                    p[1] = colour.getFloatGreen();
                    p[2] = colour.getFloatBlue();
                }
            }
        }
    }

    juce::uint8 toByte (float value)
    {
        // Rounding in the running sums can push a value slightly outside 0..1. Without the clamp,
        // 1.003 would become 256 and wrap to 0.
        return (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, value) * 255.0f);
    }

    // Writes the buffer into an RGB image of the same size, fully opaque.
    void writePixels (const float* buffer, juce::Image& image)
    {
        const auto width = image.getWidth();
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto* p = buffer + (size_t) y * (size_t) width * 3;
            for (int x = 0; x < width; ++x, p += 3)
                reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (x, y))
                    ->setARGB (255, toByte (p[0]), toByte (p[1]), toByte (p[2]));
        }
    }
}

juce::File blurFileFor (const juce::File& art, int level)
{
    if (level <= 0)
        return art;
    // For example, cover.png at level 2 becomes cover_blur2.jpg in the same folder.
    return art.getSiblingFile (art.getFileNameWithoutExtension() + "_blur" + juce::String (level) + ".jpg");
}

void boxPass (const float* source, float* destination, int width, int height, int radius, bool horizontal)
{
    if (width <= 0 || height <= 0)
        return;

    if (radius <= 0)
    {
        std::copy (source, source + (size_t) width * (size_t) height * 3, destination);
        return;
    }

    if (horizontal)
        horizontalPass (source, destination, width, height, radius);
    else
        verticalPass (source, destination, width, height, radius);
}

juce::Image KitLibrary::blur (const juce::Image& image, float strength)
{
    const auto width = image.getWidth();
    const auto height = image.getHeight();
    if (width <= 0 || height <= 0)
        return {};

    const auto count = (size_t) width * (size_t) height * 3;
    std::vector<float> first (count), second (count);

    readPixels (image, first.data());

    // Each round ends with its result in first, where the next round and writePixels pick it up.
    for (const auto radius : boxRadii (strength))
    {
        boxPass (first.data(), second.data(), width, height, radius, true);
        boxPass (second.data(), first.data(), width, height, radius, false);
    }

    // The new image is not cleared, because writePixels sets every pixel.
    juce::Image result (juce::Image::RGB, width, height, false);
    writePixels (first.data(), result);
    return result;
}

bool KitLibrary::writeBlurLevels (const juce::File& art)
{
    const auto image = juce::ImageFileFormat::loadFrom (art);
    if (! image.isValid())
        return false;

    for (int level = 1; level <= levelCount; ++level)
    {
        const auto blurred = blur (image, levelStrengths[level - 1]);
        const auto written = KitFiles::writeViaSibling (blurFileFor (art, level), [&blurred] (juce::OutputStream& out)
        {
            juce::JPEGImageFormat jpeg;
            jpeg.setQuality (jpegQuality);
            return jpeg.writeImageToStream (blurred, out);
        });
        if (! written)
            return false;
    }
    return true;
}
