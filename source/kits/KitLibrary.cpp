/*
 * Keeps the in-memory list of kits in step with the kit root and answers lookups from copies of
 * it. A refresh has two halves: a scan takes a sequence number and reads the disk outside the
 * lock, then a replace function swaps the result in under the lock and sends a change message. The
 * user's own profiles pass through a second such pair with its own counters, and getKits joins
 * both lists. The root must be repaired before it is scanned, and the threads that use the library
 * must end before its members go.
 */
#include "KitLibrary.h"
#include "BundledKitsThread.h"
#include "KitFiles.h"
#include "KitFolderCheck.h"
#include "MyProfiles.h"
#include "UserFolders.h"

namespace
{
    // The interval between two reports while waiting, not a deadline: stopInstaller goes on
    // waiting after it.
    constexpr int stopReportMs = 5000;

    // The process-wide override of the bundled kits folder.
    struct BundledOverride
    {
        juce::CriticalSection lock;
        juce::File folder;
    };

    // A function-local static is built on first use, so the override can be set before any library
    // exists.
    BundledOverride& bundledOverride()
    {
        static BundledOverride instance;
        return instance;
    }

    // Where the plug-in's installer puts bundled kits. On Linux that is the
    // Debian package's data folder, which the build sets from the same value
    // as the package's install rule.
    juce::File fixedBundledKitsDir()
    {
       #if JUCE_MAC
        return juce::File ("/Library/Application Support/Orvantis/SOLIVAN/Bundled Kits");
       #elif JUCE_LINUX
        return juce::File (SOLIVAN_BUNDLED_KITS_DIR);
       #else
        return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
            .getChildFile ("Orvantis").getChildFile ("SOLIVAN").getChildFile ("Bundled Kits");
       #endif
    }
}

KitLibrary::KitLibrary()
{
    root = defaultRoot();
    // Repair comes before the scan, so that a kit moved back into place is already in the first
    // list.
    KitInstaller (root).repairRoot();
    rescan();
}

KitLibrary::~KitLibrary()
{
    // The workers' tasks use this library through a plain pointer, so they have to end while its
    // members still exist.
    workers.stopAll();
    if (installer != nullptr)
        stopInstaller();
    // Calls already queued for the message thread find their weak reference null from here on and
    // return without touching the library.
    masterReference.clear();
}

void KitLibrary::stopInstaller()
{
    // Asked, never killed: a killed installer would keep a kit's lock for
    // ever and leave a half-written folder. It stops between two files.
    installer->signalThreadShouldExit();
    while (! installer->waitForThreadToExit (stopReportMs))
        DBG ("SOLIVAN: still waiting for the bundled kit installer to stop");
}

// The lock covers only the assignment; the repair and the scan do file work on the calling thread,
// and other threads can go on reading the old list meanwhile.
void KitLibrary::setRoot (const juce::File& folder)
{
    {
        const juce::ScopedLock sl (lock);
        root = folder;
    }
    KitInstaller (folder).repairRoot();
    rescan();
}

juce::File KitLibrary::getRoot() const
{
    const juce::ScopedLock sl (lock);
    return root;
}

// Returns a copy, so callers can walk the list after the lock is released while another thread
// replaces it. The local kit comes last, whatever its name.
std::vector<KitLibrary::Kit> KitLibrary::getKits() const
{
    const juce::ScopedLock sl (lock);
    auto all = kits;
    if (! myProfiles.profiles.empty())
        all.push_back (myProfiles);
    return all;
}

void KitLibrary::rescan()
{
    replaceKits (scanKits());
    replaceMyProfiles (scanMyProfiles());
}

juce::File KitLibrary::getMyProfilesFolder() const
{
    return MyProfiles::folderBeside (getRoot());
}

void KitLibrary::rescanMyProfiles()
{
    replaceMyProfiles (scanMyProfiles());
}

KitLibrary::ScanResult KitLibrary::scanMyProfiles() const
{
    ScanResult result;
    // The number is taken before the folder is read, so numbers follow the order in which scans
    // started, not the order in which they finished.
    result.sequence = ++myScanSequence;
    result.kits.push_back (MyProfiles::scan (getMyProfilesFolder()));
    return result;
}

// Kept apart from the kits' list, so that a change of the user's profiles and
// an installation never drop each other's scan.
void KitLibrary::replaceMyProfiles (ScanResult result)
{
    {
        const juce::ScopedLock sl (lock);
        // With scan 5 already listed, a late scan 4 is dropped here without a change message. An
        // empty result is refused as well, because front() below needs an element.
        if (result.sequence < myListSequence || result.kits.empty())
            return;
        myListSequence = result.sequence;
        myProfiles = std::move (result.kits.front());
    }
    sendChangeMessage();
}

bool KitLibrary::changeMyProfilesAsync (std::function<void()> change, std::function<void()> onDone)
{
    return workers.launch ("SOLIVAN profiles", [this, change = std::move (change), onDone = std::move (onDone)]() mutable
    {
        if (change)
            change();
        // The scan follows the change on the same worker, so it sees what the change wrote. The
        // shared pointer carries the result to the message thread without copying the kits.
        auto scan = std::make_shared<ScanResult> (scanMyProfiles());
        juce::MessageManager::callAsync ([weak = juce::WeakReference<KitLibrary> (this), scan, onDone = std::move (onDone)]
        {
            if (weak == nullptr)
                return;
            weak->replaceMyProfiles (std::move (*scan));
            if (onDone)
                onDone();
        });
    });
}

KitLibrary::ScanResult KitLibrary::scanKits() const
{
    ScanResult result;
    result.sequence = ++scanSequence;
    const auto folder = getRoot();

    // Looks at direct subfolders only, and also follows links to folders.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories,
                                                            juce::File::FollowSymlinks::yes))
    {
        const auto kitFolder = entry.getFile();
        // Hidden folders are passed over because an installation stages its kit in one; a
        // half-written kit must not be listed.
        if (kitFolder.getFileName().startsWithChar ('.'))
            continue;

        Kit kit;
        juce::String error;
        // A folder that fails the check is left out and its error text dropped; the scan carries
        // on with the next one.
        if (checkKitFolder (kitFolder, kit, error))
            result.kits.push_back (std::move (kit));
    }

    std::sort (result.kits.begin(), result.kits.end(),
               [] (const Kit& a, const Kit& b) { return a.name.compareIgnoreCase (b.name) < 0; });
    return result;
}

// A scan that finished after a newer one started is stale and dropped, so a
// slow background scan never overwrites the list of a later one.
void KitLibrary::replaceKits (ScanResult result)
{
    {
        const juce::ScopedLock sl (lock);
        // An equal number passes. A default ScanResult has number 0, so it is dropped once any
        // scan has been listed.
        if (result.sequence < listSequence)
            return;
        listSequence = result.sequence;
        kits = std::move (result.kits);
    }
    sendChangeMessage();
}

bool KitLibrary::checkKitFolder (const juce::File& folder, Kit& kit, juce::String& error) const
{
    return KitFolderCheck::check (folder, kit, error, true);
}

bool KitLibrary::sameBandsAsBuiltIn (const ProfileData& profile) const
{
    return KitFolderCheck::sameBandsAsBuiltIn (profile);
}

// Only the first kit with the id is searched: if it lacks the profile, the answer is false. The
// outputs are written only on success.
bool KitLibrary::findEntry (const juce::String& kitId, const juce::String& profileId, Kit& kit,
                            ProfileEntry& entry) const
{
    const auto all = getKits();
    for (const auto& k : all)
    {
        if (k.id != kitId)
            continue;
        for (const auto& p : k.profiles)
            if (p.id == profileId)
            {
                kit = k;
                entry = p;
                return true;
            }
        return false;
    }
    return false;
}

// Each copy of the returned function holds a shared pointer, which keeps the library alive. If no
// library exists yet, this call creates one and so waits for its first scan.
ProfileLookup KitLibrary::sharedLookup()
{
    juce::SharedResourcePointer<KitLibrary> library;
    return [library] (const juce::String& kitId, const juce::String& profileId, ProfileData& profile, ProfileLabels& labels)
    {
        return library->findProfile (kitId, profileId, profile, labels);
    };
}

bool KitLibrary::findProfile (const juce::String& kitId, const juce::String& profileId,
                              ProfileData& profileData, ProfileLabels& labels) const
{
    Kit kit;
    ProfileEntry entry;
    if (! findEntry (kitId, profileId, kit, entry))
        return false;

    juce::String error;
    // The profile's data is read from disk on every call, so a listed profile can still fail here
    // if its file has changed or gone since the scan. The labels are filled only after this
    // succeeds.
    if (! ProfileData::parse (KitFiles::readText (entry.dataFile, KitFiles::maxKitFileBytes), profileData, error))
        return false;

    labels.kitId = kit.id;
    labels.kitName = kit.name;
    labels.kitVersion = kit.version;
    labels.profileId = entry.id;
    labels.profileName = entry.name;
    labels.records = entry.records;
    return true;
}

bool KitLibrary::getProfileEntry (const juce::String& kitId, const juce::String& profileId, ProfileEntry& entry) const
{
    Kit kit;
    return findEntry (kitId, profileId, kit, entry);
}

int KitLibrary::getProfileCount (const juce::String& kitId) const
{
    for (const auto& k : getKits())
        if (k.id == kitId)
            return (int) k.profiles.size();
    return 0;
}

// An empty array can mean an unknown profile or one without frames; callers can't tell the two
// apart.
juce::Array<juce::File> KitLibrary::getArtFrames (const juce::String& kitId, const juce::String& profileId) const
{
    ProfileEntry entry;
    return getProfileEntry (kitId, profileId, entry) ? entry.frameFiles : juce::Array<juce::File>();
}

juce::String KitLibrary::getArtMotion (const juce::String& kitId, const juce::String& profileId) const
{
    ProfileEntry entry;
    return getProfileEntry (kitId, profileId, entry) ? entry.motion : juce::String();
}

juce::File KitLibrary::getArtLevel (const juce::String& kitId, const juce::String& profileId, int level) const
{
    ProfileEntry entry;
    if (! getProfileEntry (kitId, profileId, entry))
        return {};
    // The level is clamped, both ends included: -3 becomes 0, and anything above BlurLevels::count
    // becomes that count.
    return blurFileFor (entry.artFile, juce::jlimit (0, BlurLevels::count, level));
}

// The user's kits, in the user's configuration folder.
juce::File KitLibrary::defaultRoot()
{
    return UserFolders::config().getChildFile ("Orvantis").getChildFile ("SOLIVAN").getChildFile ("Kits");
}

juce::File KitLibrary::bundledKitsDir()
{
    auto& o = bundledOverride();
    {
        const juce::ScopedLock sl (o.lock);
        // A default-constructed File means no override, so passing one to setBundledKitsDir brings
        // the fixed folder back.
        if (o.folder != juce::File())
            return o.folder;
    }
    return fixedBundledKitsDir();
}

void KitLibrary::setBundledKitsDir (const juce::File& folder)
{
    auto& o = bundledOverride();
    const juce::ScopedLock sl (o.lock);
    o.folder = folder;
}

// The error is overwritten on success too, with an empty text. After a refusal the manifest is
// empty, because parse resets it.
bool KitLibrary::parseManifest (const juce::String& text, Manifest& manifest, juce::String& error)
{
    const auto outcome = manifest.parse (text);
    error = outcome.message;
    return outcome.accepted();
}

bool KitLibrary::isSafeId (const juce::String& text)
{
    return KitManifest::isSafeId (text);
}

int KitLibrary::compareVersions (const juce::String& a, const juce::String& b)
{
    return KitManifest::compareVersions (a, b);
}

juce::Image KitLibrary::blur (const juce::Image& image, float strength)
{
    return BlurLevels (image).blurred (strength);
}

bool KitLibrary::writeBlurLevels (const juce::File& art)
{
    return BlurLevels::write (art);
}
