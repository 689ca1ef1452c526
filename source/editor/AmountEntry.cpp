/*
 * A text field that stands in for the knob's value while an amount is typed. open fills it, shows
 * it and asks for keyboard focus, with a timer repeating the request for a while if it fails.
 * Showing and hiding it also starts and stops the watch for clicks elsewhere, which are passed on
 * through onClickOutside. The field does not set the amount itself: closeAmountEntry reads its
 * text and wasEdited.
 */
#include "editor/PluginEditor.h"

namespace
{
    constexpr float cornerRadius = 10.0f;
}

VellmoorAudioProcessorEditor::AmountEntry::AmountEntry (const Fonts& fonts)
{
    setJustification (juce::Justification::centred);
    // The same font as drawKnobDynamic uses for the value, so the digits keep their size when the
    // field opens.
    setFont (fonts.get (40.0f, true, -0.02f));
    // Five characters are enough for "100.0". The filter still lets a lone "." through, which
    // closeAmountEntry turns down because it has no digit.
    setInputRestrictions (5, "0123456789.");
    // No border and no indents: the text line is centred in the field both
    // ways, where the value it replaces stood.
    setBorder ({});
    setIndents (0, 0);
    setScrollbarsShown (false);
    setOpaque (false); // the window shows at the rounded corners
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFFF4F4F5));
    setColour (juce::TextEditor::textColourId, Col::ink);
    setColour (juce::TextEditor::outlineColourId, juce::Colours::black.withAlpha (0.18f));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::black.withAlpha (0.35f));
    setColour (juce::TextEditor::highlightColourId, juce::Colours::black.withAlpha (0.12f));
    setColour (juce::TextEditor::highlightedTextColourId, Col::ink);
    setColour (juce::CaretComponent::caretColourId, Col::ink);
    setLookAndFeel (&look);
    onTextChange = [this] { typed = true; };
}

VellmoorAudioProcessorEditor::AmountEntry::~AmountEntry()
{
    // The entry can be destroyed while open, without a visibilityChanged to end the watch, so the
    // desktop must be told to drop its pointer here. The look is detached before it is destroyed.
    stopTimer();
    juce::Desktop::getInstance().removeGlobalMouseListener (&outsideClicks);
    setLookAndFeel (nullptr);
}

void VellmoorAudioProcessorEditor::AmountEntry::open (int value)
{
    openedText = juce::String (value);
    // Set without a change message, so filling the field does not count as typing.
    setText (openedText, false);
    typed = false;
    setVisible (true);
    toFront (false);
    grabKeyboardFocus();
    // With all of it selected, the first key typed replaces the old value.
    selectAll();
    focusAttempts = 0;
    if (! hasKeyboardFocus (true))
        startTimer (20);
}

void VellmoorAudioProcessorEditor::AmountEntry::timerCallback()
{
    // The count rises only while the entry is visible and without focus. It allows 25 further
    // tries 20 ms apart, about half a second, and the next tick stops the timer.
    if (! isVisible() || hasKeyboardFocus (true) || ++focusAttempts > 25)
    {
        stopTimer();
        return;
    }
    grabKeyboardFocus();
}

bool VellmoorAudioProcessorEditor::AmountEntry::wasEdited() const
{
    // Both tests are needed: the flag catches the same number typed again, and the comparison
    // catches a change whose posted onTextChange has not arrived yet.
    return typed || getText() != openedText;
}

// Clicks anywhere in the process's windows are watched only while the entry
// is open.
void VellmoorAudioProcessorEditor::AmountEntry::visibilityChanged()
{
    juce::TextEditor::visibilityChanged();
    auto& desktop = juce::Desktop::getInstance();
    desktop.removeGlobalMouseListener (&outsideClicks);
    if (isVisible())
        desktop.addGlobalMouseListener (&outsideClicks);
}

void VellmoorAudioProcessorEditor::AmountEntry::resized()
{
    juce::TextEditor::resized();
    setIndents (0, 0);
}

void VellmoorAudioProcessorEditor::AmountEntry::OutsideClicks::mouseDown (const juce::MouseEvent& e)
{
    auto* clicked = e.eventComponent;
    // The global listener also hears clicks inside the field, and these may land on one of its
    // child components.
    if (clicked == &entry || entry.isParentOf (clicked))
        return;
    if (entry.onClickOutside)
        entry.onClickOutside();
}

void VellmoorAudioProcessorEditor::AmountEntry::Look::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                                               juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (juce::Rectangle<int> (width, height).toFloat(), cornerRadius);
}

void VellmoorAudioProcessorEditor::AmountEntry::Look::drawTextEditorOutline (juce::Graphics& g, int width, int height,
                                                                            juce::TextEditor& editor)
{
    const auto focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    // Half a pixel in, the one-pixel line stays whole within the bounds, and the radius shrinks by
    // the same half to follow the filled corner.
    g.drawRoundedRectangle (juce::Rectangle<int> (width, height).toFloat().reduced (0.5f), cornerRadius - 0.5f, 1.0f);
}
