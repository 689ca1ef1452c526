// This test build trusts the test key the way a release build trusts the
// release key. What that key signs is official; a kit signed with the
// development key, whose private half anyone can read in keys/, is refused
// by the signature check, the installation, the scan and the folder check.
// (The other side, a build trusting the development key, is tests/devkey.)
#include "KitTestSupport.h"

#include "browser/KitBrowserModel.h"
#include "kits/KitPublicKey.h"
#include "kits/KitSignature.h"

#include <gtest/gtest.h>

namespace
{
    using Trust = KitSignature::Trust;
    using Status = KitLibrary::InstallOutcome::Status;
}

TEST (KitTrust, AReleaseBuildCallsOnlyItsOwnKeysKitsOfficial)
{
    EXPECT_FALSE (KitSignature::isDevelopmentBuild());
    const juce::String version (KitPublicKey::buildVersion);
    EXPECT_TRUE (version.isNotEmpty() && ! version.contains ("~")) << version;

    auto kit = KitTest::Kit::make ("com.test.kit", "Test Kit", "1.0");
    const auto manifest = kit.manifestBytes();
    const auto official = kit.signature();
    kit.signingKey = KitTest::devPrivateKey();
    ASSERT_TRUE (kit.signingKey.isValid());
    const auto development = kit.signature();

    const struct { juce::String signature; Trust trust; } cases[] = {
        { official, Trust::official },
        { official + "\n", Trust::official },
        { development, Trust::untrusted },
        { "", Trust::untrusted },
        { "12ab", Trust::untrusted },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KitSignature::trustOf (manifest, c.signature), c.trust) << c.signature;

    // One changed byte of the manifest and the official signature no longer holds.
    auto changed = manifest;
    static_cast<char*> (changed.getData())[2] ^= 0x01;
    EXPECT_EQ (KitSignature::trustOf (changed, official), Trust::untrusted);
}

TEST (KitTrust, AReleaseBuildRefusesADevelopmentKitEverywhere)
{
    KitTest::TempFolder root, archives;
    KitLibrary library;
    library.setRoot (root.get());

    auto kit = KitTest::Kit::make ("com.test.kit", "Test Kit", "1.0");
    kit.signingKey = KitTest::devPrivateKey();

    const auto refused = library.installNow (kit.writeArchive (archives / "dev.vkit"), false);
    EXPECT_EQ (refused.status, Status::failed);
    EXPECT_EQ (refused.message, "This kit file is damaged or not an official kit");
    EXPECT_EQ (refused.trust, Trust::untrusted);
    EXPECT_TRUE (KitTest::treeOf (root.get()).isEmpty()) << "nothing was written";

    KitLibrary::InstallOutcome checked;
    EXPECT_FALSE (library.checkArchive (archives / "dev.vkit", true, checked));
    EXPECT_EQ (checked.message, "This kit file is damaged or not an official kit");

    // Copied into the kit root by hand, it is still not listed.
    const auto folder = kit.writeFolder (root.get(), "com.test.kit");
    library.rescan();
    EXPECT_TRUE (library.getKits().empty());
    KitLibrary::Kit found;
    juce::String error;
    EXPECT_FALSE (library.checkKitFolder (folder, found, error));
    EXPECT_EQ (error, "not signed by Orvantis");
    ASSERT_TRUE (folder.deleteRecursively());

    // The same kit signed with the build's own key installs with the plain
    // messages and is listed as official.
    kit.signingKey = {};
    const auto installed = library.installNow (kit.writeArchive (archives / "official.vkit"), false);
    EXPECT_EQ (installed.status, Status::installed);
    EXPECT_EQ (installed.message, "Test Kit installed");
    EXPECT_EQ (installed.trust, Trust::official);
    library.rescan();
    ASSERT_EQ (library.getKits().size(), 1u);
    EXPECT_EQ (library.getKits().front().trust, Trust::official);
    const auto entries = KitBrowserModel::entriesFor (library.getKits(), {});
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_FALSE (entries[1].development) << "an official kit's card carries no development badge";

    kit.manifest.getDynamicObject()->setProperty ("version", "1.1");
    const auto updated = library.installNow (kit.writeArchive (archives / "newer.vkit"), false);
    EXPECT_EQ (updated.message, "Test Kit updated to 1.1");
}
