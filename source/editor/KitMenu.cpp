/*
 * Builds the pop-up list of the current kit's presets and applies the one chosen. make fills
 * entries and numbers the items from 1 in the same order, so result r stands for entries[r - 1].
 * choose runs later, once the menu has closed, and therefore checks the processor and the library
 * again before it selects anything.
 */
#include "editor/KitMenu.h"

#include "browser/TextFit.h"

#include <algorithm>

namespace
{
    // Menu texts are cut, so a very long kit or profile name cannot make the
    // menu wider than the window.
    constexpr float longestMenuText = 300.0f;
}

KitMenu::KitMenu (VellmoorAudioProcessor& p, KitLibrary& l) : processor (p), library (l) {}

juce::PopupMenu KitMenu::make (std::vector<KitLibrary::ProfileEntry>& entries, juce::LookAndFeel& look,
                               const juce::Font& font) const
{
    entries.clear();
    const auto current = processor.getCurrentLabels();
    juce::String kitName;
    for (const auto& kit : library.getKits())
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

    const bool busy = processor.isBusy();
    menu.setLookAndFeel (&look);
    menu.addSectionHeader (fitText (kitName.toUpperCase() + " PRESETS", font, longestMenuText));
    // Item ids start at 1 because JUCE reports 0 for a dismissed menu.
    for (size_t i = 0; i < entries.size(); ++i)
        menu.addItem ((int) i + 1, fitText (entries[i].name, font, longestMenuText), ! busy,
                      entries[i].id == current.profileId);
    menu.addSeparator();
    menu.addItem (allKitsItem, "All kits...", true);
    return menu;
}

bool KitMenu::choose (const juce::String& kitId, const KitLibrary::ProfileEntry& entry) const
{
    if (processor.isBusy())
        return false;

    const auto kits = library.getKits();
    // The kit may have been removed while the menu was open.
    if (std::none_of (kits.begin(), kits.end(), [&] (const KitLibrary::Kit& k) { return k.id == kitId; }))
        return false;

    VellmoorAudioProcessor::ProfileData data;
    VellmoorAudioProcessor::ProfileLabels found;
    juce::String error;
    // The processor is asked only if the lookup succeeded and filled both structures.
    return library.findProfile (kitId, entry.id, data, found) && processor.selectProfile (data, found, error);
}
