// The sunburst: its clocks, the sun's travel, what each amount draws, the
// title block and the statics kept per pixel scale.
#include "artwork/SunburstArt.h"

#include <gtest/gtest.h>

namespace
{
    // Drawn at 628 by 336, the size at which one pixel is one unit of the picture, so the tests
    // below can probe pixels at unit coordinates.
    juce::Image render (float amount, const juce::String& title, const juce::String& subtitle)
    {
        return SunburstArt::renderStill (628, 336, amount, title, subtitle);
    }

    // Counts exact colour mismatches, so even a one-step change in a channel counts. The right and
    // bottom edges of the area are excluded.
    int countDifferences (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++n;
        return n;
    }

    // Red minus blue: the sun's orange face against its cream rings.
    int warmth (juce::Colour c)
    {
        // Greys give 0 whatever their brightness, so this separates hue from light. The result
        // runs from -255 to 255.
        return (int) c.getRed() - (int) c.getBlue();
    }
}

TEST (SunburstArt, AdvanceTakesAtMostATenthOfASecondPerStep)
{
    SunburstArt art;
    art.advance (0.5, 1.0f);
    // The half second counts as 0.1 s. At amount 1 that gives drift 1.15, rotation 4 degrees and
    // flow 14 per second.
    EXPECT_NEAR (art.getDrift(), 1.15 * 0.1, 1e-12);
    EXPECT_NEAR (art.getRotation(), 0.4, 1e-12);
    EXPECT_NEAR (art.getFlow(), 1.4, 1e-12);

    art.advance (0.05, 0.0f);
    // 0.05 s is under the limit and counts in full. At amount 0 drift still runs at 0.25 and flow
    // at 4 per second.
    EXPECT_NEAR (art.getDrift(), 0.115 + 0.0125, 1e-12);
    EXPECT_NEAR (art.getRotation(), 0.4, 1e-12) << "the rays stand still at amount 0";
    EXPECT_NEAR (art.getFlow(), 1.4 + 0.2, 1e-12);

    // Each step turns the rays 0.4 degrees: 0.4 + 400 = 400.4, which wraps to 40.4. The tolerance
    // is wider because a thousand additions gather rounding error.
    for (int i = 0; i < 1000; ++i)
        art.advance (0.1, 1.0f);
    EXPECT_NEAR (art.getRotation(), std::fmod (0.4 + 400.0, 360.0), 1e-6) << "kept in [0, 360)";
}

TEST (SunburstArt, TheSunRisesAndTheDuskLifts)
{
    // The sun climbs 112 units in all, and an amount above 1 lifts it no further.
    EXPECT_FLOAT_EQ (SunburstArt::sunCentreY (0.0f), 292.0f);
    EXPECT_FLOAT_EQ (SunburstArt::sunCentreY (1.0f), 180.0f);
    EXPECT_FLOAT_EQ (SunburstArt::sunCentreY (2.0f), 180.0f);
    EXPECT_FLOAT_EQ (SunburstArt::duskAlpha (0.0f), 0.45f);
    EXPECT_FLOAT_EQ (SunburstArt::duskAlpha (0.625f), 0.0f);
    EXPECT_FLOAT_EQ (SunburstArt::duskAlpha (1.0f), 0.0f);

    // The sun's face (orange) begins just inside its rim: 78 units above its
    // centre, at y 214 when still and at y 102 when fully risen.
    const auto still = render (0.0f, {}, {});
    const auto risen = render (1.0f, {}, {});
    // Probes sit 4 pixels inside and 3 outside the face's edge, on the centre column (628 / 2 =
    // 314). The margin is only 8 here, against 60 for the risen sun, because the still face has
    // little colour.
    EXPECT_GT (warmth (still.getPixelAt (314, 218)), warmth (still.getPixelAt (314, 211)) + 8);
    EXPECT_GT (still.getPixelAt (314, 211).getBrightness(), still.getPixelAt (314, 218).getBrightness() + 0.05f)
        << "the cream rim is brighter than the desaturated face";
    EXPECT_GT (warmth (risen.getPixelAt (314, 106)), warmth (risen.getPixelAt (314, 99)) + 60);
    EXPECT_LT (warmth (still.getPixelAt (314, 106)), warmth (risen.getPixelAt (314, 106)) - 60)
        << "no sun high up while the amount is 0";
}

TEST (SunburstArt, TheStillPictureIsDarkAndBare)
{
    // At amount 0 there are no rays, no horizon details and no title: the
    // texts change nothing, and the sky is darkened by the dusk.
    const auto bare = render (0.0f, {}, {});
    const auto titled = render (0.0f, "70s SOUL", "15 records");
    EXPECT_EQ (countDifferences (bare, titled, bare.getBounds()), 0);

    const auto bright = render (1.0f, {}, {});
    // A corner pixel shows the sky alone, away from the sun and the title.
    EXPECT_LT (bare.getPixelAt (20, 20).getBrightness(), bright.getPixelAt (20, 20).getBrightness() - 0.2f);
    EXPECT_LT (bare.getPixelAt (20, 20).getSaturation(), bright.getPixelAt (20, 20).getSaturation());
}

TEST (SunburstArt, TitleBlockFadesInAndNeedsATitle)
{
    // Centred on x 314: 190 + 248 / 2.
    const juce::Rectangle<int> block (190, 20, 248, 112);
    const auto none = render (1.0f, {}, {});

    EXPECT_GT (countDifferences (none, render (1.0f, "70s SOUL", "15 records"), block), 2000);
    // Compared over the whole picture, so that a stray rule or subtitle outside the block would be
    // caught too.
    EXPECT_EQ (countDifferences (none, render (1.0f, {}, "15 records"), none.getBounds()), 0)
        << "an empty title draws neither the subtitle nor the rules";

    // The block appears between amount 0.12 and 0.57.
    EXPECT_EQ (countDifferences (render (0.12f, {}, {}), render (0.12f, "70s SOUL", "x"), block), 0);
    // Amount 0.3 is 40% of the way from 0.12 to 0.57, so the text is still faint and fewer changed
    // pixels are asked for than at amount 1.
    EXPECT_GT (countDifferences (render (0.3f, {}, {}), render (0.3f, "70s SOUL", "x"), block), 500);
}

TEST (SunburstArt, ClosedWaveRunsBackAlongTheBottom)
{
    const SunburstArt art;
    std::vector<juce::Point<float>> points;
    bool closed = false;
    // Held in a variable because the path iterator refers to the path and does not copy it.
    const auto closedWave = art.wave (true, 250.0f, 9.0f, 0.008f, 0.5f);
    for (juce::Path::Iterator i (closedWave); i.next();)
    {
        // A close element carries no point of its own, so its coordinates must not be collected.
        if (i.elementType == juce::Path::Iterator::closePath)
            closed = true;
        else
            points.push_back ({ i.x1, i.y1 });
    }
    // 1 + 81 + 2 points, as (638 + 2) / 8 + 1 = 81. Asserted because the lines below index back
    // from the end.
    ASSERT_EQ (points.size(), 84u); // -10, then -2 .. 638 in steps of 8, then the two bottom corners
    EXPECT_FLOAT_EQ (points.front().x, -10.0f);
    EXPECT_EQ (points[points.size() - 3].x, 638.0f);
    // The corners lie 10 units outside the 628 by 336 picture, which keeps the closing edges out
    // of sight.
    EXPECT_EQ (points[points.size() - 2], juce::Point<float> (638.0f, 346.0f));
    EXPECT_EQ (points.back(), juce::Point<float> (-10.0f, 346.0f));
    EXPECT_TRUE (closed);

    int open = 0;
    const auto openWave = art.wave (false, 250.0f, 9.0f, 0.008f, 0.5f);
    for (juce::Path::Iterator i (openWave); i.next();)
        ++open;
    // The 84 points less the two corners; a close element would be counted here as well.
    EXPECT_EQ (open, 82);
}

TEST (SunburstArt, StaticsFollowThePhysicalPixelScale)
{
    SunburstArt art;
    juce::Image image (juce::Image::ARGB, 1256, 672, true);
    {
        // The bounds passed to paint stay at 628 by 336, so the factor 2 can only come from the
        // context's transform. The image is twice as large to match.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        art.paint (g, { 0.0f, 0.0f, 628.0f, 336.0f }, 0.5f, "T", "S");
    }
    EXPECT_FLOAT_EQ (art.getStaticsScale(), 2.0f);

    // Had the statics been rebuilt, the scale would read 2.005.
    art.ensureStatics (2.005f);
    EXPECT_FLOAT_EQ (art.getStaticsScale(), 2.0f) << "a change under 0.01 keeps the statics";
    art.ensureStatics (1.0f);
    EXPECT_FLOAT_EQ (art.getStaticsScale(), 1.0f);

    // Drawn at half size, the picture is the same one scaled down.
    const auto small = SunburstArt::renderStill (314, 168, 0.85f);
    // Pixel (157, 60) here is the spot at (314, 120) in the full-size picture.
    EXPECT_EQ (small.getWidth(), 314);
    EXPECT_GT (small.getPixelAt (157, 60).getBrightness(), 0.5f);
}

TEST (SunburstArt, SubtitleNamesKitAndRecordsOrRecordsAndBands)
{
    // The dot is two bytes of UTF-8, which a plain juce::String literal would not decode.
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    // Kit and profile names are compared without regard to case: "70s SOUL" and "70S soul" count
    // as equal, so the kit's name gives way to the bands. A count of 1 adds nothing after a kit's
    // name, and a count of 0 is dropped.
    const struct { const char* kit; const char* profile; int records; juce::String expected; } cases[] = {
        { "SOLIVAN Demo", "WARM TAPE", 12, "SOLIVAN Demo" + dot + "12 records" },
        { "SOLIVAN Demo", "WARM TAPE", 1, "SOLIVAN Demo" },
        { "70s SOUL", "70S soul", 15, "15 records" + dot + "28 bands" },
        { "70s SOUL", "70s SOUL", 0, "28 bands" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SunburstArt::subtitleFor (c.kit, c.profile, c.records), c.expected) << c.kit << " / " << c.profile;

    // A kit's labels give the same; a profile of My profiles counts its references.
    EXPECT_EQ (SunburstArt::subtitleFor (ProfileLabels { "com.x", "SOLIVAN Demo", "1", "w", "WARM TAPE", 12 }),
               "SOLIVAN Demo" + dot + "12 records");
    // The kit's name differs from the profile's here, yet it is not shown.
    EXPECT_EQ (SunburstArt::subtitleFor (ProfileLabels { "local.my-profiles", "My profiles", {}, "s", "Song", 3 }),
               "3 references" + dot + "28 bands");
    // A single reference is still named, in the singular, unlike the single record in the table
    // above.
    EXPECT_EQ (SunburstArt::subtitleFor (ProfileLabels { "local.my-profiles", "My profiles", {}, "s", "Song", 1 }),
               "1 reference" + dot + "28 bands");
}
