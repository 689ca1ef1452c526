#pragma once

#include <juce_graphics/juce_graphics.h>

// Shrinks an image to an exact size in halving steps (each a 2 x 2 average)
// and one last resampling, so that detail is averaged rather than skipped.
// An image already at that size comes back as it is. Safe on any thread.
juce::Image shrinkImage (const juce::Image& image, int width, int height);

// The smallest scaled copy of image that still covers width x height (the
// aspect ratio kept); the image itself when it is no larger than that.
juce::Image shrinkToCover (const juce::Image& image, int width, int height);
