#pragma once

#include "KitLibrary.h"

// The user's own profiles, made from reference tracks: one profile file each
// ("<id>.json", format 1) in a folder of their own beside the kit root. They
// are never signed and never part of a kit archive; the kit library lists
// them as one local kit, read with the same limits and checks as a kit's
// profiles. Every write goes through a temporary sibling and a rename.
namespace MyProfiles
{
    extern const char* const kitId;   // "local.my-profiles"
    extern const char* const kitName; // "My profiles"

    constexpr int maxProfiles = 256;
    constexpr int maxNameLength = 64;

    // The folder beside a kit root.
    juce::File folderBeside (const juce::File& kitRoot);

    // The local kit as the folder holds it: every usable profile file, by
    // name; files that fail a check are left out.
    KitLibrary::Kit scan (const juce::File& folder);

    // Reads one profile file of the folder with every check of the scan.
    bool read (const juce::File& file, ProfileData& profile, juce::String& error);

    // A name as it is kept: control characters removed, trimmed, at most
    // maxNameLength characters. Empty when nothing is left.
    juce::String cleanName (const juce::String& name);

    // The name of a profile made from these references: the first one's
    // file name, or "N references".
    juce::String nameForReferences (const juce::Array<juce::File>& references);

    // Writes a new profile into the folder (made when missing). Its id comes
    // from profile.id, or from its name when that is empty; when a profile
    // with that id exists it is replaced if replace is set, else the id gets
    // a number ("song-2"). On success profile.id is the id written.
    bool add (const juce::File& folder, ProfileData& profile, bool replace, juce::String& error);

    bool rename (const juce::File& folder, const juce::String& id, const juce::String& newName, juce::String& error);
    bool remove (const juce::File& folder, const juce::String& id, juce::String& error);
}
