/*
 * Gives pop-up menus the editor's colours and its embedded font. JUCE asks for each item's ideal
 * size before the menu opens and draws it afterwards, so a gap that drawPopupMenuItem adds to the
 * stock layout must also be added in getIdealPopupMenuItemSize. Items with features that the
 * drawing here does not cover are handed to LookAndFeel_V4.
 */
#include "editor/PluginEditor.h"

VellmoorAudioProcessorEditor::MenuLook::MenuLook (const Fonts& f) : fonts (f)
{
    setColour (juce::PopupMenu::backgroundColourId, Col::barPill);
    setColour (juce::PopupMenu::textColourId, Col::barInk);
    setColour (juce::PopupMenu::headerTextColourId, Col::barMute);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::white.withAlpha (0.1f));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
}

juce::Font VellmoorAudioProcessorEditor::MenuLook::getPopupMenuFont()
{
    return fonts.get (12.0f, true, 0.12f);
}

void VellmoorAudioProcessorEditor::MenuLook::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (Col::barPill);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawRect (0, 0, width, height, 1);
}

// JUCE draws section headers with a bold version of the menu font found by
// family name, which an embedded typeface does not have.
void VellmoorAudioProcessorEditor::MenuLook::drawPopupMenuSectionHeaderWithOptions (
    juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName, const juce::PopupMenu::Options&)
{
    g.setFont (getPopupMenuFont());
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The text stands on a line at four fifths of the height, which leaves a gap before the first
    // item. A name too long for its one line is squeezed or cut.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1);
}

void VellmoorAudioProcessorEditor::MenuLook::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                                bool isSeparator, bool isActive, bool isHighlighted,
                                                                bool isTicked, bool hasSubMenu, const juce::String& text,
                                                                const juce::String& shortcutKeyText,
                                                                const juce::Drawable* icon, const juce::Colour* textColour)
{
    // Only plain items, ticked or not, are drawn below. Separators, submenus, icons and shortcuts
    // keep the stock drawing, so they still show if a menu uses them.
    if (isSeparator || hasSubMenu || icon != nullptr || shortcutKeyText.isNotEmpty())
    {
        LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                           shortcutKeyText, icon, textColour);
        return;
    }

    auto r = area.reduced (1);
    // A greyed item shows no hover colour, as it cannot be chosen.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
    }
    auto ink = textColour != nullptr ? *textColour
               : findColour (isHighlighted && isActive ? juce::PopupMenu::highlightedTextColourId
                                                       : juce::PopupMenu::textColourId);
    g.setColour (ink.withMultipliedAlpha (isActive ? 1.0f : 0.5f));

    auto font = getPopupMenuFont();
    // Caps the font so that its line fits the row: 13 pixels left after the inset allow a height
    // of 10.
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    // This column is taken off whether or not the item is ticked, so the names line up.
    const auto tickArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();
    if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (tickArea.reduced (tickArea.getWidth() / 5, 0), true));
    }
    r.removeFromLeft (tickGap);
    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);
}

void VellmoorAudioProcessorEditor::MenuLook::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                                        int standardMenuItemHeight, int& idealWidth,
                                                                        int& idealHeight)
{
    LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    // The stock width does not include the extra gap, and without it the longest name would be
    // squeezed. A separator has no text to make room for.
    if (! isSeparator)
        idealWidth += tickGap;
}
