/*
 * Cuts text to a width, measuring it with its dots after each dropped character and stopping at
 * one character even if that is too wide.
 */
#include "browser/TextFit.h"

juce::String fitText (juce::String text, const juce::Font& font, float limit)
{
    if (font.getStringWidthFloat (text) <= limit)
        return text;
    while (text.length() > 1 && font.getStringWidthFloat (text + "...") > limit)
        text = text.dropLastCharacters (1);
    return text.trimEnd() + "...";
}
