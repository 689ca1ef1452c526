// The screen overlay on its own: it draws what it is handed (the ready
// screen's toast and its fade, the step marks) and nothing else.
#include "editor/ScreenOverlay.h"
#include "editor/EditorStyle.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    using Mark = AnalysisHold::StepMark;

    juce::Image drawn (const ScreenOverlay& overlay, const ScreenOverlay::Shown& shown)
    {
        juce::Image image (juce::Image::ARGB, 940, 600, true);
        juce::Graphics g (image);
        overlay.draw (g, shown);
        return image;
    }

    template <typename Counts>
    int countPixels (const juce::Image& image, juce::Rectangle<int> area, Counts counts)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += counts (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }

    int inkedPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        return countPixels (image, area, [] (juce::Colour c) { return c.getAlpha() > 0; });
    }

    struct ScreenOverlayDrawing : ::testing::Test
    {
        ScreenOverlayDrawing() { shown.nowMs = 10000.0; }

        const EditorFonts fonts;
        const ScreenOverlay overlay { fonts };
        ScreenOverlay::Shown shown;
    };
}

TEST_F (ScreenOverlayDrawing, TheReadyScreenShowsOnlyTheToastWhichFadesOverItsLast400Milliseconds)
{
    shown.screen = EditorScreen::ready;

    const auto screen = Geo::screen.getSmallestIntegerContainer();

    shown.toastEnd = shown.nowMs; // ended
    EXPECT_EQ (inkedPixels (drawn (overlay, shown), screen), 0) << "nothing over the art";

    // 0.72 of full alpha while more than 400 ms are left, then linearly less.
    const struct { double left; int alpha; } table[] = { { 2000.0, 184 }, { 400.0, 184 }, { 200.0, 92 } };
    for (const auto& row : table)
    {
        shown.toastEnd = shown.nowMs + row.left;
        const auto image = drawn (overlay, shown);

        // The inked pixels: one pill 34 high, 56 above the screen's bottom, centred.
        juce::Rectangle<int> inked;
        for (int y = screen.getY(); y < screen.getBottom(); ++y)
            for (int x = screen.getX(); x < screen.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    inked = inked.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : inked.getUnion ({ x, y, 1, 1 });
        EXPECT_NEAR (inked.getY(), (int) Geo::screen.getBottom() - 56, 1) << row.left;
        EXPECT_NEAR (inked.getHeight(), 34, 1) << row.left;
        EXPECT_NEAR (inked.getCentreX(), screen.getCentreX(), 1) << row.left;
        EXPECT_GT (inked.getWidth(), 100) << row.left;

        // Inside the pill, before its text starts.
        EXPECT_NEAR (image.getPixelAt (inked.getX() + 10, inked.getCentreY()).getAlpha(), row.alpha, 2) << row.left << " ms left";
    }
}

TEST_F (ScreenOverlayDrawing, TheStepListShowsTheMarksItIsHanded)
{
    shown.screen = EditorScreen::analysing;
    shown.comparingName = "Soul";

    const auto lines = ScreenLayout::linesFor (shown.screen);
    const auto tops = ScreenLayout::layOut (lines);
    ASSERT_EQ (lines[1].kind, ScreenLine::Kind::stepList);

    // Row 3's mark column: a tick, a spinner and a pending dot ink it differently.
    const auto markArea = [&] {
        const auto y = (int) (tops[1] + 24.0f * 3.0f);
        return juce::Rectangle<int> ((int) Geo::screen.getX(), y, (int) Geo::screen.getWidth() / 2 - 60, 22);
    }();
    std::map<Mark, int> ink;
    for (const auto mark : { Mark::tick, Mark::spinner, Mark::pending })
    {
        shown.marks = { Mark::tick, Mark::tick, Mark::tick, mark };
        // The dimming covers the whole screen: count only bright pixels.
        ink[mark] = countPixels (drawn (overlay, shown), markArea, [] (juce::Colour c) { return c.getBrightness() > 0.5f; });
    }
    EXPECT_GT (ink[Mark::tick], ink[Mark::pending]);
    EXPECT_GT (ink[Mark::spinner], ink[Mark::pending]);
    EXPECT_NE (ink[Mark::tick], ink[Mark::spinner]);
}
