// The editor rendered into an image and probed at known points: the knob's
// arc and pointer, the CLAMP light, and the texts of the readouts.
#include "EditorFixture.h"
#include "EngineTestSupport.h"

#include <cmath>

namespace
{
    float brightness (const juce::Image& image, float x, float y)
    {
        return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y)).getPerceivedBrightness();
    }

    // A point on the knob's arc circle, the angle clockwise from twelve o'clock.
    juce::Point<float> onArc (float degrees)
    {
        // Zero degrees points up and y grows downwards, hence sine for x and minus cosine for y,
        // about the centre (136, 236) with radius 96. For -135 degrees this gives about (68, 304),
        // the lower left end where the arc begins.
        const auto a = juce::degreesToRadians (degrees);
        return { 136.0f + 96.0f * std::sin (a), 236.0f - 96.0f * std::cos (a) };
    }

    // Loose limits on each channel, so that the lit colour still counts when its edge pixels are
    // blended with the pill.
    bool isClampRed (juce::Colour c)
    {
        return c.getRed() > 200 && c.getGreen() < 130 && c.getBlue() < 130;
    }

    // Both signs lie outside ASCII, so their bytes go through fromUTF8; the plain String
    // constructor expects ASCII only.
    const juce::String minus = juce::String::fromUTF8 ("\xe2\x88\x92");
    const juce::String emDash = juce::String::fromUTF8 ("\xe2\x80\x94");
}

TEST_F (EditorFixture, KnobArcIsAbsentBelowHalfAPercentAndFollowsTheValue)
{
    openEditor();
    const auto start = onArc (-135.0f);

    setAmount (0.4f);
    step();
    auto image = render();
    EXPECT_GT (brightness (image, start.x, start.y), 0.6f) << "no arc at 0.4 %";

    setAmount (0.5f);
    step();
    image = render();
    // At 0.5 % the arc is only 270 * 0.005 = 1.35 degrees long, a little over 2 pixels at this
    // radius, so the probe has to sit right at its start.
    EXPECT_LT (brightness (image, start.x, start.y), 0.3f) << "the arc starts at 0.5 %";

    setAmount (50.0f);
    step();
    image = render();
    // The range of 0 to 100 % turns through 270 degrees, so 50 % ends at -135 + 135 = 0. The two
    // probes are the places of 25 % and 75 %, one well inside the arc and one well past its end.
    const auto inside = onArc (-67.5f), beyond = onArc (67.5f);
    EXPECT_LT (brightness (image, inside.x, inside.y), 0.3f) << "arc runs from -135 to 0 degrees";
    EXPECT_GT (brightness (image, beyond.x, beyond.y), 0.6f) << "only the track beyond 0 degrees";
    EXPECT_LT (brightness (image, 136.0f, 183.0f), 0.3f) << "pointer straight up at 50 %";

    setAmount (0.0f);
    step();
    image = render();
    EXPECT_GT (brightness (image, 136.0f, 183.0f), 0.6f) << "pointer turned away at 0 %";
}

TEST_F (EditorFixture, ClampLightsRedExactlyFromElevenPointNineFiveDecibelsWithASource)
{
    auto& ui = openEditor();
    // The pill's right edge is fixed at x 892 and its width follows the text, so its left edge,
    // and the light with it, can only be found by measuring the caption in the same font.
    const auto pillWidth = ui.fonts.get (8.5f, true, 0.22f).getStringWidthFloat ("CLAMP") + 31.0f;
    // The light's 5-pixel box starts at (pill x + 10, 115.5): its centre is
    // on the 20-pixel pill's middle row, y = 118.
    const auto light = juce::Point<float> (892.0f - pillWidth + 12.5f, 118.0f);

    struct Case
    {
        bool source;
        int band;
        float toneDb, widthDb;
        bool lit;
    };
    // The limit of 11.95 is inclusive and applies to the size of the value, whatever its sign, in
    // tone or width alone. Band 27 is the last one that counts, and without a source even 12 dB
    // leaves the light off.
    const Case cases[] = {
        { true, 5, 11.95f, 0.0f, true },   { true, 5, 11.94f, 0.0f, false }, { true, 27, -11.95f, 0.0f, true },
        { true, 0, 0.0f, 12.0f, true },    { true, 0, 0.0f, -11.949f, false }, { false, 5, 12.0f, 12.0f, false },
        { true, 28, 12.0f, 12.0f, false }, // beyond the 28 bands in use
    };

    for (const auto& c : cases)
    {
        // Every slot is cleared, also those past the bands in use, so that no value from the case
        // before can light the lamp in this one.
        for (int i = 0; i < VellmoorAudioProcessor::maxBands; ++i)
        {
            processor->appliedToneDb[(size_t) i] = 0.0f;
            processor->appliedWidthDb[(size_t) i] = 0.0f;
        }
        processor->appliedToneDb[(size_t) c.band] = c.toneDb;
        processor->appliedWidthDb[(size_t) c.band] = c.widthDb;
        processor->sourceState = c.source ? SourceState::ready : SourceState::none;
        step();

        // The state and the drawn pixel are checked apart, so a right decision that is painted
        // wrongly, or not at all, fails as well.
        EXPECT_EQ (ui.getReadouts().isClampLit(), c.lit) << c.band << " " << c.toneDb << " " << c.widthDb;
        const auto pixel = render().getPixelAt ((int) light.x, (int) light.y);
        EXPECT_EQ (isClampRed (pixel), c.lit) << c.band << " " << c.toneDb << " " << c.widthDb;
    }
}

TEST_F (EditorFixture, ReadoutsShowDashesWithoutSourceAndScaleWithAmount)
{
    auto& ui = openEditor();
    // Requests restored without a correction: nothing shows until a result is ready.
    EngineTestSupport::editState (*processor, [] (juce::XmlElement& profile) {
        // The widths alternate between +3 and -3 so that a plain average would come to 0.0; the
        // 1.5 dB expected below shows that their size is what counts.
        for (int i = 0; i < VellmoorAudioProcessor::numBands; ++i)
        {
            profile.setAttribute ("t" + juce::String (i), 4.0);
            profile.setAttribute ("w" + juce::String (i), i % 2 == 0 ? 3.0 : -3.0);
        }
    });
    processor->outputGainDb = -1.0f;

    setAmount (50.0f);
    step();
    EXPECT_EQ (ui.readoutTexts(), (std::array<juce::String, 3> { emDash, emDash, emDash }));

    processor->sourceState = SourceState::ready;
    step();
    // At AMOUNT 50 the tone of 4 dB reads 2.0 and the width of 3 dB reads 1.5, while the output
    // gain is shown as it is, not scaled.
    EXPECT_EQ (ui.readoutTexts(), (std::array<juce::String, 3> { "2.0 dB", "1.5 dB", minus + "1.0 dB" }));

    setAmount (0.0f);
    step();
    EXPECT_EQ (ui.readoutTexts()[0], "0.0 dB");
    EXPECT_EQ (ui.readoutTexts()[1], "0.0 dB");
}

TEST (EditorReadouts, OutputRoundsHalfAwayFromZeroWithoutNegativeZero)
{
    // The string literals are split after the minus sign because a hex escape takes in every hex
    // digit that follows: unsplit, the last byte would run on into the 0 of "0.1". The value 1.25
    // is exact in binary, so it is a true half and tells rounding away from zero (1.3) from
    // rounding to even (1.2).
    const std::pair<float, const char*> cases[] = {
        { -0.04f, "0.0 dB" }, { 0.04f, "0.0 dB" }, { -0.05f, "\xe2\x88\x92" "0.1 dB" }, { 0.05f, "0.1 dB" },
        { -3.26f, "\xe2\x88\x92" "3.3 dB" }, { 1.25f, "1.3 dB" }, { 0.0f, "0.0 dB" }, { -12.0f, "\xe2\x88\x92" "12.0 dB" },
    };
    for (const auto& [db, text] : cases)
        EXPECT_EQ (VellmoorAudioProcessorEditor::outputText (db), juce::String::fromUTF8 (text)) << db;
}

TEST (EditorReadouts, TabularFiguresGiveOnesAndEightsTheSameWidth)
{
    const VellmoorAudioProcessorEditor::Fonts fonts;
    const auto font = fonts.get (16.0f, true, -0.01f);
    // If the font's own figures were equally wide, the equalities below would hold without any
    // tabular layout and prove nothing.
    ASSERT_NE (font.getStringWidthFloat ("11.1"), font.getStringWidthFloat ("88.8")) << "the font's own figures differ";

    const auto ones = VellmoorAudioProcessorEditor::tabularWidth ("11.1", font, -0.16f);
    EXPECT_FLOAT_EQ (ones, VellmoorAudioProcessorEditor::tabularWidth ("88.8", font, -0.16f));
    EXPECT_FLOAT_EQ (ones, VellmoorAudioProcessorEditor::tabularWidth ("40.7", font, -0.16f));

    // Tracking goes between characters only.
    const auto plain = VellmoorAudioProcessorEditor::tabularWidth ("88.8", font, 0.0f);
    // Four characters have three gaps, so tracking of -0.16 takes off 0.48 in all. A single
    // character has no gap, and so even tracking of 5 must leave its width alone.
    EXPECT_NEAR (plain - ones, 3.0f * 0.16f, 1.0e-4f);
    EXPECT_FLOAT_EQ (VellmoorAudioProcessorEditor::tabularWidth ("8", font, 5.0f),
                     VellmoorAudioProcessorEditor::tabularWidth ("1", font, 0.0f));
}

TEST_F (EditorFixture, StaticLayerIsBuiltAtTwiceTheSizeWithTheLogo)
{
    auto& ui = openEditor();
    ASSERT_TRUE (ui.logoImage.isValid()) << "logo_vellmoor.png is embedded";
    EXPECT_EQ (ui.staticLayer.getImage().getWidth(), 1880);
    EXPECT_EQ (ui.staticLayer.getImage().getHeight(), 1200);

    // Somewhere in the logo's box the header bar shows the white wordmark.
    float brightest = 0.0f;
    // Coordinates here are in the layer's doubled pixels: this box is x 50 to 206 and y 12 to 52
    // in the window. Every second pixel is enough, as only the brightest one matters.
    for (int y = 24; y < 104; y += 2)
        for (int x = 100; x < 412; x += 2)
            brightest = juce::jmax (brightest, ui.staticLayer.getImage().getPixelAt (x, y).getPerceivedBrightness());
    EXPECT_GT (brightest, 0.9f);
    EXPECT_LT (ui.staticLayer.getImage().getPixelAt (1000, 60).getPerceivedBrightness(), 0.2f) << "dark header bar";
}

TEST_F (EditorFixture, PendingStepDotSitsWhereTheSpinnerTurns)
{
    auto& ui = openEditor();
    processor->learnState = LearnState::listening;
    processor->listenSeconds = 2.0f;
    step();
    ASSERT_EQ (ui.getScreen(), VellmoorAudioProcessorEditor::Screen::paused);
    ASSERT_EQ (ui.stepMarks()[1], VellmoorAudioProcessorEditor::StepMark::pending);

    // Where row 1's marks go: the spinner turns about (left + 7, y + 7).
    const auto lines = VellmoorAudioProcessorEditor::linesFor (ui.getScreen());
    const auto listTop = VellmoorAudioProcessorEditor::layOut (lines)[2];
    const auto font = ui.fonts.get (13.0f, false, 0.0f);
    float widest = 0.0f;
    // The longest of the four rows sets the width of the whole centred list, so each has to be
    // measured to find where the marks stand, even though only row 1 is probed.
    for (const auto& text : { juce::String ("Listening to your track"),
                              juce::String ("Measuring tone and width in 28 bands"),
                              "Comparing with " + ui.comparingName(), juce::String ("Setting the correction") })
        widest = juce::jmax (widest, font.getStringWidthFloat (text));
    const auto left = Geo::screen.getCentreX() - (widest + 28.0f) * 0.5f;
    // Row 1 starts one row height of 24 below the list's top; 4 more lead to the mark's box and 7
    // to the middle of its 14 pixels.
    const juce::Point<float> spinnerCentre (left + 7.0f, listTop + 24.0f + 4.0f + 7.0f);

    // The dot's centre of brightness, over the 14 x 14 box of the mark.
    const auto image = render();
    // Sampled at left + 20, in the gap between the mark's box, which ends at left + 14, and the
    // text, which starts at left + 28.
    const auto background = image.getPixelAt ((int) left + 20, (int) spinnerCentre.y).getPerceivedBrightness();
    double sum = 0.0, sx = 0.0, sy = 0.0;
    for (int y = (int) spinnerCentre.y - 7; y <= (int) spinnerCentre.y + 7; ++y)
        for (int x = (int) spinnerCentre.x - 7; x <= (int) spinnerCentre.x + 7; ++x)
        {
            // Only what is brighter than the background has weight, so darker pixels cannot pull
            // the centre. The half added to x and y below places each weight at its pixel's
            // middle, not its corner.
            const auto w = juce::jmax (0.0f, image.getPixelAt (x, y).getPerceivedBrightness() - background);
            sum += w;
            sx += w * (x + 0.5);
            sy += w * (y + 0.5);
        }
    // Comes before the divisions by sum, which would have no meaning if nothing had been drawn.
    ASSERT_GT (sum, 0.5) << "a dot is drawn";
    EXPECT_NEAR (sx / sum, spinnerCentre.x, 0.5);
    EXPECT_NEAR (sy / sum, spinnerCentre.y, 0.5);
}

namespace
{
    // The horizontal centre of the ink in an area, to a fraction of a pixel:
    // the outermost columns count by how much of the ink colour they hold.
    float inkCentreX (const juce::Image& image, juce::Rectangle<int> area)
    {
        // The area's top left pixel stands for the background, so callers must choose an area
        // whose corner holds no ink.
        const auto background = image.getPixelAt (area.getX(), area.getY()).getPerceivedBrightness();
        float ink = background;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                // The ink is the brightness farthest from the background in either direction, so
                // light text on dark and dark text on light both work.
                const auto b = image.getPixelAt (x, y).getPerceivedBrightness();
                if (std::abs (b - background) > std::abs (ink - background))
                    ink = b;
            }
        // Both stay at -1 if no column holds ink, and the result is then -1, far from any real
        // centre.
        float left = -1.0f, right = -1.0f;
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            float cover = 0.0f;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                cover = juce::jmax (cover, (image.getPixelAt (x, y).getPerceivedBrightness() - background) / (ink - background));
            // Columns with less than 8 % ink are passed over, so faint traces do not widen the
            // text.
            if (cover < 0.08f)
                continue;
            // The first inked column fills from its right side and the last from its left. With
            // cover 0.25 in column 10 and 0.5 in column 20, the edges are 10.75 and 20.5 and the
            // centre is 15.625.
            if (left < 0.0f)
                left = (float) x + 1.0f - juce::jmin (cover, 1.0f);
            right = (float) x + juce::jmin (cover, 1.0f);
        }
        return (left + right) * 0.5f;
    }
}

// At scale 1 every edge pixel of the window is opaque, like the rest.
TEST_F (EditorFixture, TheWindowIsOpaqueToItsLastRowAndColumn)
{
    openEditor();
    step();
    const auto image = render();
    int translucent = 0;
    // The image starts out fully transparent, so an edge pixel that the painting misses or only
    // partly covers keeps an alpha below 255. Each comparison adds 0 or 1.
    for (int x = 0; x < 940; ++x)
        translucent += (image.getPixelAt (x, 0).getAlpha() < 255) + (image.getPixelAt (x, 599).getAlpha() < 255);
    for (int y = 0; y < 600; ++y)
        translucent += (image.getPixelAt (0, y).getAlpha() < 255) + (image.getPixelAt (939, y).getAlpha() < 255);
    EXPECT_EQ (translucent, 0);
}

// Centred texts are centred by what shows: no caption sits left of its
// centre by the spacing JUCE adds after the last letter, and the knob's
// value is centred under the knob also when a narrow "1" leads it.
TEST_F (EditorFixture, CentredCaptionsAndTheKnobValueSitOnTheirCentres)
{
    auto& ui = openEditor();
    struct Case
    {
        const char* what;
        float amount;
        juce::Rectangle<int> area;
        float centre;
    };
    // The caption's row is taken from the same layout the editor offers for its idle screen, so
    // the area follows the text if the layout moves.
    const auto captionTop = (int) VellmoorAudioProcessorEditor::layOut (VellmoorAudioProcessorEditor::linesFor (
                                VellmoorAudioProcessorEditor::Screen::idle))[3];
    // The areas need not be centred on the text: the first spans x 40 to 230, with its middle at
    // 135, while 136 is expected. They only have to hold the whole text and nothing else that
    // stands out.
    const Case cases[] = {
        { "AMOUNT", 0.0f, { 40, 104, 190, 15 }, 136.0f },
        { "0 - 100", 0.0f, { 40, 387, 190, 13 }, 136.0f },
        { "ORVANTIS", 0.0f, { 330, 572, 280, 14 }, 470.0f },
        { "the idle caption", 0.0f, { 300, captionTop - 1, 572, 13 }, Geo::screen.getCentreX() },
        { "value 100", 100.0f, { 40, 345, 190, 34 }, 136.0f },
        { "value 10", 10.0f, { 40, 345, 190, 34 }, 136.0f },
        { "value 71", 71.0f, { 40, 345, 190, 34 }, 136.0f },
        { "value 0", 0.0f, { 40, 345, 190, 34 }, 136.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setAmount (c.amount);
        step();
        // The caption's area was worked out for the idle screen and would miss the text on any
        // other.
        ASSERT_EQ (ui.getScreen(), VellmoorAudioProcessorEditor::Screen::idle);
        EXPECT_NEAR (inkCentreX (render(), c.area), c.centre, 0.5f);
    }
}
