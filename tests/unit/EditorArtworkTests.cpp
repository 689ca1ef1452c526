// The editor's screen shows the profile's art: the sunburst for profiles
// without art, kit art once decoded, and motion only on the ready screen.
#include "ArtworkTestSupport.h"
#include "EditorFixture.h"
#include "EngineTestSupport.h"
#include "KitTestSupport.h"

namespace
{
    const juce::Point<int> screenCentre (586, 306);

    // Builds two frames under the key of the profile the processor has now, as kit id, slash,
    // profile id. The key marks the art as the current profile's, which is why the editor keeps it
    // through the next step.
    ArtSet framesForCurrentProfile (const VellmoorAudioProcessor& processor, const juce::String& motion,
                                    juce::Colour colour)
    {
        auto art = ArtworkTest::frames (2, 628, 336, motion);
        art.key = processor.getCurrentLabels().kitId + "/" + processor.getCurrentLabels().profileId;
        // One flat colour in each frame lets a single pixel identify the art, whichever frame is
        // on show.
        for (auto& frame : art.frames)
            frame.clear (frame.getBounds(), colour);
        return art;
    }
}

TEST_F (EditorFixture, ReadyScreenAnimatesTheSunburstOnly)
{
    auto& ui = openEditor();
    ASSERT_TRUE (ui.artwork.showsBuiltInArt());
    step (33.0);
    step (33.0);
    EXPECT_EQ (ui.sunburst.getDrift(), 0.0) << "the idle screen stands still";

    processor->sourceState = SourceState::ready;
    step (33.0);
    step (500.0);
    ASSERT_EQ (ui.getScreen(), VellmoorAudioProcessorEditor::Screen::ready);
    const auto amount01 = rawAmount() * 0.01;
    // Two ready steps count: 33 ms in full and 500 ms cut to 100 ms, together 0.133 s. At AMOUNT
    // 50, for example, the speed is 0.9 * 0.5 + 0.25 = 0.7 and the drift 0.0931. The idle steps
    // before add nothing, not even as time to catch up.
    EXPECT_NEAR (ui.sunburst.getDrift(), (0.9 * amount01 + 0.25) * (0.033 + 0.1), 1e-6)
        << "each step advances by its elapsed time, at most 0.1 s";
    EXPECT_EQ (ui.motion.getTime(), 0.0) << "no frame motion for the sunburst";

    // The sunburst fills the screen: a warm sky, not the dark well.
    setAmount (80.0f);
    step (33.0);
    const auto sky = render().getPixelAt (300, 160);
    EXPECT_GT (sky.getRed(), sky.getBlue() + 30);
}

TEST_F (EditorFixture, FrameMotionRunsOnTheReadyScreenOnly)
{
    auto& ui = openEditor();
    ui.artwork.adopt (framesForCurrentProfile (*processor, "city", juce::Colours::darkblue));
    step (33.0);
    EXPECT_EQ (ui.artwork.getFrameCount(), 2) << "the same profile keeps its art";
    EXPECT_EQ (ui.motion.getTime(), 0.0);

    processor->sourceState = SourceState::ready;
    step (33.0);
    step (33.0);
    step (400.0);
    // The 400 ms step counts as 0.1 s, so the clock stands at 0.166 s. Unlike the sunburst's
    // drift, the sum has no AMOUNT in it.
    EXPECT_NEAR (ui.motion.getTime(), 0.033 + 0.033 + 0.1, 1e-9);
    EXPECT_EQ (ui.sunburst.getDrift(), 0.0);

    // Plain frames with an unknown motion do not run the clock.
    ui.artwork.adopt (framesForCurrentProfile (*processor, "drift", juce::Colours::darkblue));
    // Read after the new art is adopted, so that only the step below could change it.
    const auto before = ui.motion.getTime();
    step (33.0);
    EXPECT_EQ (ui.motion.getTime(), before);
    EXPECT_TRUE (ArtworkTest::near (render().getPixelAt (screenCentre.x, screenCentre.y), juce::Colours::darkblue, 2));
}

TEST_F (EditorFixture, KitArtShowsOnceDecodedWithTheDarkWellMeanwhile)
{
    KitTest::TempFolder temp;
    // SharedResourcePointer gives each holder in the process the same object, so the root set and
    // the kits scanned here are there for the other holders too.
    juce::SharedResourcePointer<KitLibrary> library;
    library->setRoot (temp / "root");
    (temp / "root").createDirectory();
    auto kit = KitTest::Kit::make ("com.example.cover", "COVERS", "1.0.0", 1);
    // The picture is stored under the very path the profile names as its art, which makes it that
    // profile's cover.
    kit.files[kit.profile (0)["art"].toString()] = KitTest::jpegBytes (1256, 672, juce::Colour (0xFFD04020));
    kit.writeFolder (temp / "root", "com.example.cover");
    library->rescan();
    ASSERT_EQ (library->getKits().size(), 1u);

    auto& ui = openEditor();
    EngineTestSupport::editLabels (*processor, [&] (auto& labels) {
        labels.kitId = "com.example.cover";
        labels.profileId = library->getKits().front().profiles.front().id;
    });
    processor->sourceState = SourceState::ready;
    setAmount (100.0f);
    step (33.0);

    EXPECT_FALSE (ui.artwork.showsBuiltInArt());
    EXPECT_EQ (render().getPixelAt (screenCentre.x, screenCentre.y), juce::Colour (0xFF111111)) << "the dark well";

    ASSERT_TRUE (ui.artwork.waitUntilLoaded (10000));
    step (33.0);
    // JPEG is lossy, so the colour is compared with a margin, where the dark well above is matched
    // exactly.
    EXPECT_TRUE (ArtworkTest::near (render().getPixelAt (screenCentre.x, screenCentre.y), juce::Colour (0xFFD04020), 8))
        << "the sharp cover at AMOUNT 100";
}
