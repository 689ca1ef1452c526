/*
 * Lets commands that work on files also take "-" for standard input or output. A "-" input is
 * drained once into a temporary file, and a "-" output is rendered to a temporary path while
 * std::cout is diverted to standard error. Both paths live in one function-local static record
 * that input() and output() fill and finish() reads. Hence finish() has to run last, after the
 * command has closed its files, because it restores std::cout, copies the audio out and deletes
 * the temporaries.
 */
#include "StandardStreams.h"
#include "Commands.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <unistd.h>

namespace
{
    // A default File in inputCopy or outputFile means that stream has not been used, which is what
    // finish() tests before cleaning up. savedCout is only meaningful once outputFile is set.
    struct Streams
    {
        bool inputRead = false;
        juce::File inputCopy;        // standard input, once read
        juce::String inputProblem;   // why it could not be read
        juce::File outputFile;       // rendered for standard output
        std::streambuf* savedCout = nullptr;
    };

    Streams& streams()
    {
        static Streams s;
        return s;
    }

    // Only builds a path and creates nothing. The fresh Uuid keeps tools running side by side from
    // sharing a file.
    juce::File temporaryFile (const juce::String& role, const juce::String& extension)
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("solivan-" + role + "-" + juce::Uuid().toString() + extension);
    }

    // The audio formats the tool reads tell themselves apart by their first
    // bytes; JUCE picks a reader by the file's extension, so the copy gets
    // the one its content has.
    juce::String extensionFor (const char* head, size_t size)
    {
        // The size test comes first so that memcmp never looks past a short input; fewer than four
        // bytes end up as ".wav".
        const auto starts = [&] (const char* magic) { return size >= 4 && std::memcmp (head, magic, 4) == 0; };
        if (starts ("fLaC"))
            return ".flac";
        if (starts ("FORM"))
            return ".aiff";
        return ".wav";
    }

    bool copyStandardInput (juce::File& copy, juce::String& reason)
    {
        std::vector<char> buffer (1 << 16);
        auto count = std::fread (buffer.data(), 1, buffer.size(), stdin);
        if (count == 0)
        {
            reason = std::ferror (stdin) ? "cannot read standard input: " + juce::String (std::strerror (errno))
                                         : juce::String ("cannot read standard input: it is empty");
            return false;
        }

        copy = temporaryFile ("stdin", extensionFor (buffer.data(), count));
        juce::FileOutputStream out (copy);
        if (! out.openedOk())
        {
            reason = "cannot read standard input: no temporary file in " + copy.getParentDirectory().getFullPathName();
            return false;
        }
        // The first block was read above to pick the extension, so it is written before more is
        // read. For 150000 bytes the blocks are 65536, 65536 and 18928, and the next read returns
        // 0 and ends the loop.
        for (; count > 0; count = std::fread (buffer.data(), 1, buffer.size(), stdin))
            if (! out.write (buffer.data(), count))
                break;
        // Writes are buffered, so a full disk may only show in the status once the buffer is
        // flushed.
        out.flush();
        if (std::ferror (stdin) || ! out.getStatus().wasOk())
        {
            reason = "cannot read standard input: " + (std::ferror (stdin) ? juce::String (std::strerror (errno))
                                                                           : "the temporary copy could not be written");
            copy.deleteFile();
            copy = juce::File();
            return false;
        }
        return true;
    }

    bool copyToStandardOutput (const juce::File& file, juce::String& reason)
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
        {
            reason = "the rendered audio is gone";
            return false;
        }
        // A reader that goes away (a closed pipe) is a failed write here,
        // not a signal that ends the tool before it cleans up.
        std::signal (SIGPIPE, SIG_IGN);
        std::vector<char> buffer (1 << 16);
        for (;;)
        {
            const auto count = in.read (buffer.data(), (int) buffer.size());
            if (count <= 0)
                break;
            // A pipe may take less than it is offered: if write() accepts 4096 of 65536 bytes,
            // done becomes 4096 and the next call offers the remaining 61440. An interrupted call
            // is repeated with the same range.
            for (int done = 0; done < count;)
            {
                const auto written = ::write (STDOUT_FILENO, buffer.data() + done, (size_t) (count - done));
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                {
                    reason = std::strerror (errno);
                    return false;
                }
                done += (int) written;
            }
        }
        return true;
    }
}

bool StandardStreams::names (const juce::String& argument)
{
    return argument == "-";
}

juce::File StandardStreams::input (const juce::String& argument, juce::String& reason)
{
    if (! names (argument))
        return juce::File::getCurrentWorkingDirectory().getChildFile (argument);

    auto& s = streams();
    if (! s.inputRead)
    {
        // Set before the copy, so a failed attempt is remembered too: later calls return the same
        // reason instead of reading a stream that is already used up.
        s.inputRead = true;
        copyStandardInput (s.inputCopy, s.inputProblem);
    }
    reason = s.inputProblem;
    return s.inputCopy;
}

juce::File StandardStreams::output (const juce::String& argument)
{
    if (! names (argument))
        return juce::File::getCurrentWorkingDirectory().getChildFile (argument);

    auto& s = streams();
    // Only the first call swaps the buffers. A second swap would store std::cerr's buffer in
    // savedCout, and finish() could not restore the real one. The flush sends text already printed
    // to standard output before the diversion starts.
    if (s.outputFile == juce::File())
    {
        s.outputFile = temporaryFile ("stdout", ".wav");
        std::cout.flush();
        s.savedCout = std::cout.rdbuf (std::cerr.rdbuf());
    }
    return s.outputFile;
}

juce::String StandardStreams::shownInput (const juce::String& argument)
{
    return names (argument) ? juce::String ("standard input") : argument;
}

juce::String StandardStreams::shownOutput (const juce::String& argument)
{
    return names (argument) ? juce::String ("standard output") : argument;
}

int StandardStreams::finish (int exitCode)
{
    auto& s = streams();
    if (s.outputFile != juce::File())
    {
        std::cout.flush();
        std::cout.rdbuf (s.savedCout);
        juce::String reason;
        // A failed command skips the copy, so standard output gets no partial audio and the exit
        // code stays as it was. The file is deleted either way.
        if (exitCode == Exit::ok && ! copyToStandardOutput (s.outputFile, reason))
        {
            std::cerr << "cannot write standard output: " << reason << "\n";
            exitCode = Exit::failed;
        }
        s.outputFile.deleteFile();
    }
    if (s.inputCopy != juce::File())
        s.inputCopy.deleteFile();
    return exitCode;
}
