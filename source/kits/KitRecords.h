#pragma once

#include "engine/Profile.h"
#include "KitSignature.h"

#include <memory>
#include <vector>

// The records the kit library hands out: installed kits with their usable
// profiles, and the outcome of an installation. The library names them
// KitLibrary::Kit, KitLibrary::ProfileEntry and KitLibrary::InstallOutcome.

// One usable profile of an installed kit, with its files resolved.
struct KitProfileEntry
{
    juce::String id;
    juce::String name;
    int records = 0;
    juce::File dataFile;
    juce::File artFile;
    juce::Array<juce::File> frameFiles;
    juce::String motion;
    juce::File titleFile;
    juce::Array<juce::File> lightFiles;
    juce::String description;
    // The profile's own data, for profiles drawn from their targets
    // (the user's own); empty for a kit's profiles, which have art.
    std::shared_ptr<const ProfileData> targets;
};

// One installed and verified kit.
struct VerifiedKit
{
    juce::String id;
    juce::String name;
    juce::String version;
    std::vector<KitProfileEntry> profiles;
    juce::File folder;
    KitSignature::Trust trust = KitSignature::Trust::untrusted; // of its manifest's signature
};

struct KitInstallOutcome
{
    enum class Status
    {
        installed,
        updated,
        alreadyInstalled,
        failed
    };

    Status status = Status::failed;
    juce::String message;
    juce::String kitId;
    juce::String kitName;
    juce::String previousVersion;
    juce::String version;
    // Of the archive's signature, once it was accepted (untrusted before,
    // and when an archive was checked without its signature).
    KitSignature::Trust trust = KitSignature::Trust::untrusted;
};
