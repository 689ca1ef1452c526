#pragma once

#include "engine/PluginProcessor.h"
#include "kits/KitLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The kit pill's menu: the presets of the current kit, with the one in use
// ticked, and the way to all kits. Choosing a preset selects it in the
// processor; while anything is being learned or measured the presets are
// greyed and a choice does nothing.
class KitMenu
{
public:
    // The item that opens the kit browser; presets are items 1 to n.
    static constexpr int allKitsItem = 1000;

    KitMenu (VellmoorAudioProcessor&, KitLibrary&);

    // The menu for the current kit, drawn with look; empty when the kit has
    // a single profile (entries is then empty too, else its presets in
    // item order).
    juce::PopupMenu make (std::vector<KitLibrary::ProfileEntry>& entries, juce::LookAndFeel& look, const juce::Font& font) const;

    // Selects a preset of an installed kit; true when the processor took it.
    bool choose (const juce::String& kitId, const KitLibrary::ProfileEntry& entry) const;

private:
    VellmoorAudioProcessor& processor;
    KitLibrary& library;
};
