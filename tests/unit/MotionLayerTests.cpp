// Frame motion: the liquid ripple, city windows and beacons, the haze
// texture and the motion clock's repaint rule.
#include "ArtworkTestSupport.h"

#include "artwork/KitArtwork.h"
#include "artwork/MotionLayer.h"

#include <gtest/gtest.h>

using ArtworkTest::filled;

// The clock is driven by hand with fixed steps, so the repaint rate is counted against motion time
// and not against a real timer.
TEST (MotionLayer, ClockStepsAtMostATenthAndRepaintsAtMost20TimesASecond)
{
    MotionLayer motion;
    int repaints = 0;
    for (int i = 0; i < 90; ++i) // 3 s at 30 Hz
        repaints += motion.advance (1.0 / 30.0) ? 1 : 0;
    EXPECT_NEAR (motion.getTime(), 3.0, 1e-9);
    // The extra one allows for a repaint on the very first step. At 30 Hz one step lasts 33 ms,
    // short of the 50 ms that 20 repaints a second need, so a repaint every second step gives 15 a
    // second, about 45 here, and the lower bound of 44 leaves one for rounding.
    EXPECT_LE (repaints, 3 * 20 + 1);
    EXPECT_GE (repaints, 3 * 15 - 1);

    repaints = 0;
    for (int i = 0; i < 300; ++i) // a fast timer: 3 s at 100 Hz
        repaints += motion.advance (0.01) ? 1 : 0;
    EXPECT_LE (repaints, 3 * 20 + 1);

    // The clock stands near 6 s here after both loops, and a step of 5 s may move it only to about
    // 6.1 s.
    const auto before = motion.getTime();
    motion.advance (5.0);
    EXPECT_NEAR (motion.getTime(), before + 0.1, 1e-9) << "a stalled timer does not jump the motion";

    // The last repaint was near 6 s, so a rule that only measured the time since then would see a
    // negative span and hold the picture still until the clock caught up.
    motion.setTime (0.0);
    EXPECT_TRUE (motion.advance (0.0)) << "a clock set back repaints at once";
}

TEST (MotionLayer, HazeMaskIsASoftBandThatTiles)
{
    // The mask is there without any advance or setTime call, and a const layer can hand it out.
    const MotionLayer motion;
    const auto& haze = motion.getHazeMask();
    ASSERT_EQ (haze.getWidth(), 1280);
    ASSERT_EQ (haze.getHeight(), 420);

    int topAndBottom = 0, middle = 0, seam = 0;
    for (int x = 0; x < 1280; ++x)
    {
        topAndBottom = juce::jmax (topAndBottom, (int) haze.getPixelAt (x, 0).getAlpha(),
                                   (int) haze.getPixelAt (x, 419).getAlpha());
        middle = juce::jmax (middle, (int) haze.getPixelAt (x, 210).getAlpha());
    }
    // Columns 0 and 1279 become neighbours when copies are laid side by side, so their alphas are
    // compared on every row. The alphas promote to int before the subtraction, so a negative
    // difference does not wrap.
    for (int y = 0; y < 420; ++y)
        seam = juce::jmax (seam, std::abs (haze.getPixelAt (0, y).getAlpha() - haze.getPixelAt (1279, y).getAlpha()));
    EXPECT_LE (topAndBottom, 1) << "the band fades out at its edges";
    EXPECT_GT (middle, 60);
    EXPECT_LE (seam, 8) << "columns wrap, so copies side by side meet without a seam";
    // The colour is read back unpremultiplied, so red is full even where the haze is only partly
    // opaque.
    EXPECT_EQ (haze.getPixelAt (640, 210).getRed(), 255) << "white";
}

TEST (MotionLayer, LiquidShiftIsClampedToAQuarterOfTheWidth)
{
    int clamped = 0, widest = 0;
    for (int row = 0; row < 64; ++row)
    {
        // A quarter of 1000 is 250, far beyond the ripple's reach, so this is the unclamped shift.
        // The same row at width 8 may move by 8 / 4 = 2 pixels at most.
        const auto wide = MotionLayer::liquidShift (row, 64, 1000, 1.0f, 1.3f);
        const auto narrow = MotionLayer::liquidShift (row, 64, 8, 1.0f, 1.3f);
        widest = juce::jmax (widest, std::abs (wide));
        EXPECT_LE (std::abs (narrow), 2) << row;
        if (std::abs (wide) > 2)
        {
            // Clamping must keep the direction: an unclamped shift of -5 becomes -2, not 2.
            EXPECT_EQ (narrow, wide > 0 ? 2 : -2) << row;
            ++clamped;
        }
    }
    // Without enough rows past the limit the exact check above would hardly have run.
    EXPECT_GT (clamped, 5);
    EXPECT_LE (widest, 7) << "at most 6.5 pixels at amount 1";
    EXPECT_LE (std::abs (MotionLayer::liquidShift (10, 64, 1000, 0.0f, 1.3f)), 2) << "2 pixels at amount 0";
}

TEST (MotionLayer, LiquidMovesEachRowAndRepeatsTheEdgePixel)
{
    // Both frames get the same picture, so the share each has in a cross-fade cannot alter the
    // expected colours.
    auto art = ArtworkTest::frames (2, 64, 48, "liquid");
    for (auto& frame : art.frames)
    {
        frame.clear (frame.getBounds(), juce::Colours::black);
        frame.clear ({ 0, 0, 1, 48 }, juce::Colours::red);     // left edge
        frame.clear ({ 30, 0, 1, 48 }, juce::Colours::white);  // a stripe
        frame.clear ({ 63, 0, 1, 48 }, juce::Colours::blue);   // right edge
    }
    KitArtwork artwork;
    artwork.adopt (art);
    MotionLayer motion;
    // The same time, 2 s, goes into liquidShift below; the two must agree for the expected shifts
    // to match the drawing.
    motion.setTime (2.0);

    juce::Image image (juce::Image::RGB, 64, 48, true);
    {
        juce::Graphics g (image);
        // JUCE draws images with the opacity of the current colour. If the drawing kept this 10 %
        // alpha, the white stripe would come out nearly black on the cleared image.
        g.setColour (juce::Colours::green.withAlpha (0.1f)); // what was drawn before leaves its colour
        motion.drawArtFrames (g, { 0.0f, 0.0f, 64.0f, 48.0f }, artwork, 0.0f);
    }
    bool sawLeft = false, sawRight = false;
    for (int y = 0; y < 48; ++y)
    {
        // With amount 0 the shift stays within about 2 pixels, well under the quarter width of 16,
        // so the clamp plays no part and the stripe stays clear of both edges.
        const auto shift = MotionLayer::liquidShift (y, 48, 64, 0.0f, 2.0f);
        EXPECT_EQ (image.getPixelAt (30 + shift, y), juce::Colour (0xFFFFFFFF)) << y;
        // A row moved right by 2 has its stripe at 32 and leaves pixels 0 and 1 uncovered; both
        // take the red of the first pixel.
        if (shift > 0)
        {
            sawRight = true;
            EXPECT_EQ (image.getPixelAt (0, y), juce::Colour (0xFFFF0000)) << "the first pixel repeats";
            EXPECT_EQ (image.getPixelAt (shift - 1, y), juce::Colour (0xFFFF0000));
        }
        if (shift < 0)
        {
            sawLeft = true;
            EXPECT_EQ (image.getPixelAt (63, y), juce::Colour (0xFF0000FF)) << "the last pixel repeats";
        }
    }
    // The edge checks run only for shifted rows, so both directions must have occurred for the
    // test to mean anything.
    EXPECT_TRUE (sawLeft && sawRight);
}

TEST (MotionLayer, WindowsSwitchInSomePeriodsWithATrapezoid)
{
    // Over many periods, about one in ten lit windows and one in seventeen
    // dark ones change state.
    int litSwitched = 0, darkSwitched = 0, litPeriods = 0, darkPeriods = 0;
    // Codes up to 126 are counted as lit and those from 127 as dark. Code 254 is left out because
    // it marks a beacon.
    for (int code = 1; code < 254; ++code)
    {
        const auto period = 3.1 + 0.37 * (code % 11);
        for (int k = 0; k < 200; ++k)
        {
            // For code 10 the period is 3.1 + 0.37 * 10 = 6.8 s, and k = 2 starts at (2 - 1.73) *
            // 6.8 = 1.836 s. Small k give negative times, so those are covered too.
            const auto start = (k - 0.173 * code) * period; // where D is a whole number
            const auto middle = (float) (start + 0.5 * period);
            const auto f = MotionLayer::windowSwitch (code, middle);
            // Halfway through a period the ramps are over, so the window is either left alone or
            // fully switched.
            EXPECT_TRUE (f == 0.0f || std::abs (f - 1.0f) < 1e-4f) << code;
            (code <= 126 ? litPeriods : darkPeriods)++;
            if (f > 0.0f)
            {
                (code <= 126 ? litSwitched : darkSwitched)++;
                // A twentieth of the period is 0.05 * 6 = 0.3 of the way up a ramp that lasts one
                // sixth.
                EXPECT_NEAR (MotionLayer::windowSwitch (code, (float) (start + period * 0.05)), 0.3f, 0.02f)
                    << "ramps over the first sixth";
            }
        }
    }
    EXPECT_NEAR ((double) litSwitched / litPeriods, 0.1, 0.02);
    EXPECT_NEAR ((double) darkSwitched / darkPeriods, 0.06, 0.015);
}

TEST (MotionLayer, WindowsChangeOnlyTheBitmapTheyWereMadeFor)
{
    auto frame = filled (16, 8, juce::Colour (0xFF808080));
    auto map = filled (16, 8, juce::Colours::black);
    int lineStride = 0, pixelStride = 0;
    Lights::rgbGeometry (16, lineStride, pixelStride);

    // Find a time at which a lit code (not a multiple of 9) is switched off, and a dark code switched on.
    const int litCode = 10, darkCode = 200;
    float offAt = -1.0f, onAt = -1.0f;
    // Each time is taken only when one window is fully switched and the other not at all, so each
    // picture below tests one change and one window that must stay as it is.
    for (float t = 0.0f; t < 400.0f && (offAt < 0.0f || onAt < 0.0f); t += 0.01f)
    {
        if (offAt < 0.0f && MotionLayer::windowSwitch (litCode, t) == 1.0f && MotionLayer::windowSwitch (darkCode, t) == 0.0f)
            offAt = t;
        if (onAt < 0.0f && MotionLayer::windowSwitch (darkCode, t) == 1.0f && MotionLayer::windowSwitch (litCode, t) == 0.0f)
            onAt = t;
    }
    ASSERT_GE (offAt, 0.0f);
    ASSERT_GE (onAt, 0.0f);

    // The map's grey value is the code itself: 10 / 255 is stored as the byte 10.
    map.setPixelAt (2, 1, juce::Colour::greyLevel ((float) litCode / 255.0f));
    map.setPixelAt (5, 6, juce::Colour::greyLevel ((float) darkCode / 255.0f));
    auto lights = Lights::build (map, frame, lineStride, pixelStride);
    lights.colour = juce::Colour (0xFFFFFF00);

    const auto apply = [&] (const Lights& l, float t, float weight) {
        auto bitmap = frame.createCopy();
        {
            // The bitmap access must end before the copy is returned, hence the inner scope.
            juce::Image::BitmapData data (bitmap, juce::Image::BitmapData::readWrite);
            MotionLayer::applyWindows (l, data, weight, t);
        }
        return bitmap;
    };

    const auto off = apply (lights, offAt, 1.0f);
    // 128 * 0.3 = 38.4, cut to 38. The dark window and the pixel beside the lit one keep their
    // grey.
    EXPECT_EQ (off.getPixelAt (2, 1), juce::Colour ((juce::uint8) 38, 38, 38)) << "a switched-off window falls to 30 %";
    EXPECT_EQ (off.getPixelAt (5, 6), juce::Colour (0xFF808080));
    EXPECT_EQ (off.getPixelAt (3, 1), juce::Colour (0xFF808080));

    const auto on = apply (lights, onAt, 1.0f);
    EXPECT_EQ (on.getPixelAt (2, 1), juce::Colour (0xFF808080));
    const auto lit = on.getPixelAt (5, 6);
    // The window goes 92 % of the way to the yellow set above: red 128 + 116.84 gives 244, blue
    // 128 - 117.76 gives 10.
    EXPECT_EQ (lit.getRed(), (int) (128 + 127 * 0.92f));
    EXPECT_EQ (lit.getBlue(), (int) (128 - 128 * 0.92f));

    const auto half = apply (lights, offAt, 0.5f);
    // Half the weight gives half the dimming: 1 - 0.7 * 0.5 = 0.65, and 128 * 0.65 = 83.2 is cut
    // to 83.
    EXPECT_EQ (half.getPixelAt (2, 1).getRed(), (int) (128 * 0.65f)) << "weighted by the frame's share";

    // Offsets made for another geometry, or outside the bitmap, write nothing.
    auto foreign = lights;
    foreign.lineStride += 4;
    EXPECT_EQ (apply (foreign, offAt, 1.0f).getPixelAt (2, 1), juce::Colour (0xFF808080));
    auto outside = lights;
    // The first offset is just past the eight lines and the second lies before the bitmap. The
    // third starts on the last byte, where a whole pixel no longer fits. All carry a code that is
    // switched off at this time, so an offset let through would write.
    outside.windowOffsets = { lineStride * 8, -3, lineStride * 8 - 1 };
    outside.windowCodes = { (juce::uint8) litCode, (juce::uint8) litCode, (juce::uint8) litCode };
    const auto untouched = apply (outside, offAt, 1.0f);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ (untouched.getPixelAt (x, y), juce::Colour (0xFF808080)) << x << "," << y;
}

TEST (MotionLayer, CityDrawsWindowsBeaconsAndHaze)
{
    auto art = ArtworkTest::frames (2, 628, 336, "city");
    for (auto& frame : art.frames)
        frame.clear (frame.getBounds(), juce::Colour (0xFF101020));
    int lineStride = 0, pixelStride = 0;
    Lights::rgbGeometry (628, lineStride, pixelStride);
    auto map = filled (628, 336, juce::Colours::black);
    map.setPixelAt (100, 300, juce::Colour::greyLevel (254.0f / 255.0f));
    // Lights are appended in frame order, one set for each frame.
    for (auto& frame : art.frames)
        art.lights.push_back (Lights::build (map, frame, lineStride, pixelStride));
    ASSERT_EQ (art.lights[0].beacons.size(), 1u);

    KitArtwork artwork;
    artwork.adopt (art);
    MotionLayer motion;

    const auto draw = [&] (double t) {
        motion.setTime (t);
        juce::Image image (juce::Image::RGB, 628, 336, true);
        juce::Graphics g (image);
        motion.drawArtFrames (g, { 0.0f, 0.0f, 628.0f, 336.0f }, artwork, 0.0f);
        return image;
    };

    // The beacon at x 100 flashes when fmod(1.3 + t, 1.8) is 0.15.
    const auto flash = draw (1.8 - 1.3 + 0.15);
    // 1.3 + 1.4 = 2.7 leaves 0.9 after 1.8, half a cycle from the start, when the beacon is not
    // flashing.
    const auto dark = draw (1.8 - 1.3 + 0.9);
    EXPECT_GT (flash.getPixelAt (100, 300).getRed(), 200);
    EXPECT_LT (dark.getPixelAt (100, 300).getRed(), 120);

    // The haze lifts the dark sky in its bands.
    float brightest = 0.0f;
    // The haze varies along the row, so the brightest sample is compared with the plain frame.
    for (int x = 0; x < 628; x += 7)
        brightest = juce::jmax (brightest, dark.getPixelAt (x, 200).getBrightness());
    EXPECT_GT (brightest, juce::Colour (0xFF101020).getBrightness() + 0.05f);
    EXPECT_EQ (dark.getPixelAt (600, 2), juce::Colour (0xFF101020)) << "above the haze the frame shows as it is";
}

#include "artwork/FastDraw.h"

TEST (FastDraw, HalvesWithABoxFilterAndBlitsOnlyWhenDrawnOneToOne)
{
    auto image = filled (4, 2, juce::Colours::black);
    image.setPixelAt (0, 0, juce::Colour ((juce::uint8) 200, 100, 0));
    image.setPixelAt (1, 1, juce::Colour ((juce::uint8) 101, 0, 40));
    image.setPixelAt (3, 0, juce::Colours::white);
    juce::Image half;
    FastDraw::halve (image, half);
    ASSERT_EQ (half.getWidth(), 2);
    ASSERT_EQ (half.getHeight(), 1);
    EXPECT_EQ (half.getPixelAt (0, 0), juce::Colour ((juce::uint8) 75, 25, 10)); // red (200 + 101 + 2) >> 2
    // One white pixel among three black ones gives (255 + 2) >> 2 = 64.
    EXPECT_EQ (half.getPixelAt (1, 0), juce::Colour ((juce::uint8) 64, 64, 64));
    const auto* reused = half.getPixelData();
    FastDraw::halve (image, half);
    EXPECT_EQ (half.getPixelData(), reused) << "made once per size";

    // A picture twice the area's size lands where JUCE would draw it.
    auto picture = filled (200, 100, juce::Colours::black);
    // The colour edge lands at x 70 in the target. The sample points keep away from it, two inside
    // the picture and two outside, so differences in edge filtering do not count.
    picture.clear ({ 100, 0, 100, 100 }, juce::Colours::orange);
    juce::Image fast (juce::Image::RGB, 140, 80, true), slow (juce::Image::RGB, 140, 80, true), scratch;
    {
        juce::Graphics g (fast);
        FastDraw::drawStretched (g, picture, { 20.0f, 10.0f, 100.0f, 50.0f }, scratch);
        juce::Graphics s (slow);
        s.drawImage (picture, { 20.0f, 10.0f, 100.0f, 50.0f }, juce::RectanglePlacement::stretchToFit);
    }
    // A valid scratch image shows that the halving path was taken and not the JUCE fallback.
    EXPECT_TRUE (scratch.isValid());
    for (const auto& p : { juce::Point<int> (30, 30), juce::Point<int> (110, 30), juce::Point<int> (10, 5), juce::Point<int> (125, 65) })
        EXPECT_TRUE (ArtworkTest::near (fast.getPixelAt (p.x, p.y), slow.getPixelAt (p.x, p.y), 2)) << p.toString();

    // Under a scaling transform the picture is left to JUCE.
    juce::Image scaled (juce::Image::RGB, 280, 160, true), other;
    {
        juce::Graphics g (scaled);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        FastDraw::drawStretched (g, picture, { 20.0f, 10.0f, 100.0f, 50.0f }, other);
    }
    // Doubled, the target covers 200 by 100 pixels, the picture's own size, so halving would throw
    // detail away. The untouched scratch image shows it was not done.
    EXPECT_FALSE (other.isValid());
    EXPECT_TRUE (ArtworkTest::near (scaled.getPixelAt (220, 60), juce::Colours::orange, 2));
}

TEST (MotionLayer, OnlyTheTwoMotionsWithADrawingOfTheirOwnLeaveTheCrossFade)
{
    // Names must match in full: "cityscape" and "liquid-" only begin like a known motion, and they
    // cross-fade just as an empty name does.
    const struct { const char* name; MotionKind kind; } table[] = {
        { "liquid", MotionKind::liquid }, { "city", MotionKind::city },   { "slow-drift", MotionKind::crossFade },
        { "", MotionKind::crossFade },    { "cityscape", MotionKind::crossFade }, { "liquid-", MotionKind::crossFade },
    };
    for (const auto& row : table)
        EXPECT_EQ (motionKindOf (row.name), row.kind) << row.name;
}
