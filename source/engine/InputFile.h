#pragma once

#include <juce_core/juce_core.h>

// Every file read from outside is a regular file read with a bound. A FIFO,
// a device or a socket "exists as a file" to juce::File, but opening or
// reading one can block for ever or never end (/dev/zero), so nothing else
// may be read.
namespace InputFile
{
    // True for a regular file (after following symbolic links).
    bool isRegularFile (const juce::File& file);

    enum class Status
    {
        ok,
        missing,     // no such file
        notRegular,  // a folder, FIFO, device or socket
        tooLarge,    // more than the limit
        unreadable   // it could not be opened or read
    };

    struct Outcome
    {
        Status status = Status::ok;
        juce::String message; // "no such file", "not a regular file", ...
        bool ok() const { return status == Status::ok; }
    };

    // Reads the whole file into bytes when it is a regular file of at most
    // limit bytes. The file is opened without blocking and checked through
    // the open descriptor, so it cannot be swapped for a FIFO in between,
    // and no more than limit + 1 bytes are ever read.
    Outcome read (const juce::File& file, juce::int64 limit, juce::MemoryBlock& bytes);
}
