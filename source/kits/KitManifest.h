#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

// A kit's parsed "manifest.json", and the rules every kit file obeys: safe
// ids and entry paths, and the order of versions. A manifest is filled only
// by parse and is empty unless its last parse was accepted.
class KitManifest
{
public:
    // What a parse found: accepted, or the first rule the text breaks.
    enum class Status
    {
        accepted,
        unreadable,
        newerFormat,
        incomplete,
        reservedId,
        noProfiles,
        profileIncomplete,
        framesIncomplete,
        titleIncomplete,
        lightsDontMatchFrames,
        lightsIncomplete,
        noFiles,
        filesNotCovered
    };

    struct Outcome
    {
        Status status = Status::unreadable;
        juce::String message; // a lower-case phrase, empty when accepted

        bool accepted() const noexcept { return status == Status::accepted; }
    };

    // One element of "profiles".
    struct P
    {
        juce::String id, name, data, art, motion, artTitle, description;
        juce::StringArray artFrames;
        juce::StringArray artLights;
        int bands = 0;
        int records = 0;
    };

    // Reads the text (the manifest's bytes decoded as UTF-8) into this manifest.
    Outcome parse (const juce::String& text);

    const juce::String& getId() const noexcept { return id; }
    const juce::String& getName() const noexcept { return name; }
    const juce::String& getVersion() const noexcept { return version; }
    const std::vector<P>& getProfiles() const noexcept { return profiles; }
    // Relative path -> lower-case SHA-256.
    const std::map<juce::String, juce::String>& getFiles() const noexcept { return files; }

    static juce::String messageFor (Status status);

    static bool isSafeId (const juce::String& text);

    // -1 when a is older than b, 0 when they are equal, 1 when a is newer.
    static int compareVersions (const juce::String& a, const juce::String& b);

private:
    Outcome read (const juce::String& text);

    juce::String id;
    juce::String name;
    juce::String version;
    std::vector<P> profiles;
    std::map<juce::String, juce::String> files;
};

// True for a relative path inside a kit that cannot leave the kit's folder.
bool isSafeEntryPath (const juce::String& text);
