// What the tool loads at start: short commands run without the network stack
// (libcurl and the TLS, Kerberos and LDAP libraries it brings) and without
// Highway, whose loading calibrates timers; a command that needs either opens
// it then and works as before.
#include "ToolRunner.h"
#include "AudioFileTestSupport.h"

#include <gtest/gtest.h>

using namespace AudioFileTestSupport;

namespace
{
    struct Loaded
    {
        int exitCode = -1;
        juce::StringArray libraries; // file names, as the dynamic linker opened them
    };

    // Runs the tool under the dynamic linker's file log.
    Loaded runLogged (const ScratchFolder& scratch, const juce::StringArray& args)
    {
        const auto logPrefix = scratch.file ("ld-log");
        for (const auto& old : scratch.folder.findChildFiles (juce::File::findFiles, false, "ld-log*"))
            old.deleteFile();

        juce::StringArray command { "/usr/bin/env", "LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + logPrefix.getFullPathName(),
                                    SOLIVAN_TOOL_PATH };
        command.addArray (args);
        juce::ChildProcess process;
        if (! process.start (command, 0))
            return {};
        process.readAllProcessOutput();
        if (! process.waitForProcessToFinish (TestTimeouts::scaled (60000)))
            return {};

        Loaded loaded;
        loaded.exitCode = (int) process.getExitCode();
        for (const auto& log : scratch.folder.findChildFiles (juce::File::findFiles, false, "ld-log*"))
            for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
                if (line.contains ("file=") && line.contains ("generating link map"))
                    loaded.libraries.addIfNotAlreadyThere (
                        line.fromFirstOccurrenceOf ("file=", false, false).upToFirstOccurrenceOf (" ", false, false));
        return loaded;
    }

    bool loads (const Loaded& run, const juce::String& prefix)
    {
        for (const auto& name : run.libraries)
            if (name.startsWith (prefix))
                return true;
        return false;
    }
}

TEST (ToolStartup, ShortCommandsLoadNeitherTheNetworkStackNorHighway)
{
    ScratchFolder scratch;
    const auto root = scratch.file ("kits");
    ASSERT_TRUE (root.createDirectory());

    for (const auto& args : { juce::StringArray { "--version" }, juce::StringArray { "--help" }, juce::StringArray { "info" },
                              juce::StringArray { "kit", "list", "--root", root.getFullPathName() } })
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto run = runLogged (scratch, args);
        EXPECT_EQ (run.exitCode, 0);
        ASSERT_TRUE (loads (run, "libc.so")) << "the linker's log was not read";
        for (const auto* library : { "libcurl", "libssl", "libgssapi", "libldap", "libhwy" })
            EXPECT_FALSE (loads (run, library)) << library << " in " << run.libraries.joinIntoString (" ");
    }
}

TEST (ToolStartup, CommandsOpenWhatTheyNeedWhenTheyNeedIt)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav");
    ASSERT_TRUE (writeAudio (in, noiseWithWidth (3 * 44100, 0.2f, 0.05f), 44100.0));

    // The kernels: Highway, and still no network.
    const auto matched = runLogged (scratch, { "match", in.getFullPathName(), scratch.file ("out.wav").getFullPathName() });
    EXPECT_EQ (matched.exitCode, 0);
    EXPECT_TRUE (loads (matched, "libhwy")) << matched.libraries.joinIntoString (" ");
    EXPECT_FALSE (loads (matched, "libcurl")) << matched.libraries.joinIntoString (" ");
    EXPECT_EQ (readAudio (scratch.file ("out.wav")).getNumSamples(), 3 * 44100);

    // The store: libcurl, which reports the refused connection as it always did.
    const auto listed = runLogged (scratch, { "store", "list", "--url", "https://127.0.0.1:1/catalogue.json" });
    EXPECT_EQ (listed.exitCode, 1);
    EXPECT_TRUE (loads (listed, "libcurl")) << listed.libraries.joinIntoString (" ");
}
