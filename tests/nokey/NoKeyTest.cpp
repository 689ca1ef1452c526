/*
 * Builds one kit, offers it to a library while KitSignature reports no official key, and checks
 * that neither installing its archive nor placing its folder in the root gets it listed.
 */
#include "KitTestSupport.h"

#include "kits/KitSignature.h"

#include <gtest/gtest.h>

TEST (KitWithoutKey, EveryArchiveIsRefusedAndInstalledKitsAreNotListed)
{
    EXPECT_FALSE (KitSignature::hasOfficialKey());
    EXPECT_FALSE (KitSignature::officialPublicKey().isValid());

    KitTest::TempFolder root, archives;
    KitLibrary library;
    library.setRoot (root.get());

    const auto kit = KitTest::Kit::make ("com.test.kit", "Test Kit", "1.0");
    const auto outcome = library.installNow (kit.writeArchive (archives / "kit.vkit"), false);
    EXPECT_EQ (outcome.status, KitLibrary::InstallOutcome::Status::failed);
    EXPECT_EQ (outcome.message, "This build of SOLIVAN can't check kits yet");
    // The refusal must leave no partly unpacked folder in the root.
    EXPECT_TRUE (KitTest::treeOf (root.get()).isEmpty());

    // A not-a-kit file is still told apart first.
    (archives / "text.vkit").replaceWithText ("text");
    EXPECT_EQ (library.installNow (archives / "text.vkit", false).message, "This isn't a SOLIVAN kit file");

    // This goes around installNow, so the rescan itself has to leave the kit out.
    kit.writeFolder (root.get(), "com.test.kit");
    library.rescan();
    EXPECT_TRUE (library.getKits().empty());
}
