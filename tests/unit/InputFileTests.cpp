// Every file read from outside is a regular file read with a bound, through
// one reader: the kit library, the store cache, kit art and the tool's inputs.
#include "KitTestSupport.h"
#include "artwork/ArtSet.h"
#include "engine/InputFile.h"
#include "kits/KitFiles.h"
#include "kits/StoreCacheFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST (InputFile, ReadsOnlyRegularFilesWithinTheLimit)
{
    KitTest::TempFolder temp;
    const auto plain = temp / "plain.txt";
    ASSERT_TRUE (plain.replaceWithText ("twelve bytes"));
    const auto fifo = temp / "pipe";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    const auto link = temp / "link";
    ASSERT_TRUE (plain.createSymbolicLink (link, true));

    using Status = InputFile::Status;
    struct Case
    {
        juce::File file;
        juce::int64 limit;
        Status status;
    };
    const Case cases[] = {
        { plain, 12, Status::ok },
        { link, 12, Status::ok },           // a link to a regular file is one
        { plain, 11, Status::tooLarge },
        { fifo, 1 << 20, Status::notRegular }, // opening it to read would wait for a writer
        { juce::File ("/dev/zero"), 1 << 20, Status::notRegular }, // reading it would never end
        { temp.get(), 1 << 20, Status::notRegular },
        { temp / "missing", 1 << 20, Status::missing },
        { juce::File(), 1 << 20, Status::missing },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        juce::MemoryBlock bytes ("left over", 9);
        const auto outcome = InputFile::read (c.file, c.limit, bytes);
        EXPECT_EQ (outcome.status, c.status);
        EXPECT_EQ (outcome.ok(), outcome.message.isEmpty());
        if (c.status == Status::ok)
            EXPECT_EQ (bytes.toString(), "twelve bytes");
        else
            EXPECT_EQ (bytes.getSize(), 0u);

        // The readers of every layer take the same rule.
        juce::MemoryBlock other;
        EXPECT_EQ (KitFiles::readLimited (c.file, c.limit, other), c.status == Status::ok);
        EXPECT_EQ (StoreCacheFile::read (c.file, (size_t) juce::jmax ((juce::int64) 0, c.limit), other), c.status == Status::ok);
    }
    EXPECT_FALSE (ArtDecoding::decodeFile (fifo).isValid());
}
