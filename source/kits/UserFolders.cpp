/*
 * Picks one base folder per platform at compile time and returns its path without creating it.
 */
#include "UserFolders.h"

#include <cstdlib>

juce::File UserFolders::config()
{
   #if JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library/Application Support");
   #elif JUCE_LINUX || JUCE_BSD
    // A relative value is to be ignored, as the XDG rule says.
    if (const auto* value = std::getenv ("XDG_CONFIG_HOME"); value != nullptr && juce::File::isAbsolutePath (value))
        return juce::File (juce::String::fromUTF8 (value));
    // Reached when the variable is unset, empty or relative: a value of "settings" still gives
    // ~/.config.
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
   #else
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #endif
}
