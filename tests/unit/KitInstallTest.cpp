/*
 * Builds kit archives, installs them into a temporary kit root and checks the returned outcome,
 * its message and what is left on disk. The fixture holds the root, a separate folder for archives
 * and one library, and its helpers work on that shared state. Installing runs on the calling
 * thread and doesn't refresh the kit list, so a new kit shows up there after a rescan. Some tests
 * swap the static folder mover to make a move fail or to step in between two moves. The last test
 * runs the asynchronous and bundled paths through the process-wide shared library.
 */
#include "KitTestSupport.h"

#include "kits/KitFiles.h"
#include "kits/KitSignature.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    using Outcome = KitLibrary::InstallOutcome;

    // The texts are spelled out here and compared in full, so a change of wording fails the tests.
    // This one is for files not taken as a kit archive at all: plain text, a missing file, an
    // empty archive or one with too many entries.
    const juce::String notAKit = "This isn't a SOLIVAN kit file";
    const juce::String damaged = "This kit file is damaged or not an official kit";
    const juce::String newer = "This kit needs a newer version of SOLIVAN";
    const juce::String incompatible = "This kit doesn't work with this version of SOLIVAN";
    // Returned when the staging folder can't be made, when the staged copy no longer matches its
    // manifest and when the final move fails. If the installed copy can't be moved aside, the
    // message is cannotReplace.
    const juce::String cannotWrite = "Couldn't write to the kits folder";
    const juce::String cannotPrepareArt = "Couldn't prepare the kit's artwork";
    const juce::String cannotReplace = "Couldn't replace the installed kit";

    struct KitInstallTest : ::testing::Test
    {
        KitTest::TempFolder root;
        KitTest::TempFolder archives;
        KitLibrary library;

        void SetUp() override { library.setRoot (root.get()); }
        // The mover is static and would stay in force for later tests; an empty function takes it
        // out. GoogleTest calls this even after a failed ASSERT in the test body.
        void TearDown() override { KitLibrary::setFolderMover ({}); }

        juce::File archive (const KitTest::Kit& kit, const juce::String& name = "kit.vkit")
        {
            return kit.writeArchive (archives / name);
        }

        // Runs on this thread, so the outcome is final on return. With reinstall set, a working
        // copy of the same version is replaced instead of kept.
        Outcome install (const KitTest::Kit& kit, bool reinstall = false)
        {
            return library.installNow (archive (kit), reinstall);
        }

        // Installs a refused archive and checks that the kit root is exactly as before.
        void expectRefused (const juce::File& file, const juce::String& message, const char* what)
        {
            const auto before = KitTest::treeOf (root.get());
            const auto outcome = library.installNow (file, false);
            EXPECT_EQ (outcome.status, Outcome::Status::failed) << what;
            EXPECT_EQ (outcome.message, message) << what;
            EXPECT_EQ (KitTest::treeOf (root.get()), before) << what;
        }

        // The kit id is the same for every version, so installing one after another aims at the
        // same folder.
        static KitTest::Kit standardKit (const juce::String& version = "1.2", int profiles = 1)
        {
            return KitTest::Kit::make ("com.test.kit", "Test Kit", version, profiles);
        }

        bool installedCopyWorks (const juce::String& version)
        {
            KitLibrary::Kit kit;
            juce::String error;
            return library.checkKitFolder (root / "com.test.kit", kit, error) && kit.version == version;
        }
    };
}

TEST_F (KitInstallTest, InstallsAVerifiedKitWithItsBlurLevels)
{
    const auto outcome = install (standardKit ("1.2", 2));
    EXPECT_EQ (outcome.status, Outcome::Status::installed);
    EXPECT_EQ (outcome.message, "Test Kit installed");
    EXPECT_EQ (outcome.kitId, "com.test.kit");
    EXPECT_EQ (outcome.kitName, "Test Kit");
    EXPECT_EQ (outcome.version, "1.2");
    EXPECT_EQ (outcome.previousVersion, "");

    const auto folder = root / "com.test.kit";
    const auto kit = standardKit ("1.2", 2);
    juce::MemoryBlock manifest;
    folder.getChildFile ("manifest.json").loadFileAsData (manifest);
    // The manifest has to be kept byte for byte: the signature is made over these bytes, and JSON
    // written anew with equal content might no longer match it.
    EXPECT_EQ (manifest, kit.manifestBytes());
    EXPECT_EQ (folder.getChildFile ("manifest.sig").loadFileAsString(), kit.signature());
    // Two pictures with levels 1 to 7 make 14 files that the installation has to produce itself.
    for (const auto* art : { "art/p1.jpg", "art/p2.jpg" })
        for (int level = 1; level <= 7; ++level)
            EXPECT_TRUE (blurFileFor (folder.getChildFile (art), level).existsAsFile()) << art << level;

    // Nothing else is left in the root; installation itself does not rescan.
    EXPECT_EQ (root.get().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
    EXPECT_TRUE (library.getKits().empty());
    library.rescan();
    ASSERT_EQ (library.getKits().size(), 1u);
}

// The kit cases start from a fresh standard kit and break one thing, so the message can be put
// down to one check.
TEST_F (KitInstallTest, RefusesArchivesWithTheMessageOfEachCheck)
{
    const auto refuse = [this] (const KitTest::Kit& kit, const juce::String& message, const char* what)
    {
        expectRefused (archive (kit), message, what);
    };

    const auto text = archives / "plain.vkit";
    text.replaceWithText ("just some text");
    expectRefused (text, notAKit, "plain text");
    expectRefused (archives / "missing.vkit", notAKit, "missing file");
    {
        juce::ZipFile::Builder empty;
        // The block closes the stream, and so flushes it, before the archive is read below.
        juce::FileOutputStream out (archives / "empty.vkit");
        empty.writeToStream (out, nullptr);
    }
    expectRefused (archives / "empty.vkit", notAKit, "empty archive");

    {
        auto noManifest = standardKit();
        KitTest::RawZip zip;
        for (auto& [name, bytes] : noManifest.entries())
            if (name != "manifest.json")
                zip.addStored (name, bytes);
        expectRefused (zip.write (archives / "nomanifest.vkit"), damaged, "no manifest.json");
    }

    auto unsignedKit = standardKit();
    unsignedKit.sign = false;
    refuse (unsignedKit, damaged, "no signature");

    auto badSignature = standardKit();
    badSignature.signatureOverride = KitSignature::sign (KitTest::textBytes ("other"), KitTest::testPrivateKey());
    refuse (badSignature, damaged, "signature of other bytes");

    auto wrongKey = standardKit();
    juce::RSAKey otherPublic, otherPrivate;
    // A new 1024-bit pair signs the real manifest bytes: the signature is correct in itself, but
    // not under the key kits are checked with.
    juce::RSAKey::createKeyPair (otherPublic, otherPrivate, 1024);
    wrongKey.signatureOverride = KitSignature::sign (wrongKey.manifestBytes(), otherPrivate);
    refuse (wrongKey, damaged, "signed by another key");

    auto format2 = standardKit();
    format2.manifest.getDynamicObject()->setProperty ("format", 2);
    refuse (format2, newer, "format 2");
    auto noFormat = standardKit();
    // A missing format isn't taken as format 1; it gets the same answer as an unknown one.
    noFormat.manifest.getDynamicObject()->removeProperty ("format");
    refuse (noFormat, newer, "no format");

    auto incomplete = standardKit();
    incomplete.manifest.getDynamicObject()->setProperty ("version", "");
    refuse (incomplete, damaged, "incomplete manifest");

    auto extra = standardKit();
    extra.extraEntries.emplace_back ("extra.txt", KitTest::textBytes ("not listed"));
    refuse (extra, damaged, "unlisted file");

    auto missing = standardKit();
    missing.leaveOut.add ("art/p1.jpg");
    refuse (missing, damaged, "listed file missing");

    auto mismatch = standardKit();
    {
        // Works on the finished manifest, where the file list is filled in, and swaps one digest
        // for 64 zeros. That is the right length for SHA-256 in hex, so the value alone is wrong.
        auto manifest = juce::JSON::parse (mismatch.manifestBytes().toString());
        manifest.getProperty ("files", {}).getDynamicObject()->setProperty ("profiles/p1.json",
                                                                             juce::String::repeatedString ("0", 64));
        mismatch.manifest = manifest;
    }
    refuse (mismatch, damaged, "digest mismatch");

    auto narrowArt = standardKit();
    narrowArt.files["art/p1.jpg"] = KitTest::jpegBytes (1255, 672, juce::Colours::green);
    refuse (narrowArt, damaged, "art 1255 x 672");

    auto notAnImage = standardKit();
    notAnImage.files["art/p1.jpg"] = KitTest::textBytes ("no picture");
    refuse (notAnImage, damaged, "art not an image");

    auto otherBands = standardKit();
    // The message is incompatible and not damaged: the digest and signature fit the changed file,
    // and the refusal comes from the profile's content.
    otherBands.files["profiles/p1.json"] = KitTest::textBytes (KitTest::otherBandsProfileText());
    refuse (otherBands, incompatible, "other bands");

    auto unparsable = standardKit();
    unparsable.files["profiles/p1.json"] = KitTest::textBytes ("{ \"format\": 1, \"bands\": 27 }");
    refuse (unparsable, incompatible, "unparsable profile");

    EXPECT_TRUE (KitTest::treeOf (root.get()).isEmpty());
}

TEST_F (KitInstallTest, UpperCaseDigestsInTheManifestMatch)
{
    auto kit = standardKit();
    auto manifest = juce::JSON::parse (kit.manifestBytes().toString());
    auto* files = manifest.getProperty ("files", {}).getDynamicObject();
    // Loops over a copy, because setProperty changes the set that the loop would otherwise be
    // walking through.
    for (const auto& property : juce::NamedValueSet (files->getProperties()))
        files->setProperty (property.name, property.value.toString().toUpperCase());
    kit.manifest = manifest;

    const auto outcome = install (kit);
    EXPECT_EQ (outcome.status, Outcome::Status::installed) << outcome.message;
    // The rescan checks the installed folder too, so that check has to accept upper-case digests
    // as well.
    library.rescan();
    EXPECT_EQ (library.getKits().size(), 1u);
}

TEST_F (KitInstallTest, EntryCountLimitIsTwoHundred)
{
    const auto withEntries = [] (int total)
    {
        // For a total of 200 the loop adds 196 files, for 201 it adds 197. They go into files, so
        // the manifest lists them and their number is what decides.
        auto kit = KitTest::Kit::make ("com.test.many", "Many", "1.0", 1);
        // manifest, signature, profile and art are four of them.
        for (int i = 0; i < total - 4; ++i)
            kit.files["extra/" + juce::String (i) + ".txt"] = KitTest::textBytes (juce::String (i));
        return kit;
    };

    EXPECT_EQ (install (withEntries (200)).status, Outcome::Status::installed);
    ASSERT_TRUE ((root / "com.test.many").deleteRecursively());
    expectRefused (archive (withEntries (201)), notAKit, "201 entries");
}

TEST_F (KitInstallTest, DirectoryEntriesAreAllowed)
{
    auto kit = standardKit();
    // A name ending in a slash with no data is a directory in a ZIP. The manifest doesn't list
    // these, yet they aren't refused like an unlisted file.
    kit.extraEntries.emplace_back ("art/", juce::MemoryBlock());
    kit.extraEntries.emplace_back ("profiles/", juce::MemoryBlock());
    KitTest::RawZip zip;
    zip.addKit (kit);
    const auto outcome = library.installNow (zip.write (archives / "dirs.vkit"), false);
    EXPECT_EQ (outcome.status, Outcome::Status::installed) << outcome.message;
}

TEST_F (KitInstallTest, VersionsDecideWhetherAnInstalledKitIsReplaced)
{
    ASSERT_EQ (install (standardKit ("1.2")).status, Outcome::Status::installed);

    const auto same = install (standardKit ("1.2"));
    EXPECT_EQ (same.status, Outcome::Status::alreadyInstalled);
    EXPECT_EQ (same.message, "Test Kit 1.2 is already installed");
    EXPECT_EQ (same.previousVersion, "1.2");

    // Deciding that nothing is to be done writes nothing, not even a missing blur level.
    ASSERT_TRUE ((root / "com.test.kit/art/p1_blur5.jpg").deleteFile());
    // Taken after the level was deleted, so a level written again would show up as a difference.
    const auto withoutLevel = KitTest::treeOf (root.get());
    EXPECT_EQ (install (standardKit ("1.2")).status, Outcome::Status::alreadyInstalled);
    EXPECT_EQ (KitTest::treeOf (root.get()), withoutLevel);

    const auto older = install (standardKit ("1.1"));
    EXPECT_EQ (older.status, Outcome::Status::alreadyInstalled);
    EXPECT_EQ (older.message, "Test Kit 1.2 is already installed");
    EXPECT_EQ (older.previousVersion, "1.2");
    EXPECT_TRUE (installedCopyWorks ("1.2"));

    const auto again = install (standardKit ("1.2"), true);
    EXPECT_EQ (again.status, Outcome::Status::updated);
    EXPECT_EQ (again.message, "Test Kit updated to 1.2");

    // Versions are compared number by number: 10 is greater than 2, so 1.10 is newer than 1.2.
    // Compared as text, 1.10 would come first and the installed kit would be kept.
    const auto newerKit = install (standardKit ("1.10"));
    EXPECT_EQ (newerKit.status, Outcome::Status::updated);
    EXPECT_EQ (newerKit.message, "Test Kit updated to 1.10");
    EXPECT_EQ (newerKit.previousVersion, "1.2");
    EXPECT_TRUE (installedCopyWorks ("1.10"));
    EXPECT_EQ (root.get().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
}

TEST_F (KitInstallTest, ABrokenInstalledCopyIsReplacedWhateverItsVersion)
{
    ASSERT_EQ (install (standardKit ("2.0")).status, Outcome::Status::installed);
    (root / "com.test.kit/profiles/p1.json").appendText ("\n");

    // Older than the 2.0 on disk and still installed without reinstall: the added line break makes
    // the installed copy fail its digest, so its version doesn't count.
    const auto outcome = install (standardKit ("1.0"));
    EXPECT_EQ (outcome.status, Outcome::Status::updated);
    EXPECT_EQ (outcome.previousVersion, "");
    EXPECT_TRUE (installedCopyWorks ("1.0"));
}

TEST_F (KitInstallTest, EntryNamesThatLeaveTheKitAreRefused)
{
    // The names cover steps to the parent, the home folder, an absolute path, a drive prefix, a
    // backslash, and dot and empty segments. In art/../../evil.json one step down and two up end
    // one level above the start.
    for (const auto* name : { "../evil.json", "art/../../evil.json", "~/evil.json", "/tmp/evil.json", "C:evil.json",
                              "art\\evil.json", "./evil.json", "art//evil.json" })
    {
        auto kit = standardKit();
        kit.extraEntries.emplace_back (name, KitTest::textBytes ("evil"));
        KitTest::RawZip zip;
        zip.addKit (kit);
        expectRefused (zip.write (archives / "evil.vkit"), damaged, name);
    }
    // Taken from the kit root, ../evil.json would land beside it, where the tree comparison
    // doesn't look.
    EXPECT_FALSE (root.get().getSiblingFile ("evil.json").exists());
}

TEST_F (KitInstallTest, ManifestListingAFileOutsideTheKitIsRefused)
{
    auto kit = standardKit();
    auto manifest = juce::JSON::parse (kit.manifestBytes().toString());
    // The listed digest is right for the entry added below and the signature covers it, so the
    // path is what must be refused.
    manifest.getProperty ("files", {}).getDynamicObject()->setProperty (
        "../outside.json", KitFiles::sha256Hex (KitTest::textBytes ("x")));
    kit.manifest = manifest;
    KitTest::RawZip zip;
    zip.addKit (kit);
    zip.addStored ("../outside.json", KitTest::textBytes ("x"));
    expectRefused (zip.write (archives / "outside.vkit"), damaged, "listed outside, with entry");
    expectRefused (archive (kit), damaged, "listed outside, no entry");
}

TEST_F (KitInstallTest, SymbolicLinkEntriesAreRefused)
{
    auto kit = standardKit();
    KitTest::RawZip zip;
    zip.addKit (kit);
    KitTest::RawZip::Entry link;
    link.name = "art/link.jpg";
    // A ZIP keeps a symbolic link's target as the entry's data, so unpacked as a link this would
    // lead out of the kit.
    link.data = KitTest::textBytes ("/etc/passwd");
    link.realSize = (juce::int64) link.data.getSize();
    link.symlink = true;
    zip.addEntry (link);
    expectRefused (zip.write (archives / "link.vkit"), damaged, "symlink entry");
}

// The declared size is a claim that has to be held against the data in both directions: more bytes
// than declared and fewer are refused alike.
TEST_F (KitInstallTest, EntriesMustYieldExactlyTheirDeclaredSize)
{
    // A deflated manifest that declares 0 bytes and inflates to 300 MB: it is
    // never inflated past what it declares.
    {
        auto kit = standardKit();
        KitTest::RawZip zip;
        KitTest::RawZip::Entry bomb;
        bomb.name = "manifest.json";
        bomb.data = KitTest::deflatedZeros (300 * 1000 * 1000);
        bomb.deflated = true;
        bomb.declaredSize = 0;
        zip.addEntry (bomb);
        for (auto& [name, bytes] : kit.entries())
            if (name != "manifest.json")
                zip.addStored (name, bytes);
        expectRefused (zip.write (archives / "bomb.vkit"), damaged, "inflation bomb");
    }

    const auto lying = [&] (const juce::String& entry, juce::int64 declared, const char* what)
    {
        auto kit = standardKit();
        KitTest::RawZip zip;
        for (auto& [name, bytes] : kit.entries())
        {
            if (name == entry)
                zip.addDeflated (name, bytes, declared);
            else
                zip.addStored (name, bytes);
        }
        expectRefused (zip.write (archives / "lying.vkit"), damaged, what);
    };

    const auto profileSize = (juce::int64) standardKit().files["profiles/p1.json"].getSize();
    lying ("profiles/p1.json", profileSize - 10, "kit file larger than declared");
    lying ("profiles/p1.json", profileSize + 10, "kit file smaller than declared");
    lying ("manifest.json", 10, "manifest larger than declared");
    lying ("manifest.sig", 100, "signature larger than declared");

    // The declared part is exactly the listed file: only the bytes past it betray the entry.
    {
        auto kit = standardKit();
        // 15 characters are listed and declared, while the entry inflates to 24. A reader that
        // stops at 15 sees a matching digest, so it must look for a further byte to notice.
        kit.files["notes.txt"] = KitTest::textBytes ("the listed part");
        KitTest::RawZip zip;
        for (auto& [name, bytes] : kit.entries())
        {
            if (name == "notes.txt")
                zip.addDeflated (name, KitTest::textBytes ("the listed part and more"), (juce::int64) bytes.getSize());
            else
                zip.addStored (name, bytes);
        }
        expectRefused (zip.write (archives / "longer.vkit"), damaged, "entry longer than its listed, declared part");
    }

    // A stored entry that declares more than its data holds.
    auto kit = standardKit();
    KitTest::RawZip zip;
    zip.addKit (kit);
    // The last entry claims 1000 bytes more than it has. Reading on to that size would run past
    // its data into the ZIP's own directory.
    zip.entries.back().declaredSize = zip.entries.back().realSize + 1000;
    expectRefused (zip.write (archives / "short.vkit"), damaged, "stored entry shorter than declared");
}

TEST_F (KitInstallTest, OversizedEntriesAreRefusedBeforeReading)
{
    // The entries hold five bytes and merely claim the given sizes, so the limits are tested
    // without big files. Numbered names keep the entries distinct.
    const auto fakeSize = [&] (std::vector<juce::int64> sizes, const char* what)
    {
        auto kit = standardKit();
        KitTest::RawZip zip;
        zip.addKit (kit);
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            KitTest::RawZip::Entry e;
            e.name = "big" + juce::String ((int) i) + ".bin";
            e.data = KitTest::textBytes ("small");
            e.realSize = 5;
            e.declaredSize = sizes[i];
            zip.addEntry (e);
        }
        expectRefused (zip.write (archives / "big.vkit"), damaged, what);
    };

    fakeSize ({ 67108865 }, "one entry over 64 MiB");
    // Each entry is below the single limit, but five make 300000000 bytes, above 256 MiB, which is
    // 268435456. Four would make 240000000 and stay below.
    fakeSize ({ 60000000, 60000000, 60000000, 60000000, 60000000 }, "total over 256 MiB");

    // A real 64 MiB signature is within the entry limit but far beyond any
    // signature; it is refused without being parsed.
    auto kit = standardKit();
    KitTest::RawZip zip;
    for (auto& [name, bytes] : kit.entries())
    {
        if (name == "manifest.sig")
        {
            // Exactly the largest size one entry may have, so the entry limit lets it through and
            // the signature's own size has to be the reason.
            juce::MemoryBlock huge (67108864);
            huge.fillWith ('7');
            zip.addStored (name, huge);
        }
        else
            zip.addStored (name, bytes);
    }
    expectRefused (zip.write (archives / "hugesig.vkit"), damaged, "64 MiB manifest.sig");
}

TEST_F (KitInstallTest, FailuresWhileWritingLeaveNothingBehind)
{
    // The root is a file: no staging folder can be made.
    const auto blocked = root / "blocked";
    blocked.replaceWithText ("a file");
    library.setRoot (blocked);
    auto outcome = library.installNow (archive (standardKit()), false);
    EXPECT_EQ (outcome.status, Outcome::Status::failed);
    EXPECT_EQ (outcome.message, cannotWrite);
    library.setRoot (root.get());

    // A listed file sits where a blur level must go: the levels cannot be written.
    auto kit = standardKit();
    // Unpacking makes p1_blur3.jpg a folder, so level 3 of p1.jpg can't be written as a file of
    // that name.
    kit.files["art/p1_blur3.jpg/inside.txt"] = KitTest::textBytes ("in the way");
    const auto before = KitTest::treeOf (root.get());
    outcome = install (kit);
    EXPECT_EQ (outcome.status, Outcome::Status::failed);
    EXPECT_EQ (outcome.message, cannotPrepareArt);
    EXPECT_EQ (KitTest::treeOf (root.get()), before);

    // A listed file has the name of a blur level: writing the levels changes
    // it, so the staged copy no longer matches its manifest and must not
    // replace anything or be reported as installed.
    ASSERT_EQ (install (standardKit ("1.0")).status, Outcome::Status::installed);
    const auto installed = KitTest::treeOf (root.get());
    kit = standardKit ("2.0");
    // Level 3 of art/p1.jpg has this very name, so the blur step overwrites a file that the
    // manifest lists with another digest.
    kit.files["art/p1_blur3.jpg"] = KitTest::textBytes ("overwritten by the blur");
    outcome = install (kit);
    EXPECT_EQ (outcome.status, Outcome::Status::failed);
    EXPECT_EQ (outcome.message, cannotWrite);
    EXPECT_EQ (KitTest::treeOf (root.get()), installed);
    EXPECT_TRUE (installedCopyWorks ("1.0"));
}

TEST_F (KitInstallTest, AFailedMoveKeepsTheInstalledKit)
{
    ASSERT_EQ (install (standardKit ("1.0")).status, Outcome::Status::installed);
    const auto before = KitTest::treeOf (root.get());

    KitLibrary::setFolderMover ([] (const juce::File& from, const juce::File& to)
    {
        // Refuses the first of the two moves, the one that puts the installed copy aside.
        return ! to.getFileName().startsWith (".replacing-") && from.moveFileTo (to);
    });
    auto outcome = install (standardKit ("2.0"));
    EXPECT_EQ (outcome.message, cannotReplace);
    EXPECT_EQ (KitTest::treeOf (root.get()), before);

    // The final move fails after the installed copy was moved aside: it is moved back.
    KitLibrary::setFolderMover ([] (const juce::File& from, const juce::File& to)
    {
        // Lets the installed copy go aside and come back, and refuses the move of the staged copy
        // into place.
        return ! from.getFileName().startsWith (".installing-") && from.moveFileTo (to);
    });
    outcome = install (standardKit ("2.0"));
    EXPECT_EQ (outcome.status, Outcome::Status::failed);
    EXPECT_EQ (outcome.message, cannotWrite);
    EXPECT_EQ (KitTest::treeOf (root.get()), before);
    EXPECT_TRUE (installedCopyWorks ("1.0"));
    library.rescan();
    ASSERT_EQ (library.getKits().size(), 1u);
    EXPECT_EQ (library.getKits()[0].version, "1.0");
}

TEST_F (KitInstallTest, InterruptedUpdatesAreRepaired)
{
    ASSERT_EQ (install (standardKit ("1.0")).status, Outcome::Status::installed);

    // As if the process died between moving the old copy aside and moving the new one in.
    const auto aside = root / ".replacing-0123456789abcdef0123456789abcdef";
    // The aside name doesn't hold the kit id, so the repair has to find out from the folder itself
    // where it belongs.
    ASSERT_TRUE ((root / "com.test.kit").moveFileTo (aside));
    const auto oldStaging = root / ".installing-00000000000000000000000000000000";
    oldStaging.getChildFile ("profiles").createDirectory();
    // Set after the subfolder was made, because creating that would make the time current again.
    // Two hours is old enough for the folder to be removed.
    oldStaging.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2));
    const auto busyStaging = root / ".installing-11111111111111111111111111111111";
    busyStaging.createDirectory();

    // Setting the root again, even to the same folder, repairs it and refreshes the list; no
    // separate rescan is called before the list is read.
    library.setRoot (root.get());
    EXPECT_FALSE (aside.exists());
    EXPECT_FALSE (oldStaging.exists());
    EXPECT_TRUE (busyStaging.exists()); // too fresh: it may belong to another process
    ASSERT_EQ (library.getKits().size(), 1u);
    EXPECT_TRUE (installedCopyWorks ("1.0"));

    // An aside copy whose kit is back in place is a leftover and goes.
    ASSERT_TRUE ((root / "com.test.kit").copyDirectoryTo (aside));
    EXPECT_EQ (install (standardKit ("1.0")).status, Outcome::Status::alreadyInstalled);
    EXPECT_FALSE (aside.exists());
}

TEST_F (KitInstallTest, ARepairDuringAnUpdateLeavesThatUpdateAlone)
{
    ASSERT_EQ (install (standardKit ("1.0")).status, Outcome::Status::installed);
    const auto other = archive (KitTest::Kit::make ("com.test.other", "Other", "1.0"), "other.vkit");

    // While the update is between moving the old copy aside and moving the new
    // one in, another installation repairs the root: the copy aside belongs
    // to a running update and must not be moved back.
    bool nested = false;
    Outcome otherOutcome;
    KitLibrary::setFolderMover ([&] (const juce::File& from, const juce::File& to)
    {
        if (! nested && from.getFileName().startsWith (".installing-") && to.getFileName() == "com.test.kit")
        {
            // Set before the inner call, so the moves of the inner installation pass straight
            // through and don't start a third one.
            nested = true;
            // Runs inside the outer installation on the same thread, so it would hang if an update
            // held a plain lock on the whole root.
            otherOutcome = library.installNow (other, false);
        }
        // If the repair had put the old copy back, the target would exist and the outer update
        // would fail here.
        return ! to.exists() && from.moveFileTo (to);
    });

    const auto outcome = install (standardKit ("2.0"));
    EXPECT_TRUE (nested);
    EXPECT_EQ (otherOutcome.status, Outcome::Status::installed);
    EXPECT_EQ (outcome.status, Outcome::Status::updated);
    EXPECT_TRUE (installedCopyWorks ("2.0"));
    EXPECT_EQ (root.get().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 2);
}

TEST_F (KitInstallTest, InstallationsOfOneKitAreSerialised)
{
    const auto file = archive (standardKit());
    // Sized before the threads start, so the references to its elements stay valid. With one
    // element per thread, no lock is needed.
    std::vector<Outcome> outcomes (4);
    std::vector<std::thread> threads;
    for (auto& o : outcomes)
        threads.emplace_back ([&o, this, file] { o = library.installNow (file, false); });
    for (auto& t : threads)
        t.join();

    int installed = 0, already = 0;
    for (const auto& o : outcomes)
    {
        installed += o.status == Outcome::Status::installed ? 1 : 0;
        already += o.status == Outcome::Status::alreadyInstalled ? 1 : 0;
    }
    // One and three make four, so no thread failed: the others found the same version in place.
    EXPECT_EQ (installed, 1);
    EXPECT_EQ (already, 3);
    EXPECT_EQ (root.get().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
}

TEST (KitInstallAsync, RescansThenCallsBackOnTheMessageThread)
{
    KitTest::TempFolder root, archives;
    // All holders in the process share this one library, so the settings made here are undone at
    // the end.
    juce::SharedResourcePointer<KitLibrary> library;
    library->setRoot (root.get());

    const auto file = KitTest::Kit::make ("com.test.async", "Async", "1.0").writeArchive (archives / "a.vkit");
    bool called = false;
    size_t listedAtCallback = 0;
    library->installAsync (file, false, [&] (const KitLibrary::InstallOutcome& outcome)
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        EXPECT_EQ (outcome.status, KitLibrary::InstallOutcome::Status::installed);
        // Read inside the callback, to show that the rescan came first and not merely soon after.
        listedAtCallback = library->getKits().size();
        called = true;
    });
    ASSERT_TRUE (KitTest::waitFor ([&] { return called; }));
    EXPECT_EQ (listedAtCallback, 1u);

    // Bundled kits: every archive of the folder, in background, once in the library's life.
    const auto bundled = archives / "bundled";
    bundled.createDirectory();
    KitTest::Kit::make ("com.test.b1", "Bundled One", "1.0").writeArchive (bundled.getChildFile ("one.vkit"));
    KitTest::Kit::make ("com.test.b2", "Bundled Two", "1.0").writeArchive (bundled.getChildFile ("two.vkit"));
    bundled.getChildFile ("notes.txt").replaceWithText ("not a kit");
    KitLibrary::setBundledKitsDir (bundled);

    library->installBundledKitsInBackground();
    library->installBundledKitsInBackground();
    EXPECT_TRUE (KitTest::waitFor ([&] { return library->getKits().size() == 3; }));

    // A second run in the same process does nothing: the kit removed now stays removed.
    ASSERT_TRUE ((root / "com.test.b1").deleteRecursively());
    library->installBundledKitsInBackground();
    // Something not happening can't be waited for, so messages run for 300 ms to give a wrong
    // second run time to show.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_FALSE ((root / "com.test.b1").exists());

    // Called directly, it installs what is missing and counts it.
    EXPECT_EQ (library->installBundledKitsNow(), 1);
    EXPECT_EQ (library->installBundledKitsNow(), 0);

    KitLibrary::setBundledKitsDir (archives / "none");
    EXPECT_EQ (library->installBundledKitsNow(), 0);
    KitLibrary::setBundledKitsDir ({});
    library->setRoot (KitLibrary::defaultRoot());
}
