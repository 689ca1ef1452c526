#pragma once

#include "Profile.h"

#include <functional>

// Finds a kit profile by its kit's id and its own id. The engine knows kits
// only through this; the kit library provides one (KitLibrary::sharedLookup).
using ProfileLookup = std::function<bool (const juce::String& kitId, const juce::String& profileId,
                                          ProfileData& profile, ProfileLabels& labels)>;
