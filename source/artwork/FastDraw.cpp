/*
 * Shrinks pictures by an exact factor of two and copies them to the screen, where general
 * resampling would be slow. drawStretched decides at each call: it asks drawsOneToOne about the
 * context, checks the area and the image, and then either goes through halve and a blit or hands
 * the image to JUCE. The scratch image belongs to the caller, so keeping it between frames saves
 * an allocation.
 */
#include "artwork/FastDraw.h"

bool FastDraw::drawsOneToOne (const juce::Graphics& g)
{
    return g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
}

void FastDraw::halve (const juce::Image& image, juce::Image& out)
{
    // An odd last column or row is dropped: 5 x 3 pixels become 2 x 1.
    const auto w = image.getWidth() / 2, h = image.getHeight() / 2;
    if (out.getWidth() != w || out.getHeight() != h || out.getFormat() != image.getFormat())
        out = juce::Image (image.getFormat(), juce::jmax (1, w), juce::jmax (1, h), true, juce::SoftwareImageType());

    const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dst (out, juce::Image::BitmapData::writeOnly);
    const auto ps = src.pixelStride;
    jassert (dst.pixelStride == ps);
    for (int y = 0; y < h; ++y)
    {
        // Source and destination rows never overlap.
        const juce::uint8* __restrict a = src.getLinePointer (2 * y);
        const juce::uint8* __restrict b = src.getLinePointer (2 * y + 1);
        juce::uint8* __restrict o = dst.getLinePointer (y);
        if (ps == 3)
        {
            // The added 2 rounds the mean to the nearest byte, halves upwards: 10, 10, 11 and 11
            // sum to 42, and 44 >> 2 is 11.
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    o[3 * x + c] = (juce::uint8) ((a[6 * x + c] + a[6 * x + 3 + c] + b[6 * x + c] + b[6 * x + 3 + c] + 2) >> 2);
        }
        else
        {
            // JUCE keeps ARGB premultiplied, so averaging the bytes as they are weights each
            // colour by its alpha.
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < ps; ++c)
                    o[ps * x + c] = (juce::uint8) ((a[2 * ps * x + c] + a[2 * ps * x + ps + c] + b[2 * ps * x + c]
                                                    + b[2 * ps * x + ps + c] + 2) >> 2);
        }
    }
}

void FastDraw::drawStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, juce::Image& scratch)
{
    const auto pixels = area.toNearestInt();
    const auto whole = pixels.toFloat() == area;
    if (drawsOneToOne (g) && whole && image.getWidth() == 2 * pixels.getWidth() && image.getHeight() == 2 * pixels.getHeight()
        && image.getFormat() != juce::Image::SingleChannel)
    {
        halve (image, scratch);
        g.drawImageAt (scratch, pixels.getX(), pixels.getY());
        return;
    }
    g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
}
