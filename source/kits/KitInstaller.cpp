/*
 * Installs a kit from a zip archive into a folder named after the kit's id. The whole archive is
 * first examined in memory; then a staging folder inside the root is written, read back and moved
 * into place, with any installed copy set aside until the new one has arrived. A per-id lock and a
 * list of folders in use, both shared by the whole process, keep parallel installations apart.
 * Once the lock is held, a repair of the root clears up or restores what interrupted installations
 * left behind. Progress and failure are reported through the outcome.
 */
#include "KitInstaller.h"
#include "BlurLevels.h"
#include "KitArchive.h"
#include "KitFiles.h"
#include "KitFolderCheck.h"
#include "KitSignature.h"
#include "OwnedWorkers.h"
#include "engine/InputFile.h"
#include "engine/TextBytes.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace
{
    constexpr int maxEntries = 200;
    // The same size as KitFiles::maxKitFileBytes, so a file accepted from an archive is also
    // within the limit of the later folder check. Four entries of this size fill maxTotalBytes
    // exactly.
    constexpr juce::int64 maxEntryBytes = 67108864;
    constexpr juce::int64 maxTotalBytes = 268435456;
    constexpr int artWidth = 1256;
    constexpr int artHeight = 672;

    // Staging folders older than this that no installation of this process
    // owns are left over from an interrupted installation. The age protects a
    // staging folder of another process that shares the kit root.
    constexpr juce::int64 orphanAgeMs = 10 * 60 * 1000;

    // Both prefixes start with a dot because repairRoot lists just the folders that match ".*".
    const juce::String stagingPrefix = ".installing-";
    const juce::String replacingPrefix = ".replacing-";

    const char* const notAKit = "This isn't a SOLIVAN kit file";
    const char* const noKey = "This build of SOLIVAN can't check kits yet";
    const char* const newerNeeded = "This kit needs a newer version of SOLIVAN";
    const char* const incompatible = "This kit doesn't work with this version of SOLIVAN";
    const char* const cannotWrite = "Couldn't write to the kits folder";
    const char* const cannotPrepareArt = "Couldn't prepare the kit's artwork";
    const char* const cannotReplace = "Couldn't replace the installed kit";
    const char* const stopped = "The installation was stopped";

    // A development build cannot tell an official kit from any other, so its
    // refusal never speaks of one.
    const char* damaged()
    {
        return KitSignature::isDevelopmentBuild() ? "This kit file is damaged or not a development kit"
                                                  : "This kit file is damaged or not an official kit";
    }

    // What the message of a finished installation adds about the kit's signature.
    juce::String trustNote (KitSignature::Trust trust)
    {
        return trust == KitSignature::Trust::development ? " as a development kit" : "";
    }

    // Installation runs on background threads that are asked to stop, never
    // killed: it looks between steps and stops with the staging folder removed.
    bool stopRequested()
    {
        return OwnedWorkers::shouldStop();
    }

    bool fail (KitInstallOutcome& outcome, const char* message)
    {
        outcome.status = KitInstallOutcome::Status::failed;
        outcome.message = message;
        return false;
    }

    KitInstallOutcome failed (KitInstallOutcome& outcome, const char* message)
    {
        fail (outcome, message);
        return outcome;
    }

    //==============================================================================
    struct MoverHolder
    {
        std::mutex mutex;
        KitInstaller::FolderMover mover;
    };

    MoverHolder& moverHolder()
    {
        static MoverHolder holder;
        return holder;
    }

    // The mover is copied under the lock and called outside it, so a slow move does not hold the
    // mutex and a mover may itself call setFolderMover.
    bool moveFolder (const juce::File& from, const juce::File& to)
    {
        KitInstaller::FolderMover mover;
        {
            auto& h = moverHolder();
            const std::lock_guard<std::mutex> guard (h.mutex);
            mover = h.mover;
        }
        if (mover)
            return mover (from, to);
        // moveFileTo tries to delete an existing target first; testing for one beforehand makes
        // this move fail instead of replacing it.
        return ! to.exists() && from.moveFileTo (to);
    }

    //==============================================================================
    // Installations of one kit id wait for each other; different kits run side by side.
    class KitIdLock
    {
    public:
        // Waits until the id is absent from the shared set, then adds it. A thread that already
        // holds an id would wait forever if it locked the same id again.
        explicit KitIdLock (const juce::String& kitId) : id (kitId)
        {
            std::unique_lock<std::mutex> guard (mutex());
            changed().wait (guard, [this] { return busy().count (id) == 0; });
            busy().insert (id);
        }

        ~KitIdLock()
        {
            {
                const std::lock_guard<std::mutex> guard (mutex());
                busy().erase (id);
            }
            // All waiters share one condition, whatever their id, so waking a single one might
            // pick a thread whose id is still busy.
            changed().notify_all();
        }

    private:
        static std::mutex& mutex() { static std::mutex m; return m; }
        static std::condition_variable& changed() { static std::condition_variable c; return c; }
        static std::set<juce::String>& busy() { static std::set<juce::String> s; return s; }

        juce::String id;
        JUCE_DECLARE_NON_COPYABLE (KitIdLock)
    };

    // Transient folders of installations running in this process; the repair
    // of the kit root leaves them alone.
    struct ActiveFolders
    {
        std::mutex mutex;
        std::set<juce::String> paths;

        static ActiveFolders& get() { static ActiveFolders a; return a; }

        bool contains (const juce::File& f)
        {
            const std::lock_guard<std::mutex> guard (mutex);
            return paths.count (f.getFullPathName()) > 0;
        }
    };

    class ActiveFolder
    {
    public:
        explicit ActiveFolder (const juce::File& f) : path (f.getFullPathName())
        {
            auto& a = ActiveFolders::get();
            const std::lock_guard<std::mutex> guard (a.mutex);
            a.paths.insert (path);
        }

        ~ActiveFolder()
        {
            auto& a = ActiveFolders::get();
            const std::lock_guard<std::mutex> guard (a.mutex);
            a.paths.erase (path);
        }

    private:
        juce::String path;
        JUCE_DECLARE_NON_COPYABLE (ActiveFolder)
    };

    // Deletes the staging folder unless the installation has moved it into place.
    struct StagingCleanup
    {
        juce::File folder;
        bool keep = false;
        ~StagingCleanup()
        {
            if (! keep && folder.exists())
                folder.deleteRecursively();
        }
    };

    //==============================================================================
    // Reads an entry's bytes up to its declared size. The stream must yield
    // exactly that many bytes: a deflated stream does not stop at the declared
    // size, so an entry that inflates to more (or less) than it declares is refused.
    bool readEntry (const KitArchive& zip, int index, juce::int64 limit, juce::MemoryBlock& out)
    {
        out.reset();
        const auto* entry = zip.getEntry (index);
        if (entry == nullptr || entry->isSymbolicLink || entry->uncompressedSize > limit || entry->uncompressedSize < 0)
            return false;

        const auto stream = zip.createStreamForEntry (index);
        if (stream == nullptr)
            return false;

        // The limits passed in are at most 67108864, so the size fits an int.
        const auto size = (int) entry->uncompressedSize;
        out.setSize ((size_t) size);
        int got = 0;
        // A stream may hand over less than asked, so reading goes on until the size is reached; an
        // early end is a failure.
        while (got < size)
        {
            const auto n = stream->read (static_cast<char*> (out.getData()) + got, size - got);
            if (n <= 0)
                return false;
            got += n;
        }

        // An entry that declares 10 bytes but inflates to 11 yields a byte here and is refused.
        char extra;
        return stream->read (&extra, 1) <= 0;
    }

    juce::String withoutTrailingSlash (const juce::String& name)
    {
        return name.endsWithChar ('/') ? name.dropLastCharacters (1) : name;
    }

    bool isManifestName (const juce::String& name)
    {
        return name == "manifest.json" || name == "manifest.sig";
    }
}

//==============================================================================
struct KitInstaller::ArchiveContents
{
    // The manifest and signature are kept as the exact bytes read, because the signature is
    // checked against those bytes again once they are written.
    juce::MemoryBlock manifestBytes;
    juce::MemoryBlock signatureBytes;
    KitSignature::Trust trust = KitSignature::Trust::untrusted;
    KitManifest manifest;
    std::map<juce::String, juce::MemoryBlock> files;
};

void KitInstaller::setFolderMover (FolderMover mover)
{
    // The mover applies to all installers in the process; an empty one brings back the default
    // move.
    auto& h = moverHolder();
    const std::lock_guard<std::mutex> guard (h.mutex);
    h.mover = std::move (mover);
}

// Checks an archive completely, holding every kit file in memory; writes nothing.
bool KitInstaller::examine (const juce::File& archive, ArchiveContents& contents, Outcome& outcome, bool checkSignature)
{
    // Reading a FIFO or a device would block or never end.
    if (! InputFile::isRegularFile (archive))
        return fail (outcome, notAKit);

    const KitArchive zip (archive, maxEntries);
    if (zip.isDamaged())
        return fail (outcome, damaged());
    if (zip.getDeclaredEntries() < 1 || zip.getDeclaredEntries() > maxEntries)
        return fail (outcome, notAKit);
    const auto count = zip.getNumEntries();

    juce::int64 total = 0;
    int manifestIndex = -1;
    // This pass looks at names and declared sizes before anything is unpacked, so an archive that
    // declares too much is refused without inflating it. Five entries of 67108864 bytes each pass
    // the limit per entry but total 335544320 and fail below.
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry (i);
        if (! isSafeEntryPath (withoutTrailingSlash (entry->filename)) || entry->isSymbolicLink
            || entry->uncompressedSize > maxEntryBytes || entry->uncompressedSize < 0)
            return fail (outcome, damaged());
        total += entry->uncompressedSize;
        if (entry->filename == "manifest.json")
            manifestIndex = i;
    }

    if (total > maxTotalBytes || manifestIndex < 0)
        return fail (outcome, damaged());

    if (! readEntry (zip, manifestIndex, KitFiles::maxManifestBytes, contents.manifestBytes))
        return fail (outcome, damaged());

    const auto signatureIndex = zip.getIndexOfFileName ("manifest.sig");
    // The signature is tested before the manifest is parsed. Without checkSignature the trust
    // stays untrusted, and a signature that is present is read but a failure to read it is
    // ignored.
    if (checkSignature)
    {
        if (! KitSignature::hasOfficialKey())
            return fail (outcome, noKey);

        if (signatureIndex < 0 || ! readEntry (zip, signatureIndex, KitFiles::maxSignatureBytes, contents.signatureBytes))
            return fail (outcome, damaged());

        contents.trust = KitSignature::trustOf (contents.manifestBytes, TextBytes::toText (contents.signatureBytes));
        if (contents.trust == KitSignature::Trust::untrusted)
            return fail (outcome, damaged());
    }
    else if (signatureIndex >= 0)
    {
        readEntry (zip, signatureIndex, KitFiles::maxSignatureBytes, contents.signatureBytes);
    }

    const auto parsed = contents.manifest.parse (TextBytes::toText (contents.manifestBytes));
    if (! parsed.accepted())
        return fail (outcome, parsed.status == KitManifest::Status::newerFormat ? newerNeeded : damaged());

    const auto& manifest = contents.manifest;
    // Set here so that a later failure can still name the kit.
    outcome.kitId = manifest.getId();
    outcome.kitName = manifest.getName();
    outcome.version = manifest.getVersion();

    for (int i = 0; i < count; ++i)
    {
        const auto name = zip.getEntry (i)->filename;
        // The manifest cannot contain its own digest or that of the signature made over it, and
        // directories have no bytes to compare.
        if (isManifestName (name) || name.endsWithChar ('/'))
            continue;

        const auto listed = manifest.getFiles().find (name);
        juce::MemoryBlock bytes;
        if (listed == manifest.getFiles().end() || ! readEntry (zip, i, maxEntryBytes, bytes)
            || KitFiles::sha256Hex (bytes) != listed->second)
            return fail (outcome, damaged());
        // If a name occurs twice, both copies must match the one listed digest, so overwriting
        // changes nothing.
        contents.files[name] = std::move (bytes);
    }

    // The loop above refuses entries that are not listed; this one refuses listed files that are
    // absent. A manifest listing a and b, with just a in the archive, gets this far.
    for (const auto& listed : manifest.getFiles())
        if (contents.files.count (listed.first) == 0)
            return fail (outcome, damaged());

    for (const auto& p : manifest.getProfiles())
    {
        ProfileData data;
        const auto& dataBytes = contents.files[p.data];
        juce::String error;
        if (! ProfileData::parse (TextBytes::toText (dataBytes), data, error) || ! KitFolderCheck::sameBandsAsBuiltIn (data))
            return fail (outcome, incompatible);

        const auto& artBytes = contents.files[p.art];
        // An image that cannot be decoded has width 0 and fails the size test too.
        const auto art = juce::ImageFileFormat::loadFrom (artBytes.getData(), artBytes.getSize());
        if (art.getWidth() != artWidth || art.getHeight() != artHeight)
            return fail (outcome, damaged());
    }

    outcome.trust = contents.trust;
    return true;
}

KitInstaller::KitInstaller (const juce::File& folder) : root (folder)
{
}

KitInstaller::Outcome KitInstaller::notStarted()
{
    Outcome outcome;
    fail (outcome, cannotWrite);
    return outcome;
}

bool KitInstaller::check (const juce::File& archive, bool checkSignature, Outcome& outcome)
{
    outcome = {};
    ArchiveContents contents;
    return examine (archive, contents, outcome, checkSignature);
}

namespace
{
    // The staged copy is read back and checked before it may replace anything,
    // so a write that failed silently never reaches the kit root.
    bool stagedCopyIsIntact (const juce::File& staging, const KitManifest& manifest)
    {
        // KitFolderCheck::check cannot serve here, because it requires the folder to carry the
        // kit's id as its name.
        juce::MemoryBlock manifestBytes, signatureBytes;
        if (! KitFiles::readLimited (staging.getChildFile ("manifest.json"), KitFiles::maxManifestBytes, manifestBytes)
            || ! KitFiles::readLimited (staging.getChildFile ("manifest.sig"), KitFiles::maxSignatureBytes, signatureBytes)
            || KitSignature::trustOf (manifestBytes, TextBytes::toText (signatureBytes)) == KitSignature::Trust::untrusted)
            return false;

        for (const auto& [path, digest] : manifest.getFiles())
        {
            const auto file = KitFiles::childInside (staging, path);
            juce::MemoryBlock bytes;
            if (file == juce::File() || ! KitFiles::readLimited (file, maxEntryBytes, bytes)
                || KitFiles::sha256Hex (bytes) != digest)
                return false;
        }
        return true;
    }
}

KitInstaller::Outcome KitInstaller::install (const juce::File& archive, bool reinstall) const
{
    Outcome outcome;
    ArchiveContents contents;
    if (! examine (archive, contents, outcome, true))
        return outcome;

    const auto& manifest = contents.manifest;
    // The id comes from the manifest, so the lock has to follow the examination. Held until
    // return, it keeps another installation of the same kit in this process from changing the
    // folder between the version test and the swap.
    const KitIdLock idLock (manifest.getId());

    // Must come before target is looked at: a copy that an interrupted update left aside may be
    // put back there.
    repairRoot();

    const auto target = root.getChildFile (manifest.getId());
    const auto wasInstalled = target.isDirectory();
    if (wasInstalled)
    {
        VerifiedKit installed;
        juce::String error;
        // A damaged installed kit fails this check and skips the version test, so installing the
        // same version again replaces it. Missing blur levels are not rebuilt, as the folder may
        // soon be replaced.
        if (KitFolderCheck::check (target, installed, error, false))
        {
            outcome.previousVersion = installed.version;
            // With version 2 installed, an archive of version 1 or 2 stops here unless reinstall
            // is set, which also allows going back to the older one.
            if (KitManifest::compareVersions (manifest.getVersion(), installed.version) <= 0 && ! reinstall)
            {
                outcome.status = Outcome::Status::alreadyInstalled;
                outcome.message = manifest.getName() + " " + installed.version + " is already installed";
                return outcome;
            }
        }
    }

    // The early returns below delete the staging folder through this destructor. The folder lies
    // in the root, so the final move is normally a rename within one volume.
    StagingCleanup cleanup;
    cleanup.folder = root.getChildFile (stagingPrefix + juce::Uuid().toString());
    // Registered before the folder is created; otherwise the repair run by another installation
    // could find it unprotected.
    const ActiveFolder activeStaging (cleanup.folder);
    const auto& staging = cleanup.folder;
    if (! root.createDirectory() || ! staging.createDirectory() || ! staging.isDirectory())
        return failed (outcome, cannotWrite);

    for (const auto& [path, bytes] : contents.files)
    {
        if (stopRequested())
            return failed (outcome, stopped);
        const auto file = KitFiles::childInside (staging, path);
        if (file == juce::File() || ! file.getParentDirectory().createDirectory()
            || ! KitFiles::writeChecked (file, bytes.getData(), bytes.getSize()))
            return failed (outcome, cannotWrite);
    }

    if (! KitFiles::writeChecked (staging.getChildFile ("manifest.json"), contents.manifestBytes.getData(),
                                  contents.manifestBytes.getSize())
        || ! KitFiles::writeChecked (staging.getChildFile ("manifest.sig"), contents.signatureBytes.getData(),
                                     contents.signatureBytes.getSize()))
        return failed (outcome, cannotWrite);

    // Blur levels are made in staging, once the art is on disk to be read, so the kit appears
    // complete in one move.
    for (const auto& p : manifest.getProfiles())
    {
        if (stopRequested())
            return failed (outcome, stopped);
        if (! BlurLevels::write (KitFiles::childInside (staging, p.art)))
            return failed (outcome, cannotPrepareArt);
    }

    if (! stagedCopyIsIntact (staging, manifest))
        return failed (outcome, cannotWrite);

    // The last point to stop: from here the installed copy is replaced as one step.
    if (stopRequested())
        return failed (outcome, stopped);

    // Between the two moves the kit has no folder under its id. If the process ends there, a later
    // repairRoot finds the manifest in this folder and can move it back.
    const auto aside = root.getChildFile (replacingPrefix + juce::Uuid().toString());
    // Keeps the repair run by an installation of another kit from taking the copy set aside for a
    // leftover.
    const ActiveFolder activeAside (aside);
    if (wasInstalled && ! moveFolder (target, aside))
        return failed (outcome, cannotReplace);

    if (! moveFolder (staging, target))
    {
        // Put the installed copy back: a failed update never loses the kit.
        if (wasInstalled)
            moveFolder (aside, target);
        return failed (outcome, cannotWrite);
    }
    // Must follow the move: set earlier, a failed move would leave the staging folder behind.
    cleanup.keep = true;

    // A failure to delete is not reported, because the new kit is in place and a later repair
    // tries to delete the old copy again.
    if (wasInstalled)
        aside.deleteRecursively();

    outcome.status = wasInstalled ? Outcome::Status::updated : Outcome::Status::installed;
    outcome.message = (wasInstalled ? manifest.getName() + " updated to " + manifest.getVersion()
                                    : manifest.getName() + " installed")
                      + trustNote (contents.trust);
    return outcome;
}

void KitInstaller::repairRoot() const
{
    if (! root.isDirectory())
        return;

    const auto now = juce::Time::getCurrentTime();
    for (const auto& item : juce::RangedDirectoryIterator (root, false, ".*", juce::File::findDirectories,
                                                           juce::File::FollowSymlinks::no))
    {
        const auto folder = item.getFile();
        const auto name = folder.getFileName();
        if (ActiveFolders::get().contains (folder))
            continue;

        if (name.startsWith (stagingPrefix))
        {
            // The limit is 600000 ms: a folder last changed 9 minutes ago stays, one of 11 minutes
            // goes.
            if ((now - folder.getLastModificationTime()).inMilliseconds() > orphanAgeMs)
                folder.deleteRecursively();
        }
        else if (name.startsWith (replacingPrefix))
        {
            juce::MemoryBlock bytes;
            KitManifest manifest;
            // The manifest is read to learn which id the copy belongs to; its signature is not
            // checked at this point.
            if (KitFiles::readLimited (folder.getChildFile ("manifest.json"), KitFiles::maxManifestBytes, bytes)
                && manifest.parse (TextBytes::toText (bytes)).accepted())
            {
                const auto kitFolder = root.getChildFile (manifest.getId());
                // A free place means the update stopped between its two moves, so the copy goes
                // back. An occupied one means a kit is already there and this copy is a leftover.
                if (! kitFolder.exists() && moveFolder (folder, kitFolder))
                    continue;
            }
            folder.deleteRecursively();
        }
    }
}
