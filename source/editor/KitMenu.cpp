#include "editor/PluginEditor.h"

#include <algorithm>

namespace
{
    constexpr int allKitsItem = 1000;

    // Menu texts are cut, so a very long kit or profile name cannot make the
    // menu wider than the window.
    constexpr float longestMenuText = 300.0f;
}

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
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1);
}

void VellmoorAudioProcessorEditor::MenuLook::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                                bool isSeparator, bool isActive, bool isHighlighted,
                                                                bool isTicked, bool hasSubMenu, const juce::String& text,
                                                                const juce::String& shortcutKeyText,
                                                                const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator || hasSubMenu || icon != nullptr || shortcutKeyText.isNotEmpty())
    {
        LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                           shortcutKeyText, icon, textColour);
        return;
    }

    auto r = area.reduced (1);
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
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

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
    if (! isSeparator)
        idealWidth += tickGap;
}

//==============================================================================
juce::PopupMenu VellmoorAudioProcessorEditor::makeKitMenu (std::vector<KitLibrary::ProfileEntry>& entries)
{
    entries.clear();
    const auto current = processor.getCurrentLabels();
    juce::String kitName;
    for (const auto& kit : kitLibrary->getKits())
        if (kit.id == current.kitId)
        {
            if (kit.profiles.size() > 1)
            {
                entries = kit.profiles;
                kitName = kit.name;
            }
            break;
        }

    juce::PopupMenu menu;
    if (entries.empty())
        return menu;

    const auto font = menuLook.getPopupMenuFont();
    const bool busy = processor.isBusy();
    menu.setLookAndFeel (&menuLook);
    menu.addSectionHeader (fitText (kitName.toUpperCase() + " PRESETS", font, longestMenuText));
    for (size_t i = 0; i < entries.size(); ++i)
        menu.addItem ((int) i + 1, fitText (entries[i].name, font, longestMenuText), ! busy,
                      entries[i].id == current.profileId);
    menu.addSeparator();
    menu.addItem (allKitsItem, "All kits...", true);
    return menu;
}

void VellmoorAudioProcessorEditor::showKitMenu()
{
    std::vector<KitLibrary::ProfileEntry> entries;
    auto menu = makeKitMenu (entries);
    if (entries.empty() || ! kitPill.isShowing())
    {
        kitBrowser.open();
        return;
    }

    juce::Component::SafePointer<VellmoorAudioProcessorEditor> safe (this);
    const auto kitId = processor.getCurrentLabels().kitId;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&kitPill).withMinimumWidth (kitPill.getWidth()),
                        [safe, entries, kitId] (int result) {
                            if (result == 0 || safe == nullptr)
                                return;
                            if (result == allKitsItem)
                                safe->kitBrowser.open();
                            else if (result >= 1 && result <= (int) entries.size())
                                safe->choosePreset (kitId, entries[(size_t) result - 1]);
                        });
}

void VellmoorAudioProcessorEditor::choosePreset (const juce::String& kitId, const KitLibrary::ProfileEntry& entry)
{
    if (processor.isBusy())
        return;

    const auto kits = kitLibrary->getKits();
    if (std::none_of (kits.begin(), kits.end(), [&] (const KitLibrary::Kit& k) { return k.id == kitId; }))
        return;

    VellmoorAudioProcessor::ProfileData data;
    VellmoorAudioProcessor::ProfileLabels found;
    juce::String error;
    if (! kitLibrary->findProfile (kitId, entry.id, data, found) || ! processor.selectProfile (data, found, error))
        return;
    dropRejected = false; // a new profile leaves a file that could not be read

    layoutKitPill();
    reloadArtwork();
    repaint();
}

//==============================================================================
void VellmoorAudioProcessorEditor::showScreenMenu (juce::Point<int> position)
{
    const bool canAnalyse = ! processor.isBusy() && ! processor.profileMissing.load();
    const bool withSource = ! processor.isBusy() && hasSource;
    auto menu = ScreenMenu::make (canAnalyse, withSource);
    menu.setLookAndFeel (&menuLook);

    juce::Component::SafePointer<VellmoorAudioProcessorEditor> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (this)
                            .withTargetScreenArea (juce::Rectangle<int> (1, 1) + localPointToGlobal (position)),
                        [safe] (int result) {
                            if (safe == nullptr)
                                return;
                            if (result == ScreenMenu::analyseBounce)
                                safe->chooseBounce();
                            else if (result == ScreenMenu::removeSource)
                                safe->removeSourceNow(); // chosen in a menu: asked already
                        });
}
