#pragma once

#include "editor/PluginEditor.h"

#include <juce_graphics/juce_graphics.h>

// The picture of a correction, 1200 x 700: the tone panel (source levels,
// profile targets, the correction's continuous response, the measured
// result) over the width panel (source and target widths, the side-signal
// correction, the measured result), on a log frequency axis from 20 Hz to
// 20 kHz. The correction has a dB axis of its own, on the right of each
// panel, apart from the levels' on the left. Bands whose correction reaches the limit are marked CLAMP, those
// whose request was cut to the limit without the gain reaching it LIMITED.
class ReportRenderer
{
public:
    static constexpr int bands = 28;
    static constexpr int width = 1200;
    static constexpr int height = 700;

    struct Data
    {
        juce::String title;    // the profile
        juce::String subtitle; // the source and what was done to it
        juce::String figures;  // the distances, level match, peaks and loudness the tool prints
        double sampleRate = 44100.0;
        float bandHz[bands] {};
        float bandQ = 4.318f;
        bool valid[bands] {};
        float sourceDb[bands] {};
        float targetDb[bands] {};
        float sourceWidth[bands] {}; // side-to-mid ratios
        float targetWidth[bands] {};
        float toneDb[bands] {};      // gains as applied, amounts included
        float widthDb[bands] {};
        bool toneClamped[bands] {};
        bool widthClamped[bands] {};
        // Requests cut to the 12 dB limit: the solved gain may still fall
        // short of it, so the result stays short of the target there.
        bool toneLimited[bands] {};
        bool widthLimited[bands] {};
        bool hasResult = false;
        bool resultValid[bands] {};
        float resultDb[bands] {};
        float resultWidth[bands] {};
    };

    // Curve colours, in the legend's order.
    static const juce::Colour sourceColour, targetColour, correctionColour, resultColour;

    explicit ReportRenderer (const Data& data);

    juce::Image render() const;

    // Where values land: the plot areas and the mappings the drawing uses.
    juce::Rectangle<float> tonePlot() const { return toneArea; }
    juce::Rectangle<float> widthPlot() const { return widthArea; }
    float xForHz (double hz) const;
    float toneY (double db) const;
    float widthY (double db) const;
    // The correction's own axes.
    float toneCorrectionY (double db) const;
    float widthCorrectionY (double db) const;
    // Widths are drawn as 20 log10 of the ratio (mono at -40 dB).
    static double widthToDb (float ratio);

private:
    struct Range
    {
        double low, high;
    };

    void drawHeader (juce::Graphics&) const;
    void drawAxes (juce::Graphics&, juce::Rectangle<float> area, Range range, const juce::String& unit, bool withHz) const;
    void drawCorrectionAxis (juce::Graphics&, juce::Rectangle<float> area, Range range) const;
    void drawBandCurve (juce::Graphics&, juce::Rectangle<float> area, Range range, const float* values,
                        const bool* valid, juce::Colour colour, bool dashed) const;
    void drawResponse (juce::Graphics&, juce::Rectangle<float> area, Range range, const float* gains) const;
    void drawClamps (juce::Graphics&, juce::Rectangle<float> area, const bool* clamped) const;
    void drawLimits (juce::Graphics&, juce::Rectangle<float> area, const bool* limited, const bool* clamped) const;
    void drawLegend (juce::Graphics&) const;

    static float yIn (juce::Rectangle<float> area, Range range, double db);

    Data data;
    VellmoorAudioProcessorEditor::Fonts fonts;
    juce::Rectangle<float> toneArea, widthArea;
    Range toneRange {}, widthRange {};
    Range toneCorrectionRange {}, widthCorrectionRange {};
};
