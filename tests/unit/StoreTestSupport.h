/*
 * Supplies the store tests with input and surroundings: catalogue JSON, small pictures, a way to
 * wait while messages run, a scratch folder and a local web server. The JSON helpers build on each
 * other, from one kit to a whole catalogue, and namesOf turns parsed kits back into a list to
 * compare. LocalServer runs serve.py as a child process on its own TemporaryFolder and learns the
 * ports from its first output line. Its constructor reports failure through its state, so tests
 * ask isRunning, and isTrusted for https, before using an address.
 */
#pragma once

#include "ToolRunner.h"
#include "../TestTimeouts.h"
#include "kits/StoreCatalogue.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <sys/types.h>

namespace StoreTest
{
    // Runs the message loop until the condition holds or the time is up.
    inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) TestTimeouts::scaled (timeoutMs);
        // The condition is tested before the clock, so one that already holds returns true without
        // running any messages. One that never holds makes this a plain timed wait.
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            // Asynchronous callbacks are delivered inside this call, so it has to run on the
            // message thread. Slices of 5 ms keep the condition checked often.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return true;
    }

    // Counts callbacks, not changes: JUCE merges change messages that are still pending and
    // delivers them from the message loop, so pump before reading count.
    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };

    inline juce::MemoryBlock bytesOf (const juce::String& text)
    {
        // The byte count leaves out the terminating zero.
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    // The JSON writer escapes the values, so a name may hold quotes or control characters. The id
    // follows from the name: "LOCAL ONE" gives "kit.localone".
    inline juce::String kitJson (const juce::String& name, const juce::String& page = "https://store.example/kits/one",
                                 const juce::String& cover = "https://store.example/covers/one.png")
    {
        auto* kit = new juce::DynamicObject();
        kit->setProperty ("id", "kit." + name.toLowerCase().removeCharacters (" "));
        kit->setProperty ("name", name);
        kit->setProperty ("meta", "2 profiles");
        kit->setProperty ("price", "$19");
        kit->setProperty ("cover", cover);
        kit->setProperty ("page", page);
        return juce::JSON::toString (juce::var (kit), true);
    }

    // The kit strings are pasted in as they are, so each must already be JSON. That lets a test
    // slip in a kit that kitJson would not build.
    inline juce::String catalogueJson (const juce::StringArray& kitObjects, int format = 1)
    {
        return "{\"format\": " + juce::String (format) + ", \"kits\": [" + kitObjects.joinIntoString (",") + "]}";
    }

    // The kits differ in name and id but share kitJson's default page and cover.
    inline juce::String catalogueOf (const juce::StringArray& names)
    {
        juce::StringArray kits;
        for (const auto& name : names)
            kits.add (kitJson (name));
        return catalogueJson (kits);
    }

    inline juce::StringArray namesOf (const std::vector<StoreCatalogue::Kit>& kits)
    {
        juce::StringArray names;
        for (const auto& kit : kits)
            names.add (kit.name);
        return names;
    }

    // One flat opaque colour in an image with an alpha channel; it compresses well even at 4096
    // pixels a side.
    inline juce::MemoryBlock pngBytes (int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), juce::Colours::orange);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    // Uses RGB because JPEG has no alpha channel.
    inline juce::MemoryBlock jpegBytes (int width, int height)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        image.clear (image.getBounds(), juce::Colours::teal);
        juce::MemoryOutputStream out;
        juce::JPEGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    // A small well-formed PNG whose header declares width x height pixels.
    inline juce::MemoryBlock pngDeclaring (juce::uint32 width, juce::uint32 height)
    {
        // Writes one chunk: length, type, data, checksum. The length counts the data alone, while
        // the checksum covers type and data. A correct checksum matters, since otherwise a decoder
        // could refuse the file for that instead of its size.
        auto chunk = [] (juce::MemoryOutputStream& out, const char* type, const juce::MemoryBlock& data)
        {
            juce::MemoryBlock typeAndData (type, 4);
            typeAndData.append (data.getData(), data.getSize());
            // PNG's CRC-32 over type and data.
            juce::uint32 crc = 0xffffffffu;
            for (size_t i = 0; i < typeAndData.getSize(); ++i)
            {
                // Works bit by bit without a table: 0u - (crc & 1u) is all ones when the low bit
                // is set and zero otherwise, so the polynomial is applied only for a set bit.
                crc ^= (juce::uint8) typeAndData[i];
                for (int k = 0; k < 8; ++k)
                    crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
            }
            out.writeIntBigEndian ((int) data.getSize());
            out.write (typeAndData.getData(), typeAndData.getSize());
            out.writeIntBigEndian ((int) (crc ^ 0xffffffffu));
        };

        juce::MemoryOutputStream header;
        header.writeIntBigEndian ((int) width);
        header.writeIntBigEndian ((int) height);
        const char rest[] = { 8, 6, 0, 0, 0 }; // 8-bit RGBA, no interlace
        header.write (rest, sizeof (rest));

        const juce::uint8 idat[] = { 0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01 }; // an empty zlib stream
        juce::MemoryOutputStream out;
        const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        out.write (signature, sizeof (signature));
        // IHDR has to come first and IEND last. The data between holds no pixels, whatever size
        // the header declares.
        chunk (out, "IHDR", header.getMemoryBlock());
        chunk (out, "IDAT", juce::MemoryBlock (idat, sizeof (idat)));
        chunk (out, "IEND", {});
        return out.getMemoryBlock();
    }

    using ToolRunner::runTool;

    // A folder of its own under the system's temporary folder, removed
    // afterwards. CTest runs tests in parallel processes, so the name must be
    // unique across processes, not only unused at the moment of the check.
    struct TemporaryFolder
    {
        TemporaryFolder()
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("solivan-store-test-" + juce::String (juce::Time::currentTimeMillis()) + "-"
                                         + juce::String::toHexString (juce::Random().nextInt64())))
        {
            folder.createDirectory();
        }

        // Also runs when a failed ASSERT leaves the test early, so the contents do not pile up.
        ~TemporaryFolder() { folder.deleteRecursively(); }

        const juce::File folder;
    };

    // Threads of this process whose name starts with the prefix (Linux
    // keeps the first 15 bytes of a thread's name).
    inline int threadsNamed (const juce::String& prefix)
    {
        int count = 0;
        // Each thread has a folder here whose comm file holds its name and a newline, hence the
        // prefix match. A prefix longer than 15 bytes would never match, and without /proc the
        // count is 0.
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                                juce::File::findDirectories))
            if (entry.getFile().getChildFile ("comm").loadFileAsString().startsWith (prefix))
                ++count;
        return count;
    }

    // tests/https/serve.py on 127.0.0.1, started for one test and stopped after it.
    class LocalServer
    {
    public:
        // Starts the server and waits for its first line. On failure it returns early with the
        // reason in problem and port still 0, so isRunning is false.
        explicit LocalServer (bool tls)
        {
            // libcurl would send even loopback requests to a proxy named in the environment.
            ::setenv ("no_proxy", "127.0.0.1,localhost", 1);
            ::setenv ("NO_PROXY", "127.0.0.1,localhost", 1);

            www().createDirectory();
            juce::StringArray command { "python3", juce::String (SOLIVAN_SOURCE_DIR) + "/tests/https/serve.py",
                                        "--root", root.folder.getFullPathName() };
            if (tls)
                command.addArray ({ "--tls", "--trust" });

            // Only standard output is captured, so error text cannot be mistaken for the READY
            // line.
            if (! process.start (command, juce::ChildProcess::wantStdOut))
            {
                problem = "python3 could not be started";
                return;
            }

            // Blocks until the server has printed a line or closed its output.
            const auto line = readLine();
            if (! line.startsWith ("READY "))
            {
                problem = line.isNotEmpty() ? line : "tests/https/serve.py did not start (is python3 installed?)";
                return;
            }

            // getIntValue stops at the first non-digit, so "READY port=4001 http=4002 pid=77
            // trust=installed" gives 4001, 4002 and 77. A missing field gives 0. trust takes all
            // the remaining text and so must come last.
            port = line.fromFirstOccurrenceOf ("port=", false, false).getIntValue();
            plainPort = line.fromFirstOccurrenceOf ("http=", false, false).getIntValue();
            pid = line.fromFirstOccurrenceOf ("pid=", false, false).getIntValue();
            trust = line.fromFirstOccurrenceOf ("trust=", false, false).trim();
        }

        ~LocalServer()
        {
            // Without this check a pid of 0 would send the signal to the test's own process group.
            if (pid > 0)
                ::kill ((pid_t) pid, SIGTERM);
            // SIGTERM leaves the server up to 15 s to finish by itself before it is killed. The
            // wait also comes before root is destroyed, so the folder is not removed under a
            // running server.
            if (! process.waitForProcessToFinish (15000))
                process.kill();
        }

        bool isRunning() const { return port > 0; }
        // Any other text in trust is the reason, which the fixtures print when they skip.
        bool isTrusted() const { return trust == "installed"; }

        // The path must begin with a slash. The scheme is the caller's choice, but the port stays
        // the main one.
        juce::String url (const juce::String& path, const juce::String& scheme) const
        {
            return scheme + "://127.0.0.1:" + juce::String (port) + path;
        }

        // The same files over plain HTTP, on a port of their own.
        juce::String plainUrl (const juce::String& path) const
        {
            return "http://127.0.0.1:" + juce::String (plainPort) + path;
        }

        juce::File www() const { return root.folder.getChildFile ("www"); }

        juce::String problem, trust;

    private:
        // Reads single bytes so that nothing after the newline is consumed. If the output ends
        // first, it returns what has arrived, possibly nothing.
        juce::String readLine()
        {
            juce::MemoryOutputStream line;
            char c = 0;
            while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
                line.writeByte (c);
            return line.toString().trim();
        }

        // Declared before process so that it is destroyed after it.
        TemporaryFolder root;
        juce::ChildProcess process;
        int port = 0, plainPort = 0, pid = 0;
    };
}
