#pragma once

#include <juce_core/juce_core.h>

// Where the user's own files live, by the platform's conventions.
namespace UserFolders
{
    // The folder for the user's configuration and data: on Linux
    // $XDG_CONFIG_HOME when it is set to an absolute path (the XDG base
    // directory rule; JUCE reads the variable only from user-dirs.dirs),
    // else ~/.config; elsewhere JUCE's application-data folder (on macOS
    // ~/Library/Application Support).
    juce::File config();
}
