// In the loaded SOLIVAN.vst3 (the browser is the same in every format), a user opens the kit browser with the mouse and
// chooses a profile of the demo kit: the instance saves that profile and its
// audio follows the new targets. The clicks are real pointer events on the
// virtual display (XTest), so they travel through the host's window into the
// plug-in's own, as in a host.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include "HostFormats.h"
#include "HostPointer.h"
#include "HostState.h"

#include <cstdlib>

namespace
{
    using namespace HostState;

    // A home of the test's own, with the demo kit installed in its kit root.
    struct DemoKitHome
    {
        DemoKitHome()
        {
            home.createDirectory();
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
            const auto root = home.getChildFile (".config/Orvantis/SOLIVAN/Kits");
            juce::ChildProcess tool;
            installed = tool.start (juce::StringArray { SOLIVAN_TOOL_PATH, "kit", "install", SOLIVAN_DEMO_KIT, "--root",
                                                        root.getFullPathName() })
                        && tool.waitForProcessToFinish (60000) && tool.getExitCode() == 0
                        && root.getChildFile ("com.orvantis.solivan.demo").isDirectory();
        }

        ~DemoKitHome() { home.deleteRecursively(); }

        juce::File home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("solivan-host-browser-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        bool installed = false;
    };
}

TEST (HostBrowser, ChoosingADemoKitProfileChangesTheProfileAndTheAudio)
{
    const DemoKitHome kits;
    ASSERT_TRUE (kits.installed) << "the demo kit did not install";
    Pointer pointer;
    ASSERT_TRUE (pointer.ready()) << "no X display with the XTest extension";

    constexpr double rate = 44100.0;
    constexpr int block = 512;
    auto plugin = HostFormats::load (HostFormats::Kind::vst3, rate, block);
    ASSERT_NE (plugin, nullptr);
    restoreHostState (*plugin, projectWithCorrection (HostFormats::Kind::vst3, *plugin));
    plugin->prepareToPlay (rate, block);
    const auto input = noise (block * 120);
    const auto before = render (*plugin, input, block);

    {
        auto editor = openWindowAtTopLeft (*plugin);
        ASSERT_NE (editor, nullptr);
        const auto origin = editor->getScreenPosition();

        pointer.click (origin + juce::Point<int> (755, 32));         // the Kits button
        pointer.click (origin + juce::Point<int> (262 + 245, 96 + 100)); // the demo kit's card (second column)
        pointer.click (origin + juce::Point<int> (262 + 324, 96 + 340)); // its second profile
        Pointer::settle (600);

        auto document = HostFormats::pluginStateIn (HostFormats::Kind::vst3, saveHostState (*plugin));
        ASSERT_NE (document, nullptr);
        auto* profile = document->getChildByName ("PROFILE");
        ASSERT_NE (profile, nullptr);
        EXPECT_EQ (profile->getStringAttribute ("kitId"), "com.orvantis.solivan.demo");
        EXPECT_EQ (profile->getStringAttribute ("profileId"), "bright-pop");
        EXPECT_EQ (profile->getStringAttribute ("profileName"), "BRIGHT POP");
        EXPECT_TRUE (profile->getBoolAttribute ("valid")) << "the correction is kept, solved for the new targets";
        editor.reset();
        Pointer::settle (100);
    }

    render (*plugin, input, block); // the new gains and the amount settle
    const auto after = render (*plugin, input, block);
    EXPECT_GT (maxDifference (before, after), 0.01f) << "the audio follows the chosen profile";
    plugin->releaseResources();
}
