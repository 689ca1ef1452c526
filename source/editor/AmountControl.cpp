#include "editor/PluginEditor.h"

#include <cmath>

namespace
{
    const juce::Point<float> knobCentre { 136.0f, 236.0f };
}

VellmoorAudioProcessorEditor::AmountControl::AmountControl (VellmoorAudioProcessor& p)
    : parameter (p.parameters.getParameter ("amount"))
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setWantsKeyboardFocus (true);
}

// A window closed in the middle of a drag still ends the host's gesture.
VellmoorAudioProcessorEditor::AmountControl::~AmountControl()
{
    if (gestureOpen && parameter != nullptr)
        parameter->endChangeGesture();
}

// Only the knob's disc takes the mouse, not the corners of its square, and
// not the value under it: the disc reaches into the value's region, where a
// double-click opens the amount entry instead of resetting AMOUNT.
bool VellmoorAudioProcessorEditor::AmountControl::hitTest (int x, int y)
{
    if (isValueRegion ({ getX() + x, getY() + y }))
        return false;
    const auto dx = (float) x - (float) getWidth() * 0.5f;
    const auto dy = (float) y - (float) getHeight() * 0.5f;
    return dx * dx + dy * dy <= 108.0f * 108.0f;
}

float VellmoorAudioProcessorEditor::AmountControl::get() const
{
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}

void VellmoorAudioProcessorEditor::AmountControl::set (float value)
{
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (juce::jlimit (0.0f, 100.0f, value)));
}

void VellmoorAudioProcessorEditor::AmountControl::mouseDown (const juce::MouseEvent&)
{
    if (onPress)
        onPress();
    dragStart = get();
    if (parameter != nullptr)
    {
        parameter->beginChangeGesture();
        gestureOpen = true;
    }
}

void VellmoorAudioProcessorEditor::AmountControl::mouseDrag (const juce::MouseEvent& e)
{
    if (parameter == nullptr)
        return;
    const auto perPixel = e.mods.isShiftDown() ? 0.1f : 0.5f;
    set (dragStart - (float) e.getDistanceFromDragStartY() * perPixel);
}

void VellmoorAudioProcessorEditor::AmountControl::mouseUp (const juce::MouseEvent&)
{
    if (gestureOpen && parameter != nullptr)
        parameter->endChangeGesture();
    gestureOpen = false;
}

void VellmoorAudioProcessorEditor::AmountControl::mouseDoubleClick (const juce::MouseEvent&)
{
    if (parameter == nullptr)
        return;
    // The double-click arrives between the second press and its release: end
    // the press's gesture first so the reset is a gesture of its own.
    if (gestureOpen)
    {
        parameter->endChangeGesture();
        gestureOpen = false;
    }
    parameter->beginChangeGesture();
    set (0.0f);
    parameter->endChangeGesture();
}

void VellmoorAudioProcessorEditor::AmountControl::mouseWheelMove (const juce::MouseEvent&,
                                                                  const juce::MouseWheelDetails& wheel)
{
    if (parameter == nullptr || std::abs (wheel.deltaY) < 1.0e-6f)
        return;
    if (onPress)
        onPress();
    const auto step = wheel.isSmooth ? wheel.deltaY * 16.0f : (wheel.deltaY > 0.0f ? 2.0f : -2.0f);
    parameter->beginChangeGesture();
    set (juce::jlimit (0.0f, 100.0f, get() + step));
    parameter->endChangeGesture();
}

bool VellmoorAudioProcessorEditor::AmountControl::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto current = get();
    float target = current;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        target = current + 1.0f;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        target = current - 1.0f;
    else if (code == juce::KeyPress::pageUpKey)
        target = current + 10.0f;
    else if (code == juce::KeyPress::pageDownKey)
        target = current - 10.0f;
    else if (code == juce::KeyPress::homeKey)
        target = 0.0f;
    else if (code == juce::KeyPress::endKey)
        target = 100.0f;
    else
        return false; // other keys go on to the host

    if (parameter == nullptr)
        return true;
    if (onPress)
        onPress();
    parameter->beginChangeGesture();
    set (target);
    parameter->endChangeGesture();
    return true;
}

void VellmoorAudioProcessorEditor::AmountControl::paint (juce::Graphics& g)
{
    // Around the knob's face, inside the AMOUNT arc.
    if (hasKeyboardFocus (false))
        drawFocusRing (g, juce::Rectangle<float> (162.0f, 162.0f).withCentre (getLocalBounds().toFloat().getCentre()), 81.0f);
}

//==============================================================================
bool VellmoorAudioProcessorEditor::isValueRegion (juce::Point<int> p)
{
    return p.x >= 76 && p.x < 196 && p.y >= 336 && p.y < 388;
}

int VellmoorAudioProcessorEditor::shownAmount (float raw)
{
    // A hair above the half, so 73.5 that float arithmetic left at
    // 73.4999 still reads 74; whole numbers are far from it either way.
    return (int) std::floor (juce::jlimit (0.0f, 100.0f, raw) + 0.5f + 1.0e-3f);
}

void VellmoorAudioProcessorEditor::openAmountEntry()
{
    amountEntry.setBounds (86, 340, 100, 46);
    amountEntry.open (shownAmount (knob.get()));
}

void VellmoorAudioProcessorEditor::closeAmountEntry (bool commit)
{
    if (! amountEntry.isVisible())
        return;
    amountEntry.setVisible (false);

    // An entry left as it opened commits nothing: its text is the value from
    // before any drag or wheel step that came since.
    const auto text = amountEntry.getText().trim();
    auto* parameter = processor.parameters.getParameter ("amount");
    if (commit && amountEntry.wasEdited() && parameter != nullptr && text.containsAnyOf ("0123456789"))
    {
        parameter->beginChangeGesture();
        knob.set (juce::jlimit (0.0f, 100.0f, text.getFloatValue()));
        parameter->endChangeGesture();
    }
    repaint();
}

//==============================================================================
void VellmoorAudioProcessorEditor::drawKnobDynamic (juce::Graphics& g, float a) const
{
    const auto theta = juce::degreesToRadians (270.0f * a - 135.0f);
    const auto start = juce::degreesToRadians (-135.0f);

    g.setColour (Col::ink);
    if (a >= 0.005f)
    {
        juce::Path arc;
        arc.addCentredArc (knobCentre.x, knobCentre.y, 96.0f, 96.0f, 0.0f, start, theta, true);
        g.strokePath (arc, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    juce::Path pointer;
    pointer.addRoundedRectangle (134.0f, 172.0f, 4.0f, 22.0f, 2.0f);
    g.fillPath (pointer, juce::AffineTransform::rotation (theta, knobCentre.x, knobCentre.y));

    // The value stands alone under the knob, so it is centred by its ink:
    // "100" would otherwise sit two pixels right of the knob's centre.
    const auto value = juce::String (shownAmount (a * 100.0f));
    const auto font = fonts.get (40.0f, true, -0.02f);
    drawTabular (g, value, font, Col::ink, knobCentre.x + tabularInkShift (value, font, -0.8f),
                 { 36.0f, 342.0f, 200.0f, 40.0f }, -0.8f);
}
