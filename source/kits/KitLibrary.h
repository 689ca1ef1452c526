#pragma once

#include "engine/Profile.h"
#include "engine/ProfileLookup.h"
#include "KitSignature.h"
#include "OwnedWorkers.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// The process-wide list of installed kits: it owns the kit root, scans and
// re-verifies every kit folder, answers the lookups of processors, editors and
// browsers, and installs kit archives. Shared through juce::SharedResourcePointer.
class KitLibrary : public juce::ChangeBroadcaster
{
public:
    using ProfileData = ::ProfileData;
    using ProfileLabels = ::ProfileLabels;

    // A parsed "manifest.json".
    struct Manifest
    {
        struct P
        {
            juce::String id, name, data, art, motion, artTitle, description;
            juce::StringArray artFrames;
            juce::StringArray artLights;
            int bands = 0;
            int records = 0;
        };

        juce::String id;
        juce::String name;
        juce::String version;
        std::vector<P> profiles;
        std::map<juce::String, juce::String> files; // relative path -> lower-case SHA-256
    };

    // One usable profile of an installed kit, with its files resolved.
    struct ProfileEntry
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
    struct Kit
    {
        juce::String id;
        juce::String name;
        juce::String version;
        std::vector<ProfileEntry> profiles;
        juce::File folder;
        KitSignature::Trust trust = KitSignature::Trust::untrusted; // of its manifest's signature
    };

    struct InstallOutcome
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

    using InstallCallback = std::function<void (const InstallOutcome&)>;

    // Moves a folder; installation uses it for the steps that replace a kit.
    using FolderMover = std::function<bool (const juce::File& from, const juce::File& to)>;

    KitLibrary();
    ~KitLibrary() override;

    //==============================================================================
    // Manifest and folder format
    static bool parseManifest (const juce::String& text, Manifest& manifest, juce::String& error);
    static bool isSafeId (const juce::String& text);
    static int compareVersions (const juce::String& a, const juce::String& b);

    //==============================================================================
    // Library and lookups
    void setRoot (const juce::File& folder);
    juce::File getRoot() const;
    std::vector<Kit> getKits() const;
    void rescan();

    // The user's own profiles (see MyProfiles), listed after the kits as the
    // local kit while its folder beside the root holds any.
    juce::File getMyProfilesFolder() const;
    void rescanMyProfiles();
    // Runs a change of that folder on a worker, reads the folder again there,
    // then, on the message thread, lists the result and calls onDone (only
    // while the library exists). False when no worker could start.
    bool changeMyProfilesAsync (std::function<void()> change, std::function<void()> onDone);

    bool checkKitFolder (const juce::File& folder, Kit& kit, juce::String& error) const;
    bool sameBandsAsBuiltIn (const ProfileData& profile) const;

    bool findProfile (const juce::String& kitId, const juce::String& profileId,
                      ProfileData& profileData, ProfileLabels& labels) const;

    // A profile lookup for the engine over the process-wide library; it holds
    // the library for as long as it lives.
    static ProfileLookup sharedLookup();
    bool getProfileEntry (const juce::String& kitId, const juce::String& profileId, ProfileEntry& entry) const;
    int getProfileCount (const juce::String& kitId) const;
    juce::Array<juce::File> getArtFrames (const juce::String& kitId, const juce::String& profileId) const;
    juce::String getArtMotion (const juce::String& kitId, const juce::String& profileId) const;
    juce::File getArtLevel (const juce::String& kitId, const juce::String& profileId, int level) const;

    static juce::File defaultRoot();
    static juce::File bundledKitsDir();
    static void setBundledKitsDir (const juce::File& folder);

    //==============================================================================
    // Installation
    InstallOutcome installNow (const juce::File& archive, bool reinstall);
    void installAsync (const juce::File& archive, bool reinstall, InstallCallback onDone);
    int installBundledKitsNow();
    void installBundledKitsInBackground();
    // The name of the first bundled kit that was new to the kit root, once
    // per process: the first caller gets it (to announce it), later ones an
    // empty text.
    juce::String takeBundledArrival();

    // Runs every check of an installation on an archive and writes nothing;
    // on failure the outcome carries the installation's message. With
    // checkSignature false the signature is not required (a maker's tool
    // checks an archive it has just signed with a key the build may not trust).
    bool checkArchive (const juce::File& archive, bool checkSignature, InstallOutcome& outcome) const;

    // Replaces the folder move of installation; an empty function restores the
    // plain move. Lets tests make a move fail where permissions cannot.
    static void setFolderMover (FolderMover mover);

    //==============================================================================
    // Art blur levels
    static juce::Image blur (const juce::Image& image, float strength);
    static bool writeBlurLevels (const juce::File& art);

private:
    class Installer;
    struct ArchiveContents;

    struct ScanResult
    {
        juce::uint64 sequence = 0;
        std::vector<Kit> kits;
    };

    bool checkFolder (const juce::File& folder, Kit& kit, juce::String& error, bool writeMissingLevels) const;
    bool findEntry (const juce::String& kitId, const juce::String& profileId, Kit& kit, ProfileEntry& entry) const;
    ScanResult scanKits() const;
    void replaceKits (ScanResult result);
    ScanResult scanMyProfiles() const;
    void replaceMyProfiles (ScanResult result);
    bool examineArchive (const juce::File& archive, ArchiveContents& contents, InstallOutcome& outcome,
                         bool checkSignature) const;
    void repairRoot (const juce::File& kitRoot) const;
    void stopInstaller();

    juce::CriticalSection lock;
    juce::String bundledArrival; // guarded by lock
    juce::File root;
    std::vector<Kit> kits;
    Kit myProfiles; // the local kit, listed only while it has profiles
    std::unique_ptr<Installer> installer;

    mutable std::atomic<juce::uint64> scanSequence { 0 };
    juce::uint64 listSequence = 0;
    mutable std::atomic<juce::uint64> myScanSequence { 0 };
    juce::uint64 myListSequence = 0;
    OwnedWorkers workers;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KitLibrary)
    JUCE_DECLARE_NON_COPYABLE (KitLibrary)
};

// True for a relative path inside a kit that cannot leave the kit's folder.
bool isSafeEntryPath (const juce::String& text);

// The blur level file of an art file (level 0 is the art itself).
juce::File blurFileFor (const juce::File& art, int level);

// One box-filter pass over an RGB float buffer, along rows or along columns.
void boxPass (const float* source, float* destination, int width, int height, int radius, bool horizontal);
