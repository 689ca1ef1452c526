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

TEST (SnapshotCommand, ShowsTheKitBrowserTheStoreAndThePresetMenu)
{
    const TempFolder temp;
    const juce::String kit (SOLIVAN_DEMO_KIT);
    const auto catalogue = juce::File (SOLIVAN_SOURCE_DIR).getChildFile ("tests/data/store-catalogue.json").getFullPathName();
    const auto shot = [&] (const juce::String& name, juce::StringArray options) {
        const auto file = temp.folder.getChildFile (name + ".png");
        options.insert (0, file.getFullPathName());
        options.insert (0, "snapshot");
        const auto run = runTool (options);
        EXPECT_EQ (run.exitCode, 0) << name << ": " << run.output;
        return juce::ImageFileFormat::loadFrom (file);
    };

    // The panel covers the screen; the demo kit's card is drawn selected (white 0.7 outline).
    const auto kits = shot ("kits", { "--browser", "kits", "--kit", kit });
    ASSERT_TRUE (kits.isValid());
    EXPECT_LT (kits.getPixelAt (262 + 300, 96 + 30).getBrightness(), 0.2f) << "the browser's dark panel";
    EXPECT_GT (kits.getPixelAt (262 + 175, 96 + 150).getBrightness(), 0.6f) << "the selected card's outline";

    // The failed store shows the white website button; the ready one the GET buttons.
    const auto failed = shot ("failed", { "--browser", "store", "--store-state", "failed" });
    ASSERT_TRUE (failed.isValid());
    EXPECT_EQ (failed.getPixelAt (262 + 250, 96 + 252), juce::Colours::white);
    const auto ready = shot ("ready", { "--browser", "store", "--catalogue", catalogue });
    ASSERT_TRUE (ready.isValid());
    EXPECT_EQ (ready.getPixelAt (262 + 200, 96 + 226), juce::Colours::white) << "the second card's GET button";

    // The menu hangs below the pill in the menu's own colour.
    const auto menu = shot ("menu", { "--menu", "--kit", kit });
    ASSERT_TRUE (menu.isValid());
    EXPECT_EQ (menu.getPixelAt (440, 100), juce::Colour (0xFF2A2A2E));

    const auto file = temp.folder.getChildFile ("x.png").getFullPathName();
    EXPECT_EQ (runTool ({ "snapshot", file, "--menu" }).exitCode, 1) << "the built-in kit has no presets";
    EXPECT_EQ (runTool ({ "snapshot", file, "--browser", "sideways" }).exitCode, 2);
    EXPECT_EQ (runTool ({ "snapshot", file, "--browser", "store", "--store-state", "broken" }).exitCode, 2);
    EXPECT_EQ (runTool ({ "snapshot", file, "--browser", "store" }).exitCode, 1) << "ready needs a catalogue";
}
