#pragma once

#include <juce_graphics/juce_graphics.h>

// Draws one line of the window's text. JUCE adds a font's extra kerning after
// the last character as well, so a centred line would sit half of that left
// of the centre: centred lines are moved back by that half.
inline void drawWindowText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                            juce::Colour colour, juce::Rectangle<float> area, juce::Justification justification)
{
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        area = area.translated (font.getExtraKerningFactor() * font.getHeight() * 0.5f, 0.0f);
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, area, justification, false);
}
