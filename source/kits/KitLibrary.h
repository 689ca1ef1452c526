#pragma once

#include "engine/Profile.h"
#include "engine/ProfileLookup.h"
#include "BlurLevels.h"
#include "KitInstaller.h"
#include "KitManifest.h"
#include "KitRecords.h"
#include "KitSignature.h"
#include "OwnedWorkers.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The process-wide list of installed kits: it owns the kit root and the list,
// scans the root, answers the lookups of processors, editors and browsers, and
// runs installations on its workers. The work itself is done by its parts:
// KitManifest reads manifests, KitFolderCheck verifies a kit folder,
// KitInstaller installs archives and BlurLevels writes the art's levels.
// Shared through juce::SharedResourcePointer.
class KitLibrary : public juce::ChangeBroadcaster
{
public:
    using ProfileData = ::ProfileData;
    using ProfileLabels = ::ProfileLabels;

    // A parsed "manifest.json" (see KitManifest).
    using Manifest = KitManifest;

    // The records the library hands out (see KitRecords.h).
    using ProfileEntry = KitProfileEntry;
    using Kit = VerifiedKit;
    using InstallOutcome = KitInstallOutcome;

    using InstallCallback = std::function<void (const InstallOutcome&)>;

    // Moves a folder; installation uses it for the steps that replace a kit.
    using FolderMover = KitInstaller::FolderMover;

    KitLibrary();
    ~KitLibrary() override;

    //==============================================================================
    // Manifest and folder format (KitManifest's rules)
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
    // The name of the first bundled kit that was new to the kit root, once in
    // the library's life: the first caller gets it (to announce it), later
    // ones an empty text.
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
    // Art blur levels (see BlurLevels)
    static juce::Image blur (const juce::Image& image, float strength);
    static bool writeBlurLevels (const juce::File& art);

private:
    class Installer;

    struct ScanResult
    {
        juce::uint64 sequence = 0;
        std::vector<Kit> kits;
    };

    bool findEntry (const juce::String& kitId, const juce::String& profileId, Kit& kit, ProfileEntry& entry) const;
    ScanResult scanKits() const;
    void replaceKits (ScanResult result);
    ScanResult scanMyProfiles() const;
    void replaceMyProfiles (ScanResult result);
    void stopInstaller();

    juce::CriticalSection lock;
    juce::String bundledArrival; // guarded by lock
    bool bundledAnnounced = false; // guarded by lock: an arrival was noted
    juce::File root;
    std::vector<Kit> kits;
    Kit myProfiles; // the local kit, listed only while it has profiles
    std::unique_ptr<Installer> installer;
    std::atomic<bool> bundledStarted { false }; // the bundled kits are installed once in the library's life

    mutable std::atomic<juce::uint64> scanSequence { 0 };
    juce::uint64 listSequence = 0;
    mutable std::atomic<juce::uint64> myScanSequence { 0 };
    juce::uint64 myListSequence = 0;
    OwnedWorkers workers;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KitLibrary)
    JUCE_DECLARE_NON_COPYABLE (KitLibrary)
};
