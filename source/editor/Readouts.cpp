#include "editor/PluginEditor.h"

#include "artwork/WindowText.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr float clampThresholdDb = 11.95f;

    const juce::String emDash = juce::String::fromUTF8 ("\xe2\x80\x94");
    const juce::String minus = juce::String::fromUTF8 ("\xe2\x88\x92");

    float figureWidth (const juce::Font& font)
    {
        float widest = 0.0f;
        for (juce::juce_wchar c = '0'; c <= '9'; ++c)
            widest = juce::jmax (widest, font.getStringWidthFloat (juce::String::charToString (c)));
        return widest;
    }

    // The horizontal extent of a character's outline, relative to the
    // middle of its laid-out width; empty for a blank.
    juce::Range<float> inkAroundMiddle (juce::juce_wchar c, const juce::Font& font)
    {
        const auto text = juce::String::charToString (c);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        juce::Path outline;
        glyphs.createPath (outline);
        if (outline.isEmpty())
            return {};
        const auto middle = font.getStringWidthFloat (text) * 0.5f;
        const auto bounds = outline.getBounds();
        return { bounds.getX() - middle, bounds.getRight() - middle };
    }

    float charWidth (juce::juce_wchar c, const juce::Font& font, float figure)
    {
        return juce::CharacterFunctions::isDigit (c) ? figure : font.getStringWidthFloat (juce::String::charToString (c));
    }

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

float VellmoorAudioProcessorEditor::tabularWidth (const juce::String& text, const juce::Font& font, float tracking)
{
    const auto figure = figureWidth (font);
    float width = 0.0f;
    int count = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++count)
        width += charWidth (p.getAndAdvance(), font, figure);
    if (count > 1)
        width += tracking * (float) (count - 1);
    return width;
}

float VellmoorAudioProcessorEditor::drawTabular (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                                                 juce::Colour colour, float centreX, juce::Rectangle<float> area,
                                                 float tracking)
{
    const auto width = tabularWidth (text, font, tracking);
    const auto figure = figureWidth (font);

    g.setColour (colour);
    g.setFont (font);
    auto x = centreX - width * 0.5f;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto w = charWidth (c, font, figure);
        g.drawText (juce::String::charToString (c), juce::Rectangle<float> (x - 2.0f, area.getY(), w + 4.0f, area.getHeight()),
                    juce::Justification::centred, false);
        x += w + tracking;
    }
    return width;
}

float VellmoorAudioProcessorEditor::tabularInkShift (const juce::String& text, const juce::Font& font, float tracking)
{
    // Each character is drawn centred in its cell, as drawTabular draws it.
    const auto figure = figureWidth (font);
    float x = 0.0f, left = std::numeric_limits<float>::max(), right = std::numeric_limits<float>::lowest();
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto w = charWidth (c, font, figure);
        const auto ink = inkAroundMiddle (c, font);
        if (! ink.isEmpty())
        {
            left = juce::jmin (left, x + w * 0.5f + ink.getStart());
            right = juce::jmax (right, x + w * 0.5f + ink.getEnd());
        }
        x += w + tracking;
    }
    if (left > right)
        return 0.0f;
    return tabularWidth (text, font, tracking) * 0.5f - (left + right) * 0.5f;
}

void VellmoorAudioProcessorEditor::drawText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                                             juce::Colour colour, juce::Rectangle<float> area,
                                             juce::Justification justification)
{
    drawWindowText (g, text, font, colour, area, justification);
}

juce::String VellmoorAudioProcessorEditor::readoutText (float db)
{
    return juce::String (db, 1) + " dB";
}

// Rounded half away from zero first, so that nothing between -0.05 and 0
// reads as a negative zero.
juce::String VellmoorAudioProcessorEditor::outputText (float db)
{
    const auto rounded = std::round ((double) db * 10.0) / 10.0;
    if (std::abs (rounded) < 0.05)
        return "0.0 dB";
    return (rounded < 0.0 ? minus : juce::String()) + juce::String (std::abs (rounded), 1) + " dB";
}

void VellmoorAudioProcessorEditor::readDisplayState()
{
    // While the analysis hold still ticks its steps, the new result is kept
    // back: readouts, clamp and the remove button show with the ready screen.
    const bool revealPending = hold.isActive() && screen == Screen::analysing;
    hasSource = (processor.sourceState.load() == SourceState::ready || processor.correctionActive.load()) && ! revealPending;
    analysisProgress = processor.analysisProgress.load();
    listenSeconds = processor.listenSeconds.load();
    listenProgress = processor.getListenProgress();
    learning = processor.learnState.load() == LearnState::listening;
    sourceName = processor.getAnalysedName();

    // The published copy: never the arrays an analysis may be writing.
    const auto requests = processor.getBandReport().requests;
    toneDb = rms (requests.tone.data(), amount);
    widthDb = rms (requests.width.data(), amount);
    outputDb = processor.outputGainDb.load();

    bool atLimit = false;
    for (int i = 0; i < VellmoorAudioProcessor::numBands; ++i)
        atLimit = atLimit || std::abs (processor.appliedToneDb[(size_t) i].load()) >= clampThresholdDb
                  || std::abs (processor.appliedWidthDb[(size_t) i].load()) >= clampThresholdDb;
    clampLit = hasSource && atLimit;

    auto* bypass = processor.getBypassParameter();
    bypassed = bypass != nullptr && bypass->getValue() >= 0.5f;
    bypassButton.on = bypassed;

    inputMutedShown = screen == Screen::waitingForPlay && inputMuted && inputMuted();
    loadButton.setEnabled (! processor.isBusy() && ! processor.profileMissing.load());
}

std::array<juce::String, 3> VellmoorAudioProcessorEditor::readoutTexts() const
{
    if (! hasSource)
        return { emDash, emDash, emDash };
    return { readoutText (toneDb), readoutText (widthDb), outputText (outputDb) };
}

void VellmoorAudioProcessorEditor::drawReadouts (juce::Graphics& g) const
{
    const auto valueFont = fonts.get (16.0f, true, -0.01f);
    const auto labelFont = fonts.get (9.0f, true, 0.26f);

    struct Readout
    {
        float centre;
        const char* label;
        juce::String value;
    };
    const auto texts = readoutTexts();
    const Readout readouts[] = {
        { 362.0f, "TONE", texts[0] },
        { 586.0f, "WIDTH", texts[1] },
        { 810.0f, "OUTPUT", texts[2] },
    };

    for (const auto& r : readouts)
    {
        const auto v = tabularWidth (r.value, valueFont, -0.16f);
        const auto l = labelFont.getStringWidthFloat (r.label);
        const auto x = r.centre - (14.0f + v + l) * 0.5f;
        // Bypassed, the correction is not heard: its values dim, as the art does.
        const auto ink = bypassed && hasSource ? Col::ink.withAlpha (0.35f) : Col::ink;
        drawTabular (g, r.value, valueFont, ink, x + v * 0.5f, { x, 508.0f, v, 48.0f }, -0.16f);
        drawText (g, r.label, labelFont, Col::mute, { x + v + 14.0f, 508.0f, l + 4.0f, 48.0f },
                  juce::Justification::centredLeft);
    }
}

void VellmoorAudioProcessorEditor::drawClamp (juce::Graphics& g) const
{
    const auto font = fonts.get (8.5f, true, 0.22f);
    const auto c = font.getStringWidthFloat ("CLAMP");
    const auto w = c + 31.0f;
    const juce::Rectangle<float> pill (Geo::frame.getRight() - 18.0f - w, Geo::frame.getY() + 12.0f, w, 20.0f);

    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRoundedRectangle (pill, 10.0f);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.drawRoundedRectangle (pill.getX() + 0.5f, pill.getY() + 0.5f, w - 1.0f, 19.0f, 9.5f, 1.0f);

    // The light's box starts at (pill x + 10, 115.5), which centres it on the
    // pill's middle row.
    const juce::Rectangle<float> lightBox (pill.getX() + 10.0f, 115.5f, 5.0f, 5.0f);
    const auto light = lightBox.getCentre();
    if (clampLit)
    {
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

    drawText (g, "CLAMP", font, clampLit ? Col::clamp : juce::Colours::white.withAlpha (0.5f),
              { pill.getX() + 21.0f, 108.0f, c + 4.0f, 20.0f }, juce::Justification::centredLeft);
}
