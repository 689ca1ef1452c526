// The plug-in's kit root, store cache and settings all live under HOME (or
// XDG_CONFIG_HOME): the test binaries that load the plug-in point them at a
// scratch folder. Built into the host and the real-time tests.
#include "ScratchHome.h"

#include <gtest/gtest.h>

TEST (Isolation, TheUsersFoldersAreNeverTheOnesInUse)
{
    const juce::File home (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    EXPECT_TRUE (home.isAChildOf (temp)) << home.getFullPathName();
    EXPECT_NE (home.getFullPathName(), ScratchHome::realHome());
    EXPECT_TRUE (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).isAChildOf (home));
    EXPECT_TRUE (juce::File::getSpecialLocation (juce::File::userHomeDirectory) == home);
}
