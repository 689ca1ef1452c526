#include "HostFormats.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // The plug-in keeps its kits under the user's home folder, and LV2 hosting
    // reads plug-ins from ~/.lv2: both see a scratch home, never the real one.
    const auto home = juce::File::createTempFile ("solivan-host-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        HostFormats::release();
    }
    home.deleteRecursively();
    return result;
}
