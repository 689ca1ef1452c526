#include "editor/PluginEditor.h"

#include "browser/TextFit.h"

#include <algorithm>
#include <cmath>

namespace
{
    float drawName (juce::Graphics& g, const juce::String& text, const juce::Font& font, float x, float centreY)
    {
        const auto w = font.getStringWidthFloat (text);
        VellmoorAudioProcessorEditor::drawText (g, text, font, Col::barInk, { x, centreY - 8.0f, w + 2.0f, 16.0f },
                                                juce::Justification::centredLeft);
        return w;
    }
}

// Shortens text to the limit, ending it with "..." when it had to be cut.
juce::String VellmoorAudioProcessorEditor::fitText (juce::String text, const juce::Font& font, float limit)
{
    return ::fitText (std::move (text), font, limit);
}

VellmoorAudioProcessorEditor::KitPill::KitPill (const Fonts& f, VellmoorAudioProcessor& p)
    : juce::Button ("Choose kit and profile"), fonts (f), processor (p)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void VellmoorAudioProcessorEditor::layoutKitPill()
{
    const auto current = processor.getCurrentLabels();
    pillKey = current.kitId + "/" + current.profileId;

    kitProfileCount = kitLibrary->getProfileCount (current.kitId);
    // While the saved profile is missing the pill keeps naming it, so the
    // user sees which of the kit's profiles the project needs.
    const bool namesMissing = processor.profileMissing.load() && current.profileName.isNotEmpty()
                              && current.kitName.isNotEmpty() && ! current.profileName.equalsIgnoreCase (current.kitName);
    kitPill.showsProfile = kitProfileCount > 1 || namesMissing;

    const auto kits = kitLibrary->getKits();
    const bool development = std::any_of (kits.begin(), kits.end(), [&] (const KitLibrary::Kit& k) {
        return k.id == current.kitId && k.trust == KitSignature::Trust::development;
    });
    kitPill.label = development ? "DEV KIT" : "KIT";

    const auto mainName = kitPill.showsProfile || current.kitName.isNotEmpty() ? current.kitName : current.profileName;
    const auto kitFont = fonts.get (9.0f, true, 0.22f);
    const auto nameFont = fonts.get (10.0f, true, 0.22f);

    auto width = kitFont.getStringWidthFloat (kitPill.label) + 32.0f + nameFont.getStringWidthFloat (mainName);
    if (kitPill.showsProfile)
        width += nameFont.getStringWidthFloat (current.profileName) + 21.0f;
    // The names end 24 pixels plus the pill's corner radius before its right
    // edge, 3 more than the 30 above leave: without them every name is cut.
    width += 30.0f + KitPill::endRoom;

    // A longer label widens the limit by what it adds, so it takes no room from the names.
    const auto labelExtra = kitFont.getStringWidthFloat (kitPill.label) - kitFont.getStringWidthFloat ("KIT");
    const auto w = juce::jmin ((int) std::ceil (width), 300 + (int) std::ceil (labelExtra));
    kitPill.setBounds (685 - w, 14, w + 6, 36);
    const juce::String choose = ! kits.empty() ? "Choose a kit or preset" : "Choose a kit";
    kitPill.setTooltip (development ? "This is a development kit. " + choose : choose);
    kitPill.repaint();
}

float VellmoorAudioProcessorEditor::KitPill::namesLeft() const
{
    return 3.0f + 16.0f + fonts.get (9.0f, true, 0.22f).getStringWidthFloat (label) + 10.0f;
}

// The names run to 24 pixels and the corner radius before the pill's end,
// which leaves the chevron its gap and margin.
float VellmoorAudioProcessorEditor::KitPill::nameSpace() const
{
    const auto radius = ((float) getHeight() - 6.0f) * 0.5f;
    return (float) getWidth() - 3.0f - 24.0f - radius - namesLeft();
}

std::pair<juce::String, juce::String> VellmoorAudioProcessorEditor::KitPill::shownNames() const
{
    const auto current = processor.getCurrentLabels();
    const auto nameFont = fonts.get (10.0f, true, 0.22f);
    const auto space = nameSpace();

    if (! showsProfile)
        return { fitText (current.kitName.isNotEmpty() ? current.kitName : current.profileName, nameFont, space), {} };

    // The profile name gets at least half the space, and whatever the kit
    // name leaves over, so both names show whole when the pill fits them.
    const auto kitWidth = nameFont.getStringWidthFloat (current.kitName);
    const auto p = juce::jmin (juce::jmax (space * 0.5f, space - 21.0f - kitWidth),
                               nameFont.getStringWidthFloat (current.profileName));
    return { fitText (current.kitName, nameFont, space - p - 21.0f), fitText (current.profileName, nameFont, p) };
}

void VellmoorAudioProcessorEditor::KitPill::paintButton (juce::Graphics& g, bool, bool)
{
    const auto pill = getLocalBounds().toFloat().reduced (3.0f);
    const auto r = pill.getHeight() * 0.5f;
    const auto cy = pill.getCentreY();

    juce::Path shape;
    shape.addRoundedRectangle (pill, r);
    shadow.draw (g, *this, shape);
    g.setColour (Col::barPill);
    g.fillPath (shape);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawRoundedRectangle (pill.reduced (0.5f), r - 0.5f, 1.0f);

    const auto kitFont = fonts.get (9.0f, true, 0.22f);
    const auto kitLabelWidth = kitFont.getStringWidthFloat (label);
    drawText (g, label, kitFont, Col::barMute, { pill.getX() + 16.0f, cy - 8.0f, kitLabelWidth + 2.0f, 16.0f },
              juce::Justification::centredLeft);

    const auto nameFont = fonts.get (10.0f, true, 0.22f);
    auto x = namesLeft();
    const auto names = shownNames();

    if (showsProfile)
    {
        x += drawName (g, names.first, nameFont, x, cy) + 10.0f;
        g.setColour (juce::Colours::white.withAlpha (0.14f));
        g.fillRect (x, cy - 6.0f, 1.0f, 12.0f);
        x += 11.0f; // the layout's 21 pixels: 10 before the separator, 11 after it
        x += drawName (g, names.second, nameFont, x, cy);
    }
    else
    {
        x += drawName (g, names.first, nameFont, x, cy);
    }

    x += 10.0f;
    juce::Path chevron;
    chevron.startNewSubPath (x + 1.0f, cy - 2.5f);
    chevron.lineTo (x + 4.5f, cy + 1.0f);
    chevron.lineTo (x + 8.0f, cy - 2.5f);
    g.setColour (Col::barMute);
    g.strokePath (chevron, juce::PathStrokeType (1.5f));

    if (hasKeyboardFocus (false))
        drawFocusRing (g, pill.expanded (1.5f), r + 1.5f);
}

//==============================================================================
juce::PopupMenu VellmoorAudioProcessorEditor::makeKitMenu (std::vector<KitLibrary::ProfileEntry>& entries)
{
    return kitMenu.make (entries, menuLook, menuLook.getPopupMenuFont());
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
                            if (result == KitMenu::allKitsItem)
                                safe->kitBrowser.open();
                            else if (result >= 1 && result <= (int) entries.size())
                                safe->choosePreset (kitId, entries[(size_t) result - 1]);
                        });
}

void VellmoorAudioProcessorEditor::choosePreset (const juce::String& kitId, const KitLibrary::ProfileEntry& entry)
{
    if (! kitMenu.choose (kitId, entry))
        return;
    dropRejected = false; // a new profile leaves a file that could not be read

    layoutKitPill();
    reloadArtwork();
    repaint();
}
