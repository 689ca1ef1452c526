/*
 * Sets text with every digit in a cell of the same width, so a changing number keeps its other
 * characters in place as long as its length and its other characters stay the same. Measuring,
 * drawing and finding the ink's offset all step through the text with the same cell widths and
 * tracking; a change to the stepping in one must be made in the others. The rest formats decibel
 * values and passes plain text on to drawWindowText.
 */
#include "editor/PluginEditor.h"

#include "artwork/WindowText.h"

#include <cmath>
#include <limits>

namespace
{
    // The true minus sign, U+2212, instead of the hyphen juce::String writes for negative numbers.
    const juce::String minus = juce::String::fromUTF8 ("\xe2\x88\x92");

    float figureWidth (const juce::Font& font)
    {
        // The widest digit sets the cell, so no digit is wider than its cell in fonts with uneven
        // figures.
        float widest = 0.0f;
        for (juce::juce_wchar c = '0'; c <= '9'; ++c)
            widest = juce::jmax (widest, font.getStringWidthFloat (juce::String::charToString (c)));
        return widest;
    }

    // The horizontal extent of a character's outline, relative to the
    // middle of its laid-out width; empty for a blank.
    juce::Range<float> inkAroundMiddle (juce::juce_wchar c, const juce::Font& font)
    {
        const auto text = juce::String::charToString (c);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        juce::Path outline;
        glyphs.createPath (outline);
        if (outline.isEmpty())
            return {};
        // An advance of 6 with ink from 1 to 4 gives -2 to 1.
        const auto middle = font.getStringWidthFloat (text) * 0.5f;
        const auto bounds = outline.getBounds();
        return { bounds.getX() - middle, bounds.getRight() - middle };
    }

    float charWidth (juce::juce_wchar c, const juce::Font& font, float figure)
    {
        return juce::CharacterFunctions::isDigit (c) ? figure : font.getStringWidthFloat (juce::String::charToString (c));
    }
}

float VellmoorAudioProcessorEditor::tabularWidth (const juce::String& text, const juce::Font& font, float tracking)
{
    const auto figure = figureWidth (font);
    float width = 0.0f;
    int count = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++count)
        width += charWidth (p.getAndAdvance(), font, figure);
    // Tracking goes between characters, not after the last: "12.5" with figures of 6, a point of 3
    // and tracking of 1 is 21 + 3 = 24 wide.
    if (count > 1)
        width += tracking * (float) (count - 1);
    return width;
}

float VellmoorAudioProcessorEditor::drawTabular (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                                                 juce::Colour colour, float centreX, juce::Rectangle<float> area,
                                                 float tracking)
{
    const auto width = tabularWidth (text, font, tracking);
    const auto figure = figureWidth (font);

    g.setColour (colour);
    g.setFont (font);
    auto x = centreX - width * 0.5f;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto w = charWidth (c, font, figure);
        // Two spare pixels on either side give the glyph room without moving the cell's centre.
        g.drawText (juce::String::charToString (c), juce::Rectangle<float> (x - 2.0f, area.getY(), w + 4.0f, area.getHeight()),
                    juce::Justification::centred, false);
        x += w + tracking;
    }
    return width;
}

float VellmoorAudioProcessorEditor::tabularInkShift (const juce::String& text, const juce::Font& font, float tracking)
{
    // Each character is drawn centred in its cell, as drawTabular draws it.
    const auto figure = figureWidth (font);
    // The extremes are swapped so that the first ink found sets both; if they are still crossed
    // after the loop, the text is empty or blank and the shift is 0.
    float x = 0.0f, left = std::numeric_limits<float>::max(), right = std::numeric_limits<float>::lowest();
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto w = charWidth (c, font, figure);
        const auto ink = inkAroundMiddle (c, font);
        if (! ink.isEmpty())
        {
            left = juce::jmin (left, x + w * 0.5f + ink.getStart());
            right = juce::jmax (right, x + w * 0.5f + ink.getEnd());
        }
        x += w + tracking;
    }
    if (left > right)
        return 0.0f;
    // Added to drawTabular's centreX, this centres the ink instead of the cells: a width of 24
    // with ink from 1 to 21 gives 12 - 11 = 1, a pixel to the right.
    return tabularWidth (text, font, tracking) * 0.5f - (left + right) * 0.5f;
}

void VellmoorAudioProcessorEditor::drawText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                                             juce::Colour colour, juce::Rectangle<float> area,
                                             juce::Justification justification)
{
    drawWindowText (g, text, font, colour, area, justification);
}

juce::String VellmoorAudioProcessorEditor::readoutText (float db)
{
    return juce::String (db, 1) + " dB";
}

// Rounded half away from zero first, so that nothing between -0.05 and 0
// reads as a negative zero.
juce::String VellmoorAudioProcessorEditor::outputText (float db)
{
    const auto rounded = std::round ((double) db * 10.0) / 10.0;
    // Rounded values are tenths, so below 0.05 means zero, whatever its sign.
    if (std::abs (rounded) < 0.05)
        return "0.0 dB";
    // The sign is put in front of the absolute value, so juce::String adds no hyphen: -2.46 rounds
    // to -2.5 and reads "−2.5 dB".
    return (rounded < 0.0 ? minus : juce::String()) + juce::String (std::abs (rounded), 1) + " dB";
}
