#include "artwork/FastDraw.h"

bool FastDraw::drawsOneToOne (const juce::Graphics& g)
{
    return g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
}

void FastDraw::halve (const juce::Image& image, juce::Image& out)
{
    const auto w = image.getWidth() / 2, h = image.getHeight() / 2;
    if (out.getWidth() != w || out.getHeight() != h || out.getFormat() != image.getFormat())
        out = juce::Image (image.getFormat(), juce::jmax (1, w), juce::jmax (1, h), false, juce::SoftwareImageType());

    const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dst (out, juce::Image::BitmapData::writeOnly);
    const auto ps = src.pixelStride;
    for (int y = 0; y < h; ++y)
    {
        const auto* a = src.getLinePointer (2 * y);
        const auto* b = src.getLinePointer (2 * y + 1);
        auto* o = dst.getLinePointer (y);
        for (int x = 0; x < w; ++x, a += 2 * ps, b += 2 * ps, o += dst.pixelStride)
            for (int c = 0; c < ps; ++c)
                o[c] = (juce::uint8) ((a[c] + a[c + ps] + b[c] + b[c + ps] + 2) >> 2);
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
