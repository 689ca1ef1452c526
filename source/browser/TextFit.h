#pragma once

#include <juce_graphics/juce_graphics.h>

// Shortens text to a width, ending it with "..." when it had to be cut: the
// last characters go until the rest and the dots fit, then trailing spaces.
juce::String fitText (juce::String text, const juce::Font& font, float limit);
