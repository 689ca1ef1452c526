// Browser covers are made off the message thread at the size they are drawn.
#include "browser/CoverCache.h"
#include "KitTestSupport.h"

#include <gtest/gtest.h>

// Checks that covers are decoded in the background and handed over cropped to the asked size. The
// first test asks three times, gets nothing, waits until the cache is idle, then asks again with
// the same file, id and size to get the finished pictures. The second test calls the static fit
// alone, with no cache and no waiting.
TEST (CoverCache, CoversArriveLaterAtTheirDrawnSizeAndBadFilesStayPlaceholders)
{
    const KitTest::TempFolder temp;
    const auto art = temp / "cover.jpg";
    ASSERT_TRUE (art.replaceWithData (KitTest::jpegBytes (1256, 672, juce::Colours::orange).getData(),
                                      KitTest::jpegBytes (1256, 672, juce::Colours::orange).getSize()));
    const auto broken = temp / "broken.jpg";
    ASSERT_TRUE (broken.replaceWithText ("not a picture"));

    int ready = 0;
    CoverCache covers ([&] { ++ready; });
    const juce::Point<int> card (123, 92), strip (175, 56);

    EXPECT_FALSE (covers.get (art, "p1", card).isValid()) << "nothing is decoded on the asking thread";
    EXPECT_FALSE (covers.get (juce::File(), "generated", strip).isValid());
    EXPECT_FALSE (covers.get (broken, "p2", card).isValid());
    EXPECT_TRUE (covers.isBusy());
    // The unreadable file has to report too: with only the two good covers counted, ready would
    // stop at 2 and the wait would run out.
    ASSERT_TRUE (KitTest::waitFor ([&] { return ! covers.isBusy() && ready >= 3; }, 10000));

    const auto fromFile = covers.get (art, "p1", card);
    ASSERT_TRUE (fromFile.isValid());
    EXPECT_EQ (fromFile.getBounds(), juce::Rectangle<int> (0, 0, 123, 92));
    EXPECT_NEAR (fromFile.getPixelAt (60, 46).getRed(), juce::Colours::orange.getRed(), 3);
    EXPECT_NEAR (fromFile.getPixelAt (60, 46).getGreen(), juce::Colours::orange.getGreen(), 3);
    EXPECT_EQ (covers.get (juce::File(), "generated", strip).getBounds(), juce::Rectangle<int> (0, 0, 175, 56));
    EXPECT_FALSE (covers.get (broken, "p2", card).isValid());
    EXPECT_FALSE (covers.isBusy()) << "a file that cannot be decoded is not tried again on every paint";
}

TEST (CoverCache, FittingCoversTheSizeFromTheCentre)
{
    juce::Image wide (juce::Image::ARGB, 400, 100, true);
    {
        juce::Graphics g (wide);
        g.fillAll (juce::Colours::red);
        g.setColour (juce::Colours::blue);
        g.fillRect (150, 0, 100, 100); // the middle quarter
    }
    // Covering takes the larger ratio, 50 / 100 rather than 50 / 400, so the picture becomes 200 x
    // 50 and 75 pixels go from each side. Source columns 150 to 250 are left, which is the blue
    // part; squashing the whole width would show red at x 2.
    const auto fitted = CoverCache::fit (wide, { 50, 50 });
    EXPECT_EQ (fitted.getBounds(), juce::Rectangle<int> (0, 0, 50, 50));
    EXPECT_EQ (fitted.getPixelAt (25, 25), juce::Colours::blue) << "the excess on both sides is cut";
    EXPECT_EQ (fitted.getPixelAt (2, 25), juce::Colours::blue);
}
