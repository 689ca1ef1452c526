// The correction report: each curve is drawn where its numbers put it.
#include "engine/CascadeResponse.h"
#include "engine/PluginProcessor.h"
#include "solivan/ReportRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr int bands = ReportRenderer::bands;

    // Flat source, target and result 6 dB apart; a boost at band 5 and a
    // cut to the limit at band 20 (CLAMP); in the width panel a wide
    // source, narrow target, a result between them and a side boost at band 8.
    ReportRenderer::Data fixture()
    {
        const auto layout = VellmoorAudioProcessor().getBandReport().layout;
        ReportRenderer::Data d;
        d.title = "70s SOUL";
        d.subtitle = "fixture";
        d.sampleRate = 48000.0;
        d.bandQ = layout.q;
        d.hasResult = true;
        for (int i = 0; i < bands; ++i)
        {
            d.bandHz[i] = layout.hz[(size_t) i];
            d.valid[i] = d.resultValid[i] = true;
            d.sourceDb[i] = 9.0f;
            d.targetDb[i] = -9.0f;
            d.resultDb[i] = -3.0f;
            d.sourceWidth[i] = 0.7f; // clear of the correction's zero on its own axis
            d.targetWidth[i] = 0.1f;
            d.resultWidth[i] = 0.25f;
        }
        d.toneDb[5] = 6.0f;
        d.toneDb[20] = -12.0f;
        d.toneClamped[20] = true;
        d.toneLimited[20] = true; // limited and reached: CLAMP alone
        d.toneLimited[12] = true; // limited, gain short of the limit
        d.widthDb[8] = 6.0f;
        return d;
    }

    bool near (juce::Colour a, juce::Colour b, int tolerance = 40)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                   + std::abs (a.getBlue() - b.getBlue())
               <= tolerance;
    }

    // True when a pixel within `reach` rows of (x, y) has the colour.
    bool drawnAt (const juce::Image& image, float x, float y, juce::Colour colour, int reach = 1)
    {
        for (int dy = -reach; dy <= reach; ++dy)
            if (near (image.getPixelAt ((int) std::round (x), (int) std::round (y) + dy), colour))
                return true;
        return false;
    }
}

TEST (CorrectionReport, AxesSpanTwentyHertzToTwentyKilohertzOnALogScale)
{
    const ReportRenderer report (fixture());
    const auto plot = report.tonePlot();
    EXPECT_NEAR (report.xForHz (20.0), plot.getX(), 0.01);
    EXPECT_NEAR (report.xForHz (20000.0), plot.getRight(), 0.01);
    // Each decade takes a third of the width.
    EXPECT_NEAR (report.xForHz (200.0) - report.xForHz (20.0), plot.getWidth() / 3.0f, 0.01);
    EXPECT_NEAR (report.xForHz (2000.0) - report.xForHz (200.0), plot.getWidth() / 3.0f, 0.01);
    // Higher levels are higher up, 6 dB always the same distance.
    EXPECT_LT (report.toneY (6.0), report.toneY (0.0));
    EXPECT_NEAR (report.toneY (0.0) - report.toneY (6.0), report.toneY (-6.0) - report.toneY (0.0), 0.01);
    EXPECT_GE (report.toneY (12.0), plot.getY());
    EXPECT_LE (report.toneY (-12.0), plot.getBottom());

    const auto image = report.render();
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 700);
}

TEST (CorrectionReport, EveryCurveLiesWhereItsValuesPutIt)
{
    const auto data = fixture();
    const ReportRenderer report (data);
    const auto image = report.render();

    // Band curves, at centres clear of the correction's boost and cut.
    for (const int band : { 2, 12, 15, 25 })
    {
        const auto x = report.xForHz (data.bandHz[band]);
        SCOPED_TRACE (band);
        EXPECT_TRUE (drawnAt (image, x, report.toneY (9.0), ReportRenderer::sourceColour));
        EXPECT_TRUE (drawnAt (image, x, report.toneY (-9.0), ReportRenderer::targetColour));
        EXPECT_TRUE (drawnAt (image, x, report.toneY (-3.0), ReportRenderer::resultColour));
        EXPECT_TRUE (drawnAt (image, x, report.widthY (20.0 * std::log10 (0.7)), ReportRenderer::sourceColour));
        EXPECT_TRUE (drawnAt (image, x, report.widthY (-20.0), ReportRenderer::targetColour));
        EXPECT_TRUE (drawnAt (image, x, report.widthY (-12.0), ReportRenderer::resultColour));
        // And nowhere near a level they do not have.
        EXPECT_FALSE (drawnAt (image, x, report.toneY (4.5), ReportRenderer::sourceColour, 3));
        EXPECT_FALSE (drawnAt (image, x, report.toneY (-4.5), ReportRenderer::targetColour, 3));
    }

    // The correction is the filters' continuous response, also between
    // centres: up at the boost, down at the cut, on the zero line far away.
    const CascadeResponse tone (data.bandHz, data.bandQ, data.sampleRate, data.toneDb);
    const CascadeResponse side (data.bandHz, data.bandQ, data.sampleRate, data.widthDb);
    const auto between = std::sqrt ((double) data.bandHz[5] * data.bandHz[6]);
    EXPECT_GT (tone.dbAt (data.bandHz[5]), 5.0);
    EXPECT_LT (tone.dbAt (data.bandHz[20]), -11.0);
    for (const double hz : { (double) data.bandHz[5], between, (double) data.bandHz[20], 40.0, 700.0, 15000.0 })
    {
        SCOPED_TRACE (hz);
        EXPECT_TRUE (drawnAt (image, report.xForHz (hz), report.toneCorrectionY (tone.dbAt (hz)), ReportRenderer::correctionColour));
    }
    for (const double hz : { (double) data.bandHz[8], 1000.0 })
        EXPECT_TRUE (drawnAt (image, report.xForHz (hz), report.widthCorrectionY (side.dbAt (hz)), ReportRenderer::correctionColour)) << hz;
    EXPECT_FALSE (drawnAt (image, report.xForHz (data.bandHz[5]), report.toneCorrectionY (0.0), ReportRenderer::correctionColour, 3));
}

// Levels far above the correction's +-12 dB stretch the levels' axis, not
// the correction's: the response keeps its own scale, with ticks on the
// panel's right edge, and is not drawn where the levels' axis would put it.
TEST (CorrectionReport, TheCorrectionHasAnAxisOfItsOwn)
{
    auto data = fixture();
    for (int i = 0; i < bands; ++i)
        data.sourceDb[i] = 40.0f;
    const ReportRenderer report (data);
    const auto image = report.render();
    const CascadeResponse tone (data.bandHz, data.bandQ, data.sampleRate, data.toneDb);

    for (const double hz : { (double) data.bandHz[5], (double) data.bandHz[20], 700.0 })
    {
        SCOPED_TRACE (hz);
        const auto db = tone.dbAt (hz);
        ASSERT_GT (std::abs (report.toneCorrectionY (db) - report.toneY (db)), 12.0f);
        EXPECT_TRUE (drawnAt (image, report.xForHz (hz), report.toneCorrectionY (db), ReportRenderer::correctionColour));
        EXPECT_FALSE (drawnAt (image, report.xForHz (hz), report.toneY (db), ReportRenderer::correctionColour, 2));
    }
    // +-12 dB sit inside the correction's axis, 24 dB apart over at most
    // three quarters of the panel, whatever the levels span.
    EXPECT_GT (report.toneCorrectionY (-12.0) - report.toneCorrectionY (12.0), 0.6f * report.tonePlot().getHeight());
    EXPECT_LT (report.toneY (-12.0) - report.toneY (12.0), 0.5f * report.tonePlot().getHeight());
    // The correction axis's ticks, in the correction's colour, on the right edge.
    const auto right = report.tonePlot().getRight() + 2.0f;
    for (const double db : { -12.0, 0.0, 12.0 })
        EXPECT_TRUE (drawnAt (image, right, report.toneCorrectionY (db), ReportRenderer::correctionColour)) << db;
    EXPECT_FALSE (drawnAt (image, right, report.toneCorrectionY (3.0), ReportRenderer::correctionColour, 2));
    const auto widthRight = report.widthPlot().getRight() + 2.0f;
    EXPECT_TRUE (drawnAt (image, widthRight, report.widthCorrectionY (0.0), ReportRenderer::correctionColour));
}

TEST (CorrectionReport, ClampedBandsAreMarkedAndOthersAreNot)
{
    const auto data = fixture();
    const ReportRenderer report (data);
    const auto image = report.render();
    const auto clampTint = [&] (int band) {
        const auto c = image.getPixelAt ((int) std::round (report.xForHz (data.bandHz[band])),
                                         (int) report.tonePlot().getY() + 30);
        return c.getRed() > c.getGreen() + 15 && c.getRed() > c.getBlue() + 15;
    };
    EXPECT_TRUE (clampTint (20));
    EXPECT_FALSE (clampTint (12));
    EXPECT_FALSE (clampTint (21));
}

// A request cut to the limit is marked with an open ring (no filled dot)
// where the gain stays below the limit; a clamped band keeps its filled dot.
TEST (CorrectionReport, LimitedRequestsAreMarkedApartFromClamps)
{
    const auto data = fixture();
    const ReportRenderer report (data);
    const auto image = report.render();
    const auto markY = report.tonePlot().getY() - 5.0f;
    const auto red = [&] (float x, float y) {
        const auto c = image.getPixelAt ((int) std::round (x), (int) std::round (y));
        return c.getRed() > c.getGreen() + 40 && c.getRed() > c.getBlue() + 40;
    };
    const auto x12 = report.xForHz (data.bandHz[12]), x20 = report.xForHz (data.bandHz[20]);
    EXPECT_TRUE (red (x12 - 3.0f, markY) || red (x12 + 3.0f, markY)); // the ring
    EXPECT_FALSE (red (x12, markY));                                   // open in the middle
    EXPECT_TRUE (red (x20, markY));                                    // the clamp's filled dot
    EXPECT_FALSE (red (report.xForHz (data.bandHz[5]), markY));
}

TEST (CorrectionReport, WithoutAResultTheResultCurveIsLeftOut)
{
    auto data = fixture();
    data.hasResult = false;
    const ReportRenderer report (data);
    const auto image = report.render();
    const auto x = report.xForHz (data.bandHz[12]);
    EXPECT_FALSE (drawnAt (image, x, report.toneY (-3.0), ReportRenderer::resultColour, 2));
    EXPECT_TRUE (drawnAt (image, x, report.toneY (9.0), ReportRenderer::sourceColour));
}
