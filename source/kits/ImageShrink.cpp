/*
 * Cover fitting only picks a target size and leaves the resampling to the exact shrink, which
 * alone can enlarge.
 */
#include "ImageShrink.h"

juce::Image shrinkImage (const juce::Image& source, int width, int height)
{
    if (! source.isValid() || width <= 0 || height <= 0)
        return {};

    auto image = source;
    // Stops once either side is under twice its target: 1000 x 600 towards 200 x 200 halves once,
    // to 500 x 300.
    while (image.getWidth() >= width * 2 && image.getHeight() >= height * 2)
        image = image.rescaled (image.getWidth() / 2, image.getHeight() / 2, juce::Graphics::mediumResamplingQuality);

    if (image.getWidth() != width || image.getHeight() != height)
        image = image.rescaled (width, height, juce::Graphics::highResamplingQuality);
    return image;
}

juce::Image shrinkToCover (const juce::Image& image, int width, int height)
{
    if (! image.isValid() || width <= 0 || height <= 0)
        return image;

    const auto scale = juce::jmax ((double) width / image.getWidth(), (double) height / image.getHeight());
    if (scale >= 1.0)
        return image;
    // Rounding up keeps the box covered: 333 x 200 over 100 x 100 scales by 0.5 to 167 x 100.
    return shrinkImage (image, juce::jmax (width, (int) std::ceil (image.getWidth() * scale)),
                        juce::jmax (height, (int) std::ceil (image.getHeight() * scale)));
}
