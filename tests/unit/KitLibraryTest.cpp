/*
 * Checks what the library lists and answers for kits that are already on disk. The fixture writes
 * signed folders straight into its root, and a rescan turns those that pass the folder check into
 * the list that the lookups read. The same check is seen from two sides: folderError gives the
 * reason for one folder, listedIds shows which kits came through. The tests outside the fixture
 * cover the default folders, the processor's use of the shared library and the bundled kits; where
 * they change process-wide settings, they put them back at the end.
 */
#include "KitTestSupport.h"

#include "kits/KitFiles.h"
#include "engine/PluginProcessor.h"
#include "plugin/PluginEntry.h"

#include <gtest/gtest.h>

namespace
{
    // A library looking at a temporary kit root holding installed kit folders.
    struct KitLibraryTest : ::testing::Test
    {
        KitTest::TempFolder root;
        KitLibrary library;

        void SetUp() override { library.setRoot (root.get()); }

        // Writes a signed kit folder (with blur levels, as installation leaves it).
        juce::File addKit (const KitTest::Kit& kit, const juce::String& folderName)
        {
            const auto folder = kit.writeFolder (root.get(), folderName);
            // The folder didn't go through the installer, so the levels it would have made are
            // written here for the main art of each profile.
            for (const auto& p : *kit.manifest.getProperty ("profiles", {}).getArray())
                KitLibrary::writeBlurLevels (folder.getChildFile (p.getProperty ("art", {}).toString()));
            return folder;
        }

        // Uses the id as the folder name, which the folder check insists on.
        juce::File addKit (const juce::String& id, const juce::String& name, int profiles = 1)
        {
            return addKit (KitTest::Kit::make (id, name, "1.0", profiles), id);
        }

        juce::StringArray listedIds()
        {
            juce::StringArray ids;
            for (const auto& k : library.getKits())
                ids.add (k.id);
            return ids;
        }

        // Turns the check into one text to compare: passes, or the reason it gave. The check runs
        // first, as the condition, so error is filled in by the time it is read.
        juce::String folderError (const juce::File& folder)
        {
            KitLibrary::Kit kit;
            juce::String error;
            return library.checkKitFolder (folder, kit, error) ? juce::String ("passes") : error;
        }
    };
}

TEST_F (KitLibraryTest, ListsVerifiedKitsWithResolvedProfiles)
{
    auto kit = KitTest::Kit::make ("com.test.full", "Full", "2.1", 2);
    // The index starts at 0, so this is p2. It is a reference into the kit's manifest, so the
    // properties set through it are there when the folder is written and signed.
    auto& p = kit.profile (1);
    p.getDynamicObject()->setProperty ("art_frames", juce::Array<juce::var> { "art/f1.png", "art/f2.png" });
    p.getDynamicObject()->setProperty ("art_lights", juce::Array<juce::var> { "art/l1.png", "art/l2.png" });
    p.getDynamicObject()->setProperty ("art_title", "art/title.png");
    p.getDynamicObject()->setProperty ("motion", "slow-drift");
    p.getDynamicObject()->setProperty ("description", "Two lines\nare dropped");
    // The files hold their own names as text. The kit is listed all the same, so these extra
    // pictures need a matching digest but don't have to decode.
    for (const auto* name : { "art/f1.png", "art/f2.png", "art/l1.png", "art/l2.png", "art/title.png" })
        kit.files[name] = KitTest::textBytes (name);
    const auto folder = addKit (kit, "com.test.full");
    library.rescan();

    const auto kits = library.getKits();
    ASSERT_EQ (kits.size(), 1u);
    EXPECT_EQ (kits[0].name, "Full");
    EXPECT_EQ (kits[0].version, "2.1");
    EXPECT_EQ (kits[0].folder, folder);
    ASSERT_EQ (kits[0].profiles.size(), 2u);
    EXPECT_EQ (library.getProfileCount ("com.test.full"), 2);
    EXPECT_EQ (library.getProfileCount ("com.test.none"), 0);

    KitLibrary::ProfileEntry entry;
    ASSERT_TRUE (library.getProfileEntry ("com.test.full", "p2", entry));
    EXPECT_EQ (entry.name, "Profile 2");
    // The helper gives p1 11 records and p2 12, so a mix-up between the two would show.
    EXPECT_EQ (entry.records, 12);
    EXPECT_EQ (entry.dataFile, folder.getChildFile ("profiles/p2.json"));
    EXPECT_EQ (entry.artFile, folder.getChildFile ("art/p2.jpg"));
    EXPECT_EQ (entry.titleFile, folder.getChildFile ("art/title.png"));
    ASSERT_EQ (entry.lightFiles.size(), 2);
    EXPECT_EQ (entry.lightFiles[1], folder.getChildFile ("art/l2.png"));
    // A description with a line break is dropped as a whole, not cut to its first line.
    EXPECT_EQ (entry.description, "");
    EXPECT_EQ (library.getArtFrames ("com.test.full", "p2"),
               juce::Array<juce::File> (folder.getChildFile ("art/f1.png"), folder.getChildFile ("art/f2.png")));
    EXPECT_EQ (library.getArtMotion ("com.test.full", "p2"), "slow-drift");
    EXPECT_TRUE (library.getArtFrames ("com.test.full", "p1").isEmpty());
    EXPECT_EQ (library.getArtMotion ("com.test.full", "p9"), "");

    // Lookups are exact: ids differ in case.
    EXPECT_FALSE (library.getProfileEntry ("COM.TEST.FULL", "p1", entry));
    EXPECT_FALSE (library.getProfileEntry ("com.test.full", "P1", entry));

    KitLibrary::ProfileData data;
    KitLibrary::ProfileLabels labels;
    // Unlike the lookups above, this one depends on the profile's data file still being there.
    ASSERT_TRUE (library.findProfile ("com.test.full", "p1", data, labels));
    EXPECT_EQ (labels.kitId, "com.test.full");
    EXPECT_EQ (labels.kitName, "Full");
    EXPECT_EQ (labels.kitVersion, "2.1");
    EXPECT_EQ (labels.profileId, "p1");
    EXPECT_EQ (labels.profileName, "Profile 1");
    EXPECT_EQ (labels.records, 11);
    EXPECT_TRUE (library.sameBandsAsBuiltIn (data));
}

TEST_F (KitLibraryTest, ArtLevelsAreClampedAndUnknownProfilesGiveNothing)
{
    const auto folder = addKit ("com.test.art", "Art");
    library.rescan();
    const auto art = folder.getChildFile ("art/p1.jpg");

    // Levels are clamped to the range 0 to 7, and 0 is the unblurred art: -3 gives p1.jpg, 4 gives
    // p1_blur4.jpg and 12 gives p1_blur7.jpg.
    EXPECT_EQ (library.getArtLevel ("com.test.art", "p1", -3), art);
    EXPECT_EQ (library.getArtLevel ("com.test.art", "p1", 0), art);
    EXPECT_EQ (library.getArtLevel ("com.test.art", "p1", 4), folder.getChildFile ("art/p1_blur4.jpg"));
    EXPECT_EQ (library.getArtLevel ("com.test.art", "p1", 12), folder.getChildFile ("art/p1_blur7.jpg"));
    EXPECT_EQ (library.getArtLevel ("com.test.art", "nope", 1), juce::File());
    EXPECT_EQ (library.getArtLevel ("com.test.nope", "p1", 1), juce::File());
}

TEST_F (KitLibraryTest, SortsByNameIgnoringCase)
{
    // Added out of order and with beta in lower case: by character code it would come after Gamma
    // and give a, c, b.
    addKit ("com.test.b", "beta");
    addKit ("com.test.a", "Alpha");
    addKit ("com.test.c", "Gamma");
    library.rescan();
    EXPECT_EQ (listedIds(), juce::StringArray ("com.test.a", "com.test.b", "com.test.c"));
}

TEST_F (KitLibraryTest, FolderCheckNamesWhatIsWrong)
{
    const auto good = addKit ("com.test.good", "Good");
    EXPECT_EQ (folderError (good), "passes");

    // The files are in order; the folder's name alone differs from the kit id.
    const auto renamed = addKit (KitTest::Kit::make ("com.test.renamed", "Renamed", "1.0"), "renamed-by-hand");
    EXPECT_EQ (folderError (renamed), "the folder doesn't match the kit");

    auto unsigned_ = KitTest::Kit::make ("com.test.unsigned", "Unsigned", "1.0");
    unsigned_.sign = false;
    EXPECT_EQ (folderError (addKit (unsigned_, "com.test.unsigned")), "not signed by Orvantis");

    auto badManifest = KitTest::Kit::make ("com.test.nameless", "", "1.0");
    EXPECT_EQ (folderError (addKit (badManifest, "com.test.nameless")), "the manifest is incomplete");

    const auto changed = addKit ("com.test.changed", "Changed");
    changed.getChildFile ("profiles/p1.json").appendText (" ");
    EXPECT_EQ (folderError (changed), "a file has changed since the kit was installed: profiles/p1.json");

    // p1 is fine, so the error has to name the profile that failed and not simply the first.
    auto otherBands = KitTest::Kit::make ("com.test.bands", "Bands", "1.0", 2);
    otherBands.files["profiles/p2.json"] = KitTest::textBytes (KitTest::otherBandsProfileText());
    EXPECT_EQ (folderError (addKit (otherBands, "com.test.bands")), "a profile can't be used: p2");

    auto unreadable = KitTest::Kit::make ("com.test.unreadable", "Unreadable", "1.0");
    unreadable.files["profiles/p1.json"] = KitTest::textBytes ("{ \"format\": 1 }");
    EXPECT_EQ (folderError (addKit (unreadable, "com.test.unreadable")), "a profile can't be used: p1");

    // A listed path that would resolve outside the folder is never read.
    auto outside = KitTest::Kit::make ("com.test.outside", "Outside", "1.0");
    auto manifest = juce::JSON::parse (outside.manifestBytes().toString());
    // The digest is the true one for the neighbour's manifest, so a check that followed the path
    // would find a match. The path has to be turned down for leading out of the folder.
    manifest.getProperty ("files", {}).getDynamicObject()->setProperty ("../com.test.good/manifest.json",
        KitFiles::sha256Hex (KitTest::textBytes (good.getChildFile ("manifest.json").loadFileAsString())));
    outside.manifest = manifest;
    EXPECT_EQ (folderError (addKit (outside, "com.test.outside")),
               "a file has changed since the kit was installed: ../com.test.good/manifest.json");

    // The seven faulty folders are still in the root; the rescan passes over them and keeps the
    // good one.
    library.rescan();
    EXPECT_EQ (listedIds(), juce::StringArray ("com.test.good"));
}

TEST_F (KitLibraryTest, AChangedByteHidesTheKitButAMissingLevelIsRewritten)
{
    const auto folder = addKit ("com.test.kit", "Kit");
    library.rescan();
    ASSERT_EQ (listedIds(), juce::StringArray ("com.test.kit"));

    const auto level = folder.getChildFile ("art/p1_blur5.jpg");
    ASSERT_TRUE (level.deleteFile());
    // A missing level is made again from the art, while a changed art file further down takes the
    // kit off the list.
    library.rescan();
    EXPECT_EQ (listedIds(), juce::StringArray ("com.test.kit"));
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (level).isValid());

    const auto art = folder.getChildFile ("art/p1.jpg");
    juce::MemoryBlock bytes;
    art.loadFileAsData (bytes);
    // Flips one bit in the middle. The size stays the same, so the digest is what gives the change
    // away.
    static_cast<char*> (bytes.getData())[bytes.getSize() / 2] ^= 0x10;
    art.replaceWithData (bytes.getData(), bytes.getSize());
    library.rescan();
    EXPECT_TRUE (listedIds().isEmpty());
}

TEST_F (KitLibraryTest, OneUnusableProfileLeavesTheWholeKitOut)
{
    auto kit = KitTest::Kit::make ("com.test.mixed", "Mixed", "1.0", 3);
    // p1 and p2 stay usable; a kit is listed whole or not at all.
    kit.files["profiles/p3.json"] = KitTest::textBytes (KitTest::otherBandsProfileText());
    addKit (kit, "com.test.mixed");
    addKit ("com.test.fine", "Fine");
    library.rescan();
    EXPECT_EQ (listedIds(), juce::StringArray ("com.test.fine"));
}

TEST_F (KitLibraryTest, DotFoldersAreNeverExamined)
{
    // A complete kit inside a dot folder: were it checked, its missing blur
    // levels would be written again.
    const auto hidden = addKit (KitTest::Kit::make ("com.test.hidden", "Hidden", "1.0"), ".installing-0123");
    const auto level = hidden.getChildFile ("art/p1_blur1.jpg");
    ASSERT_TRUE (level.deleteFile());
    library.rescan();
    EXPECT_TRUE (listedIds().isEmpty());
    // The folder name doesn't match the kit id either, so an empty list alone would prove little.
    // The level that stays missing shows that the folder wasn't looked into.
    EXPECT_FALSE (level.exists());
}

TEST_F (KitLibraryTest, FindProfileFailsWhenTheDataFileWentAway)
{
    const auto folder = addKit ("com.test.kit", "Kit");
    library.rescan();
    // Deleted after the rescan, so the kit is still in the list and the lookup fails on the file
    // itself.
    ASSERT_TRUE (folder.getChildFile ("profiles/p1.json").deleteFile());

    KitLibrary::ProfileData data;
    KitLibrary::ProfileLabels labels;
    // A marker: a failed lookup must leave the caller's labels as they were.
    labels.kitName = "untouched";
    EXPECT_FALSE (library.findProfile ("com.test.kit", "p1", data, labels));
    EXPECT_FALSE (library.findProfile ("com.test.other", "p1", data, labels));
    EXPECT_EQ (labels.kitName, "untouched");
}

TEST_F (KitLibraryTest, MissingRootGivesAnEmptyListAndABroadcast)
{
    struct Counter : juce::ChangeListener
    {
        int calls = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    } counter;

    addKit ("com.test.kit", "Kit");
    library.rescan();
    ASSERT_EQ (library.getKits().size(), 1u);

    library.addChangeListener (&counter);
    // Changing the root replaces the old list without a separate rescan, and a folder that isn't
    // there gives an empty one.
    library.setRoot (root / "does-not-exist");
    EXPECT_TRUE (library.getKits().empty());
    EXPECT_EQ (library.getRoot(), root / "does-not-exist");
    // JUCE delivers change messages later, on the message thread, so the call can't be expected as
    // soon as setRoot returns.
    EXPECT_TRUE (KitTest::waitFor ([&] { return counter.calls > 0; }));
    // The library belongs to the fixture and outlives counter, a local, so the pointer has to be
    // taken out here.
    library.removeChangeListener (&counter);
}

TEST (KitLibraryFolders, DefaultFoldersAndTheBundledOverride)
{
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    EXPECT_EQ (KitLibrary::defaultRoot(), appData.getChildFile ("Orvantis/SOLIVAN/Kits"));

    // On Linux the folder the Debian package installs the bundled kits into.
    const juce::File fixed (SOLIVAN_BUNDLED_KITS_DIR);
    EXPECT_TRUE (fixed.isAChildOf (juce::File ("/usr/share")));
    EXPECT_EQ (KitLibrary::bundledKitsDir(), fixed);
    // The override is returned as given, and nothing here creates the folder; an empty file takes
    // it away again.
    KitLibrary::setBundledKitsDir (juce::File ("/tmp/elsewhere"));
    EXPECT_EQ (KitLibrary::bundledKitsDir(), juce::File ("/tmp/elsewhere"));
    KitLibrary::setBundledKitsDir ({});
    EXPECT_EQ (KitLibrary::bundledKitsDir(), fixed);
}

TEST (KitLibraryProcessor, ProcessorLooksProfilesUpInTheSharedLibrary)
{
    KitTest::TempFolder root;
    // Written as a folder straight into the root, so no installation is needed; setRoot picks it
    // up.
    KitTest::Kit::make ("com.test.shared", "Shared", "3.0").writeFolder (root.get(), "com.test.shared");

    juce::SharedResourcePointer<KitLibrary> shared;
    shared->setRoot (root.get());
    {
        // The processor a host creates is bound to the shared library.
        std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
        auto* processor = dynamic_cast<VellmoorAudioProcessor*> (created.get());
        ASSERT_NE (processor, nullptr);
        ASSERT_TRUE (processor->profileLookup);
        ProfileData data;
        ProfileLabels labels;
        ASSERT_TRUE (processor->profileLookup ("com.test.shared", "p1", data, labels));
        EXPECT_EQ (labels.kitVersion, "3.0");
        EXPECT_TRUE (processor->hasSameBands (data));
        EXPECT_FALSE (processor->profileLookup ("com.test.shared", "p2", data, labels));
    }
    shared->setRoot (KitLibrary::defaultRoot());
}

// A host that never opens the window still gets the bundled kits: the
// processor it creates starts their installation.
TEST (KitLibraryProcessor, CreatingTheProcessorInstallsTheBundledKits)
{
    KitTest::TempFolder root, bundled;
    KitTest::Kit::make ("com.test.bundled", "Bundled", "1.0").writeArchive (bundled / "bundled.vkit");
    // Has to be set before the processor is created, since that is what starts the installation.
    KitLibrary::setBundledKitsDir (bundled.get());

    juce::SharedResourcePointer<KitLibrary> shared;
    shared->setRoot (root.get());
    {
        std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
        EXPECT_TRUE (KitTest::waitFor ([&] { return shared->getProfileCount ("com.test.bundled") == 1; }));
    }
    KitLibrary::setBundledKitsDir ({});
    shared->setRoot (KitLibrary::defaultRoot());
}

// The first bundled kit new to the kit root is announced once in the library's life.
TEST (KitLibraryBundled, TheFirstArrivalIsAnnouncedOnce)
{
    KitTest::TempFolder root, bundled;
    KitTest::Kit::make ("com.test.b1", "Bundled One", "1.0").writeArchive (bundled / "a.vkit");
    KitTest::Kit::make ("com.test.b2", "Bundled Two", "1.0").writeArchive (bundled / "b.vkit");
    KitLibrary::setBundledKitsDir (bundled.get());
    juce::SharedResourcePointer<KitLibrary> library;
    library->setRoot (root.get());

    // Asking too early returns an empty name and doesn't use up the one announcement.
    EXPECT_EQ (library->takeBundledArrival(), "") << "nothing has arrived yet";
    EXPECT_EQ (library->installBundledKitsNow(), 2);
    // Two kits arrived in that run, but the first alone is named, and asking for it clears it.
    EXPECT_EQ (library->takeBundledArrival(), "Bundled One");
    EXPECT_EQ (library->takeBundledArrival(), "") << "announced once";

    // Makes one kit new to the root again: it is installed and counted, but no longer announced.
    ASSERT_TRUE ((root / "com.test.b2").deleteRecursively());
    EXPECT_EQ (library->installBundledKitsNow(), 1);
    EXPECT_EQ (library->takeBundledArrival(), "") << "once in the library's life, not once per kit";

    // The library is shared and may outlive this test, so both settings go back.
    KitLibrary::setBundledKitsDir ({});
    library->setRoot (KitLibrary::defaultRoot());
}
