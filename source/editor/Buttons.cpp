/*
 * Paints the editor's own buttons and tooltips. The icon functions return paths on a 12 by 12
 * grid, which strokeIcon scales into the area it is given; a round button keeps such a path and
 * strokes it on each paint. Colours follow the hover state and, where a button has them, its state
 * flags, and the focus ring goes on last so that nothing covers it. The width functions measure
 * with the same font and margins as the paint code, so a label, font or margin must change in
 * both.
 */
#include "editor/PluginEditor.h"

#include <cmath>

namespace
{
    juce::Path svgPath (const char* text)
    {
        return juce::Drawable::parseSVGPath (text);
    }

}

// Black at alpha 0.3, radius 6, two pixels down, as every button casts it.
void VellmoorAudioProcessorEditor::ShadowCache::draw (juce::Graphics& g, juce::Component& owner, const juce::Path& shape)
{
    // The blurred image is kept until the owner's size changes. Only the size is compared, so
    // callers must derive the shape from the owner's bounds alone: a new shape at the same size
    // would keep the old shadow.
    if (image.getWidth() != owner.getWidth() || image.getHeight() != owner.getHeight())
    {
        // An image needs at least one pixel each way, so an owner without size still gets a valid
        // one.
        image = juce::Image (juce::Image::ARGB, juce::jmax (1, owner.getWidth()), juce::jmax (1, owner.getHeight()), true);
        juce::Graphics sg (image);
        juce::DropShadow (juce::Colours::black.withAlpha (0.3f), 6, { 0, 2 }).drawForPath (sg, shape);
    }
    // drawImageAt uses the context's current opacity, so a translucent colour set earlier would
    // thin the shadow.
    g.setOpacity (1.0f);
    g.drawImageAt (image, 0, 0);
}

// The stroke is centred on the outline and reaches 0.75 pixels to either side. Callers that ring
// their whole bounds pass them reduced by 0.75, which keeps the ring from being clipped.
void VellmoorAudioProcessorEditor::drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius)
{
    g.setColour (Col::ready);
    g.drawRoundedRectangle (area, cornerRadius, 1.5f);
}

//==============================================================================
void VellmoorAudioProcessorEditor::strokeIcon (juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> area,
                                               juce::Colour colour)
{
    // Only the width sets the scale, so the area should be square. A 12-pixel area gives scale 1
    // and a 1.6-pixel line, 24 pixels give scale 2 and 3.2.
    const auto scale = area.getWidth() / 12.0f;
    auto p = path;
    p.applyTransform (juce::AffineTransform::scale (scale).translated (area.getX(), area.getY()));
    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (1.6f * scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Path VellmoorAudioProcessorEditor::powerIcon()
{
    juce::Path p;
    // JUCE measures arc angles clockwise from the top: this arc runs from 40 to 320 degrees and
    // leaves an 80-degree gap for the upright line.
    p.addCentredArc (6.0f, 6.6f, 4.3f, 4.3f, 0.0f, 0.6981317f, 5.5850534f, true);
    p.startNewSubPath (6.0f, 1.4f);
    p.lineTo (6.0f, 6.0f);
    return p;
}

juce::Path VellmoorAudioProcessorEditor::kitsIcon()
{
    juce::Path p;
    // Squares of 3.5 at 1.5 and 7 span 1.5 to 10.5, which centres them on the grid with a gap of
    // 2.
    for (auto corner : { juce::Point<float> (1.5f, 1.5f), { 7.0f, 1.5f }, { 1.5f, 7.0f }, { 7.0f, 7.0f } })
        p.addRoundedRectangle (corner.x, corner.y, 3.5f, 3.5f, 0.8f);
    return p;
}

juce::Path VellmoorAudioProcessorEditor::uploadIcon()
{
    auto p = svgPath ("M6 9.5V2.5M3 5.5l3-3 3 3");
    p.addPath (svgPath ("M1.5 9.5v1h9v-1"));
    return p;
}

juce::Path VellmoorAudioProcessorEditor::waveformIcon()
{
    // Five bars 2, 5, 9, 5 and 2 units tall, 2.25 apart and each centred on y = 6.
    return svgPath ("M1.5 5v2M3.75 3.5v5M6 1.5v9M8.25 3.5v5M10.5 5v2");
}

juce::Path VellmoorAudioProcessorEditor::exclamationIcon()
{
    // The lower mark is only 0.1 long: the rounded caps that strokeIcon uses swell it into a dot.
    return svgPath ("M6 2.6v4.2M6 9.2v.1");
}

//==============================================================================
VellmoorAudioProcessorEditor::RoundButton::RoundButton (const juce::String& name, juce::Path iconPath)
    : juce::Button (name), icon (std::move (iconPath))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void VellmoorAudioProcessorEditor::RoundButton::paintButton (juce::Graphics& g, bool over, bool)
{
    // The margin holds the shadow's visible edge and the focus ring. A 36-pixel button gets a
    // 30-pixel disc, with the ring 1.5 outside it at radius 16.5.
    const auto disc = getLocalBounds().toFloat().reduced (3.0f);
    juce::Path shape;
    shape.addEllipse (disc);
    shadow.draw (g, *this, shape);

    // The on state wins over hover, and a disabled button shows no hover.
    g.setColour (on ? Col::barInk : (over && isEnabled() ? Col::barPill.brighter (0.15f) : Col::barPill));
    g.fillPath (shape);

    if (! on)
    {
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.drawEllipse (disc.reduced (0.5f), 1.0f);
    }

    const auto ink = (on ? Col::ink : Col::barInk).withMultipliedAlpha (isEnabled() ? 1.0f : 0.35f);
    strokeIcon (g, icon, juce::Rectangle<float> (12.0f, 12.0f).withCentre (disc.getCentre()), ink);

    if (hasKeyboardFocus (false))
        drawFocusRing (g, disc.expanded (1.5f), disc.getWidth() * 0.5f + 1.5f);
}

//==============================================================================
VellmoorAudioProcessorEditor::ScreenButton::ScreenButton (const juce::String& label, bool isSecondary, const Fonts& f)
    : juce::Button (label), secondary (isSecondary), fonts (f)
{
    setButtonText (label);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

float VellmoorAudioProcessorEditor::ScreenButton::preferredWidth() const
{
    // 44 leaves 22 pixels on either side of the centred label.
    return fonts.get (9.0f, true, 0.24f).getStringWidthFloat (getButtonText()) + 44.0f;
}

void VellmoorAudioProcessorEditor::ScreenButton::paintButton (juce::Graphics& g, bool over, bool)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto radius = bounds.getHeight() * 0.5f;
    // Half a pixel of inset, taken off the radius too, keeps the 1-pixel outline inside the bounds
    // and parallel to the fill.
    const auto edge = bounds.reduced (0.5f);
    juce::Colour ink;

    // Tested first, so a disabled button looks the same whether it is primary or secondary.
    if (! isEnabled())
    {
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.drawRoundedRectangle (edge, radius - 0.5f, 1.0f);
        ink = juce::Colours::white.withAlpha (0.5f);
    }
    else if (secondary)
    {
        if (over)
        {
            g.setColour (juce::Colours::white.withAlpha (0.08f));
            g.fillRoundedRectangle (bounds, radius);
        }
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.drawRoundedRectangle (edge, radius - 0.5f, 1.0f);
        ink = juce::Colours::white;
    }
    else
    {
        g.setColour (over ? juce::Colour (0xFFEDEDED) : juce::Colours::white);
        g.fillRoundedRectangle (bounds, radius);
        ink = juce::Colour (0xFF111111);
    }

    drawText (g, getButtonText(), fonts.get (9.0f, true, 0.24f), ink, bounds, juce::Justification::centred);

    if (hasKeyboardFocus (false))
        drawFocusRing (g, bounds.reduced (0.75f), radius - 0.75f);
}

//==============================================================================
VellmoorAudioProcessorEditor::LearnAgainPill::LearnAgainPill (const Fonts& f) : juce::Button ("Learn again"), fonts (f)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

float VellmoorAudioProcessorEditor::LearnAgainPill::widthFor (const Fonts& f)
{
    // 25 is the room before the text, where paintButton draws the arrow, and 10 the margin after
    // it.
    return f.get (8.5f, true, 0.22f).getStringWidthFloat ("LEARN AGAIN") + 25.0f + 10.0f;
}

void VellmoorAudioProcessorEditor::LearnAgainPill::paintButton (juce::Graphics& g, bool over, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colours::white.withAlpha (down ? 0.16f : over ? 0.11f : 0.06f));
    g.fillRoundedRectangle (bounds, 10.0f);
    g.setColour (juce::Colours::white.withAlpha (over ? 0.35f : 0.22f));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 9.5f, 1.0f);

    const auto ink = juce::Colours::white.withAlpha (over ? 1.0f : 0.85f);
    const juce::Point<float> c (bounds.getX() + 14.5f, bounds.getCentreY());

    juce::Path arc;
    // From 20 to 290 degrees clockwise from the top, so the gap lies at the upper left, where the
    // arrow head goes.
    arc.addCentredArc (c.x, c.y, 3.5f, 3.5f, 0.0f, 0.34906584f, 5.061455f, true);
    g.setColour (ink);
    g.strokePath (arc, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path head;
    // Offsets from the arc's centre. The first corner is the tip and points on in the arc's
    // direction; the other two straddle the arc's end near (-3.3, -1.2). A new radius or end angle
    // needs new offsets.
    head.addTriangle (c + juce::Point<float> (-2.3997f, -3.6403f), c + juce::Point<float> (-5.6554f, -1.4199f),
                      c + juce::Point<float> (-1.3328f, 0.1534f));
    g.fillPath (head);

    drawText (g, "LEARN AGAIN", fonts.get (8.5f, true, 0.22f), ink,
              bounds.withTrimmedLeft (25.0f), juce::Justification::centredLeft);

    if (hasKeyboardFocus (false))
        drawFocusRing (g, bounds.reduced (0.75f), 9.25f);
}

//==============================================================================
VellmoorAudioProcessorEditor::RemoveButton::RemoveButton (const Fonts& f) : juce::Button ("Remove source"), fonts (f)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

float VellmoorAudioProcessorEditor::RemoveButton::askingWidth() const
{
    return fonts.get (8.5f, true, 0.22f).getStringWidthFloat ("REMOVE?") + 18.0f;
}

void VellmoorAudioProcessorEditor::RemoveButton::paintButton (juce::Graphics& g, bool over, bool)
{
    // While asking, a pill fills the whole bounds, which placeRemoveButton widens to askingWidth,
    // and the cross is left out.
    if (asking)
    {
        const auto pill = getLocalBounds().toFloat();
        g.setColour (Col::clamp.withAlpha (over ? 1.0f : 0.9f));
        g.fillRoundedRectangle (pill, pill.getHeight() * 0.5f);
        drawText (g, "REMOVE?", fonts.get (8.5f, true, 0.22f), juce::Colours::white, pill, juce::Justification::centred);
        if (hasKeyboardFocus (false))
            drawFocusRing (g, pill.reduced (0.75f), pill.getHeight() * 0.5f - 0.75f);
        return;
    }

    const auto disc = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colours::black.withAlpha (over ? 0.12f : 0.06f));
    g.fillEllipse (disc);

    const auto c = disc.getCentre();
    const auto h = 5.0f / std::sqrt (8.0f); // half of each 5-pixel diagonal along either axis
    juce::Path cross;
    cross.startNewSubPath (c.x - h, c.y - h);
    cross.lineTo (c.x + h, c.y + h);
    cross.startNewSubPath (c.x + h, c.y - h);
    cross.lineTo (c.x - h, c.y + h);
    g.setColour (over ? Col::ink : Col::mute);
    g.strokePath (cross, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The ring is a circle only while the button is square: at 16 pixels it is 14.5 wide with
    // radius 7.25.
    if (hasKeyboardFocus (false))
        drawFocusRing (g, getLocalBounds().toFloat().reduced (0.75f), (float) getWidth() * 0.5f - 0.75f);
}

//==============================================================================
VellmoorAudioProcessorEditor::TooltipLook::TooltipLook (const Fonts& f) : fonts (f) {}

juce::Rectangle<int> VellmoorAudioProcessorEditor::TooltipLook::getTooltipBounds (const juce::String& text,
                                                                                  juce::Point<int> screenPos,
                                                                                  juce::Rectangle<int> parentArea)
{
    const auto w = (int) std::ceil (fonts.get (8.5f, true, 0.06f).getStringWidthFloat (text)) + 22;
    auto x = screenPos.x - w / 2;
    // Keeps the tip inside the parent; the left edge wins if the tip is too wide. In an area from
    // 0 to 940, a 200-wide tip for a pointer at 900 starts at 740, not 800.
    x = juce::jmax (parentArea.getX(), juce::jmin (x, parentArea.getRight() - w));

    // The tip is 26 high and starts 18 below the pointer, or goes above it near the bottom. With a
    // bottom of 600 and the pointer at 570 it would end at 614, so y becomes 532 and the tip ends
    // 12 above the pointer.
    auto y = screenPos.y + 18;
    if (y + 26 > parentArea.getBottom())
        y = screenPos.y - 38;
    y = juce::jmax (parentArea.getY(), juce::jmin (y, parentArea.getBottom() - 26));

    return { x, y, juce::jmin (w, parentArea.getWidth()), juce::jmin (26, parentArea.getHeight()) };
}

void VellmoorAudioProcessorEditor::TooltipLook::drawTooltip (juce::Graphics& g, const juce::String& text, int width,
                                                             int height)
{
    const auto bounds = juce::Rectangle<float> ((float) width, (float) height);
    g.setColour (juce::Colour (0xF21C1C1E));
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);
    drawText (g, text, fonts.get (8.5f, true, 0.06f), juce::Colour (0xFFE9E9EA), bounds, juce::Justification::centred);
}
