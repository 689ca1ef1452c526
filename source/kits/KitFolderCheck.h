#pragma once

#include "KitRecords.h"

// The check of an installed kit folder: its signature, manifest, file
// digests and profile data. Used by the library's scan and by installation;
// it touches nothing but the folder.
namespace KitFolderCheck
{
    // Verifies the folder and fills kit; on failure writes the reason into
    // error. With writeMissingLevels, blur levels missing beside a profile's
    // art are written again (their result does not affect the check).
    bool check (const juce::File& folder, VerifiedKit& kit, juce::String& error, bool writeMissingLevels);

    // True when the profile has the built-in profile's band frequencies, bit for bit.
    bool sameBandsAsBuiltIn (const ProfileData& profile);
}
