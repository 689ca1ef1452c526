// `solivan snapshot` renders the real editor into a PNG for every screen.
#include "ToolRunner.h"
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    using ToolRunner::runTool;

    // Each test hands the tool paths inside one of these folders, checks the exit code of each run
    // and reads the PNG back to probe its pixels, so the folder has to outlive both the runs and
    // the loading. The constructor creates the directory and the destructor deletes it with all it
    // holds, an installed kit root included. The random 64-bit suffix keeps tests that run side by
    // side out of each other's pictures.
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
    // The name goes unchanged to --screen and also names the PNG, so it has to be spelled as the
    // tool spells it; the second value picks the pixel checks below.
    const std::pair<const char*, Sky> screens[] = {
        { "idle", Sky::dimmed },         { "waitingForPlay", Sky::dimmed }, { "listening", Sky::dimmed },
        { "paused", Sky::dimmed },       { "analysing", Sky::dimmed },      { "ready", Sky::sunburst },
        { "kitMissing", Sky::kitMissing }, { "dropHover", Sky::dimmed },    { "cannotRead", Sky::dimmed },
    };

    for (const auto& [name, sky] : screens)
    {
        const auto file = temp.folder.getChildFile (juce::String (name) + ".png");
        const auto run = runTool ({ "snapshot", file.getFullPathName(), "--screen", name, "--amount", "60" });
        // A failed run ends the whole test, because the picture checks after it would have nothing
        // valid to look at.
        ASSERT_EQ (run.exitCode, 0) << name << ": " << run.output;

        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid()) << name;
        // No --scale is given, so this is the size at scale one; the test of scale two expects
        // twice the width.
        EXPECT_EQ (image.getWidth(), 940) << name;
        EXPECT_EQ (image.getHeight(), 600) << name;
        // The screen area starts at (272, 138), so this point lies 18 pixels in from its left edge
        // and 22 down from its top.
        const auto pixel = image.getPixelAt (290, 160);
        switch (sky)
        {
            // Two limits are needed: the upper one shows that the overlay darkens the art, the
            // lower one that the picture is not simply black.
            case Sky::dimmed:
                EXPECT_LT (pixel.getPerceivedBrightness(), 0.25f) << name;
                EXPECT_GT (pixel.getPerceivedBrightness(), 0.02f) << name << ": the art shows under the overlay";
                break;
            case Sky::sunburst:
                EXPECT_GT (pixel.getPerceivedBrightness(), 0.6f) << name;
                EXPECT_GT (pixel.getRed(), pixel.getBlue() + 40) << name << ": a warm sky";
                break;
            // 0x15 is 21 and 0x17 is 23; with two levels of tolerance a red of 19 to 23 passes.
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
    // Twice 940. An image that failed to load has width 0, so this also catches a missing or
    // broken file.
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (file).getWidth(), 1880);

    // Exit code 2 answers a command line that cannot be used: an unknown screen name, an option
    // without its value, or no output path.
    EXPECT_EQ (runTool ({ "snapshot", file.getFullPathName(), "--screen", "sideways" }).exitCode, 2);
    EXPECT_EQ (runTool ({ "snapshot", file.getFullPathName(), "--amount" }).exitCode, 2);
    EXPECT_EQ (runTool ({ "snapshot" }).exitCode, 2);
}

TEST (SnapshotCommand, ShowsAnInstalledProfilesArtAtAnyClock)
{
    const TempFolder temp;
    const auto root = temp.folder.getChildFile ("root");
    ASSERT_TRUE (root.createDirectory());
    // Installed once into a root of the test's own; the pictures below find the kit there by its
    // id.
    const auto install = runTool ({ "kit", "install", juce::String (SOLIVAN_DEMO_KIT), "--root", root.getFullPathName() });
    ASSERT_EQ (install.exitCode, 0) << install.output;

    // Takes one picture of the ready screen, so that two calls can differ in a single option. It
    // uses EXPECT because a failing ASSERT returns nothing, which a lambda returning an image
    // cannot do; a failed load comes back as an invalid image for the caller to test.
    const auto shoot = [&] (const juce::String& name, const juce::String& profile, const juce::String& amount,
                            const juce::String& time) {
        const auto file = temp.folder.getChildFile (name + ".png");
        const auto run = runTool ({ "snapshot", file.getFullPathName(), "--screen", "ready", "--amount", amount,
                                    "--root", root.getFullPathName(), "--kit", "com.orvantis.solivan.demo",
                                    "--profile", profile, "--time", time });
        EXPECT_EQ (run.exitCode, 0) << name << ": " << run.output;
        return juce::ImageFileFormat::loadFrom (file);
    };
    // Counts differing pixels on every second column and row, a quarter of the area. For the 628
    // by 336 screen that is 314 * 168 = 52752 samples, so the limit of 1000 asks for about 2
    // percent and 5000 for about 9.
    const auto differing = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area) {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); y += 2)
            for (int x = area.getX(); x < area.getRight(); x += 2)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    };
    const juce::Rectangle<int> screen (272, 138, 628, 336);

    // The city's windows, beacons and haze move with the clock; nothing
    // outside the screen does.
    const auto early = shoot ("city-early", "night-city", "100", "0.5");
    // Only the time differs from the early picture, so any difference between the two comes from
    // the clock.
    const auto late = shoot ("city-late", "night-city", "100", "3.7");
    ASSERT_TRUE (early.isValid() && late.isValid());
    EXPECT_GT (differing (early, late, screen), 1000);
    // This area ends at x = 260, left of the screen's edge at 272. Exactly zero is expected, so
    // drawing outside the screen has to be repeatable from run to run.
    EXPECT_EQ (differing (early, late, { 0, 64, 260, 440 }), 0);
    const auto sky = late.getPixelAt (400, 150);
    EXPECT_GT (sky.getBlue(), sky.getRed()) << "a night sky at AMOUNT 100";

    // A cover comes into focus as AMOUNT rises.
    const auto blurred = shoot ("cover-0", "warm-tape", "0", "0");
    // The clock stays at 0 in both pictures, which leaves AMOUNT as the only cause of a
    // difference.
    const auto sharp = shoot ("cover-100", "warm-tape", "100", "0");
    EXPECT_GT (differing (blurred, sharp, screen), 5000);
    // The middle of the screen: 272 + 314 and 138 + 168.
    EXPECT_NE (sharp.getPixelAt (586, 306), juce::Colour (0xFF111111)) << "the art, not the dark well";

    const auto file = temp.folder.getChildFile ("x.png").getFullPathName();
    // A kit named by its id needs a root to look it up in, so leaving out --root is a usage error,
    // exit code 2. With the root given but an unknown profile the command line is sound and the
    // lookup fails, which gives 1 and a message.
    EXPECT_EQ (runTool ({ "snapshot", file, "--kit", "com.orvantis.solivan.demo" }).exitCode, 2);
    const auto unknown = runTool ({ "snapshot", file, "--root", root.getFullPathName(), "--kit", "com.orvantis.solivan.demo",
                                    "--profile", "no-such-profile" });
    EXPECT_EQ (unknown.exitCode, 1);
    EXPECT_TRUE (unknown.output.contains ("no such installed profile")) << unknown.output;
}

TEST (SnapshotCommand, ShowsTheKitBrowserTheStoreAndThePresetMenu)
{
    const TempFolder temp;
    const juce::String kit (SOLIVAN_DEMO_KIT);
    const auto catalogue = juce::File (SOLIVAN_SOURCE_DIR).getChildFile ("tests/data/store-catalogue.json").getFullPathName();
    // The options are taken by value because the lambda extends them. Both inserts go to the
    // front, so the file goes in first and the command second: { "--menu" } becomes snapshot,
    // file, --menu.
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
    // Points in the browser are written as offsets from (262, 96), so this one is (562, 126) in
    // the picture.
    EXPECT_LT (kits.getPixelAt (262 + 300, 96 + 30).getBrightness(), 0.2f) << "the browser's dark panel";
    EXPECT_GT (kits.getPixelAt (262 + 175, 96 + 150).getBrightness(), 0.6f) << "the selected card's outline";

    // The failed store shows the white website button beside TRY AGAIN; the ready one the GET buttons.
    const auto failed = shot ("failed", { "--browser", "store", "--store-state", "failed" });
    ASSERT_TRUE (failed.isValid());
    // Both buttons are probed on the same row, y = 348: a filled button is pure white there, an
    // outlined one shows the dark panel through.
    EXPECT_EQ (failed.getPixelAt (262 + 400, 96 + 252), juce::Colours::white);
    EXPECT_LT (failed.getPixelAt (262 + 234, 96 + 252).getBrightness(), 0.3f) << "TRY AGAIN is an outline";
    // No --store-state is given: with a catalogue the store is drawn ready, and without one the
    // same command fails at the end of this test.
    const auto ready = shot ("ready", { "--browser", "store", "--catalogue", catalogue });
    ASSERT_TRUE (ready.isValid());
    EXPECT_EQ (ready.getPixelAt (262 + 200, 96 + 226), juce::Colours::white) << "the second card's GET button";

    // The menu hangs below the pill in the menu's own colour.
    const auto menu = shot ("menu", { "--menu", "--kit", kit });
    ASSERT_TRUE (menu.isValid());
    EXPECT_EQ (menu.getPixelAt (440, 100), juce::Colour (0xFF2A2A2E));

    const auto file = temp.folder.getChildFile ("x.png").getFullPathName();
    // Code 1 means that the words were understood but there is nothing to draw, as here or for a
    // store without a catalogue; code 2 means that a word itself is unknown.
    EXPECT_EQ (runTool ({ "snapshot", file, "--menu" }).exitCode, 1) << "the built-in kit has no presets";
    EXPECT_EQ (runTool ({ "snapshot", file, "--browser", "sideways" }).exitCode, 2);
    EXPECT_EQ (runTool ({ "snapshot", file, "--browser", "store", "--store-state", "broken" }).exitCode, 2);
    EXPECT_EQ (runTool ({ "snapshot", file, "--browser", "store" }).exitCode, 1) << "ready needs a catalogue";
}
