#pragma once

#include <juce_core/juce_core.h>

// The display name of a source learned from playback: whole minutes, then
// seconds padded to two digits ("Learned from playback · 0:08").
juce::String learnedSourceName (double seconds);
