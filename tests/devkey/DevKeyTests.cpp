// A build that trusts the development key: anyone can sign for it, so the kits
// it accepts are development kits, named so by the installation, the library,
// the kit browser and the window, and never called official.
#include "EditorFixture.h"
#include "KitTestSupport.h"

#include "kits/KitPublicKey.h"
#include "kits/KitSignature.h"

namespace
{
    using Trust = KitSignature::Trust;
    using Status = KitLibrary::InstallOutcome::Status;

    KitTest::Kit developmentKit (const juce::String& version)
    {
        auto kit = KitTest::Kit::make ("com.test.kit", "Test Kit", version);
        kit.signingKey = KitTest::devPrivateKey();
        return kit;
    }
}

TEST (DevelopmentBuild, KitsSignedWithTheDevelopmentKeyAreDevelopmentKits)
{
    EXPECT_TRUE (KitSignature::isDevelopmentBuild());
    EXPECT_TRUE (juce::String (KitPublicKey::buildVersion).endsWith ("~dev")) << KitPublicKey::buildVersion;

    KitTest::TempFolder root, archives;
    KitLibrary library;
    library.setRoot (root.get());

    auto kit = developmentKit ("1.0");
    EXPECT_EQ (KitSignature::trustOf (kit.manifestBytes(), kit.signature()), Trust::development);

    const auto installed = library.installNow (kit.writeArchive (archives / "kit.vkit"), false);
    EXPECT_EQ (installed.status, Status::installed);
    EXPECT_EQ (installed.trust, Trust::development);
    EXPECT_EQ (installed.message, "Test Kit installed as a development kit");

    kit.manifest.getDynamicObject()->setProperty ("version", "1.1");
    const auto updated = library.installNow (kit.writeArchive (archives / "newer.vkit"), false);
    EXPECT_EQ (updated.status, Status::updated);
    EXPECT_EQ (updated.message, "Test Kit updated to 1.1 as a development kit");

    library.rescan();
    ASSERT_EQ (library.getKits().size(), 1u);
    EXPECT_EQ (library.getKits().front().trust, Trust::development);

    // A kit signed with any other key, a real release key among them, is
    // refused without calling anything official: this build cannot tell.
    auto other = KitTest::Kit::make ("com.test.other", "Other Kit", "1.0");
    EXPECT_EQ (KitSignature::trustOf (other.manifestBytes(), other.signature()), Trust::untrusted);
    const auto refused = library.installNow (other.writeArchive (archives / "other.vkit"), false);
    EXPECT_EQ (refused.status, Status::failed);
    EXPECT_EQ (refused.message, "This kit file is damaged or not a development kit");
    EXPECT_FALSE ((root / "com.test.other").exists());
}

// The window and its kit browser over a kit root of the test's own.
struct DevelopmentKitWindow : EditorFixture
{
    DevelopmentKitWindow() { library->setRoot (temp / "Kits"); }

    ~DevelopmentKitWindow() override
    {
        editor.reset();
        KitTest::waitFor ([this] { return library.getReferenceCount() <= 1; }, 5000);
    }

    KitTest::TempFolder temp;
    juce::SharedResourcePointer<KitLibrary> library;
};

TEST_F (DevelopmentKitWindow, TheBrowserAndThePillNameADevelopmentKit)
{
    auto& ui = openEditor();
    auto& browser = ui.kitBrowser;
    EXPECT_EQ (ui.kitPill.label, "KIT") << "the built-in kit is the plug-in's own";

    // A dropped kit: the browser's message says what it installed.
    const auto archive = developmentKit ("1.0").writeArchive (temp / "dev.vkit");
    ui.filesDropped ({ archive.getFullPathName() }, 400, 300);
    ASSERT_TRUE (KitTest::waitFor ([&] { return ! browser.getModel().installing; }));
    EXPECT_EQ (browser.getModel().message, "TEST KIT INSTALLED AS A DEVELOPMENT KIT");
    EXPECT_FALSE (browser.getModel().messageIsError);

    // Its card carries the badge on the cover's top right corner; the
    // built-in kit, first in the list, carries none, nor does My profiles,
    // which comes last.
    const auto& entries = browser.getModel().getEntries();
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_FALSE (entries[0].development);
    ASSERT_EQ (entries[1].id, "com.test.kit");
    EXPECT_TRUE (entries[1].development);
    EXPECT_TRUE (entries[2].local);
    EXPECT_FALSE (entries[2].development);

    juce::Image image (juce::Image::ARGB, 648, 460, true);
    {
        juce::Graphics g (image);
        browser.paint (g);
    }
    const juce::Colour badge (0xFFFF9B54);
    const auto cardRight = browser.getModel().kitCardRect (1).getX() + 133.0f;
    for (const auto dx : { 3, 5 })
    {
        const auto p = image.getPixelAt ((int) cardRight - dx, 93);
        EXPECT_NEAR (p.getRed(), badge.getRed(), 6) << dx;
        EXPECT_NEAR (p.getGreen(), badge.getGreen(), 6) << dx;
        EXPECT_NEAR (p.getBlue(), badge.getBlue(), 6) << dx;
    }

    // Chosen, the kit's name in the window's pill follows "DEV KIT".
    VellmoorAudioProcessor::ProfileData data;
    VellmoorAudioProcessor::ProfileLabels labels;
    juce::String error;
    ASSERT_TRUE (library->findProfile ("com.test.kit", "p1", data, labels));
    ASSERT_TRUE (processor->selectProfile (data, labels, error)) << error;
    step();
    EXPECT_EQ (ui.kitPill.label, "DEV KIT");
    EXPECT_TRUE (ui.kitPill.getTooltip().startsWith ("This is a development kit.")) << ui.kitPill.getTooltip();
    EXPECT_GE (ui.kitPill.nameSpace(), ui.fonts.get (10.0f, true, 0.22f).getStringWidthFloat ("Test Kit"))
        << "the longer label leaves the short name whole";
}
