#pragma once

#include <juce_graphics/juce_graphics.h>

// The two embedded Montserrat Alternates faces. Fonts loaded from memory
// have no family name, so every font is made from the typeface itself.
class EditorFonts
{
public:
    EditorFonts();
    juce::Font get (float height, bool bold, float kerning) const;

private:
    juce::Typeface::Ptr faces[2];
};
