/*
 * Loads a whole file into memory through POSIX calls and turns each failure into a status with a
 * short message. One descriptor serves the type check, the size check and a loop that reads until
 * end of file. The block is emptied at the start and again when reading fails, so it holds bytes
 * only after an ok outcome.
 */
#include "InputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InputFile
{
    bool isRegularFile (const juce::File& file)
    {
        struct stat info {};
        return file.getFullPathName().isNotEmpty()
            && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
            && S_ISREG (info.st_mode);
    }

    namespace
    {
        Outcome fail (Status status, juce::String message) { return { status, std::move (message) }; }

        // Closes the descriptor on every way out of read; a failed open leaves a negative fd,
        // which is skipped.
        struct Descriptor
        {
            int fd = -1;
            ~Descriptor()
            {
                if (fd >= 0)
                    ::close (fd);
            }
        };
    }

    Outcome read (const juce::File& file, juce::int64 limit, juce::MemoryBlock& bytes)
    {
        bytes.reset();
        const auto path = file.getFullPathName();
        if (path.isEmpty())
            return fail (Status::missing, "no such file");

        // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
        Descriptor d { ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) };
        if (d.fd < 0)
            return errno == ENOENT || errno == ENOTDIR ? fail (Status::missing, "no such file")
                                                       : fail (Status::unreadable, "the file cannot be read");

        struct stat info {};
        if (::fstat (d.fd, &info) != 0)
            return fail (Status::unreadable, "the file cannot be read");
        if (! S_ISREG (info.st_mode))
            return fail (Status::notRegular, "not a regular file");
        if (info.st_size > limit)
            return fail (Status::tooLarge, "the file is larger than " + juce::File::descriptionOfSizeInBytes (limit));

        // One byte more than allowed is asked for, in case the file grew meanwhile.
        const auto capacity = (size_t) limit + 1;
        // The extra byte lets an unchanged file reach its end without growing the block: 10 bytes
        // get room for 11, and the next read returns 0.
        bytes.setSize ((size_t) info.st_size + 1);
        size_t filled = 0;
        for (;;)
        {
            // With a limit of 100, a block of 11 grows to 23, 47, 95, then 101. A read of zero
            // bytes would look like end of file, so there must be room left.
            if (filled == bytes.getSize())
                bytes.setSize (juce::jmin (capacity, bytes.getSize() * 2 + 1));
            const auto got = ::read (d.fd, static_cast<char*> (bytes.getData()) + filled, bytes.getSize() - filled);
            // A signal arrived before any data did; the same position is read again.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                bytes.reset();
                return fail (Status::unreadable, "the file cannot be read");
            }
            if (got == 0)
                break;
            filled += (size_t) got;
            if (filled > (size_t) limit)
            {
                bytes.reset();
                return fail (Status::tooLarge, "the file is larger than " + juce::File::descriptionOfSizeInBytes (limit));
            }
        }
        bytes.setSize (filled);
        return {};
    }
}
