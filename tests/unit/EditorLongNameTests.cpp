// Long kit names on the screens are shortened where they stand, so the words
// around them stay whole.
#include "EditorFixture.h"
#include "EngineTestSupport.h"

namespace
{
    // The rightmost column of the title row with light ink in it.
    int rightmostInk (const juce::Image& image, int top, int bottom)
    {
        for (int x = (int) Geo::screen.getRight() - 1; x > (int) Geo::screen.getX(); --x)
            for (int y = top; y < bottom; ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                    return x;
        return -1;
    }
}

TEST_F (EditorFixture, AMissingKitsLongNameIsShortenedAndIsntInstalledStaysWhole)
{
    using Screen = VellmoorAudioProcessorEditor::Screen;
    const auto lines = VellmoorAudioProcessorEditor::linesFor (Screen::kitMissing);
    const auto tops = VellmoorAudioProcessorEditor::layOut (lines);
    int top = 0, bottom = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == VellmoorAudioProcessorEditor::Line::Kind::title)
        {
            top = (int) tops[i];
            bottom = (int) std::ceil (tops[i] + lines[i].height);
        }
    ASSERT_LT (top, bottom);

    auto& ui = openEditor();
    const auto titleOf = [&] (const juce::String& kitName) {
        EngineTestSupport::editLabels (*processor, [&] (auto& labels) { labels.kitName = kitName; });
        processor->profileMissing = true;
        step();
        EXPECT_EQ (ui.getScreen(), Screen::kitMissing);
        return render();
    };

    const auto shortTitle = titleOf ("NIGHT DRIVE");
    const auto longTitle = titleOf (juce::String::repeatedString ("THE LONGEST KIT NAME ", 6));
    const auto shortEnd = rightmostInk (shortTitle, top, bottom);
    const auto longEnd = rightmostInk (longTitle, top, bottom);
    ASSERT_GT (shortEnd, 0);
    ASSERT_GT (longEnd, shortEnd);
    EXPECT_LE (longEnd, (int) Geo::screen.getCentreX() + 260) << "within the title's box";

    // The last 100 pixels (the words " isn’t installed") look the same in
    // both, allowing for where the centred text fell within a pixel.
    double best = 1.0;
    for (int shift = -1; shift <= 1; ++shift)
    {
        double sum = 0.0;
        int n = 0;
        for (int dx = 0; dx < 100; ++dx)
            for (int y = top; y < bottom; ++y, ++n)
                sum += std::abs (shortTitle.getPixelAt (shortEnd - dx, y).getBrightness()
                                 - longTitle.getPixelAt (longEnd + shift - dx, y).getBrightness());
        best = juce::jmin (best, sum / n);
    }
    EXPECT_LT (best, 0.1);
}
