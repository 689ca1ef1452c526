/*
 * Asks SunburstArt for one fixed still, with no profile-specific input.
 */
#include "browser/GeneratedCover.h"

#include "artwork/SunburstArt.h"

juce::Image GeneratedCover::render()
{
    return SunburstArt::renderStill (width, height, 0.85f);
}
