#pragma once

#include "engine/Profile.h"

#include <juce_graphics/juce_graphics.h>

// The cover of a profile made from reference tracks: a small picture of its
// target curve, so that two such profiles can be told apart at a glance. The
// level targets run as a filled curve across the picture, as energy per band
// (a pink spectrum is level), centred on their mean; the width targets run
// as a dashed line below it. In the sunburst's palette, on its dusk.
namespace TargetCurveCover
{
    // The picture at a size in pixels.
    juce::Image render (const ProfileData& targets, juce::Point<int> size);

    // Where band b's level target is drawn in a picture of this size.
    juce::Point<float> levelPoint (const ProfileData& targets, int band, juce::Point<int> size);

    // A key that differs for covers of different targets.
    juce::String keyOf (const ProfileData& targets);
}
