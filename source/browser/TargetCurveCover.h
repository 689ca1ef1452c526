#pragma once

#include "engine/Profile.h"

#include <juce_graphics/juce_graphics.h>

// The cover of a profile made from reference tracks: its target curve drawn
// over the generated cover, so that two such profiles can be told apart at a
// glance. The level targets (less their mean) run as a filled curve across
// the picture, the width targets as a thin line below it.
namespace TargetCurveCover
{
    // Draws the curve over a cover image of any size.
    void draw (juce::Image& cover, const ProfileData& targets);

    // Where band b's level target is drawn in a picture of this size.
    juce::Point<float> levelPoint (const ProfileData& targets, int band, juce::Point<int> size);

    // A key that differs for covers of different targets.
    juce::String keyOf (const ProfileData& targets);
}
