#pragma once

#include <juce_core/juce_core.h>

// The editor's few questions to the shared kit library.
namespace KitAccess
{
    // Number of usable profiles of an installed kit; 1 for a kit that is not installed.
    int profileCount (const juce::String& kitId);
    bool anyKitsInstalled();
}
