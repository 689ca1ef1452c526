// A signed kit taken apart and zipped again by the common tools installs
// as long as its entries are the same: archives with zip64 records too,
// under the same entry and size limits.
#include "KitTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    using Outcome = KitLibrary::InstallOutcome;

    // Full texts, compared exactly. The first is expected for an archive with too many entries,
    // the second for an entry that declares too large a size.
    const juce::String notAKit = "This isn't a SOLIVAN kit file";
    const juce::String damaged = "This kit file is damaged or not an official kit";

    // command -v prints something only when the shell finds the program, so any output means it is
    // there. Without /bin/sh the start fails and the program counts as missing.
    bool haveProgram (const char* name)
    {
        juce::ChildProcess which;
        return which.start (juce::StringArray { "/bin/sh", "-c", juce::String ("command -v ") + name })
               && which.readAllProcessOutput().isNotEmpty();
    }

    // Runs a shell command inside folder; true when it exits 0.
    bool runIn (const juce::File& folder, const juce::String& command)
    {
        juce::ChildProcess shell;
        if (! shell.start (juce::StringArray { "/bin/sh", "-c", "cd " + folder.getFullPathName().quoted ('\'') + " && " + command }))
            return false;
        // The output is read before waiting for the exit: a tool that filled the pipe with nobody
        // reading would block and never finish.
        const auto output = shell.readAllProcessOutput();
        return shell.waitForProcessToFinish (60000) && shell.getExitCode() == 0;
    }

    // One way to make an archive: name labels failures, program is looked up first to decide
    // whether the row can run, and command runs with the unpacked kit as the current folder.
    struct Zipper
    {
        const char* name;
        const char* program;
        const char* command; // $OUT is the archive
    };

    // The commands use relative paths so that manifest.json lands at the top of the archive. For
    // bsdtar the shell expands the star, which gives names without a leading ./ in front. The
    // zip64 rows force the 64-bit records, which such small files would not need.
    const Zipper zippers[] = {
        { "Info-ZIP", "zip", "zip -q -r -X \"$OUT\" ." },
        { "Info-ZIP with zip64 records", "zip", "zip -q -r -X -fz \"$OUT\" ." },
        { "Python zipfile", "python3",
          "python3 -c 'import os,sys,zipfile\n"
          "with zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED) as z:\n"
          "  for d, _, fs in os.walk(\".\"):\n"
          "    for f in sorted(fs): z.write(os.path.join(d, f), os.path.relpath(os.path.join(d, f)))' \"$OUT\"" },
        { "Python zipfile with zip64 records", "python3",
          "python3 -c 'import os,sys,zipfile\n"
          "with zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED) as z:\n"
          "  for d, _, fs in os.walk(\".\"):\n"
          "    for f in sorted(fs):\n"
          "      p = os.path.relpath(os.path.join(d, f))\n"
          "      with open(p, \"rb\") as src, z.open(p, \"w\", force_zip64=True) as dst: dst.write(src.read())' \"$OUT\"" },
        { "7-Zip", "7z", "7z a -tzip -bd -bso0 \"$OUT\" ." },
        { "libarchive", "bsdtar", "bsdtar --format zip -cf \"$OUT\" *" },
        { "libarchive with zip64 records", "bsdtar", "bsdtar --format zip --options zip:zip64 -cf \"$OUT\" *" },
    };

    // Deletes the old archive first, because zip would otherwise add to it and mix in entries from
    // an earlier round. $OUT is replaced as text before the shell runs; it is not an environment
    // variable. On failure the result is an empty File, for which existsAsFile is false.
    juce::File rezip (const Zipper& z, const juce::File& folder, const juce::File& out)
    {
        out.deleteFile();
        const auto command = juce::String (z.command).replace ("$OUT", out.getFullPathName());
        return runIn (folder, command) && out.existsAsFile() ? out : juce::File();
    }

    // The offset of the 64-bit uncompressed size in the zip64 extra field of
    // the named entry's central header, or -1.
    int zip64SizeFieldOf (const juce::MemoryBlock& zip, const juce::String& name)
    {
        const auto* d = static_cast<const juce::uint8*> (zip.getData());
        // Zip numbers are little-endian, low byte first.
        const auto u16 = [d] (size_t i) { return (int) (d[i] | (d[i + 1] << 8)); };
        // A central header has 46 fixed bytes before the name, hence the bound. The scan looks for
        // the signature PK 1 2 byte by byte instead of following the end record.
        for (size_t i = 0; i + 46 < zip.getSize(); ++i)
        {
            if (! (d[i] == 'P' && d[i + 1] == 'K' && d[i + 2] == 1 && d[i + 3] == 2))
                continue;
            const auto nameLength = u16 (i + 28), extraLength = u16 (i + 30);
            if (juce::String::fromUTF8 (reinterpret_cast<const char*> (d + i + 46), nameLength) != name)
                continue;
            // The extra field is a chain of blocks, each with a two-byte id, a two-byte length and
            // its data. A block with 9 bytes of data therefore moves the position on by 13.
            for (auto e = i + 46 + (size_t) nameLength; e + 4 <= i + 46 + (size_t) (nameLength + extraLength);)
            {
                // Id 1 marks the zip64 block. The uncompressed size comes first in it when
                // present, right after the four bytes of id and length.
                if (u16 (e) == 1)
                    return (int) e + 4;
                e += 4 + (size_t) u16 (e + 2);
            }
        }
        return -1;
    }
}

TEST (KitRezip, ArchivesOfTheCommonToolsInstallWithOrWithoutZip64Records)
{
    KitTest::TempFolder work;
    const auto kit = KitTest::Kit::make ("com.test.rezip", "Rezipped", "1.0", 2);
    const auto folder = kit.writeFolder (work.get(), "unpacked");

    // Counts the tools that really ran, so a machine with none of them fails the test instead of
    // passing it without testing anything.
    int tried = 0;
    for (const auto& z : zippers)
    {
        SCOPED_TRACE (z.name);
        if (! haveProgram (z.program))
            continue;
        ++tried;
        const auto archive = rezip (z, folder, work / "kit.vkit");
        ASSERT_TRUE (archive.existsAsFile());

        // A new root and library per tool, so that the kit installed in the previous round, which
        // has the same id, can't influence this one.
        KitTest::TempFolder root;
        KitLibrary library;
        library.setRoot (root.get());
        const auto outcome = library.installNow (archive, false);
        EXPECT_EQ (outcome.status, Outcome::Status::installed) << outcome.message;
        KitLibrary::Kit installed;
        juce::String error;
        // Checks the files on disk as well as the reported status; the installed folder is named
        // after the kit id.
        EXPECT_TRUE (library.checkKitFolder (root / "com.test.rezip", installed, error)) << error;
        EXPECT_EQ (installed.profiles.size(), 2u);
    }
    EXPECT_GT (tried, 0) << "no zip tool on this machine";
}

// zip64 records change where the numbers are read, not the limits: 201
// entries, or an entry declaring more than 64 MiB in its zip64 field, are
// refused as before, and nothing is installed.
TEST (KitRezip, Zip64ArchivesMeetTheSameLimits)
{
    if (! haveProgram ("zip"))
        GTEST_SKIP() << "Info-ZIP is not installed";

    KitTest::TempFolder work;
    KitTest::TempFolder root;
    // Both refused archives go to this one library and root, so the check for an empty folder at
    // the end covers both.
    KitLibrary library;
    library.setRoot (root.get());

    auto many = KitTest::Kit::make ("com.test.many", "Many", "1.0", 1);
    // The one-profile kit is counted as four entries, and 197 more bring the total to 201.
    for (int i = 0; i < 201 - 4; ++i)
        many.files["extra/" + juce::String (i) + ".txt"] = KitTest::textBytes (juce::String (i));
    // -D leaves out entries for folders, which would otherwise be added to the count.
    const Zipper forced { "zip -fz", "zip", "zip -q -r -X -D -fz \"$OUT\" ." };
    const auto tooMany = rezip (forced, many.writeFolder (work.get(), "many"), work / "many.vkit");
    ASSERT_TRUE (tooMany.existsAsFile());
    EXPECT_EQ (library.installNow (tooMany, false).message, notAKit);

    const auto kit = KitTest::Kit::make ("com.test.big", "Big", "1.0", 1);
    const auto archive = rezip (forced, kit.writeFolder (work.get(), "big"), work / "big.vkit");
    ASSERT_TRUE (archive.existsAsFile());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (archive.loadFileAsData (bytes));
    const auto field = zip64SizeFieldOf (bytes, "manifest.json");
    ASSERT_GT (field, 0) << "Info-ZIP's -fz writes the size into a zip64 extra field";
    const juce::uint64 huge = 67108865; // one byte over the entry limit
    // Writes the size low byte first: 67108865 is 0x04000001, so the eight bytes become 1, 0, 0,
    // 4, 0, 0, 0, 0. Only the declared size in the central header changes; the entry's data stays
    // as small as it was.
    for (int b = 0; b < 8; ++b)
        static_cast<juce::uint8*> (bytes.getData())[field + b] = (juce::uint8) (huge >> (8 * b));
    const auto patched = work / "big-patched.vkit";
    ASSERT_TRUE (patched.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto outcome = library.installNow (patched, false);
    EXPECT_EQ (outcome.status, Outcome::Status::failed);
    EXPECT_EQ (outcome.message, damaged);
    // An empty tree means that not even a partly written folder or temporary file remains in the
    // root.
    EXPECT_EQ (KitTest::treeOf (root.get()), juce::StringArray());
}
