/*
 * Checks the blurred copies of a cover from the smallest step up: the file names, one box pass, a
 * whole blur, and the set of files written to disk. boxPass is first compared with a plain
 * reference mean and then serves as the building block for the byte-exact check of
 * BlurLevels::blurred, so a failure in the pass is the one to look into first. Level 0 is the art
 * itself, and levels 1 to 7 are JPEG files beside it. Random input comes from fixed seeds, so a
 * failing case repeats.
 */
#include "KitTestSupport.h"

#include "kits/BlurLevels.h"

#include <gtest/gtest.h>

namespace
{
    // The mean of 2r + 1 samples around each position, ends repeated: the
    // definition, written as plainly as possible.
    std::vector<float> referenceBox (const std::vector<float>& in, int w, int h, int r, bool horizontal)
    {
        std::vector<float> out (in.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                {
                    double sum = 0;
                    for (int k = -r; k <= r; ++k)
                    {
                        // In a row of 4 with r = 6, position 0 takes sample 0 seven times, samples
                        // 1 and 2 once each and sample 3 four times, which makes the 13 that the
                        // sum is divided by.
                        const auto sx = horizontal ? juce::jlimit (0, w - 1, x + k) : x;
                        const auto sy = horizontal ? y : juce::jlimit (0, h - 1, y + k);
                        sum += in[(size_t) ((sy * w + sx) * 3 + c)];
                    }
                    out[(size_t) ((y * w + x) * 3 + c)] = (float) (sum / (2 * r + 1));
                }
        return out;
    }

    juce::Image uniformImage (juce::Colour colour, int w = 1256, int h = 672)
    {
        juce::Image image (juce::Image::RGB, w, h, false);
        image.clear (image.getBounds(), colour);
        return image;
    }
}

TEST (KitBlur, LevelFilesLieBesideTheArt)
{
    const juce::File art ("/kits/k/art/cover.png");
    EXPECT_EQ (blurFileFor (art, 0), art);
    EXPECT_EQ (blurFileFor (art, 3), juce::File ("/kits/k/art/cover_blur3.jpg"));
    EXPECT_EQ (blurFileFor (juce::File ("/k/cover.jpg"), 7), juce::File ("/k/cover_blur7.jpg"));
}

TEST (KitBlur, BoxPassIsTheMeanWithRepeatedEdges)
{
    juce::Random random (42);
    // The last three rows have windows wider than the image: 13 samples over 4 x 3, 5 over 1 x 1,
    // and 9 taken down a height of 2. There both ends repeat within one window.
    const struct { int w, h, r; } sizes[] = { { 9, 5, 1 }, { 7, 11, 3 }, { 4, 3, 6 }, { 1, 1, 2 }, { 16, 2, 4 } };

    for (const auto& s : sizes)
    {
        std::vector<float> in ((size_t) (s.w * s.h * 3));
        for (auto& v : in)
            v = random.nextFloat();

        for (const bool horizontal : { true, false })
        {
            std::vector<float> out (in.size());
            boxPass (in.data(), out.data(), s.w, s.h, s.r, horizontal);
            const auto expected = referenceBox (in, s.w, s.h, s.r, horizontal);
            for (size_t i = 0; i < in.size(); ++i)
                ASSERT_NEAR (out[i], expected[i], 1e-5f) << s.w << "x" << s.h << " r" << s.r << " at " << i;
        }
    }

    std::vector<float> in { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f };
    std::vector<float> out (in.size());
    // Radius 0 is a window of one sample, which must copy the input without rounding, hence the
    // exact comparison.
    boxPass (in.data(), out.data(), 2, 1, 0, true);
    EXPECT_EQ (out, in);
}

TEST (KitBlur, UniformColourStaysUniformAtEveryStrengthAndEdge)
{
    const auto colour = juce::Colour (0xff3c82c8);
    const auto image = uniformImage (colour, 300, 120);
    // At 44 the radii are 43, 43 and 44, so a pixel draws on samples up to 130 rows away, more
    // than the 120 there are. Edges that counted as black would darken the whole picture.
    for (const float s : { 4.0f, 14.0f, 44.0f })
    {
        const auto blurred = BlurLevels (image).blurred (s);
        ASSERT_EQ (blurred.getWidth(), 300);
        ASSERT_EQ (blurred.getHeight(), 120);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 300; ++x)
                ASSERT_EQ (blurred.getPixelAt (x, y), colour) << "s " << s << " at " << x << "," << y;
    }
}

TEST (KitBlur, BlurSpreadsAnEdgeSymmetrically)
{
    auto image = uniformImage (juce::Colours::black, 200, 20);
    image.clear ({ 100, 0, 100, 20 }, juce::Colours::white);
    // Strength 8 runs radii 7, 7 and 8, a reach of 22 pixels, so column 5 sees only black and
    // column 195 only white.
    const auto blurred = BlurLevels (image).blurred (8.0f);

    // Far from the edge nothing changes; at the edge the two sides mirror each other.
    EXPECT_EQ (blurred.getPixelAt (5, 10).getRed(), 0);
    EXPECT_EQ (blurred.getPixelAt (195, 10).getRed(), 255);
    for (int d = 0; d < 30; ++d)
        EXPECT_NEAR (blurred.getPixelAt (99 - d, 10).getRed() + blurred.getPixelAt (100 + d, 10).getRed(), 255, 1) << d;
    // An unblurred edge would pass the mirror check too, as 0 + 255; this shows that white has
    // spread across.
    EXPECT_GT (blurred.getPixelAt (95, 10).getRed(), 40);
}

TEST (KitBlur, WritesSevenLevelsOfTheArtsSize)
{
    KitTest::TempFolder temp;
    const auto art = temp / "cover.jpg";
    art.replaceWithData (KitTest::jpegBytes (1256, 672, juce::Colour (0xff204060)).getData(),
                         KitTest::jpegBytes (1256, 672, juce::Colour (0xff204060)).getSize());

    // A stale, larger level file must be replaced, not appended to.
    const auto stale = blurFileFor (art, 3);
    // Four megabytes is far more than a flat 1256 x 672 JPEG takes, so the size check below would
    // reveal a leftover tail.
    const juce::MemoryBlock garbage (4 << 20, true);
    stale.replaceWithData (garbage.getData(), garbage.getSize());

    ASSERT_TRUE (BlurLevels::write (art));
    for (int level = 1; level <= 7; ++level)
    {
        const auto file = blurFileFor (art, level);
        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid()) << level;
        EXPECT_EQ (image.getWidth(), 1256);
        EXPECT_EQ (image.getHeight(), 672);
        EXPECT_LT (file.getSize(), (juce::int64) garbage.getSize());
        const auto centre = image.getPixelAt (600, 300);
        EXPECT_NEAR (centre.getRed(), 0x20, 3);
        EXPECT_NEAR (centre.getBlue(), 0x60, 3);
    }
    // Nothing but the art and its seven levels: no temporary files remain.
    EXPECT_EQ (KitTest::treeOf (temp.get()).size(), 8);
}

TEST (KitBlur, ArtThatIsNotAnImageWritesNothing)
{
    KitTest::TempFolder temp;
    const auto art = temp / "cover.jpg";
    art.replaceWithText ("not a picture");
    EXPECT_FALSE (BlurLevels::write (art));
    EXPECT_FALSE (BlurLevels::write (temp / "missing.jpg"));
    EXPECT_EQ (KitTest::treeOf (temp.get()), juce::StringArray ("cover.jpg"));
}

TEST (KitBlur, ALevelThatCannotBeWrittenFails)
{
    KitTest::TempFolder temp;
    const auto art = temp / "cover.jpg";
    const auto jpeg = KitTest::jpegBytes (64, 32, juce::Colours::red);
    art.replaceWithData (jpeg.getData(), jpeg.getSize());
    // A folder in the way of level 2 cannot be replaced by a file.
    blurFileFor (art, 2).getChildFile ("x").create();

    // A failed write is not undone: level 1 stays on disk although the result is false. allPresent
    // is the way to tell a partial set from a whole one.
    EXPECT_FALSE (BlurLevels::write (art));
    EXPECT_TRUE (blurFileFor (art, 1).existsAsFile());
    EXPECT_TRUE (blurFileFor (art, 2).isDirectory());
}

TEST (KitBlur, BlurIsThreeStagesOfBoxPassesOnTheUnblurredArt)
{
    // blur() streams its stages row by row; the result must be exactly that
    // of running the documented passes over whole buffers.
    juce::Random random (7);
    // The last two rows have radii as large as the image or larger, such as 43 for a height of 12,
    // so the row-by-row stream has to supply repeated rows on both sides of the real ones.
    const struct { int w, h; float s; } cases[] = { { 64, 40, 4.0f }, { 50, 33, 14.0f }, { 30, 12, 44.0f }, { 7, 1, 8.0f } };
    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::RGB, c.w, c.h, false);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                      (juce::uint8) random.nextInt (256)));

        std::vector<float> a ((size_t) (c.w * c.h * 3)), b (a.size());
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
            {
                const auto colour = image.getPixelAt (x, y);
                auto* p = a.data() + (y * c.w + x) * 3;
                p[0] = colour.getRed() / 255.0f;
                p[1] = colour.getGreen() / 255.0f;
                p[2] = colour.getBlue() / 255.0f;
            }

        const auto r = (int) c.s;
        // Strength 4 gives radii 3, 3 and 4. Each stage goes across into b and down back into a,
        // so a holds the finished stage and feeds the next one.
        for (const int radius : { r - 1, r - 1, r })
        {
            boxPass (a.data(), b.data(), c.w, c.h, radius, true);
            boxPass (b.data(), a.data(), c.w, c.h, radius, false);
        }

        const auto blurred = BlurLevels (image).blurred (c.s);
        // Clamps, then rounds half up: 0.5 becomes 127.5 + 0.5, cut to 128. The comparison below
        // is exact, so blurred has to round to the same byte.
        const auto toByte = [] (float v) { return (int) (juce::jlimit (0.0f, 1.0f, v) * 255.0f + 0.5f); };
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
            {
                const auto* p = a.data() + (y * c.w + x) * 3;
                const auto colour = blurred.getPixelAt (x, y);
                ASSERT_EQ (colour.getRed(), toByte (p[0])) << c.w << "x" << c.h << " at " << x << "," << y;
                ASSERT_EQ (colour.getGreen(), toByte (p[1]));
                ASSERT_EQ (colour.getBlue(), toByte (p[2]));
            }
    }
}

TEST (KitBlur, LevelsHaveTheirStrengthsAndAreAllPresentOnlyOnceWritten)
{
    const float strengths[] = { 4.0f, 8.0f, 14.0f, 20.0f, 28.0f, 36.0f, 44.0f };
    ASSERT_EQ (BlurLevels::count, 7);
    for (int level = 1; level <= BlurLevels::count; ++level)
        EXPECT_EQ (BlurLevels::strengthOf (level), strengths[level - 1]) << level;

    KitTest::TempFolder temp;
    const auto art = temp / "cover.jpg";
    const auto jpeg = KitTest::jpegBytes (40, 20, juce::Colours::green);
    art.replaceWithData (jpeg.getData(), jpeg.getSize());
    EXPECT_FALSE (BlurLevels::allPresent (art));
    ASSERT_TRUE (BlurLevels::write (art));
    EXPECT_TRUE (BlurLevels::allPresent (art));
    ASSERT_TRUE (blurFileFor (art, 7).deleteFile());
    EXPECT_FALSE (BlurLevels::allPresent (art)) << "the last level counts too";

    // An art that is no image blurs to no image.
    EXPECT_FALSE (BlurLevels (juce::Image()).blurred (8.0f).isValid());
}
