// The installer and the folder check as parts of their own, without a library.
#include "KitTestSupport.h"

#include "kits/BlurLevels.h"
#include "kits/KitFolderCheck.h"
#include "kits/KitInstaller.h"

#include <gtest/gtest.h>

namespace
{
    using Status = KitInstaller::Outcome::Status;
}

TEST (KitInstaller, InstallsIntoItsOwnRootAndChecksWithoutWriting)
{
    KitTest::TempFolder root, archives;
    const auto file = KitTest::Kit::make ("com.test.part", "Part", "1.0").writeArchive (archives / "part.vkit");
    // The Kits folder doesn't exist yet, so the installation has to create it.
    const KitInstaller installer (root / "Kits");

    KitInstaller::Outcome checked;
    // Needs no installer and no root, and still fills in the kit id.
    EXPECT_TRUE (KitInstaller::check (file, true, checked));
    EXPECT_EQ (checked.kitId, "com.test.part");
    EXPECT_FALSE ((root / "Kits").exists()) << "a check writes nothing";

    const auto outcome = installer.install (file, false);
    EXPECT_EQ (outcome.status, Status::installed);
    EXPECT_EQ (outcome.message, "Part installed");

    VerifiedKit kit;
    juce::String error;
    // The last argument asks for missing blur levels to be written; false leaves them missing.
    ASSERT_TRUE (KitFolderCheck::check ((root / "Kits").getChildFile ("com.test.part"), kit, error, false)) << error;
    EXPECT_EQ (kit.version, "1.0");
    EXPECT_EQ (installer.install (file, false).status, Status::alreadyInstalled);
    EXPECT_EQ (installer.install (file, true).status, Status::updated);

    // Another root is another installer's business.
    EXPECT_EQ (KitInstaller (root / "Other").install (file, false).status, Status::installed);
}

TEST (KitInstaller, RepairingTheRootMovesAnInterruptedUpdateBack)
{
    KitTest::TempFolder root, archives;
    const auto file = KitTest::Kit::make ("com.test.part", "Part", "1.0").writeArchive (archives / "part.vkit");
    const KitInstaller installer (root.get());
    ASSERT_EQ (installer.install (file, false).status, Status::installed);

    const auto aside = root / ".replacing-0123456789abcdef0123456789abcdef";
    ASSERT_TRUE ((root / "com.test.part").moveFileTo (aside));
    // No library is involved that would repair the root when it is set, so the repair is called
    // directly.
    installer.repairRoot();
    EXPECT_FALSE (aside.exists());
    VerifiedKit kit;
    juce::String error;
    EXPECT_TRUE (KitFolderCheck::check (root / "com.test.part", kit, error, false)) << error;
}

TEST (KitFolderCheck, WritesMissingBlurLevelsOnlyWhenAsked)
{
    KitTest::TempFolder root, archives;
    const auto file = KitTest::Kit::make ("com.test.part", "Part", "1.0").writeArchive (archives / "part.vkit");
    ASSERT_EQ (KitInstaller (root.get()).install (file, false).status, Status::installed);

    const auto folder = root / "com.test.part";
    VerifiedKit kit;
    juce::String error;
    ASSERT_TRUE (KitFolderCheck::check (folder, kit, error, false)) << error;
    // An ASSERT, as the lines below index the first profile.
    ASSERT_EQ (kit.profiles.size(), 1u);
    // A copy, because later checks fill the same kit again.
    const auto art = kit.profiles[0].artFile;
    ASSERT_TRUE (blurFileFor (art, 5).deleteFile());

    // The levels are not listed in the manifest: a missing one fails nothing.
    EXPECT_TRUE (KitFolderCheck::check (folder, kit, error, false)) << error;
    EXPECT_FALSE (BlurLevels::allPresent (art));
    // With true, the same missing level is written again beside the art.
    EXPECT_TRUE (KitFolderCheck::check (folder, kit, error, true)) << error;
    EXPECT_TRUE (BlurLevels::allPresent (art));

    // A changed profile file fails the check with its path.
    const auto data = kit.profiles[0].dataFile;
    // A space at the end leaves the JSON equal in meaning, but the digest is over bytes, so it no
    // longer matches.
    ASSERT_TRUE (data.appendText (" "));
    EXPECT_FALSE (KitFolderCheck::check (folder, kit, error, false));
    EXPECT_EQ (error, "a file has changed since the kit was installed: " + data.getRelativePathFrom (folder));
}

// The bundled kits are installed once in a library's life, not once per
// process: a library made after another has gone installs them again.
TEST (KitLibraryBundled, EveryLibraryInstallsTheBundledKitsOnce)
{
    KitTest::TempFolder root, bundled;
    KitTest::Kit::make ("com.test.bundled", "Bundled", "1.0").writeArchive (bundled / "bundled.vkit");
    KitLibrary::setBundledKitsDir (bundled.get());
    const auto installed = root / "com.test.bundled";

    {
        KitLibrary first;
        first.setRoot (root.get());
        first.installBundledKitsInBackground();
        // This waits for the rescan as well as the installation, because the count comes from the
        // library's list.
        EXPECT_TRUE (KitTest::waitFor ([&] { return first.getProfileCount ("com.test.bundled") == 1; }));

        ASSERT_TRUE (installed.deleteRecursively());
        first.installBundledKitsInBackground();
        // Dispatching for 300 ms gives an unwanted second run the time to put the folder back.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_FALSE (installed.exists()) << "a second call of one library does nothing";
    }
    {
        // Made after the first library is gone and with the kit still deleted, so it is this
        // library's own run that brings the kit back.
        KitLibrary second;
        second.setRoot (root.get());
        second.installBundledKitsInBackground();
        EXPECT_TRUE (KitTest::waitFor ([&] { return second.getProfileCount ("com.test.bundled") == 1; }));
    }
    // The override is static and would reach the tests that follow.
    KitLibrary::setBundledKitsDir ({});
}
