// The archive reader refuses a directory it cannot trust before anything in
// it is read: entry names that are not UTF-8, zip64 sizes and offsets that
// would overflow, directory entries that carry data. Real archives are
// written byte by byte, a signed kit beside each damage so that the only
// difference is the damage itself.
#include "KitTestSupport.h"
#include "ToolRunner.h"
#include "kits/KitArchive.h"

#include <gtest/gtest.h>

namespace
{
    using Outcome = KitLibrary::InstallOutcome;
    using ToolRunner::runTool;

    const juce::String damaged = "This kit file is damaged or not an official kit";
    const juce::String toolDamaged = "This kit file is damaged or not a development kit"; // the tool's development build
    constexpr juce::uint64 nearTop = 0x7fffffffffffff00ull; // near 2^63: an addition of any header size overflows

    juce::MemoryBlock bytesOf (std::initializer_list<int> values)
    {
        juce::MemoryBlock block;
        for (const auto v : values)
        {
            const auto byte = (char) v;
            block.append (&byte, 1);
        }
        return block;
    }

    struct Damage
    {
        const char* what;
        std::function<void (KitTest::RawZip::Entry&)> apply;
    };

    // Each damage applied to one extra entry of an otherwise valid signed kit.
    const Damage damages[] = {
        { "a name with an invalid lead byte", [] (auto& e) { e.rawName = bytesOf ({ 'a', 0xff, 0xfe, '.', 't' }); } },
        { "a name ending inside a UTF-8 sequence", [] (auto& e) { e.rawName = bytesOf ({ 'a', 'b', 0xe2, 0x82 }); } },
        { "a name with an overlong slash", [] (auto& e) { e.rawName = bytesOf ({ 'a', 0xc0, 0xaf, 'b' }); } },
        { "a name with a surrogate", [] (auto& e) { e.rawName = bytesOf ({ 'a', 0xed, 0xa0, 0x80 }); } },
        { "a name with a zero byte", [] (auto& e) { e.rawName = bytesOf ({ 'a', 0, 'b' }); } },
        { "a zip64 compressed size near 2^63", [] (auto& e) { e.zip64Compressed = nearTop; } },
        { "a zip64 local header offset near 2^63", [] (auto& e) { e.zip64Offset = nearTop; } },
        { "a zip64 uncompressed size near 2^63", [] (auto& e) { e.zip64Uncompressed = nearTop; } },
        { "a zip64 size beyond the signed range", [] (auto& e) { e.zip64Compressed = 0xffffffffffffff00ull; } },
        { "a directory entry that carries data", [] (auto& e) { e.name = "art/"; } },
    };

    struct KitArchiveReader : ::testing::Test
    {
        KitTest::TempFolder folder;
        KitLibrary library;

        juce::File writeKit (const std::function<void (KitTest::RawZip&)>& change, const juce::String& name)
        {
            KitTest::RawZip zip;
            zip.addKit (KitTest::Kit::make ("com.test.kit", "Test Kit", "1.0", 1));
            change (zip);
            return zip.write (folder / name);
        }

        static KitTest::RawZip::Entry extraEntry()
        {
            KitTest::RawZip::Entry e;
            e.name = "extra.txt";
            e.data = KitTest::textBytes ("extra");
            e.realSize = (juce::int64) e.data.getSize();
            return e;
        }
    };
}

TEST_F (KitArchiveReader, RefusesADamagedEntryAsDamagedBeforeReadingIt)
{
    // The same kit with the extra entry intact: the reader lists it, and the
    // installer refuses it only because the manifest does not list it.
    const auto intact = writeKit ([] (auto& zip) { zip.addEntry (extraEntry()); }, "intact.vkit");
    const KitArchive intactZip (intact, 200);
    ASSERT_FALSE (intactZip.isDamaged());
    ASSERT_GE (intactZip.getIndexOfFileName ("extra.txt"), 0);

    // Zip64 fields that hold their true values read like the classic ones.
    const auto wide = writeKit ([] (auto& zip) {
        for (auto& e : zip.entries)
        {
            e.zip64Uncompressed = (juce::uint64) e.realSize;
            e.zip64Compressed = (juce::uint64) e.data.getSize();
        }
    }, "wide.vkit");
    Outcome outcome;
    EXPECT_TRUE (library.checkArchive (wide, true, outcome)) << outcome.message;
    EXPECT_FALSE (KitArchive (wide, 200).isDamaged());

    for (const auto& damage : damages)
    {
        SCOPED_TRACE (damage.what);
        const auto file = writeKit ([&damage] (auto& zip) {
            auto e = extraEntry();
            damage.apply (e);
            zip.addEntry (e);
        }, "damaged.vkit");

        const KitArchive zip (file, 200);
        EXPECT_TRUE (zip.isDamaged());
        EXPECT_EQ (zip.getNumEntries(), 0);
        EXPECT_EQ (zip.createStreamForEntry (0), nullptr);

        outcome = {};
        EXPECT_FALSE (library.checkArchive (file, true, outcome));
        EXPECT_EQ (outcome.message, damaged);
        const auto installed = library.installNow (file, false);
        EXPECT_EQ (installed.status, Outcome::Status::failed);
        EXPECT_EQ (installed.message, damaged);
    }
}

// An empty directory entry is what every zip tool writes for a folder.
TEST_F (KitArchiveReader, AnEmptyDirectoryEntryIsNoDamage)
{
    const auto file = writeKit ([] (auto& zip) { zip.addStored ("art/", {}); }, "dirs.vkit");
    EXPECT_FALSE (KitArchive (file, 200).isDamaged());
    Outcome outcome;
    EXPECT_TRUE (library.checkArchive (file, true, outcome)) << outcome.message;
}

// The tool as a user runs it: `kit verify` and `kit install` of an archive
// whose entry name is not UTF-8 say "damaged" and exit 1 (the heap stays whole:
// the sanitizer builds run this same test).
TEST_F (KitArchiveReader, TheToolCallsAnArchiveWithANonUtf8NameDamaged)
{
    const auto file = writeKit ([] (auto& zip) {
        auto e = extraEntry();
        e.rawName = bytesOf ({ 'p', 0xf8, 0x88, 0x80, 0x80, 0x80 });
        zip.addEntry (e);
    }, "name.vkit");
    const auto root = folder / "root";

    for (const auto& args : { juce::StringArray { "kit", "verify", file.getFullPathName() },
                              juce::StringArray { "kit", "install", file.getFullPathName(), "--root", root.getFullPathName() } })
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto run = runTool (args);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.output.trim(), toolDamaged);
    }
    EXPECT_FALSE (root.getChildFile ("com.test.kit").exists());
}
