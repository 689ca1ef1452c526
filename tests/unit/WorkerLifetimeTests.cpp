// No background thread outlives what owns it, and none is killed: work is
// asked to stop, stops between two steps, rolls back and is joined.
#include "KitTestSupport.h"

#include "kits/OwnedWorkers.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    juce::File kitArchive (const KitTest::TempFolder& folder, int profiles)
    {
        return KitTest::Kit::make ("com.example.stop", "Stop", "1.0.0", profiles).writeArchive (folder / "kit.vkit");
    }
}

TEST (OwnedWorkers, StopAllAsksEveryJobToStopAndJoinsIt)
{
    std::atomic<int> stopped { 0 };
    {
        OwnedWorkers workers;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE (workers.launch ("test worker", [&stopped]
            {
                while (! OwnedWorkers::shouldStop())
                    juce::Thread::sleep (1);
                ++stopped;
            }));
        EXPECT_FALSE (OwnedWorkers::shouldStop()); // not on a worker
    }
    // Joined: every job has returned before the destructor did.
    EXPECT_EQ (stopped.load(), 3);
}

// Installation asked to stop ends between two files with its staging folder
// removed, leaving the kit root as it was.
TEST (InstallStop, AnInstallationAskedToStopRollsBack)
{
    KitTest::TempFolder root, archives;
    KitLibrary library;
    library.setRoot (root.get());
    const auto archive = kitArchive (archives, 3);

    KitLibrary::InstallOutcome outcome;
    OwnedWorkers workers;
    std::atomic<bool> done { false };
    ASSERT_TRUE (workers.launch ("test install", [&]
    {
        // Stopped before the first file is written.
        while (! OwnedWorkers::shouldStop())
            juce::Thread::sleep (1);
        outcome = library.installNow (archive, false);
        done = true;
    }));
    workers.stopAll();
    ASSERT_TRUE (done.load());

    EXPECT_EQ (outcome.status, KitLibrary::InstallOutcome::Status::failed);
    EXPECT_EQ (outcome.message, "The installation was stopped");
    EXPECT_TRUE (KitTest::treeOf (root.get()).isEmpty()) << KitTest::treeOf (root.get()).joinIntoString (", ");

    // Not stopped, the same archive installs.
    EXPECT_EQ (library.installNow (archive, false).status, KitLibrary::InstallOutcome::Status::installed);
}

// A library that goes while its installation runs stops and joins it: the
// kit is either fully installed or not there, and no staging folder is left.
TEST (InstallStop, ALibraryThatGoesMidInstallJoinsItsWorker)
{
    KitTest::TempFolder root, archives;
    const auto archive = kitArchive (archives, 8);
    bool called = false;
    {
        KitLibrary library;
        library.setRoot (root.get());
        library.installAsync (archive, false, [&called] (const KitLibrary::InstallOutcome&) { called = true; });
        juce::Thread::sleep (50);
    }
    KitTest::waitFor ([] { return false; }, 200); // any result posted for the gone library
    EXPECT_FALSE (called);
    for (const auto& path : KitTest::treeOf (root.get()))
        EXPECT_FALSE (path.startsWith (".installing-") || path.startsWith (".replacing-")) << path;
}
