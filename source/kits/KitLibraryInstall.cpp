#include "KitLibrary.h"
#include "BundledKitsThread.h"

#include <utility>

// The library's side of installation: it runs the installer over its root,
// on its own workers, and lists what changed on the message thread.

KitLibrary::InstallOutcome KitLibrary::installNow (const juce::File& archive, bool reinstall)
{
    return KitInstaller (getRoot()).install (archive, reinstall);
}

bool KitLibrary::checkArchive (const juce::File& archive, bool checkSignature, InstallOutcome& outcome) const
{
    return KitInstaller::check (archive, checkSignature, outcome);
}

void KitLibrary::setFolderMover (FolderMover mover)
{
    KitInstaller::setFolderMover (std::move (mover));
}

void KitLibrary::installAsync (const juce::File& archive, bool reinstall, InstallCallback onDone)
{
    // The worker belongs to the library, which stops it and waits for it
    // when it goes; the result reaches the library only while it exists.
    const auto launched = workers.launch ("SOLIVAN install", [this, archive, reinstall, onDone]() mutable
    {
        const auto outcome = installNow (archive, reinstall);
        const auto changed = outcome.status == InstallOutcome::Status::installed || outcome.status == InstallOutcome::Status::updated;

        // Re-verifying every kit can take a while, so the scan runs here and
        // only the swap of the list happens on the message thread.
        auto scan = std::make_shared<ScanResult> (changed && ! OwnedWorkers::shouldStop() ? scanKits() : ScanResult());

        // The callback moves on with the call, so it is released on the message thread, never here.
        juce::MessageManager::callAsync ([weak = juce::WeakReference<KitLibrary> (this), outcome, changed, scan,
                                          onDone = std::move (onDone)]
        {
            if (weak == nullptr)
                return;
            if (changed)
                weak->replaceKits (std::move (*scan));
            if (onDone)
                onDone (outcome);
        });
    });

    // Without a worker the caller would wait for an outcome that never comes.
    if (! launched)
    {
        juce::MessageManager::callAsync ([outcome = KitInstaller::notStarted(), onDone = std::move (onDone)]
        {
            if (onDone)
                onDone (outcome);
        });
    }
}

int KitLibrary::installBundledKitsNow()
{
    const auto folder = bundledKitsDir();
    if (! folder.isDirectory())
        return 0;

    auto archives = folder.findChildFiles (juce::File::findFiles, false, "*.vkit", juce::File::FollowSymlinks::yes);
    archives.sort();

    int changed = 0;
    for (const auto& archive : archives)
    {
        if (OwnedWorkers::shouldStop())
            break;
        const auto outcome = installNow (archive, false);
        if (outcome.status == InstallOutcome::Status::installed || outcome.status == InstallOutcome::Status::updated)
            ++changed;
        if (outcome.status == InstallOutcome::Status::installed)
        {
            const juce::ScopedLock sl (lock);
            if (! bundledAnnounced)
            {
                bundledAnnounced = true;
                bundledArrival = outcome.kitName;
            }
        }
    }
    return changed;
}

juce::String KitLibrary::takeBundledArrival()
{
    const juce::ScopedLock sl (lock);
    return std::exchange (bundledArrival, juce::String());
}

void KitLibrary::installBundledKitsInBackground()
{
    // Only a folder that is there uses up the library's one run.
    if (! bundledKitsDir().isDirectory() || bundledStarted.exchange (true))
        return;

    if (installer != nullptr)
        stopInstaller();
    installer = std::make_unique<Installer> (*this);
    installer->startThread (juce::Thread::Priority::low);
}

KitLibrary::Installer::Installer (KitLibrary& owner)
    : juce::Thread ("SOLIVAN bundled kits"), library (&owner)
{
}

void KitLibrary::Installer::run()
{
    // The library's destructor stops this thread before the library goes, so
    // the pointer stays valid while the thread runs.
    auto* owner = library.get();
    if (owner == nullptr)
        return;

    if (owner->installBundledKitsNow() <= 0 || threadShouldExit())
        return;

    auto scan = std::make_shared<ScanResult> (owner->scanKits());
    juce::WeakReference<KitLibrary> weak (owner);
    juce::MessageManager::callAsync ([weak, scan]
    {
        if (auto* l = weak.get())
            l->replaceKits (std::move (*scan));
    });
}
