/*
 * Draws the correction report as one image: a tone panel above a width panel, sharing a
 * logarithmic frequency axis, with a header, a legend and marks for limited bands. The constructor
 * first settles two dB ranges per panel, one for band levels on the left axis and one for the
 * filter response on the right. render then paints from back to front, and the drawing helpers
 * turn Hz and dB into pixels through xForHz and yIn. Anything new drawn on an axis must also be
 * counted in that axis's range.
 */
#include "ReportRenderer.h"

#include "editor/EditorStyle.h"
#include "engine/CascadeResponse.h"

#include <cmath>
#include <vector>

const juce::Colour ReportRenderer::sourceColour = Col::mute;
const juce::Colour ReportRenderer::targetColour = Col::ready;
const juce::Colour ReportRenderer::correctionColour = Col::ink;
// The one hue the window has no use for: the result after the match.
const juce::Colour ReportRenderer::resultColour { 0xFF2F6FDE };

namespace
{
    constexpr double lowHz = 20.0;
    constexpr double highHz = 20000.0;
    constexpr float left = 76.0f;
    constexpr float right = 1150.0f; // the correction's axis labels beyond it
    constexpr float monoWidthDb = -40.0f; // where a ratio of 0 (or below 0.01) is drawn

    const juce::Rectangle<float> toneBox { left, 124.0f, right - left, 318.0f };
    const juce::Rectangle<float> widthBox { left, 496.0f, right - left, 130.0f };

    // A range of whole steps that holds every value, and at least minimum.
    void widen (double& low, double& high, double value)
    {
        // An infinite or NaN value is passed over, since a single one would make the range, and
        // every position computed from it, meaningless.
        if (std::isfinite (value))
        {
            low = juce::jmin (low, value);
            high = juce::jmax (high, value);
        }
    }

    juce::String hzLabel (double hz)
    {
        // Fractions are cut off, so 1500 would read "1k"; the ticks drawn here are whole numbers
        // of Hz or kHz.
        return hz >= 1000.0 ? juce::String ((int) (hz / 1000.0)) + "k" : juce::String ((int) hz);
    }

    void text (juce::Graphics& g, const juce::String& s, const juce::Font& font, juce::Colour colour,
               juce::Rectangle<float> area, juce::Justification justification)
    {
        // The colour and font stay set on g after the call, so a caller that fills or strokes next
        // has to set its own colour again.
        g.setColour (colour);
        g.setFont (font);
        g.drawText (s, area, justification, false);
    }
}

ReportRenderer::ReportRenderer (const Data& d) : data (d), toneArea (toneBox), widthArea (widthBox)
{
    // Ranges in 6 dB steps around everything drawn on each axis; the
    // correction's holds its full +-12 dB.
    const CascadeResponse tone (data.bandHz, data.bandQ, data.sampleRate, data.toneDb);
    const CascadeResponse side (data.bandHz, data.bandQ, data.sampleRate, data.widthDb);
    // These starting values are the least each axis covers. Since widen only moves the ends
    // outwards, high stays above low and yIn never divides by zero.
    double tLow = -12.0, tHigh = 12.0, wLow = -12.0, wHigh = 6.0;
    double ctLow = -12.0, ctHigh = 12.0, cwLow = -12.0, cwHigh = 12.0;
    for (int i = 0; i < bands; ++i)
    {
        // Invalid bands are left out of the ranges just as drawBandCurve leaves them out of the
        // curve. The target has no such flags and counts in every band.
        if (data.valid[i])
        {
            widen (tLow, tHigh, data.sourceDb[i]);
            widen (wLow, wHigh, widthToDb (data.sourceWidth[i]));
        }
        widen (tLow, tHigh, data.targetDb[i]);
        widen (wLow, wHigh, widthToDb (data.targetWidth[i]));
        if (data.hasResult && data.resultValid[i])
        {
            widen (tLow, tHigh, data.resultDb[i]);
            widen (wLow, wHigh, widthToDb (data.resultWidth[i]));
        }
    }
    // Steps of 2 % sample the response at about 350 points, because between band centres the
    // summed filters can reach further than at the centres themselves.
    for (double hz = lowHz; hz < highHz; hz *= 1.02)
    {
        widen (ctLow, ctHigh, tone.dbAt (hz));
        widen (cwLow, cwHigh, side.dbAt (hz));
    }
    const auto step = [] (double low, double high) -> Range {
        // The 0.1 leaves room at the ends, so a value on a multiple of 6 doesn't sit on the frame:
        // -12 to 12 becomes -18 to 18, as 12 / 6 + 0.1 = 2.1 rounds up to 3.
        return { 6.0 * std::floor (low / 6.0 - 0.1), 6.0 * std::ceil (high / 6.0 + 0.1) };
    };
    toneRange = step (tLow, tHigh);
    widthRange = step (wLow, wHigh);
    toneCorrectionRange = step (ctLow, ctHigh);
    widthCorrectionRange = step (cwLow, cwHigh);
}

double ReportRenderer::widthToDb (float ratio)
{
    // Equal side and mid, a ratio of 1, gives 0 dB, and 0.5 gives about -6 dB. The floor of 0.01
    // keeps the logarithm finite for a ratio of 0, which lands at -40 dB.
    return 20.0 * std::log10 (juce::jmax (ratio, 0.01f));
}

float ReportRenderer::xForHz (double hz) const
{
    // Each decade takes a third of the width: 20 Hz falls at 76, 200 Hz at 76 + 1074 / 3 = 434 and
    // 20 kHz at 1150. Both panels share the same left and right edges, so this serves the width
    // panel too.
    return toneArea.getX() + toneArea.getWidth() * (float) (std::log (hz / lowHz) / std::log (highHz / lowHz));
}

float ReportRenderer::yIn (juce::Rectangle<float> area, Range range, double db)
{
    // Pixel rows grow downwards, so the level is measured up from the bottom. In the tone panel
    // with a range of -18 to 18, 0 dB falls at 442 - 318 / 2 = 283.
    return area.getBottom() - area.getHeight() * (float) ((db - range.low) / (range.high - range.low));
}

float ReportRenderer::toneY (double db) const { return yIn (toneArea, toneRange, db); }
float ReportRenderer::widthY (double db) const { return yIn (widthArea, widthRange, db); }
float ReportRenderer::toneCorrectionY (double db) const { return yIn (toneArea, toneCorrectionRange, db); }
float ReportRenderer::widthCorrectionY (double db) const { return yIn (widthArea, widthCorrectionRange, db); }

juce::Image ReportRenderer::render() const
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (Col::bodyA, 0.0f, 0.0f, Col::bodyB, 0.0f, (float) height, false));
    g.fillAll();

    drawHeader (g);

    text (g, "TONE", fonts.get (10, true, 0.26f), Col::ink, { left, toneArea.getY() - 22.0f, 300.0f, 16.0f },
          juce::Justification::centredLeft);
    text (g, juce::String::fromUTF8 ("WIDTH  \xc2\xb7  SIDE TO MID"), fonts.get (10, true, 0.26f), Col::ink,
          { left, widthArea.getY() - 22.0f, 400.0f, 16.0f }, juce::Justification::centredLeft);

    // drawAxes fills its whole panel, so it has to run before the curves and before
    // drawCorrectionAxis, whose ticks reach into the panel.
    drawAxes (g, toneArea, toneRange, "dB", true);
    drawAxes (g, widthArea, widthRange, "dB", true);
    drawCorrectionAxis (g, toneArea, toneCorrectionRange);
    drawCorrectionAxis (g, widthArea, widthCorrectionRange);

    {
        // The clip keeps strokes and dots inside the panel, and the block ends it before anything
        // outside the panel is drawn.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (toneArea.toNearestInt());
        drawBandCurve (g, toneArea, toneRange, data.sourceDb, data.valid, sourceColour, false);
        drawBandCurve (g, toneArea, toneRange, data.targetDb, nullptr, targetColour, true);
        if (data.hasResult)
            drawBandCurve (g, toneArea, toneRange, data.resultDb, data.resultValid, resultColour, false);
        drawResponse (g, toneArea, toneCorrectionRange, data.toneDb);
    }
    {
        // The widths arrive as ratios and are converted here to match the dB range of the axis;
        // widthDb is already in dB and goes to drawResponse directly.
        float source[bands], target[bands], result[bands];
        for (int i = 0; i < bands; ++i)
        {
            source[i] = (float) widthToDb (data.sourceWidth[i]);
            target[i] = (float) widthToDb (data.targetWidth[i]);
            result[i] = (float) widthToDb (data.resultWidth[i]);
        }
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (widthArea.toNearestInt());
        drawBandCurve (g, widthArea, widthRange, source, data.valid, sourceColour, false);
        drawBandCurve (g, widthArea, widthRange, target, nullptr, targetColour, true);
        if (data.hasResult)
            drawBandCurve (g, widthArea, widthRange, result, data.resultValid, resultColour, false);
        drawResponse (g, widthArea, widthCorrectionRange, data.widthDb);
    }

    // The marks sit above the panels' top edges, so they are drawn after the clip regions have
    // been released.
    drawClamps (g, toneArea, data.toneClamped);
    drawClamps (g, widthArea, data.widthClamped);
    drawLimits (g, toneArea, data.toneLimited, data.toneClamped);
    drawLimits (g, widthArea, data.widthLimited, data.widthClamped);
    drawLegend (g);
    return image;
}

void ReportRenderer::drawHeader (juce::Graphics& g) const
{
    const juce::Rectangle<float> bar { 0.0f, 0.0f, (float) width, 64.0f };
    g.setGradientFill (juce::ColourGradient (Col::barA, 0.0f, 0.0f, Col::barB, 0.0f, bar.getBottom(), false));
    g.fillRect (bar);

    const auto brand = fonts.get (20, true, 0.12f);
    text (g, "SOLIVAN", brand, Col::barInk, { left, 0.0f, 200.0f, 64.0f }, juce::Justification::centredLeft);
    // The caption's position follows from the measured width of the brand text, so it keeps its 18
    // pixel gap if the font changes.
    const auto brandWidth = brand.getStringWidthFloat ("SOLIVAN");
    text (g, "CORRECTION REPORT", fonts.get (9, true, 0.26f), Col::barMute,
          { left + brandWidth + 18.0f, 0.0f, 300.0f, 64.0f }, juce::Justification::centredLeft);
    text (g, data.title, fonts.get (16, true, -0.01f), Col::barInk, { 500.0f, 0.0f, right - 500.0f, 64.0f },
          juce::Justification::centredRight);

    text (g, data.subtitle, fonts.get (11, false, 0.04f), Col::mute, { left, 72.0f, right - left, 18.0f },
          juce::Justification::centredLeft);
    text (g, data.figures, fonts.get (11, false, 0.02f), Col::ink, { left, 88.0f, right - left, 16.0f },
          juce::Justification::centredLeft);
}

// Ticks and labels in the correction's colour on the panel's right edge.
void ReportRenderer::drawCorrectionAxis (juce::Graphics& g, juce::Rectangle<float> area, Range range) const
{
    const auto labelFont = fonts.get (9, true, 0.1f);
    const auto step = range.high - range.low > 48.0 ? 12.0 : 6.0;
    // The small tolerance keeps the top tick should the sum of steps land just above the range's
    // end.
    for (auto db = range.low; db <= range.high + 1.0e-6; db += step)
    {
        const auto y = yIn (area, range, db);
        g.setColour (correctionColour);
        // The tick straddles the panel's edge, 5 pixels inside and 4 outside, to tell this axis
        // from the full-width grid lines of the left one.
        g.fillRect (juce::Rectangle<float> (area.getRight() - 5.0f, std::round (y) - 1.0f, 9.0f, 2.0f));
        text (g, (db > 0.0 ? "+" : "") + juce::String ((int) db), labelFont, correctionColour,
              { area.getRight() + 6.0f, y - 7.0f, 40.0f, 14.0f }, juce::Justification::centredLeft);
    }
    text (g, "EQ dB", labelFont, correctionColour, { area.getRight() - 40.0f, area.getY() - 22.0f, 86.0f, 14.0f },
          juce::Justification::centredRight);
}

void ReportRenderer::drawAxes (juce::Graphics& g, juce::Rectangle<float> area, Range range, const juce::String& unit,
                               bool withHz) const
{
    g.setColour (Col::knobA);
    g.fillRect (area);

    const auto labelFont = fonts.get (9, true, 0.1f);
    const auto span = range.high - range.low;
    // Up to a span of 48 dB there is a line every 6 dB; beyond that every 12, so the labels don't
    // crowd the low width panel.
    const auto step = span > 48.0 ? 12.0 : 6.0;
    for (auto db = range.low; db <= range.high + 1.0e-6; db += step)
    {
        const auto y = yIn (area, range, db);
        // The 0 dB line is drawn darker; the comparison allows for rounding in the running sum.
        g.setColour (std::abs (db) < 1.0e-6 ? Col::knobC.darker (0.25f) : Col::knobC);
        g.drawHorizontalLine ((int) std::round (y), area.getX(), area.getRight());
        text (g, juce::String ((int) db), labelFont, Col::mute, { area.getX() - 46.0f, y - 7.0f, 40.0f, 14.0f },
              juce::Justification::centredRight);
    }
    text (g, unit, labelFont, Col::mute, { area.getX() - 46.0f, area.getY() - 22.0f, 40.0f, 14.0f },
          juce::Justification::centredRight);

    // Decades and the 2 and 5 between them.
    for (double decade = 10.0; decade <= highHz; decade *= 10.0)
        for (const auto m : { 1.0, 2.0, 5.0 })
        {
            const auto hz = decade * m;
            // The first decade starts at 10 Hz and the last ends at 50 kHz, so 10 Hz and 50 kHz
            // are dropped here. What remains runs 20, 50, 100 and so on up to 20k.
            if (hz < lowHz || hz > highHz)
                continue;
            const auto x = xForHz (hz);
            g.setColour (Col::knobC);
            g.drawVerticalLine ((int) std::round (x), area.getY(), area.getBottom());
            if (withHz)
                text (g, hzLabel (hz), labelFont, Col::mute, { x - 30.0f, area.getBottom() + 4.0f, 60.0f, 14.0f },
                      juce::Justification::centred);
        }
    if (withHz)
        text (g, "Hz", labelFont, Col::mute, { area.getX() - 56.0f, area.getBottom() + 4.0f, 40.0f, 14.0f },
              juce::Justification::centredRight);

    g.setColour (Col::knobC.darker (0.3f));
    g.drawRect (area, 1.0f);
}

void ReportRenderer::drawBandCurve (juce::Graphics& g, juce::Rectangle<float> area, Range range, const float* values,
                                    const bool* valid, juce::Colour colour, bool dashed) const
{
    juce::Path line;
    bool started = false;
    for (int i = 0; i < bands; ++i)
    {
        // An invalid band breaks the line, and the next valid one starts a new piece, so no
        // segment suggests a level that wasn't measured. A null valid means that every band
        // counts.
        if (valid != nullptr && ! valid[i])
        {
            started = false;
            continue;
        }
        const juce::Point<float> p { xForHz (data.bandHz[i]), yIn (area, range, values[i]) };
        if (started)
            line.lineTo (p);
        else
            line.startNewSubPath (p);
        started = true;
    }

    g.setColour (colour);
    const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    if (dashed)
    {
        // Dashes are 7 pixels long with gaps of 5. createDashedStroke returns the outlines of the
        // dashes at full stroke width, which is why they are filled and not stroked again.
        const float pattern[] = { 7.0f, 5.0f };
        juce::Path dashes;
        stroke.createDashedStroke (dashes, line, pattern, 2);
        g.fillPath (dashes);
    }
    else
        g.strokePath (line, stroke);

    // The dots mark the measured bands themselves, and they keep a valid band visible when both
    // its neighbours are invalid and no line reaches it.
    for (int i = 0; i < bands; ++i)
        if (valid == nullptr || valid[i])
            g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre ({ xForHz (data.bandHz[i]), yIn (area, range, values[i]) }));
}

void ReportRenderer::drawResponse (juce::Graphics& g, juce::Rectangle<float> area, Range range, const float* gains) const
{
    // Every other pixel from 20 Hz to where the rate ends (or 20 kHz).
    const CascadeResponse response (data.bandHz, data.bandQ, data.sampleRate, gains);
    // A filter has no response above half the sample rate: at 32 kHz the curve stops at 16 kHz,
    // near x = 1115, while at 44.1 kHz it runs to the panel's edge.
    const auto lastX = xForHz (juce::jmin (highHz, 0.5 * data.sampleRate));
    juce::Path curve;
    for (auto x = area.getX(); x <= lastX; x += 1.0f)
    {
        // This is the inverse of xForHz, and the two must change together: x = 434 is a third of
        // the way across and gives 20 * 1000^(1/3) = 200 Hz.
        const auto hz = lowHz * std::pow (highHz / lowHz, (double) ((x - area.getX()) / area.getWidth()));
        const juce::Point<float> p { x, yIn (area, range, response.dbAt (hz)) };
        if (x == area.getX())
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }
    g.setColour (correctionColour);
    g.strokePath (curve, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void ReportRenderer::drawClamps (juce::Graphics& g, juce::Rectangle<float> area, const bool* clamped) const
{
    const auto font = fonts.get (8.5f, true, 0.22f);
    for (int i = 0; i < bands; ++i)
    {
        // With bands 3, 4 and 5 clamped, each gets its column and dot, but only band 3 gets the
        // word. Testing i == 0 first keeps the look back at i - 1 inside the array.
        if (! clamped[i])
            continue;
        const auto x = xForHz (data.bandHz[i]);
        g.setColour (Col::clamp.withAlpha (0.12f));
        g.fillRect (juce::Rectangle<float> (x - 5.0f, area.getY() + 1.0f, 10.0f, area.getHeight() - 2.0f));
        g.setColour (Col::clamp);
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ x, area.getY() - 5.0f }));
        // One word over a run of neighbouring clamped bands.
        if (i == 0 || ! clamped[i - 1])
            text (g, "CLAMP", font, Col::clamp, { x + 6.0f, area.getY() - 12.0f, 60.0f, 14.0f },
                  juce::Justification::centredLeft);
    }
}

// An open ring and a hatched column where a request was cut to the limit
// but the gain stays below it (where it reaches it, CLAMP says so already).
void ReportRenderer::drawLimits (juce::Graphics& g, juce::Rectangle<float> area, const bool* limited,
                                 const bool* clamped) const
{
    const auto font = fonts.get (8.5f, true, 0.22f);
    // Clamped bands are excluded because both marks use the same spot above the panel. If bands 3
    // to 5 are limited and 4 is clamped, 3 and 5 get rings and 4 keeps its dot.
    auto marked = [&] (int i) { return limited[i] && ! clamped[i]; };
    for (int i = 0; i < bands; ++i)
    {
        if (! marked (i))
            continue;
        const auto x = xForHz (data.bandHz[i]);
        g.setColour (Col::clamp.withAlpha (0.35f));
        for (auto y = area.getY() + 4.0f; y < area.getBottom() - 2.0f; y += 8.0f)
            g.fillRect (juce::Rectangle<float> (x - 4.0f, y, 8.0f, 1.0f));
        g.setColour (Col::clamp);
        g.drawEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ x, area.getY() - 5.0f }), 1.5f);
        // A run is judged by marked and not by limited alone, so a clamped band in between splits
        // it and the word appears again after it.
        if (i == 0 || ! marked (i - 1))
            text (g, "LIMITED", font, Col::clamp, { x + 6.0f, area.getY() - 12.0f, 60.0f, 14.0f },
                  juce::Justification::centredLeft);
    }
}

void ReportRenderer::drawLegend (juce::Graphics& g) const
{
    struct Entry
    {
        const char* label;
        juce::Colour colour;
        bool dashed;
    };
    std::vector<Entry> entries { { "SOURCE", sourceColour, false },
                                 { "PROFILE TARGET", targetColour, true },
                                 { "CORRECTION (FILTER RESPONSE)", correctionColour, false } };
    // The result's entry appears under the same condition as its curves in render.
    if (data.hasResult)
        entries.push_back ({ "RESULT AFTER THE MATCH", resultColour, false });

    const auto font = fonts.get (9, true, 0.26f);
    auto x = left;
    const auto y = 668.0f;
    for (const auto& e : entries)
    {
        g.setColour (e.colour);
        if (e.dashed)
        {
            g.fillRect (x, y - 1.0f, 10.0f, 2.5f);
            g.fillRect (x + 16.0f, y - 1.0f, 10.0f, 2.5f);
        }
        else
            g.fillRect (x, y - 1.0f, 26.0f, 2.5f);
        const auto w = font.getStringWidthFloat (e.label);
        text (g, e.label, font, Col::ink, { x + 34.0f, y - 8.0f, w + 8.0f, 16.0f }, juce::Justification::centredLeft);
        // Each entry moves x on by its 34 pixel key, its measured label and a 36 pixel gap, so the
        // clamp key drawn after the loop follows whether or not the result is listed.
        x += 34.0f + w + 36.0f;
    }

    g.setColour (Col::clamp);
    g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ x + 3.0f, y }));
    const auto clampText = juce::String::fromUTF8 ("CLAMP \xc2\xb7 AT THE 12 dB LIMIT");
    text (g, clampText, font, Col::ink, { x + 14.0f, y - 8.0f, 400.0f, 16.0f }, juce::Justification::centredLeft);

    // The open ring's key, right-aligned on the subtitle's row (the legend's
    // row is full).
    const auto limitText = juce::String::fromUTF8 ("LIMITED \xc2\xb7 REQUEST CUT TO 12 dB");
    // The text is measured first so that its box can end 30 pixels from the image's right edge,
    // with the ring placed just to the left of it.
    const auto limitWidth = font.getStringWidthFloat (limitText) + 8.0f;
    const auto limitX = (float) width - 30.0f - limitWidth;
    const auto limitY = 80.0f;
    g.setColour (Col::clamp);
    g.drawEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ limitX - 11.0f, limitY }), 1.5f);
    text (g, limitText, font, Col::ink, { limitX, limitY - 8.0f, limitWidth, 16.0f }, juce::Justification::centredLeft);
}
