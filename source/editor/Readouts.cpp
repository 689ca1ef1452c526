/*
 * Keeps one snapshot of the processor's correction and output values and paints it as three
 * readouts and a clamp light. Control runs in two halves: update() fills the members, then
 * texts(), draw() and drawClamp() only read them, so repaints between two updates agree with each
 * other. The processor is touched in update() alone.
 */
#include "editor/Readouts.h"

#include "editor/PluginEditor.h"

#include <cmath>

namespace
{
    using Editor = VellmoorAudioProcessorEditor;

    const juce::String emDash = juce::String::fromUTF8 ("\xe2\x80\x94");

    // Root mean square of the scaled requests over the bands, so cuts and boosts add up instead of
    // cancelling. With every band at -6 and a scale of 0.5 the result is 3.
    float rms (const float* request, float scale)
    {
        double sum = 0.0;
        for (int i = 0; i < VellmoorAudioProcessor::numBands; ++i)
        {
            const auto v = (double) scale * request[i];
            sum += v * v;
        }
        return (float) std::sqrt (sum / VellmoorAudioProcessor::numBands);
    }
}

Readouts::Readouts (const EditorFonts& f) : fonts (f) {}

void Readouts::update (const VellmoorAudioProcessor& processor, float amount01, bool source, bool bypass)
{
    hasSource = source;
    bypassed = bypass;

    // The published copy: never the arrays an analysis may be writing.
    const auto requests = processor.getBandReport().requests;
    // The amount scales tone and width here, so both read 0 at amount 0. The output gain and the
    // limit test below use the processor's values unscaled.
    tone = rms (requests.tone.data(), amount01);
    width = rms (requests.width.data(), amount01);
    output = processor.outputGainDb.load();

    bool atLimit = false;
    // One band at the limit in either array is enough, and std::abs makes cuts count like boosts.
    for (int i = 0; i < VellmoorAudioProcessor::numBands; ++i)
        atLimit = atLimit || std::abs (processor.appliedToneDb[(size_t) i].load()) >= clampThresholdDb
                  || std::abs (processor.appliedWidthDb[(size_t) i].load()) >= clampThresholdDb;
    clampLit = hasSource && atLimit;
}

std::array<juce::String, 3> Readouts::texts() const
{
    // The stored numbers keep updating without a source; only their text is replaced by dashes.
    if (! hasSource)
        return { emDash, emDash, emDash };
    return { Editor::readoutText (tone), Editor::readoutText (width), Editor::outputText (output) };
}

void Readouts::draw (juce::Graphics& g) const
{
    const auto valueFont = fonts.get (16.0f, true, -0.01f);
    const auto labelFont = fonts.get (9.0f, true, 0.26f);

    struct Readout
    {
        float centre;
        const char* label;
        juce::String value;
    };
    const auto values = texts();
    const Readout readouts[] = {
        { 362.0f, "TONE", values[0] },
        { 586.0f, "WIDTH", values[1] },
        { 810.0f, "OUTPUT", values[2] },
    };

    for (const auto& r : readouts)
    {
        // Value, 14 pixel gap and label are centred as one group: with v = 40 and l = 36 the group
        // is 90 wide and starts 45 left of the centre. The -0.16f must match the one passed to
        // drawTabular, or the measured width no longer fits the drawn value.
        const auto v = Editor::tabularWidth (r.value, valueFont, -0.16f);
        const auto l = labelFont.getStringWidthFloat (r.label);
        const auto x = r.centre - (14.0f + v + l) * 0.5f;
        // Bypassed, the correction is not heard: its values dim, as the art does.
        const auto ink = bypassed && hasSource ? Col::ink.withAlpha (0.35f) : Col::ink;
        Editor::drawTabular (g, r.value, valueFont, ink, x + v * 0.5f, { x, 508.0f, v, 48.0f }, -0.16f);
        Editor::drawText (g, r.label, labelFont, Col::mute, { x + v + 14.0f, 508.0f, l + 4.0f, 48.0f },
                  juce::Justification::centredLeft);
    }
}

void Readouts::drawClamp (juce::Graphics& g) const
{
    const auto font = fonts.get (8.5f, true, 0.22f);
    const auto c = font.getStringWidthFloat ("CLAMP");
    // The 31 is 21 before the text, which holds the light, and 10 after it.
    const auto w = c + 31.0f;
    const juce::Rectangle<float> pill (Geo::frame.getRight() - 18.0f - w, Geo::frame.getY() + 12.0f, w, 20.0f);

    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRoundedRectangle (pill, 10.0f);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    // Inset by half a pixel, so the one pixel stroke stays inside the pill.
    g.drawRoundedRectangle (pill.getX() + 0.5f, pill.getY() + 0.5f, w - 1.0f, 19.0f, 9.5f, 1.0f);

    // The light's box starts at (pill x + 10, 115.5), which centres it on the
    // pill's middle row.
    const juce::Rectangle<float> lightBox (pill.getX() + 10.0f, 115.5f, 5.0f, 5.0f);
    const auto light = lightBox.getCentre();
    if (clampLit)
    {
        // The glow fades to nothing 7 pixels out, inside the 8.5 pixel radius of the ellipse, so
        // no edge shows. It goes down before the light, which is painted over it.
        g.setGradientFill (juce::ColourGradient (Col::clamp.withAlpha (0.55f), light, Col::clamp.withAlpha (0.0f),
                                                 light.translated (7.0f, 0.0f), true));
        g.fillEllipse (juce::Rectangle<float> (17.0f, 17.0f).withCentre (light));
        g.setColour (Col::clamp);
    }
    else
    {
        g.setColour (juce::Colours::white.withAlpha (0.2f));
    }
    g.fillEllipse (lightBox);

    Editor::drawText (g, "CLAMP", font, clampLit ? Col::clamp : juce::Colours::white.withAlpha (0.5f),
              { pill.getX() + 21.0f, 108.0f, c + 4.0f, 20.0f }, juce::Justification::centredLeft);
}
