#include "BlurLevels.h"
#include "KitFiles.h"
#include "engine/FileReplacement.h"

#include <array>
#include <cmath>

namespace
{
    constexpr float jpegQuality = 0.93f;
    constexpr float levelStrengths[BlurLevels::count] = { 4.0f, 8.0f, 14.0f, 20.0f, 28.0f, 36.0f, 44.0f };

    // Radii of three box filters whose combined variance matches a Gaussian of
    // standard deviation s (the three-box approximation).
    std::array<int, 3> boxRadii (float s)
    {
        const auto variance12 = 12.0 * (double) s * (double) s;
        const auto ideal = std::sqrt (variance12 / 3.0 + 1.0);
        auto lower = (int) std::floor (ideal);
        if (lower % 2 == 0)
            --lower;
        const auto upper = lower + 2;
        const auto m = (int) std::nearbyint ((variance12 - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0));

        std::array<int, 3> radii {};
        for (int k = 0; k < 3; ++k)
            radii[(size_t) k] = ((k < m ? lower : upper) - 1) / 2;
        return radii;
    }

    // Box filter along `Rows` neighbouring rows at once, all three channels:
    // the 3 x Rows running sums are independent, stay in registers and
    // overlap in the CPU. The walk is split where the window stops touching
    // an end of the row, so the middle needs no clamping. Each sum still sees
    // its samples in the order of a single-line walk.
    template <int Rows>
    void horizontalRows (const float* const* in, float* const* out, int width, int radius, float scale)
    {
        constexpr int n = Rows * 3;
        const auto last = width - 1;

        float sum[n] {};
        for (int i = -radius; i <= radius; ++i)
        {
            const auto offset = juce::jlimit (0, last, i) * 3;
            for (int j = 0; j < n; ++j)
                sum[j] += in[j / 3][offset + j % 3];
        }

        const auto step = [&] (int x, int addOffset, int subOffset)
        {
            for (int j = 0; j < n; ++j)
            {
                const auto* row = in[j / 3];
                out[j / 3][x * 3 + j % 3] = sum[j] * scale;
                sum[j] += row[addOffset + j % 3];
                sum[j] -= row[subOffset + j % 3];
            }
        };

        // Left part: the sample leaving the window is the repeated first one.
        const auto leftEnd = juce::jmin (width, radius);
        int x = 0;
        for (; x < leftEnd; ++x)
            step (x, juce::jmin (last, x + radius + 1) * 3, 0);

        // Middle: both samples lie inside the row.
        const auto middleEnd = juce::jmax (x, last - radius);
        for (; x < middleEnd; ++x)
            step (x, (x + radius + 1) * 3, (x - radius) * 3);

        // Right part: the sample entering the window is the repeated last one.
        for (; x < width; ++x)
            step (x, last * 3, juce::jmax (0, x - radius) * 3);
    }

    constexpr int rowsPerBlock = 4;

    // Filters rows first .. first + count - 1; rowIn and rowOut give each row's line.
    template <typename In, typename Out>
    void horizontalRange (int firstRow, int count, In rowIn, Out rowOut, int width, int radius, float scale)
    {
        int y = firstRow;
        const auto end = firstRow + count;
        for (; y + rowsPerBlock <= end; y += rowsPerBlock)
        {
            const float* in[rowsPerBlock];
            float* out[rowsPerBlock];
            for (int k = 0; k < rowsPerBlock; ++k)
            {
                in[k] = rowIn (y + k);
                out[k] = rowOut (y + k);
            }
            horizontalRows<rowsPerBlock> (in, out, width, radius, scale);
        }
        for (; y < end; ++y)
        {
            const float* in[1] = { rowIn (y) };
            float* out[1] = { rowOut (y) };
            horizontalRows<1> (in, out, width, radius, scale);
        }
    }

    void horizontalPass (const float* source, float* destination, int width, int height, int radius)
    {
        const auto scale = 1.0f / (float) (2 * radius + 1);
        const auto rowFloats = (size_t) width * 3;
        horizontalRange (0, height,
                         [=] (int y) { return source + (size_t) y * rowFloats; },
                         [=] (int y) { return destination + (size_t) y * rowFloats; },
                         width, radius, scale);
    }

    // Box filter along columns. All columns advance together row by row, so
    // memory is read in order; each column's sums are the same as walking it alone.
    void verticalPass (const float* source, float* destination, int width, int height, int radius)
    {
        const auto scale = 1.0f / (float) (2 * radius + 1);
        const auto last = height - 1;
        const auto rowFloats = (size_t) width * 3;
        std::vector<float> sums (rowFloats, 0.0f);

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

    // One blur stage, a horizontal then a vertical box pass with the same
    // radius, producing its output one row at a time. Rows leave the
    // horizontal pass into a small ring just before the vertical running sums
    // need them, and the three stages of a blur are chained row by row, so no
    // full-size intermediate buffer is ever written: the passes stay in cache.
    // The arithmetic, and so every result, is that of the separate passes.
    class BoxStage
    {
    public:
        // Gives input row y (0 .. height-1, asked for in increasing order):
        // either a row that already exists, or scratch after writing the row there.
        using Input = std::function<const float* (int y, float* scratch)>;

        BoxStage (int w, int h, int r, Input in)
            : width (w), height (h), radius (r), rowFloats ((size_t) w * 3),
              slots (2 * r + 2 + rowsPerBlock), scale (1.0f / (float) (2 * r + 1)),
              input (std::move (in)), ring ((size_t) slots * rowFloats), pending ((size_t) rowsPerBlock * rowFloats),
              sums (rowFloats, 0.0f)
        {
        }

        // Writes output row y into out; rows must be asked for as 0, 1, 2, ...
        void row (int y, float* out)
        {
            const auto last = height - 1;
            if (radius <= 0)
            {
                const auto* in = input (y, out);
                if (in != out)
                    std::copy (in, in + rowFloats, out);
                return;
            }

            if (y == 0)
            {
                filterUpTo (juce::jmin (last, radius));
                for (int i = -radius; i <= radius; ++i)
                {
                    const auto* in = filtered (juce::jlimit (0, last, i));
                    for (size_t j = 0; j < rowFloats; ++j)
                        sums[j] += in[j];
                }
            }

            const auto addRow = juce::jmin (last, y + radius + 1);
            filterUpTo (addRow);
            const auto* add = filtered (addRow);
            const auto* sub = filtered (juce::jmax (0, y - radius));
            auto* sum = sums.data();
            for (size_t j = 0; j < rowFloats; ++j)
            {
                out[j] = sum[j] * scale;
                sum[j] += add[j];
                sum[j] -= sub[j];
            }
        }

    private:
        float* filtered (int y) { return ring.get() + (size_t) (y % slots) * rowFloats; }

        // Runs the horizontal pass over the next input rows, a block at a time.
        void filterUpTo (int y)
        {
            while (nextRow <= y)
            {
                const auto count = juce::jmin (rowsPerBlock, height - nextRow);
                const float* rows[rowsPerBlock] {};
                for (int k = 0; k < count; ++k)
                    rows[k] = input (nextRow + k, pending.get() + (size_t) k * rowFloats);
                const auto base = nextRow;
                horizontalRange (base, count,
                                 [&rows, base] (int r) { return rows[r - base]; },
                                 [this] (int r) { return filtered (r); },
                                 width, radius, scale);
                nextRow += count;
            }
        }

        int width, height, radius;
        size_t rowFloats;
        int slots;
        float scale;
        Input input;
        // The ring and the pending rows are always written before they are read.
        juce::HeapBlock<float> ring, pending;
        std::vector<float> sums;
        int nextRow = 0;
    };

    // b / 255 for every byte, looked up rather than divided per sample.
    const auto byteToFloat = []
    {
        std::array<float, 256> table {};
        for (int b = 0; b < 256; ++b)
            table[(size_t) b] = (float) b / 255.0f;
        return table;
    }();

    // Fills the buffer with the image's colours as floats in 0..1, alpha ignored.
    void readPixels (const juce::Image& image, float* buffer)
    {
        const auto width = image.getWidth();
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const auto isRGB = image.getFormat() == juce::Image::RGB;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            auto* p = buffer + (size_t) y * (size_t) width * 3;
            const auto* line = pixels.getLinePointer (y);
            for (int x = 0; x < width; ++x, p += 3)
            {
                if (isRGB)
                {
                    const auto* rgb = reinterpret_cast<const juce::PixelRGB*> (line + x * pixels.pixelStride);
                    p[0] = byteToFloat[rgb->getRed()];
                    p[1] = byteToFloat[rgb->getGreen()];
                    p[2] = byteToFloat[rgb->getBlue()];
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

    // The nearest byte to value x 255, with values outside 0..1 clamped.
    // Written without branches on floats so that the loop below vectorises;
    // truncation rounds correctly since negative results are clamped anyway.
    juce::uint8 toByte (float value)
    {
        const auto v = (int) (value * 255.0f + 0.5f);
        return (juce::uint8) (v < 0 ? 0 : (v > 255 ? 255 : v));
    }

    // Writes one row of floats as RGB bytes (RGB images have no alpha: fully
    // opaque): converted in one straight loop, then placed in pixel order.
    void writePixelRow (const float* p, juce::uint8* bytes, juce::uint8* line, int width)
    {
        const auto count = (size_t) width * 3;
        for (size_t j = 0; j < count; ++j)
            bytes[j] = toByte (p[j]);
        for (int x = 0; x < width; ++x, bytes += 3, line += 3)
        {
            line[juce::PixelRGB::indexR] = bytes[0];
            line[juce::PixelRGB::indexG] = bytes[1];
            line[juce::PixelRGB::indexB] = bytes[2];
        }
    }
}

juce::File blurFileFor (const juce::File& art, int level)
{
    if (level <= 0)
        return art;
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

BlurLevels::BlurLevels (const juce::Image& art)
{
    if (! art.isValid())
        return;
    width = art.getWidth();
    height = art.getHeight();
    original.malloc ((size_t) width * (size_t) height * 3);
    readPixels (art, original.get());
}

void BlurLevels::blurInto (float strength, juce::Image& result) const
{
    const auto rowFloats = (size_t) width * 3;
    const auto radii = boxRadii (strength);

    BoxStage first (width, height, radii[0], [this, rowFloats] (int y, float*)
    {
        return (const float*) original.get() + (size_t) y * rowFloats;
    });
    BoxStage second (width, height, radii[1], [&first] (int y, float* scratch)
    {
        first.row (y, scratch);
        return (const float*) scratch;
    });
    BoxStage third (width, height, radii[2], [&second] (int y, float* scratch)
    {
        second.row (y, scratch);
        return (const float*) scratch;
    });

    std::vector<float> line (rowFloats);
    std::vector<juce::uint8> bytes (rowFloats);
    juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        third.row (y, line.data());
        writePixelRow (line.data(), bytes.data(), pixels.getLinePointer (y), width);
    }
}

juce::Image BlurLevels::blurred (float strength) const
{
    if (width <= 0 || height <= 0)
        return {};

    juce::Image result (juce::Image::RGB, width, height, false);
    blurInto (strength, result);
    return result;
}

float BlurLevels::strengthOf (int level)
{
    return levelStrengths[juce::jlimit (1, count, level) - 1];
}

bool BlurLevels::allPresent (const juce::File& art)
{
    for (int level = 1; level <= count; ++level)
        if (! blurFileFor (art, level).existsAsFile())
            return false;
    return true;
}

bool BlurLevels::write (const juce::File& art)
{
    const auto image = juce::ImageFileFormat::loadFrom (art);
    if (! image.isValid())
        return false;

    const BlurLevels levels (image);
    juce::Image blurred (juce::Image::RGB, image.getWidth(), image.getHeight(), false);

    for (int level = 1; level <= count; ++level)
    {
        levels.blurInto (strengthOf (level), blurred);
        juce::String reason;
        const auto written = FileReplacement::write (blurFileFor (art, level), [&blurred] (juce::OutputStream& out)
        {
            juce::JPEGImageFormat jpeg;
            jpeg.setQuality (jpegQuality);
            return jpeg.writeImageToStream (blurred, out);
        }, reason, std::nullopt, FileReplacement::Sync::skip); // a level is made again when it is missing
        if (! written)
            return false;
    }
    return true;
}
