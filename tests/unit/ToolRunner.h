#pragma once

#include <juce_core/juce_core.h>

#include "../TestTimeouts.h"

// Runs the built solivan tool, as a user does, and collects what it printed.
namespace ToolRunner
{
    struct ToolRun
    {
        int exitCode = -1;
        juce::String output;
    };

    // Empty lines and the version line that a debug build of JUCE writes to
    // the error stream first are left out of the output.
    inline ToolRun runTool (const juce::StringArray& args,
                            int streams = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)
    {
        juce::StringArray command { SOLIVAN_TOOL_PATH };
        command.addArray (args);
        juce::ChildProcess process;
        if (! process.start (command, streams))
            return { -1, "could not start the tool" };

        const auto output = process.readAllProcessOutput();
        if (! process.waitForProcessToFinish (TestTimeouts::scaled (60000)))
            return { -1, "the tool did not finish" };

        juce::String cleaned;
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.isNotEmpty() && ! line.startsWith ("JUCE v"))
                cleaned << line << "\n";
        return { (int) process.getExitCode(), cleaned };
    }
}
