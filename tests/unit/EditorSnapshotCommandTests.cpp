// `solivan snapshot` renders the real editor into a PNG for every screen.
#include "ToolRunner.h"
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    using ToolRunner::runTool;

    struct TempFolder
    {
        TempFolder() { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("solivan-snapshots-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    };
}

TEST (SnapshotCommand, WritesOnePictureOfEveryScreen)
{
    const TempFolder temp;
    // What a point of the sky, clear of every line, shows: the built-in
    // profile's sunburst, dimmed under a screen's overlay, bright and warm on
    // the ready screen, or the opaque missing-kit fill.
    enum class Sky { dimmed, sunburst, kitMissing };
    const std::pair<const char*, Sky> screens[] = {
        { "idle", Sky::dimmed },         { "waitingForPlay", Sky::dimmed }, { "listening", Sky::dimmed },
        { "paused", Sky::dimmed },       { "analysing", Sky::dimmed },      { "ready", Sky::sunburst },
        { "kitMissing", Sky::kitMissing }, { "dropHover", Sky::dimmed },    { "cannotRead", Sky::dimmed },
    };

    for (const auto& [name, sky] : screens)
    {
        const auto file = temp.folder.getChildFile (juce::String (name) + ".png");
        const auto run = runTool ({ "snapshot", file.getFullPathName(), "--screen", name, "--amount", "60" });
        ASSERT_EQ (run.exitCode, 0) << name << ": " << run.output;

        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_EQ (image.getWidth(), 940) << name;
        EXPECT_EQ (image.getHeight(), 600) << name;
        const auto pixel = image.getPixelAt (290, 160);
        switch (sky)
        {
            case Sky::dimmed:
                EXPECT_LT (pixel.getPerceivedBrightness(), 0.25f) << name;
                EXPECT_GT (pixel.getPerceivedBrightness(), 0.02f) << name << ": the art shows under the overlay";
                break;
            case Sky::sunburst:
                EXPECT_GT (pixel.getPerceivedBrightness(), 0.6f) << name;
                EXPECT_GT (pixel.getRed(), pixel.getBlue() + 40) << name << ": a warm sky";
                break;
            case Sky::kitMissing:
                EXPECT_NEAR (pixel.getRed(), 0x15, 2) << name;
                EXPECT_NEAR (pixel.getBlue(), 0x17, 2) << name;
                break;
        }
    }
}

TEST (SnapshotCommand, ScaleTwoAndBadArguments)
{
    const TempFolder temp;
    const auto file = temp.folder.getChildFile ("big.png");
    ASSERT_EQ (runTool ({ "snapshot", file.getFullPathName(), "--scale", "2" }).exitCode, 0);
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (file).getWidth(), 1880);

    EXPECT_EQ (runTool ({ "snapshot", file.getFullPathName(), "--screen", "sideways" }).exitCode, 2);
    EXPECT_EQ (runTool ({ "snapshot", file.getFullPathName(), "--amount" }).exitCode, 2);
    EXPECT_EQ (runTool ({ "snapshot" }).exitCode, 2);
}
