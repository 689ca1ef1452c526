#include "editor/PluginEditor.h"
#include "editor/CurrentLabels.h"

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
    if (font.getStringWidthFloat (text) <= limit)
        return text;
    while (text.length() > 1 && font.getStringWidthFloat (text + "...") > limit)
        text = text.dropLastCharacters (1);
    return text.trimEnd() + "...";
}

VellmoorAudioProcessorEditor::KitPill::KitPill (const Fonts& f, VellmoorAudioProcessor& p)
    : juce::Button ("Choose kit and profile"), fonts (f), processor (p)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void VellmoorAudioProcessorEditor::layoutKitPill()
{
    const auto current = currentLabelsOf (processor);
    pillKey = current.kitId + "/" + current.profileId;

    kitProfileCount = kitLibrary->getProfileCount (current.kitId);
    kitPill.showsProfile = kitProfileCount > 1;

    const auto mainName = kitPill.showsProfile || current.kitName.isNotEmpty() ? current.kitName : current.profileName;
    const auto kitFont = fonts.get (9.0f, true, 0.22f);
    const auto nameFont = fonts.get (10.0f, true, 0.22f);

    auto width = kitFont.getStringWidthFloat ("KIT") + 32.0f + nameFont.getStringWidthFloat (mainName);
    if (kitPill.showsProfile)
        width += nameFont.getStringWidthFloat (current.profileName) + 21.0f;
    width += 30.0f;

    const auto w = juce::jmin (juce::roundToInt (width), 300);
    kitPill.setBounds (685 - w, 14, w + 6, 36);
    kitPill.setTooltip (! kitLibrary->getKits().empty() ? "Choose a kit or preset" : "Choose a kit");
    kitPill.repaint();
}

float VellmoorAudioProcessorEditor::KitPill::namesLeft() const
{
    return 3.0f + 16.0f + fonts.get (9.0f, true, 0.22f).getStringWidthFloat ("KIT") + 10.0f;
}

// The names may run to 24 pixels before the pill's end: the layout's width
// leaves room for the chevron there and no more.
float VellmoorAudioProcessorEditor::KitPill::nameSpace() const
{
    return (float) getWidth() - 3.0f - 24.0f - namesLeft();
}

void VellmoorAudioProcessorEditor::KitPill::paintButton (juce::Graphics& g, bool, bool)
{
    const auto labels = currentLabelsOf (processor);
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
    const auto kitWidth = kitFont.getStringWidthFloat ("KIT");
    drawText (g, "KIT", kitFont, Col::barMute, { pill.getX() + 16.0f, cy - 8.0f, kitWidth + 2.0f, 16.0f },
              juce::Justification::centredLeft);

    const auto nameFont = fonts.get (10.0f, true, 0.22f);
    auto x = namesLeft();
    const auto space = nameSpace();

    if (showsProfile)
    {
        const auto p = juce::jmin (space * 0.5f, nameFont.getStringWidthFloat (labels.profileName));
        x += drawName (g, fitText (labels.kitName, nameFont, space - p - 21.0f), nameFont, x, cy) + 10.0f;
        g.setColour (juce::Colours::white.withAlpha (0.14f));
        g.fillRect (x, cy - 6.0f, 1.0f, 12.0f);
        x += 11.0f; // the layout's 21 pixels: 10 before the separator, 11 after it
        x += drawName (g, fitText (labels.profileName, nameFont, p), nameFont, x, cy);
    }
    else
    {
        const auto name = labels.kitName.isNotEmpty() ? labels.kitName : labels.profileName;
        x += drawName (g, fitText (name, nameFont, space), nameFont, x, cy);
    }

    x += 10.0f;
    juce::Path chevron;
    chevron.startNewSubPath (x + 1.0f, cy - 2.5f);
    chevron.lineTo (x + 4.5f, cy + 1.0f);
    chevron.lineTo (x + 8.0f, cy - 2.5f);
    g.setColour (Col::barMute);
    g.strokePath (chevron, juce::PathStrokeType (1.5f));
}
