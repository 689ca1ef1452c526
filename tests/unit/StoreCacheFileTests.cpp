/*
 * Exercises the cache's write and read helpers against real files. Writes go to a temporary folder
 * and the tests then check the disk, both for what the target holds and, by listing its folder,
 * for leftovers. Failures are provoked with a folder or a plain file in the way, and reads are
 * tried on both sides of the size limit.
 */
#include "StoreTestSupport.h"

#include "kits/StoreCacheFile.h"

using namespace StoreTest;

namespace
{
    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;
        // Hidden files included: that is where a temporary file would show.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        // The iterator promises no order, and comparing string arrays depends on it.
        names.sort (false);
        return names;
    }
}

TEST (StoreCacheFile, ReplacesTheWholeFileAndLeavesNothingBehind)
{
    TemporaryFolder temp;
    // "sub" does not exist yet, so the first write also has to create the parent folder.
    const auto target = temp.folder.getChildFile ("sub").getChildFile ("catalogue.json");

    // The longer text goes first: overwriting in place without shortening the file would leave its
    // tail after "second".
    const juce::String first = "first version, rather longer than the second";
    ASSERT_TRUE (StoreCacheFile::write (target, first.toRawUTF8(), first.getNumBytesAsUTF8()));
    EXPECT_EQ (target.loadFileAsString(), first);

    ASSERT_TRUE (StoreCacheFile::write (target, "second", 6));
    EXPECT_EQ (target.loadFileAsString(), "second");
    EXPECT_EQ (namesIn (target.getParentDirectory()), juce::StringArray { "catalogue.json" });
}

TEST (StoreCacheFile, AFailedWriteKeepsTheOldFile)
{
    TemporaryFolder temp;

    // The rename cannot put a file over a folder: the folder must survive intact.
    const auto folderInTheWay = temp.folder.getChildFile ("catalogue.json");
    // create() makes the missing parent folder too. The file inside shows whether the failed write
    // touched the folder's contents.
    ASSERT_TRUE (folderInTheWay.getChildFile ("inside").create().wasOk());
    EXPECT_FALSE (StoreCacheFile::write (folderInTheWay, "new", 3));
    EXPECT_TRUE (folderInTheWay.getChildFile ("inside").existsAsFile());
    EXPECT_EQ (namesIn (temp.folder), juce::StringArray { "catalogue.json" });

    // A parent that is a file cannot become a folder.
    const auto plainFile = temp.folder.getChildFile ("plain");
    ASSERT_TRUE (plainFile.replaceWithText ("keep"));
    EXPECT_FALSE (StoreCacheFile::write (plainFile.getChildFile ("x"), "new", 3));
    EXPECT_EQ (plainFile.loadFileAsString(), "keep");
}

TEST (StoreCacheFile, ReadsOnlyFilesWithinTheLimit)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("f");
    ASSERT_TRUE (file.replaceWithText ("12345"));

    juce::MemoryBlock bytes;
    // The limit is inclusive: five bytes pass with a limit of 5 and are refused with 4.
    EXPECT_TRUE (StoreCacheFile::read (file, 5, bytes));
    EXPECT_EQ (bytes.toString(), "12345");
    EXPECT_FALSE (StoreCacheFile::read (file, 4, bytes));
    EXPECT_FALSE (StoreCacheFile::read (temp.folder.getChildFile ("missing"), 5, bytes));
}
