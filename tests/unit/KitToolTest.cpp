/*
 * Runs the kit commands of the tool and judges them by exit code, printed text and the files they
 * leave behind. The usual path copies the demo kit's sources to a temporary folder, has the tool
 * draw the covers, packs the folder with a signing key, and then verifies, installs or lists the
 * result. The steps depend on each other: packing needs the drawn art, and listing a kit needs an
 * earlier install into the same root.
 */
#include "ToolRunner.h"
#include "KitTestSupport.h"

#include "kits/KitSignature.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// The tool of the default configuration trusts the development key, so the
// kits it accepts are development kits (tests/unit/KitTrustTests.cpp and
// tests/devkey hold both sides of the library).
namespace
{
    const juce::File sourceDir (SOLIVAN_SOURCE_DIR);

    using ToolRunner::ToolRun;
    using ToolRunner::runTool;

    // The demo kit's sources with freshly drawn cover art, as a maker's folder.
    juce::File demoSources (const juce::File& into)
    {
        const auto folder = into.getChildFile ("src");
        folder.createDirectory();
        sourceDir.getChildFile ("demo-kit/manifest.json").copyFileTo (folder.getChildFile ("manifest.json"));
        sourceDir.getChildFile ("demo-kit/profiles").copyDirectoryTo (folder.getChildFile ("profiles"));
        const auto art = runTool ({ "kit", "demo-art", folder.getChildFile ("art").getFullPathName(),
                                    "warm-tape", "bright-pop", "wide-air", "--city", "night-city",
                                    "--liquid", "liquid-gold" });
        // A gtest ASSERT returns without a value and cannot be used in a function that returns
        // one. A failure here is recorded, and the caller goes on with a folder that lacks art.
        EXPECT_EQ (art.exitCode, 0) << art.output;
        return folder;
    }

    // The development key is the default because the tool accepts kits signed with it. The result
    // is returned unchecked, since some callers expect a refusal.
    ToolRun pack (const juce::File& folder, const juce::File& out,
                  const juce::File& key = sourceDir.getChildFile ("keys/dev.private"))
    {
        return runTool ({ "kit", "pack", folder.getFullPathName(), out.getFullPathName(), "--key", key.getFullPathName() });
    }

    // Rewrites an archive with one entry's bytes changed.
    juce::File tamperedCopy (const juce::File& archive, const juce::String& entryName, const juce::File& out)
    {
        // Rebuilding the archive gives the changed entry a matching ZIP checksum. Only the kit's
        // own digests and signature can then reveal the change, not the ZIP reader.
        juce::ZipFile zip (archive);
        juce::ZipFile::Builder builder;
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            juce::MemoryBlock bytes;
            std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
            in->readIntoMemoryBlock (bytes);
            // Flips one bit of the middle byte, byte 50 of 100, which always gives a different
            // value. The named entry must not be empty, and a name that is not in the archive
            // yields an unchanged copy.
            if (zip.getEntry (i)->filename == entryName)
                static_cast<char*> (bytes.getData())[bytes.getSize() / 2] ^= 0x20;
            // The true makes the stream copy the bytes, which go out of scope at the end of this
            // round, long before writeToStream reads them.
            builder.addEntry (new juce::MemoryInputStream (bytes, true), 6, zip.getEntry (i)->filename, zip.getEntry (i)->fileTime);
        }
        out.deleteFile(); // FileOutputStream appends to an existing file
        juce::FileOutputStream stream (out);
        builder.writeToStream (stream, nullptr);
        return out;
    }
}

TEST (KitTool, PackThenInstallRoundTripsTheDemoKit)
{
    KitTest::TempFolder temp;
    const auto sources = demoSources (temp.get());
    const auto archive = temp / "demo.vkit";
    const auto root = temp / "root";

    // A blur level left in the maker's folder is not packed: installation writes its own.
    const auto staleLevel = sources.getChildFile ("art/warm-tape_blur2.jpg");
    ASSERT_TRUE (sources.getChildFile ("art/warm-tape.jpg").copyFileTo (staleLevel));

    const auto packed = pack (sources, archive);
    ASSERT_EQ (packed.exitCode, 0) << packed.output;
    ASSERT_TRUE (archive.existsAsFile());
    // A negative index means that the archive has no entry of that name.
    EXPECT_LT (juce::ZipFile (archive).getIndexOfFileName ("art/warm-tape_blur2.jpg"), 0);
    // The leftover level has to go before the comparison below, which walks all source files and
    // would expect these very bytes in the installed kit.
    ASSERT_TRUE (staleLevel.deleteFile());

    // The test never creates the root folder, so the install command has to.
    const auto install = runTool ({ "kit", "install", archive.getFullPathName(), "--root", root.getFullPathName() });
    EXPECT_EQ (install.exitCode, 0);
    EXPECT_EQ (install.output.trim(), "SOLIVAN Demo installed as a development kit");

    // Every source file arrives unchanged, with seven levels beside each cover.
    const auto installed = root.getChildFile ("com.orvantis.solivan.demo");
    for (const auto& entry : juce::RangedDirectoryIterator (sources, true, "*", juce::File::findFiles))
    {
        const auto path = entry.getFile().getRelativePathFrom (sources);
        if (path == "manifest.json")
            continue;
        // A file missing from the installed kit leaves b empty, so it shows up as a difference
        // from any source file that has content.
        juce::MemoryBlock a, b;
        entry.getFile().loadFileAsData (a);
        installed.getChildFile (path).loadFileAsData (b);
        EXPECT_EQ (a, b) << path;
    }
    for (const auto* cover : { "art/warm-tape.jpg", "art/bright-pop.jpg", "art/wide-air.jpg" })
        EXPECT_TRUE (blurFileFor (installed.getChildFile (cover), 7).existsAsFile()) << cover;

    const auto list = runTool ({ "kit", "list", "--root", root.getFullPathName() });
    EXPECT_EQ (list.exitCode, 0);
    EXPECT_TRUE (list.output.contains ("com.orvantis.solivan.demo  1.0.0  SOLIVAN Demo  (a development kit)\n")) << list.output;
    EXPECT_TRUE (list.output.contains ("warm-tape  WARM TAPE  (Rounded lows and soft, narrow highs)")) << list.output;
    EXPECT_TRUE (list.output.contains ("wide-air  WIDE AIR")) << list.output;

    // The same archive gives three answers: the first install puts the kit in place, a plain
    // repeat reports it as already there, and --reinstall reports an update even though the
    // version is still 1.0.0.
    const auto again = runTool ({ "kit", "install", archive.getFullPathName(), "--root", root.getFullPathName() });
    EXPECT_EQ (again.output.trim(), "SOLIVAN Demo 1.0.0 is already installed");
    const auto forced = runTool ({ "kit", "install", archive.getFullPathName(), "--reinstall",
                                   "--root", root.getFullPathName() });
    EXPECT_EQ (forced.output.trim(), "SOLIVAN Demo updated to 1.0.0 as a development kit");
}

TEST (KitTool, VerifyReportsATamperedArchiveAsDamaged)
{
    KitTest::TempFolder temp;
    // This archive is a product of the build that other tests may read, so it is only opened here;
    // the changed copies go to the temporary folder.
    const juce::File demo (SOLIVAN_DEMO_KIT);
    ASSERT_TRUE (demo.existsAsFile()) << "the build packs the demo kit";

    const auto good = runTool ({ "kit", "verify", demo.getFullPathName() });
    EXPECT_EQ (good.exitCode, 0);
    EXPECT_EQ (good.output.trim(), "SOLIVAN Demo 1.0.0 is a development kit");

    // One profile, the manifest and one cover are changed in turn. Each must give exit code 1 and
    // the same message, which does not tell which entry was at fault.
    for (const auto* entry : { "profiles/bright-pop.json", "manifest.json", "art/wide-air.jpg" })
    {
        // Each round overwrites the same file, which is why the check at the end expects a single
        // name.
        const auto tampered = tamperedCopy (demo, entry, temp / "tampered.vkit");
        const auto run = runTool ({ "kit", "verify", tampered.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << entry;
        EXPECT_EQ (run.output.trim(), "This kit file is damaged or not a development kit") << entry;
    }

    // Verifying writes nothing: the folder of the tampered copy holds just that copy.
    EXPECT_EQ (KitTest::treeOf (temp.get()), juce::StringArray ("tampered.vkit"));
}

TEST (KitTool, PackRefusesAKitThePluginWouldRefuse)
{
    KitTest::TempFolder temp;
    const auto sources = demoSources (temp.get());
    // One pixel short of the 1256 by 672 that Kit::make uses for its covers. It replaces a
    // finished cover, so the rest of the folder stays a kit that would pack.
    const auto narrow = KitTest::jpegBytes (1255, 672, juce::Colours::teal);
    sources.getChildFile ("art/bright-pop.jpg").replaceWithData (narrow.getData(), narrow.getSize());

    const auto archive = temp / "bad.vkit";
    const auto run = pack (sources, archive);
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.output.trim(), "This kit file is damaged or not a development kit");
    EXPECT_FALSE (archive.exists());
    // The search does not enter subfolders, so the sources in src do not count. It catches a
    // partly written archive left under any other name.
    EXPECT_EQ (temp.get().findChildFiles (juce::File::findFiles, false).size(), 0);
}

TEST (KitTool, KeygenWritesAKeyPairThatSignsButIsNotTrusted)
{
    KitTest::TempFolder temp;
    // The path is a stem: the tool adds .private and .public to it.
    const auto run = runTool ({ "kit", "keygen", (temp / "maker").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("maker.private is readable by you only. Keep it outside every repository"))
        << run.output;

    const auto privateFile = temp / "maker.private";
    const juce::RSAKey publicKey ((temp / "maker.public").loadFileAsString().trim());
    EXPECT_TRUE (publicKey.isValid());
    struct stat info {};
    ASSERT_EQ (stat (privateFile.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits, so a regular file's 0100600 becomes 0600: read and write
    // for the owner, nothing for anyone else.
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    // A kit signed with a maker's own key packs, but the plug-in's key refuses it.
    const auto sources = demoSources (temp.get());
    const auto archive = temp / "own.vkit";
    ASSERT_EQ (pack (sources, archive, privateFile).exitCode, 0);
    const auto verify = runTool ({ "kit", "verify", archive.getFullPathName() });
    EXPECT_EQ (verify.output.trim(), "This kit file is damaged or not a development kit");

    // Checks the archive's signature directly against the maker's public key. It fits, so the
    // refusal above is about whose key signed the kit and not about a broken signature.
    juce::ZipFile zip (archive);
    std::unique_ptr<juce::InputStream> manifest (zip.createStreamForEntry (zip.getIndexOfFileName ("manifest.json")));
    std::unique_ptr<juce::InputStream> sig (zip.createStreamForEntry (zip.getIndexOfFileName ("manifest.sig")));
    juce::MemoryBlock bytes;
    // The bytes are taken from the archive as they are, because the signature covers the exact
    // text and parsing and printing it again could change it.
    manifest->readIntoMemoryBlock (bytes);
    EXPECT_TRUE (KitSignature::verify (bytes, sig->readEntireStreamAsString(), publicKey));
}

// A fresh install has no kit root yet: listing it lists no kits and is no error.
TEST (KitTool, ListingARootThatIsNotThereYetListsNoKits)
{
    KitTest::TempFolder temp;
    // The folder is never created, and the space in its name means the path must reach the tool as
    // one argument.
    const auto missing = temp / "not yet";
    const auto list = runTool ({ "kit", "list", "--root", missing.getFullPathName() });
    EXPECT_EQ (list.exitCode, 0) << list.output;
    EXPECT_EQ (list.output, "kits in " + missing.getFullPathName() + "\n");

    // Without --root the tool falls back to its default root, which resolves through the HOME that
    // KitTestSupport.cpp redirects. Only the start of the output is compared, so kits listed after
    // it would not matter.
    const auto fresh = runTool ({ "kit", "list" });
    EXPECT_EQ (fresh.exitCode, 0) << fresh.output;
    EXPECT_TRUE (fresh.output.startsWith ("kits in " + KitLibrary::defaultRoot().getFullPathName())) << fresh.output;
}

// A kit's names reach the terminal without its control characters, from
// every kit command that prints them.
TEST (KitTool, KitNamesArePrintedWithoutControlCharacters)
{
    KitTest::TempFolder temp;
    const auto folder = demoSources (temp.get());
    // Escape, "]0;" and bell form the sequence that sets a terminal's title. Only the first and
    // last characters are control characters, so "]0;" remains as visible text and "Demo]0;Kit" is
    // the expected output.
    const auto control = juce::String::charToString (0x1b) + "]0;" + juce::String::charToString (0x07);
    auto manifest = juce::JSON::parse (folder.getChildFile ("manifest.json"));
    manifest.getDynamicObject()->setProperty ("name", "Demo" + control + "Kit");
    manifest.getProperty ("profiles", {})[0].getDynamicObject()->setProperty ("name", "Warm" + control + "Tape");
    // The manifest is changed before packing, so the control characters are part of the signed
    // text and the kit is still valid.
    ASSERT_TRUE (folder.getChildFile ("manifest.json").replaceWithText (juce::JSON::toString (manifest)));

    const auto archive = temp / "named.vkit";
    const auto root = temp / "root";
    const auto packed = pack (folder, archive);
    ASSERT_EQ (packed.exitCode, 0) << packed.output;
    // Entries in a braced list are evaluated in order, so the kit is installed before the list
    // command looks for it. Changing the order would break the last run.
    const ToolRun runs[] = {
        packed,
        runTool ({ "kit", "verify", archive.getFullPathName() }),
        runTool ({ "kit", "install", archive.getFullPathName(), "--root", root.getFullPathName() }),
        runTool ({ "kit", "list", "--root", root.getFullPathName() }),
    };
    for (const auto& run : runs)
    {
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("Demo]0;Kit")) << run.output;
        // Removing the three printable characters from the sequence leaves escape and bell, and
        // neither may appear anywhere in the output.
        EXPECT_FALSE (run.output.containsAnyOf (control.removeCharacters ("]0;"))) << run.output;
    }
    // The fourth run is the list command, whose output also names the kit's profiles.
    EXPECT_TRUE (runs[3].output.contains ("Warm]0;Tape")) << runs[3].output;
}
