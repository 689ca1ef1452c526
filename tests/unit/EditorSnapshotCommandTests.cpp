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
    // A point of the screen area clear of every line: the overlay over the
    // dark well, the opaque missing-kit fill, or the bare well when ready.
    const std::pair<const char*, juce::uint32> screens[] = {
        { "idle", 0xFF090909 },       { "waitingForPlay", 0xFF090909 }, { "listening", 0xFF090909 },
        { "paused", 0xFF090909 },     { "analysing", 0xFF090909 },      { "ready", 0xFF111111 },
        { "kitMissing", 0xFF151517 }, { "dropHover", 0xFF090909 },      { "cannotRead", 0xFF090909 },
    };

    for (const auto& [name, well] : screens)
    {
        const auto file = temp.folder.getChildFile (juce::String (name) + ".png");
        const auto run = runTool ({ "snapshot", file.getFullPathName(), "--screen", name, "--amount", "60" });
        ASSERT_EQ (run.exitCode, 0) << name << ": " << run.output;

        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_EQ (image.getWidth(), 940) << name;
        EXPECT_EQ (image.getHeight(), 600) << name;
        const auto pixel = image.getPixelAt (300, 455);
        EXPECT_NEAR (pixel.getRed(), juce::Colour (well).getRed(), 2) << name;
        EXPECT_NEAR (pixel.getBlue(), juce::Colour (well).getBlue(), 2) << name;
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
